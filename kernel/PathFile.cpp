/*
 * Supplies default behaviour for file objects: opening and closing only record the mode as State,
 * and the base text stream reports its end at once.
 */
#include "kernel/PathFile.h"

#include "kernel/IoError.h"

bool TPathFile::Open(int32_t Mode, const std::string& Name) {
    if (!Name.empty()) FileName = Name;
    // Asks the virtual GetFileName, which a subclass may override.
    if (GetFileName().empty()) return false;
    SetState(Mode, false);
    return true;
}

bool TPathFile::FailIo(int Errno) {
    SetError(IoErrorCode(Errno));
    return false;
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
