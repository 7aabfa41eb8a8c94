#pragma once
// The file manager: one named text file read from the first directory of a search list that has
// it, and written into the list's first directory.

#include "kernel/Actor.h"

#include <string>
#include <vector>

class TCachedFile;
class TPathMan;

class TFileMan : public TActor {
public:
    using TActor::TActor;

    TCachedFile* File = nullptr;
    int32_t ListIndex = 0;
    std::string FileName;

    // The user's file (entry 0) wins over the system's (entry 1).
    virtual bool Load();
    // Writes a modified file into entry 0, creating its folders.
    virtual bool Save();

    std::vector<std::string>& Lines();
    // Entry Entry of the search list, "/", FileName; the empty text for an empty or missing
    // entry, so that no file is ever looked for at the root.
    std::string FullPath(int Entry);
    TPathMan* PathMan();

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    TPathMan* Manager = nullptr;
};
