#pragma once
// Exceptions of the device side: one base for link and device faults, message "Error %d".

#include <cstdint>
#include <stdexcept>

// Base of EKyrLink and EKyrDevice: a numeric code and the message "Error <code>".
class EKyrException : public std::runtime_error {
public:
    explicit EKyrException(int Code);
    int GetCode() const { return Number; }

private:
    int Number;
};

enum EKyrLinkErrno : uint8_t {
    leOK = 0,
    leTimeOut = 1,
    leProtocol = 2,
    leReset = 3,
    leAbort = 4,
    leInvalid = 5,
    leIllegal = 6,
    leBroken = 7,
};

// The enumeration name of a link error code ("leProtocol"); "le?" for an unknown value.
const char* LinkErrnoName(EKyrLinkErrno Code);

class EKyrLink : public EKyrException {
public:
    explicit EKyrLink(EKyrLinkErrno Code_) : EKyrException(Code_), Code(Code_) {}
    EKyrLinkErrno Code;
};

// A device fault; code 4: a refused change of driver state.
class EKyrDevice : public EKyrException {
public:
    explicit EKyrDevice(uint8_t Code_) : EKyrException(Code_), Code(Code_) {}
    uint8_t Code;
};
