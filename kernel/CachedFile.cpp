/*
 * Keeps a text file in memory as a list of lines, read whole by Load and written back whole by
 * Save. Lines hands out the list and sets fsModified, without which Save returns false and writes
 * nothing; a successful Load or Save sets fsLoaded. A save fills a temporary file and renames it
 * over the target, and the errno of a failed step is carried through the cleanup to FailIo.
 */
#include "kernel/CachedFile.h"

#include "kernel/IoError.h"
#include "kernel/LineReader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes Lines to a new file beside Path and moves it over Path; errno tells why it failed.
bool WriteReplacing(const std::string& Path, const std::vector<std::string>& Lines) {
    // The same directory keeps both names on one file system, which rename needs.
    std::string temporary = Path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat old {};
    if (stat(Path.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        // mkstemp creates the file with mode 0600, so a first save computes the usual mode: umask
        // 022 gives 0666 & ~022 = 0644. Reading the umask means setting it, hence the second call
        // to put it back.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    bool written = true;
    for (const std::string& line : Lines)
        written = written && std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                  std::fputc('\n', file) != EOF;
    // Contents reach the disk before the rename exposes them; errno is saved next because fclose
    // may change it.
    written = written && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), Path.c_str()) != 0) {
        const int cause = !written ? error : errno;
        unlink(temporary.c_str());
        errno = cause;
        return false;
    }
    return true;
}

// The file that a save replaces: a link stays a link, and the file it points to is replaced.
std::string ReplacedFile(const std::string& Path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(Path, error)) return Path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(Path, error);
    return error ? Path : target.string();
}

} // namespace

std::vector<std::string>& TCachedFile::Lines() {
    if (!LineList) LineList = std::make_unique<std::vector<std::string>>();
    SetState(fsModified, false);
    return *LineList;
}

bool TCachedFile::Load(const std::string& Name) {
    TPathFile::Open(fsReading, Name);
    const std::string path = GetFileName();
    errno = 0;
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        SetState(fsClosed, false);
        return error == ENOENT || path.empty() ? false : FailIo(error);
    }
    // Filled apart from LineList, so a read error halfway leaves the earlier cached lines in
    // place.
    auto lines = std::make_unique<std::vector<std::string>>();
    std::string line;
    TLineResult result;
    while ((result = ReadTextLine(file, line)) == TLineResult::Line)
        lines->push_back(line);
    const int error = errno;
    std::fclose(file);
    if (result == TLineResult::Error) {
        SetState(fsClosed, false);
        return FailIo(error);
    }
    LineList = std::move(lines);
    SetState(fsLoaded, false);
    return true;
}

bool TCachedFile::Save(const std::string& Name) {
    if (State != fsModified) return false;
    if (!Name.empty()) FileName = Name;
    const std::string path = GetFileName();
    if (path.empty()) return false;
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!directory.empty()) std::filesystem::create_directories(directory, error);
    if (error) return FailIo(error.value());
    static const std::vector<std::string> none;
    if (!WriteReplacing(ReplacedFile(path), LineList ? *LineList : none)) return FailIo(errno);
    SetState(fsLoaded, false);
    return true;
}
