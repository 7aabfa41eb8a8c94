/*
 * Joins the directories of one search list with FileName and passes the resulting paths to the
 * cached file. Load stops at the first entry that succeeds, while Save uses entry 0 alone, so a
 * file loaded from entry 1 is saved into entry 0.
 */
#include "kernel/Config.h"

#include "kernel/CachedFile.h"
#include "kernel/Path.h"

void TFileMan::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    File = Make<TCachedFile>(this, 0);
}

TPathMan* TFileMan::PathMan() {
    if (!Manager) Manager = Make<TPathMan>(this, 0);
    return Manager;
}

std::string TFileMan::FullPath(int Entry) {
    const TPath* list = PathMan()->GetPath(ListIndex);
    const std::string dir = list ? list->GetEntry(Entry) : std::string();
    return dir.empty() ? std::string() : dir + "/" + FileName;
}

bool TFileMan::Load() {
    for (int entry : {0, 1}) {
        const std::string path = FullPath(entry);
        if (!path.empty() && File->Load(path)) return true;
    }
    return false;
}

bool TFileMan::Save() {
    const std::string path = FullPath(0);
    return !path.empty() && File->Save(path);
}

std::vector<std::string>& TFileMan::Lines() {
    return File->Lines();
}
