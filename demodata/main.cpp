// Writes the demo data file, which the recorder replays when no device sends samples, to the
// path given as its one argument. Nothing else is read, so every run writes the same bytes.

#include "demodata/DemoData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace {

int Fail(const char* Path, int Error) {
    std::fprintf(stderr, "demodata: cannot write %s: %s\n", Path, std::strerror(Error));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demodata OUTPUT\n");
        return 2;
    }
    const char* path = argv[1];
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return Fail(path, errno);
    int error = 0;
    try {
        DemoData::WriteLines([&](const std::string& Line) {
            if (std::fwrite(Line.data(), 1, Line.size(), file) == Line.size() &&
                std::fputc('\n', file) != EOF)
                return true;
            error = errno ? errno : EIO;
            return false;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demodata: %s\n", e.what());
        error = EINVAL;
    }
    if (std::fclose(file) != 0 && !error) error = errno ? errno : EIO;
    if (!error) return 0;
    // A partial file is no demo file; a device or a pipe given as the path stays.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::remove(path);
    return Fail(path, error);
}
