#include "link/KyrConManFile.h"

#include "kernel/Path.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A specification line is short; longer lines (binary garbage) are not read as one.
constexpr size_t MaxLineLength = 1024;
constexpr size_t MaxFileLength = 1 << 20;

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < Text.size()) {
        size_t end = Text.find('\n', begin);
        if (end == std::string::npos) end = Text.size();
        std::string line = Text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() <= MaxLineLength) lines.push_back(std::move(line));
        begin = end + 1;
    }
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
        if (std::filesystem::is_regular_file(path, error)) {
            FileName = path;
            return;
        }
    }
}

bool TKyrConManFile::Load(const std::string& Text, bool IsText) {
    Specs.clear();
    if (IsText) {
        Specs = SplitLines(Text);
    } else {
        if (!Text.empty()) SetFile(Text);
        if (!FileName.empty()) {
            std::ifstream file(FileName, std::ios::binary);
            std::string content(MaxFileLength, '\0');
            file.read(content.data(), static_cast<std::streamsize>(content.size()));
            content.resize(static_cast<size_t>(file.gcount()));
            Specs = SplitLines(content);
        }
    }
    if (!Specs.empty()) return true;
    size_t begin = 0;
    for (;;) {
        const size_t comma = BuiltIn.find(',', begin);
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
        if (count >= Max) break;
    }
    if (!Fallback.empty()) {
        for (const std::string& fallback :
             {Fallback, "UDP:" + KyrServerAliases[0].Alias, std::string("NIL:")}) {
            if (count > 0) break;
            if (Open(fallback) >= 0) ++count;
        }
    }
    return count;
}
