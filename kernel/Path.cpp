/*
 * Builds the program's search paths from templates and keeps them as bounded lists.
 * TPathMan::Create gathers the folders and names behind the variables, fills the lists with
 * templates and ends with Reload, which sets the variables and expands each list in place. The
 * expanded text replaces the template, so a later Reload works on the directories it finds there.
 * SetText, AddFirst and Delete pend events only on an enabled list.
 */
#include "kernel/Path.h"

#include "kernel/Words.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Keeps empty entries: "a::b" gives "a", "" and "b", while an empty text gives no entry at all.
std::vector<std::string> SplitEntries(const std::string& Text) {
    std::vector<std::string> entries;
    if (Text.empty()) return entries;
    size_t begin = 0;
    for (;;) {
        const size_t colon = Text.find(':', begin);
        entries.push_back(Text.substr(begin, colon - begin));
        if (colon == std::string::npos) return entries;
        begin = colon + 1;
    }
}

std::string WithoutTrailingSlash(std::string Dir) {
    while (!Dir.empty() && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

std::string Environment(const char* Name) {
    const char* value = std::getenv(Name);
    // getenv gives null for an unset variable, and a std::string must not be built from null;
    // unset and empty look alike to callers.
    return value ? value : "";
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    // The error_code overload does not throw on failure; the empty path then leaves ExeName and
    // RootDir empty.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace

std::string UserConfigDir() {
    // Without a home folder and XDG_CONFIG_HOME there is no user configuration folder.
    const std::string xdg = WithoutTrailingSlash(Environment("XDG_CONFIG_HOME"));
    const std::string home = WithoutTrailingSlash(Environment("HOME"));
    return !xdg.empty() ? xdg : home.empty() ? "" : home + "/.config";
}

const std::array<const char*, PathListCount> PathLabels = {"Devices (probe file)",
                                                           "User",
                                                           "State",
                                                           "Cache",
                                                           "Shared",
                                                           "Config",
                                                           "Device",
                                                           "Libraries",
                                                           "Documents"};

// The order must match PathLabels, and Create hands template i to list i. The ":" separates
// entries, so no directory here can contain one.
const std::array<const char*, PathListCount> PathTemplates = {
    "$CONF/$META:/etc/$META",
    "$HOME:$TEMP",
    "$HOME/.local/share/$NAME:/var/lib/$META/$NAME",
    "$HOME/.cache/$NAME:/var/cache/$META/$NAME",
    "$CONF/$META:/etc/$META",
    "$HOME/.config/$NAME:/etc/$META/$NAME",
    "$HOME/.config/$META/device:/var/lib/$META/$NAME/device",
    "$HOME/.$META/library:/usr/lib:/usr/local/lib:/usr/lib/$META:/usr/local/lib/$META",
    "$HOME/.$META/doc/$NAME:/usr/share/doc/$NAME"};

void TPath::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    Dirs.clear();
    SetLimit(10);
}

void TPath::SetEnabled(bool Value) {
    if (Value == Enabled) return;
    TActor::SetEnabled(Value);
    SetPending(evEnable, false);
}

std::string TPath::GetEntry(int I) const {
    return I >= 0 && I < Count() ? Dirs[static_cast<size_t>(I)] : std::string();
}

std::string TPath::GetText() const {
    std::string text;
    for (size_t i = 0; i < Dirs.size(); ++i)
        text += (i ? ":" : "") + Dirs[i];
    return text;
}

void TPath::SetTemplate(const std::string& Text) {
    Dirs = SplitEntries(Text);
    Trim(0);
    if (Enabled) SetPending(evUpdate, false);
}

void TPath::SetText(const std::string& Text) {
    Dirs = SplitEntries(Text);
    Trim(0);
    if (Enabled) SetPending(evChange, false);
}

void TPath::AddFirst(const std::string& Dir) {
    if (Dir.empty() || (!Dirs.empty() && Dirs.front() == Dir)) return;
    // A directory already in the list moves to the front instead of appearing twice; in a full
    // list a new one pushes out the last entry.
    std::erase(Dirs, Dir);
    Dirs.insert(Dirs.begin(), Dir);
    Trim(0);
    if (Enabled) SetPending(evChange, false);
}

void TPath::Delete(int I) {
    if (I < 0 || I >= Count()) return;
    Dirs.erase(Dirs.begin() + I);
    // Losing the first entry changes what GetFirst returns, hence evChange.
    if (Enabled) SetPending(I == 0 ? evChange : evUpdate, false);
}

void TPath::SetLimit(int32_t N) {
    Limit = N;
    Trim(0);
}

void TPath::Trim(int32_t N) {
    const int32_t keep = std::max<int32_t>(N == 0 ? Limit : N, 0);
    if (Count() > keep) Dirs.resize(static_cast<size_t>(keep));
}

void TPathManager::Prune(TPath* List) {
    // Runs backwards because Delete shifts the entries behind i.
    for (int i = List->Count() - 1; i >= 0; --i) {
        std::error_code error;
        const std::string entry = List->GetEntry(i);
        // When the query itself fails, exists gives false and the entry is dropped as well.
        if (entry.empty() || !std::filesystem::exists(entry, error)) List->Delete(i);
    }
}

void TPathManager::Reload(bool PruneToo) {
    for (TPath* list : Paths) {
        // While disabled, the list takes SetText and Delete without pending evChange or evUpdate.
        // It ends up enabled whatever it was before.
        list->SetEnabled(false);
        Expand(list);
        if (PruneToo) Prune(list);
        list->SetEnabled(true);
    }
}

TPath* TPathManager::GetPath(int I) const {
    return I >= 0 && I < ListCount() ? Paths[static_cast<size_t>(I)] : nullptr;
}

void TPathManager::SetListCount(int N) {
    while (ListCount() < N)
        Paths.push_back(Make<TPath>(this, ListCount()));
    while (ListCount() > std::max(N, 0)) {
        TPath* last = Paths.back();
        // Leaves Paths before it is freed, so the vector never holds a dead pointer.
        Paths.pop_back();
        Free(last);
    }
}

void TPathMan::Create(TComponent* Owner, int32_t AIndex) {
    TPathManager::Create(Owner, AIndex);
    MetaName = "korvane";
    const std::filesystem::path executable = ExecutablePath();
    ExeName = executable.stem().string();
    RootDir = WithoutTrailingSlash(executable.parent_path().string());
    HomeDir = WithoutTrailingSlash(Environment("HOME"));
    ConfDir = UserConfigDir();
    Variables = Make<TSymbolTable>(this);
    Expander = Make<TWordText>(this);
    // Matches "$HOME" and "${HOME}" alike, with the name in group 1, which ExpandEntry looks up.
    Expander->SetExpression(R"(\${?(\w+)}?)");
    Expander->Symbols = Variables;
    SetListCount(PathListCount);
    for (int i = 0; i < PathListCount; ++i)
        Paths[static_cast<size_t>(i)]->SetTemplate(PathTemplates[static_cast<size_t>(i)]);
    Reload(false);
}

std::string TPathMan::ExpandEntry(const std::string& Entry) const {
    const TRegex& expression = Expander->GetExpression();
    TRegexMatch match;
    for (size_t at = 0; at < Entry.size() && expression.Search(Entry, &match, at);) {
        // One empty variable voids the whole entry: without HOME, "$HOME/.cache/x" would otherwise
        // turn into "/.cache/x".
        if (Variables->GetValue(match.Group(1)).empty()) return {};
        // Moves on by at least one character, so that even an empty match could not loop forever.
        at = match.Offset(0) + std::max<size_t>(match.Length(0), 1);
    }
    return Expander->Expand(Entry);
}

void TPathMan::Expand(TPath* List) {
    std::string text;
    for (int i = 0; i < List->Count(); ++i)
        text += (i ? ":" : "") + ExpandEntry(List->GetEntry(i));
    // The entries are joined and split again, so a value that contains ":" yields several entries.
    List->SetText(text);
}

void TPathMan::Reload(bool PruneToo) {
    Variables->Clear();
    Variables->SetValue("ROOT", RootDir);
    Variables->SetValue("HOME", HomeDir);
    Variables->SetValue("META", MetaName);
    Variables->SetValue("NAME", ExeName);
    Variables->SetValue("CONF", ConfDir);
    // Runs last, because it calls Expand, which needs the variables set above.
    TPathManager::Reload(PruneToo);
}
