#pragma once
// The open links of the running system, each kept under the canonical text of its link
// specification, and the opening of new ones from specification text.

#include "link/KyrLink.h"
#include "link/KyrSpec.h"

#include <memory>
#include <string>
#include <vector>

class TKyrConMan {
public:
    TKyrConMan() = default;
    TKyrConMan(const TKyrConMan&) = delete;
    TKyrConMan& operator=(const TKyrConMan&) = delete;
    virtual ~TKyrConMan() { Clear(); }

    // The index of the open link that Text names, or -1.
    int IndexOf(const std::string& Text);
    // Opens the link that Text names; its index, or -1 for an empty, invalid or already open
    // specification and for a link that does not open.
    int Open(const std::string& Text);
    int GetCount() const { return static_cast<int>(Links.size()); }
    TKyrLink* GetLink(int Index) const;
    const std::string& GetText(int Index) const {
        return Links.at(static_cast<size_t>(Index)).Text;
    }
    // Frees every link, first to last.
    void Clear();

private:
    struct TEntry {
        std::string Text;
        std::unique_ptr<TKyrLink> Link;
    };
    std::vector<TEntry> Links;
    TKyrLinkSpec Scratch;
};
