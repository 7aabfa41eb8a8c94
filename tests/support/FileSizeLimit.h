#pragma once
// Lowers the process's file size limit for a test's span, with SIGXFSZ ignored, so that writing
// past it fails with EFBIG instead of ending the process.

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Limit) : Handler(std::signal(SIGXFSZ, SIG_IGN)) {
        if (getrlimit(RLIMIT_FSIZE, &Saved) != 0 || Saved.rlim_cur <= Limit) return;
        rlimit lowered = Saved;
        lowered.rlim_cur = Limit;
        Lowered = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    ~TFileSizeLimit() {
        if (Lowered) setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Handler);
    }
    // False when the limit could not be lowered to the one asked for.
    bool Active() const { return Lowered; }

private:
    rlimit Saved{};
    void (*Handler)(int);
    bool Lowered = false;
};
