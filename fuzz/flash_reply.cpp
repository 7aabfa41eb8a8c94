// The user memory's byte replies: a read or a write of a byte gives the byte of a reply whose
// second and third characters are hexadecimal digits, and otherwise EKyrLink leProtocol (or
// leTimeOut for a reply too short), never another error.
//
// Input: the address, the byte to write (read when the address is even), then the reply.

#include "fuzz/Check.h"
#include "fuzz/ReplySock.h"
#include "link/KyrHex.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static std::shared_ptr<TReplySock> sock;
    static TKyrLink& link = TReplySock::MakeLink(sock);
    if (Size < 2) return 0;
    link.FlashAccess.Size.store(64);
    const int32_t address = Data[0] % 80;
    const uint8_t value = Data[1];
    const bool reading = address % 2 == 0;
    const std::string reply(reinterpret_cast<const char*>(Data + 2), Size - 2);
    sock->SetReply(reply);
    const int high = reply.size() >= 4 ? HexDigitValue(reply[1]) : -1;
    const int low = reply.size() >= 4 ? HexDigitValue(reply[2]) : -1;
    const bool hex = high >= 0 && low >= 0;
    try {
        if (reading) {
            const uint8_t got = link.FlashAccess.ReadByte(address);
            Check(hex && got == high * 16 + low, "a byte from a reply without it", reply);
        } else {
            link.FlashAccess.WriteByte(address, value);
            Check(hex && value == high * 16 + low, "a write taken without its byte", reply);
        }
        Check(address < 64, "an address beyond the memory", reply);
    } catch (const EKyrLink& e) {
        if (address >= 64)
            Check(e.Code == leInvalid, "an address beyond the memory", reply);
        else if (reply.size() < 4)
            Check(e.Code == leTimeOut, "a short reply", reply);
        else
            Check(e.Code == leProtocol && (!hex || !reading), "a good reply refused", reply);
    }
    return 0;
}
