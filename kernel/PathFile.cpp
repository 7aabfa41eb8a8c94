#include "kernel/PathFile.h"

bool TPathFile::Open(int32_t Mode, const std::string& Name) {
    if (!Name.empty()) FileName = Name;
    if (GetFileName().empty()) return false;
    SetState(Mode, false);
    return true;
}

bool TPathFile::Close() {
    SetState(fsClosed, false);
    return true;
}

bool TCustomStream::Open(int32_t Mode, const std::string& Name) {
    TPathFile::Open(Mode, Name);
    AtEnd = false;
    return true;
}

bool TTextStream::ReadLine(std::string& Line) {
    Line.clear();
    AtEnd = true;
    return false;
}
