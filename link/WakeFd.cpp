/*
 * Keeps the wake state in a non-blocking eventfd counter: each Raise adds one, and a single Lower
 * clears them all.
 */
#include "link/WakeFd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

TWakeFd::TWakeFd() : Fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWakeFd::~TWakeFd() {
    if (Fd >= 0) close(Fd);
}

void TWakeFd::Raise() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(Fd, &one, sizeof one);
}

void TWakeFd::Lower() {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = read(Fd, &value, sizeof value);
}
