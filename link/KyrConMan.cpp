/*
 * Keeps the open links in a vector and finds them by the full text that Scratch makes of a
 * specification, so spellings with the same full text count as one link.
 */
#include "link/KyrConMan.h"

int TKyrConMan::IndexOf(const std::string& Text) {
    Scratch.Parse(Text);
    const std::string full = Scratch.GetFullText();
    for (size_t i = 0; i < Links.size(); ++i)
        if (Links[i].Text == full) return static_cast<int>(i);
    return -1;
}

int TKyrConMan::Open(const std::string& Text) {
    if (Text.empty() || IndexOf(Text) >= 0) return -1;
    // Scratch still holds the parse that IndexOf made above, so that call must come first.
    const std::string full = Scratch.GetFullText();
    if (full.empty()) return -1;
    std::unique_ptr<TKyrLink> link = OpenLink(full);
    if (!link) return -1;
    Links.push_back({link->GetText(), std::move(link)});
    return static_cast<int>(Links.size()) - 1;
}

TKyrLink* TKyrConMan::GetLink(int Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < Links.size()
               ? Links[static_cast<size_t>(Index)].Link.get()
               : nullptr;
}

void TKyrConMan::Clear() {
    for (TEntry& entry : Links)
        entry.Link.reset();
    Links.clear();
}
