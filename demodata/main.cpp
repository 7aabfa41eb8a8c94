// Writes the demo data file, which the recorder replays when no device sends samples, to the
// path given as its one argument. Nothing else is read, so every run writes the same bytes.

#include "demodata/DemoData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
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
            if (error) return;
            if (std::fwrite(Line.data(), 1, Line.size(), file) != Line.size() ||
                std::fputc('\n', file) == EOF)
                error = errno ? errno : EIO;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demodata: %s\n", e.what());
        error = EINVAL;
    }
    if (std::fclose(file) != 0 && !error) error = errno ? errno : EIO;
    if (!error) return 0;
    // A partial file is no demo file.
    std::remove(path);
    return Fail(path, error);
}
