#pragma once
// The yardstick of the link benchmarks: raw read() of bytes that the fake streams over its
// pseudo-terminal.

#include "tests/support/FakePty.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

// Seconds to read Count streamed bytes in reads of up to Block bytes, on a raw descriptor of the
// terminal's own; nothing else may read the terminal meanwhile. A second without bytes ends it.
inline double RawReadSeconds(TFakePty& Pty, int64_t Count, size_t Block) {
    const int fd = open(Pty.Name().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::string buffer(Block, '\0');
    const auto start = std::chrono::steady_clock::now();
    Pty.Stream(Count);
    for (int64_t left = Count; left > 0;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        left -= n;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(buffer.data());
    close(fd);
    return seconds;
}
