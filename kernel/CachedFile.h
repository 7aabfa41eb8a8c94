#pragma once
// A file whose text lines are cached in memory: loaded whole, changed in memory, saved whole.

#include "kernel/PathFile.h"

#include <memory>
#include <vector>

class TCachedFile : public TPathFile {
public:
    using TPathFile::TPathFile;

    std::unique_ptr<std::vector<std::string>> LineList;

    // The cached lines; every access marks the file modified.
    std::vector<std::string>& Lines();

    // True when the file was read; a missing file gives false and no error.
    virtual bool Load(const std::string& Name);
    // Writes the lines only when modified; the old file stays whole until the new one is
    // complete.
    virtual bool Save(const std::string& Name);
};
