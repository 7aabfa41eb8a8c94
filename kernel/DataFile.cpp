/*
 * Moves pictures and lists of text lines between memory and disk, either through one open file or
 * as a numbered series with a file per frame. Both kinds share OpenPath, Read and Write, which
 * report system errors through FailIo. A plain file keeps its Stream from Open to Close, and its
 * transfers continue at the current position. A series opens a separate stream for each frame and
 * moves on to the next number after a success. In both, Open must come first, and its mode decides
 * whether Assign or AssignTo is accepted.
 */
#include "kernel/DataFile.h"

#include "kernel/IoError.h"
#include "kernel/LineReader.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// The picture format of a file: its extension, lower case, without the dot.
std::string FormatOf(const std::string& Path) {
    std::string format = std::filesystem::path(Path).extension().string();
    if (!format.empty()) format.erase(0, 1);
    for (char& c : format)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return format;
}

// The first Count characters of a UTF-8 text.
std::string FirstCharacters(const std::string& Text, size_t Count) {
    size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The cut falls on the
    // first byte of the character after the last one kept, so no character is split: two
    // characters of "aéb" give the first three bytes.
    for (size_t i = 0; i < Text.size(); ++i)
        if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80 && characters++ == Count)
            return Text.substr(0, i);
    return Text;
}

size_t CharacterCount(const std::string& Text) {
    size_t count = 0;
    for (char c : Text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The text becomes part of a printf format, where a single % would start a conversion; "50%" is
// stored as "50%%" and prints as "50%".
std::string EscapeFormat(const std::string& Text) {
    std::string escaped;
    for (char c : Text) {
        escaped.push_back(c);
        if (c == '%') escaped.push_back('%');
    }
    return escaped;
}

} // namespace

std::unique_ptr<std::fstream> TDataFile::OpenPath(const std::string& Path, int32_t Mode) {
    const std::ios::openmode mode = Mode == fsReading
                                        ? std::ios::in | std::ios::binary
                                        : std::ios::out | std::ios::trunc | std::ios::binary;
    // A folder opens as a stream but reads as empty: refuse it here.
    std::error_code ignored;
    if (std::filesystem::is_directory(Path, ignored)) {
        FailIo(EISDIR);
        return nullptr;
    }
    // A successful call need not reset errno, so it is cleared first to keep an older error from
    // being reported for this open.
    errno = 0;
    auto stream = std::make_unique<std::fstream>(Path, mode);
    if (!stream->is_open()) {
        FailIo(errno);
        return nullptr;
    }
    return stream;
}

bool TDataFile::Open(int32_t Mode, const std::string& Name) {
    if (State != fsClosed) {
        SetError(ErrorAlreadyOpen);
        return false;
    }
    if (Mode != fsReading && Mode != fsWriting) return false;
    const std::string path = Name.empty() ? GetFileName() : Name;
    if (path.empty()) return false;
    // The stream is opened before the base class is told, so a failed open leaves State at
    // fsClosed.
    Stream = OpenPath(path, Mode);
    if (!Stream) return false;
    return TCustomStream::Open(Mode, Name);
}

bool TDataFile::Close() {
    if (State == fsClosed) {
        SetError(ErrorNotOpen);
        return false;
    }
    bool closed = true;
    int error = 0;
    // A series opened for writing has no Stream of its own, so a null one is normal here.
    if (Stream) {
        errno = 0;
        // Closing writes out what is still buffered, so a write error can first show here. errno
        // is saved at once, before later calls can change it.
        Stream->close();
        closed = !Stream->fail();
        error = errno;
        Stream.reset();
    }
    TCustomStream::Close();
    return closed || FailIo(error);
}

void TDataFile::Rewind() {
    if ((State == fsReading || State == fsWriting) && Stream) {
        // Seeking does nothing on a stream whose fail bit is set, so the state is cleared first.
        Stream->clear();
        Stream->seekg(0);
        Stream->seekp(0);
    }
}

// Exactly one source is given: without a Picture, Lines is dereferenced and must not be null.
bool TDataFile::Write(std::fstream& Out, const TPicture* Picture,
                      const std::vector<std::string>* Lines, const std::string& Path) {
    errno = 0;
    bool written = true;
    if (Picture) {
        written = Picture->WriteTo(Out, FormatOf(Path));
    } else {
        for (const std::string& line : *Lines)
            Out << line << '\n';
    }
    // Flushing brings a full disk to light in this call and not at a later close.
    Out.flush();
    if (!written || Out.fail()) return FailIo(errno);
    return true;
}

bool TDataFile::Read(std::fstream& In, TPicture* Picture, std::vector<std::string>* Lines,
                     const std::string& Path) {
    errno = 0;
    if (Picture) {
        if (!Picture->ReadFrom(In, FormatOf(Path))) return FailIo(errno);
        return true;
    }
    std::ostringstream text;
    // For an empty file this sets the fail bit of text, not of In; testing In.bad() therefore lets
    // an empty file through as empty text.
    text << In.rdbuf();
    if (In.bad()) return FailIo(errno);
    // Read whole as text: binary bytes are refused, as they are line by line.
    if (!SplitTextLines(text.str(), *Lines)) return FailIo(errno);
    return true;
}

bool TDataFile::Assign(const TPicture& Source) {
    if (State != fsWriting || !Stream) {
        SetError(ErrorNotOpenForOutput);
        return false;
    }
    // The name is used for the picture format alone; the bytes go to the stream that is already
    // open.
    return Write(*Stream, &Source, nullptr, GetFileName());
}

bool TDataFile::Assign(const std::vector<std::string>& Source) {
    if (State != fsWriting || !Stream) {
        SetError(ErrorNotOpenForOutput);
        return false;
    }
    return Write(*Stream, nullptr, &Source, GetFileName());
}

bool TDataFile::AssignTo(TPicture& Dest) {
    if (State != fsReading || !Stream) {
        SetError(ErrorNotOpenForInput);
        return false;
    }
    return Read(*Stream, &Dest, nullptr, GetFileName());
}

bool TDataFile::AssignTo(std::vector<std::string>& Dest) {
    if (State != fsReading || !Stream) {
        SetError(ErrorNotOpenForInput);
        return false;
    }
    return Read(*Stream, nullptr, &Dest, GetFileName());
}

// Builds the printf pattern for the frame names. "scene_one.png" has a stem of nine characters,
// cut to "scene_"; that leaves two digits, so NameFormat is "scene_%02d.png" and FrameLimit is
// 100. An empty stem gives eight digits and a limit of 100000000, which still fits int32_t.
void TDataMovie::SetName(const std::string& Name) {
    const std::filesystem::path path(Name);
    Extension = path.extension().string();
    Stem = Name.substr(0, Name.size() - Extension.size());
    if (CharacterCount(Stem) > 6) Stem = FirstCharacters(Stem, 6);
    const int digits = 8 - static_cast<int>(CharacterCount(Stem));
    NameFormat = EscapeFormat(Stem) + "%0" + std::to_string(digits) + "d" + EscapeFormat(Extension);
    FrameLimit = 1;
    for (int i = 0; i < digits; ++i)
        FrameLimit *= 10;
}

// With a FrameLimit of 100, N = 100 sets Frame to 0 and returns 1. Negative numbers count as 0.
int32_t TDataMovie::SetFrame(int32_t N) {
    if (N < 0) N = 0;
    Frame = N % FrameLimit;
    return N / FrameLimit;
}

std::string TDataMovie::GetFileName() const {
    if (NameFormat.empty()) return {};
    // The extra 16 bytes hold the number, at most eight digits while Frame is below FrameLimit,
    // and the terminator, which the resize below cuts off.
    std::string file(NameFormat.size() + 16, '\0');
    const int length = std::snprintf(file.data(), file.size(), NameFormat.c_str(), Frame);
    file.resize(length > 0 ? static_cast<size_t>(length) : 0);
    // A series named without a directory lives in the working directory, not at the root.
    return Directory.empty() ? file : Directory + "/" + file;
}

bool TDataMovie::Open(int32_t Mode, const std::string& Name) {
    if (State != fsClosed) {
        SetError(ErrorAlreadyOpen);
        return false;
    }
    if (Mode != fsReading && Mode != fsWriting) return false;
    // With an empty Name the series named earlier is opened again from frame 0.
    if (!Name.empty()) {
        const std::filesystem::path path(Name);
        Directory = path.parent_path().string();
        SetName(path.filename().string());
    }
    if (NameFormat.empty()) return false;
    SeriesFull = false;
    SetFrame(0);
    // Writing creates each frame's file as it is saved: opening empties nothing (a first frame
    // left from an earlier series stays until a new one replaces it) and leaves no empty frame
    // file when no frame follows. A folder that cannot take the frames fails here, as creating
    // the first frame would.
    if (Mode == fsWriting) {
        const std::string folder = Directory.empty() ? "." : Directory;
        if (access(folder.c_str(), W_OK | X_OK) != 0) return FailIo(errno);
    }
    if (Mode == fsReading) {
        // Opening the first frame makes a missing series fail here; LoadFrame later reads each
        // frame, the first included, through its own stream.
        Stream = OpenPath(GetFileName(), Mode);
        if (!Stream) return false;
    }
    return TCustomStream::Open(Mode, "");
}

void TDataMovie::Rewind() {
    TDataFile::Rewind();
    // After a rewind, writing starts over at frame 0 and replaces the existing files one by one.
    if (State == fsReading || State == fsWriting) {
        SeriesFull = false;
        SetFrame(0);
    }
}

bool TDataMovie::SaveFrame(const TPicture* Picture, const std::vector<std::string>* Lines) {
    if (State != fsWriting) {
        SetError(ErrorNotOpenForOutput);
        return false;
    }
    if (SeriesFull) {
        SetError(ErrorCannotErase);
        return false;
    }
    const std::string path = GetFileName();
    std::unique_ptr<std::fstream> out = OpenPath(path, fsWriting);
    if (!out || !Write(*out, Picture, Lines, path)) return false;
    errno = 0;
    // Closed by hand because the destructor would hide an error. Any failure up to here leaves
    // Frame unchanged, so the next call uses the same number again.
    out->close();
    if (out->fail()) return FailIo(errno);
    // With a limit of 100, saving frame 99 wraps Frame to 0 and sets SeriesFull, so the next save
    // is refused before OpenPath can empty the first file.
    SeriesFull = SetFrame(Frame + 1) > 0;
    return true;
}

bool TDataMovie::LoadFrame(TPicture* Picture, std::vector<std::string>* Lines) {
    if (State != fsReading) {
        SetError(ErrorNotOpenForInput);
        return false;
    }
    const std::string path = GetFileName();
    std::unique_ptr<std::fstream> in = OpenPath(path, fsReading);
    // The end of a series shows as a failed open of the next number; Frame then stays where it is.
    if (!in || !Read(*in, Picture, Lines, path)) return false;
    SetFrame(Frame + 1);
    return true;
}

bool TDataMovie::Assign(const TPicture& Source) {
    return SaveFrame(&Source, nullptr);
}
bool TDataMovie::Assign(const std::vector<std::string>& Source) {
    return SaveFrame(nullptr, &Source);
}
bool TDataMovie::AssignTo(TPicture& Dest) {
    return LoadFrame(&Dest, nullptr);
}
bool TDataMovie::AssignTo(std::vector<std::string>& Dest) {
    return LoadFrame(nullptr, &Dest);
}
