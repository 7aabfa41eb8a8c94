#include "kernel/IoError.h"

#include <cerrno>

namespace {

struct TIoErrorEntry {
    int Errno;
    int32_t Error;
};

constexpr int32_t GeneralFailure = 31;

constexpr TIoErrorEntry IoErrors[] = {
    {ENOENT, 2},       // file not found
    {ENOTDIR, 3},      // path not found
    {ENAMETOOLONG, 3}, //
    {ELOOP, 3},        //
    {EMFILE, 4},       // too many open files
    {ENFILE, 4},       //
    {EACCES, 5},       // access denied
    {EPERM, 5},        //
    {EISDIR, 5},       //
    {EBADF, 6},        // invalid handle
    {ENOMEM, 8},       // not enough memory
    {EILSEQ, 13},      // invalid data: a text file that holds binary bytes
    {EROFS, 19},       // write-protected
    {EBUSY, 32},       // in use
    {ETXTBSY, 32},     //
    {EEXIST, 80},      // file exists
    {ENOSPC, 112},     // disk full
    {EDQUOT, 112},     //
    {EFBIG, 112},      //
    {EIO, GeneralFailure},
};

struct TIoReasonEntry {
    int32_t Error;
    std::string_view Reason;
};

constexpr TIoReasonEntry IoReasons[] = {
    {1002, "file not found"},  {1003, "path not found"},  {1005, "access denied"},
    {1013, "not a text file"}, {1019, "write-protected"}, {1112, "disk full"},
};

} // namespace

int32_t IoErrorCode(int Errno) {
    for (const TIoErrorEntry& entry : IoErrors)
        if (entry.Errno == Errno) return 1000 + entry.Error;
    return 1000 + GeneralFailure;
}

std::string_view IoErrorReason(int32_t Code) {
    for (const TIoReasonEntry& entry : IoReasons)
        if (entry.Error == Code) return entry.Reason;
    return "input/output error";
}
