#include "kernel/TextFile.h"

#include "kernel/IoError.h"
#include "kernel/LineReader.h"

#include <cerrno>
#include <unistd.h>

TTextFile::~TTextFile() {
    if (Handle) std::fclose(Handle);
}

bool TTextFile::Open(int32_t Mode, const std::string& Name) {
    if (State != fsClosed) {
        SetError(ErrorAlreadyOpen);
        return false;
    }
    if (Mode != fsReading && Mode != fsWriting && Mode != fsAppending) return false;
    if (!Name.empty()) FileName = Name;
    const std::string path = GetFileName();
    if (path.empty()) return false;
    errno = 0;
    Handle = std::fopen(path.c_str(), Mode == fsReading ? "rb" : "ab");
    if (!Handle) return FailIo(errno);
    return TCustomStream::Open(Mode, "");
}

bool TTextFile::Close() {
    if (!Handle) return false;
    errno = 0;
    const bool closed = std::fclose(Handle) == 0;
    Handle = nullptr;
    const int error = errno;
    TCustomStream::Close();
    return closed || FailIo(error);
}

void TTextFile::Rewind() {
    if (State == fsReading && Handle) std::rewind(Handle);
}

bool TTextFile::ReadLine(std::string& Line) {
    if (State != fsReading || !Handle) return TTextStream::ReadLine(Line);
    errno = 0;
    switch (ReadTextLine(Handle, Line, LineLimit)) {
    case TLineResult::Line:
        AtEnd = false;
        return true;
    case TLineResult::End:
        AtEnd = true;
        if (Loop)
            Rewind();
        else
            SetError(ErrorEndOfFile);
        return false;
    case TLineResult::Error:
        break;
    }
    Line.clear();
    AtEnd = true;
    return FailIo(errno);
}

bool TTextFile::WriteLine(const std::string& Line) {
    if ((State != fsWriting && State != fsAppending) || !Handle) return false;
    errno = 0;
    if (std::fwrite(Line.data(), 1, Line.size(), Handle) != Line.size() ||
        std::fputc('\n', Handle) == EOF)
        return FailIo(errno);
    return true;
}

bool TTextFile::Erase() {
    const std::string path = GetFileName();
    // unlink, not remove: an empty folder of that name is no file to erase.
    if (path.empty() || unlink(path.c_str()) != 0) {
        SetError(ErrorCannotErase);
        return false;
    }
    return true;
}
