/*
 * Builds the message of a device-side exception from its code and names link codes.
 */
#include "link/KyrError.h"

#include <string>

EKyrException::EKyrException(int Code)
    : std::runtime_error("Error " + std::to_string(Code)), Number(Code) {}

const char* LinkErrnoName(EKyrLinkErrno Code) {
    // Indexed by code, so the order must follow EKyrLinkErrno.
    static const char* const names[] = {"leOK",    "leTimeOut", "leProtocol", "leReset",
                                        "leAbort", "leInvalid", "leIllegal",  "leBroken"};
    return Code < sizeof names / sizeof names[0] ? names[Code] : "le?";
}
