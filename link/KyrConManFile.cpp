/*
 * Gathers link specifications from given text, from a probe file found on the search path or from
 * a built-in list, then opens links from them. The constructor sets up the path and the built-in
 * list. Load fills Specs and has SetFile pick the file through SearchDirs. Connect calls Load
 * itself when Specs is empty, then hands the lines to Open one by one.
 */
#include "link/KyrConManFile.h"

#include "kernel/LineReader.h"
#include "kernel/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

// The lines of File through the kernel's line reader (LF, CR LF or CR). A line with a NUL byte,
// or longer than a specification can be, is skipped whole; once MaxFileLength bytes have been
// read, the lines that start after them are skipped, so no line is ever cut.
std::vector<std::string> ReadLines(std::FILE* File, const std::string& Name) {
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        const long at = std::ftell(File);
        // The limit is tested only where a line starts, so one that begins just below it is still
        // read whole. On a stream that cannot seek, ftell gives -1 and the limit never applies.
        if (at >= static_cast<long>(TKyrConManFile::MaxFileLength)) {
            std::cerr << Name << ": lines after " << TKyrConManFile::MaxFileLength
                      << " bytes skipped\n";
            break;
        }
        const TLineResult result = ReadTextLine(File, line);
        if (result == TLineResult::End) break;
        if (result == TLineResult::Error) {
            if (errno != EILSEQ) break;
            // The rest of the line after the NUL byte goes with it.
            while (ReadTextLine(File, line) == TLineResult::Error && errno == EILSEQ) {
            }
            continue;
        }
        if (line.size() <= TKyrConManFile::MaxLineLength) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& Text) {
    if (Text.empty()) return {};
    // Mode "r" only reads the buffer, which is why the const can be cast away; Text must outlive
    // the stream.
    std::FILE* file = fmemopen(const_cast<char*>(Text.data()), Text.size(), "r");
    if (!file) return {};
    std::vector<std::string> lines = ReadLines(file, "link specifications");
    std::fclose(file);
    return lines;
}

std::vector<std::string> ReadFileLines(const std::string& Path) {
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) return {};
    std::vector<std::string> lines = ReadLines(file, Path);
    std::fclose(file);
    return lines;
}

std::string Trimmed(const std::string& Text) {
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = Text.find_last_not_of(" \t");
    return Text.substr(first, last - first + 1);
}

} // namespace

TKyrConManFile::TKyrConManFile() {
    SetFile();
    const std::string conf = UserConfigDir();
    const char* home = std::getenv("HOME");
    // A place without its base directory is left empty, so that no file is looked for at "/".
    AddPath(conf.empty() ? std::string() : conf + "/korvane");
    AddPath(home && *home ? std::string(home) + "/." + "korvane" + "/" + "config" : std::string());
    AddPath("/etc/korvane");
    BuiltIn = "USB:/dev/ttyUSB0, USB:/dev/ttyUSB1, UDP:" + KyrServerAliases[0].Alias;
}

void TKyrConManFile::AddPath(const std::string& Dir) {
    if (Dir.empty()) return;
    if (!SearchPath.empty()) SearchPath += PathSeparator;
    SearchPath += Dir;
}

std::vector<std::string> TKyrConManFile::SearchDirs() const {
    std::vector<std::string> dirs;
    size_t begin = 0;
    // With "a:b", begin goes 0, 2, 4 and the loop ends past size 3. The <= lets a trailing
    // separator yield a last, empty directory.
    while (!SearchPath.empty() && begin <= SearchPath.size()) {
        size_t end = SearchPath.find(PathSeparator, begin);
        if (end == std::string::npos) end = SearchPath.size();
        dirs.push_back(SearchPath.substr(begin, end - begin));
        begin = end + PathSeparator.size();
    }
    return dirs;
}

void TKyrConManFile::SetFile(const std::string& Name) {
    FileName.clear();
    if (Name.empty()) return;
    for (const std::string& dir : SearchDirs()) {
        const std::string path = dir + "/" + Name;
        std::error_code error;
        // The error_code form gives false for a missing or unreachable path instead of throwing,
        // so the search goes on.
        if (std::filesystem::is_regular_file(path, error)) {
            FileName = path;
            return;
        }
    }
}

bool TKyrConManFile::Load(const std::string& Text, bool IsText) {
    Specs.clear();
    if (IsText) {
        Specs = ReadTextLines(Text);
    } else {
        // Empty Text keeps the FileName chosen by an earlier SetFile.
        if (!Text.empty()) SetFile(Text);
        if (!FileName.empty()) Specs = ReadFileLines(FileName);
    }
    if (!Specs.empty()) return true;
    size_t begin = 0;
    for (;;) {
        const size_t comma = BuiltIn.find(',', begin);
        // When no comma is left, npos - begin is a huge count that substr cuts to the end of the
        // text.
        const std::string entry = Trimmed(BuiltIn.substr(begin, comma - begin));
        if (!entry.empty()) Specs.push_back(entry);
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return false;
}

int TKyrConManFile::Connect(int Max) {
    if (GetCount() > 0) return -1;
    if (Specs.empty()) Load({}, false);
    int count = 0;
    for (const std::string& line : Specs) {
        if (Open(line) >= 0) ++count;
        // Tested after the attempt, so a Max of 0 still tries the first line; a line that fails
        // uses up none of Max.
        if (count >= Max) break;
    }
    if (!Fallback.empty()) {
        // Each is tried only while nothing has opened; an empty Fallback turns off all three.
        for (const std::string& fallback :
             {Fallback, "UDP:" + KyrServerAliases[0].Alias, std::string("NIL:")}) {
            if (count > 0) break;
            if (Open(fallback) >= 0) ++count;
        }
    }
    return count;
}
