#pragma once
// Search paths: lists of directories built from templates with variables ("$HOME", "${META}"),
// and the manager of the nine lists the program searches.

#include "kernel/Actor.h"

#include <array>
#include <string>
#include <vector>

class TSymbolTable;
class TWordText;

// One list of directories, ":"-delimited as text; blanks never split an entry.
class TPath : public TActor {
public:
    using TActor::TActor;

    std::vector<std::string> Dirs;
    int32_t Limit = 10;

    void SetEnabled(bool Value) override;
    int Count() const { return static_cast<int>(Dirs.size()); }
    // Entry I; the empty text for an index outside the list.
    std::string GetEntry(int I) const;
    std::string GetFirst() const { return GetEntry(0); }
    std::string GetText() const;
    void SetTemplate(const std::string& Text);
    void SetText(const std::string& Text);
    void AddFirst(const std::string& Dir);
    void Delete(int I);
    void SetLimit(int32_t N);
    // Keeps at most N entries (Limit for 0).
    void Trim(int32_t N);

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TPathManager : public TActor {
public:
    using TActor::TActor;

    std::string RootDir;
    std::string HomeDir;
    std::string MetaName;
    std::string ExeName;
    std::string ConfDir;
    std::vector<TPath*> Paths;

    virtual void Expand(TPath*) {}
    // Deletes every entry that is neither an existing directory nor an existing file.
    virtual void Prune(TPath* List);
    virtual void Reload(bool PruneToo);

    TPath* GetPath(int I) const;
    int ListCount() const { return static_cast<int>(Paths.size()); }
    void SetListCount(int N);
};

// The user configuration directory: XDG_CONFIG_HOME, else ".config" in the home directory;
// empty without either. The probe file's lists and the device scan both start there.
std::string UserConfigDir();

constexpr int PathListCount = 9;
// The configuration dialog's label and the template of each list.
extern const std::array<const char*, PathListCount> PathLabels;
extern const std::array<const char*, PathListCount> PathTemplates;

// The program's path manager: its directories, the nine lists and their templates.
class TPathMan : public TPathManager {
public:
    using TPathManager::TPathManager;

    TWordText* Expander = nullptr;

    // An entry that names a variable without a value (an unset HOME or TEMP) expands to the
    // empty entry, never to a directory under the root.
    void Expand(TPath* List) override;
    void Reload(bool PruneToo) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    std::string ExpandEntry(const std::string& Entry) const;
    TSymbolTable* Variables = nullptr;
};
