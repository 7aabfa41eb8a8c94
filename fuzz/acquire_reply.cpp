// The driver's short replies: a hexadecimal reply, the newer generation's status and the older
// generation's completion give a value or their documented error (EKyrDevice 7 for a bad hex
// reply, EKyrLink leProtocol for a bad completion, the link's time-out for a short reply), never
// an error of another kind.
//
// Input: a byte choosing the model and the reader, a byte of digits or of tolerance, the reply.

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "fuzz/Check.h"
#include "fuzz/ReplySock.h"
#include "link/KyrHex.h"
#include "models/KyrModel.h"
#include "tests/support/TestAcquire.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

// The value of Text as 1 to 8 hexadecimal digits; false for anything else.
bool HexValue(const std::string& Text, uint32_t& Value) {
    if (Text.empty() || Text.size() > 8) return false;
    Value = 0;
    for (const char c : Text) {
        const int d = HexDigitValue(c);
        if (d < 0) return false;
        Value = Value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

struct TTarget {
    TKorvane* Driver;
    TTestAcquire* Acquire;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static std::shared_ptr<TReplySock> sock;
    static TKyrLink& link = TReplySock::MakeLink(sock);
    // The completion's two lengths and model 7's extra digits.
    static const std::array<uint8_t, 4> models = {3, 7, 9, 13};
    static std::array<TTarget, 4> targets{};
    if (Size < 2) return 0;
    TTarget& t = targets[Data[0] & 3];
    if (!t.Driver) {
        t.Driver = new TKorvane(&link, models[Data[0] & 3]);
        t.Acquire = Make<TTestAcquire>(nullptr, t.Driver, 0);
        t.Acquire->Setup(t.Driver->Capture);
    }
    TTestAcquire& a = *t.Acquire;
    a.MinTimeout = 1;
    const int reader = (Data[0] >> 2) & 3;
    const std::string reply(reinterpret_cast<const char*>(Data + 2), Size - 2);
    sock->SetReply(reply);
    try {
        switch (reader) {
        case 0: {
            const int32_t digits = Data[1] % 10;
            const uint32_t value = a.ReadHexReply(digits);
            uint32_t expected = 0;
            Check(reply.size() > static_cast<size_t>(digits) && reply[digits] == '\r' &&
                      HexValue(reply.substr(0, static_cast<size_t>(digits)), expected) &&
                      value == expected,
                  "a hex value from a bad reply", reply);
            break;
        }
        case 1:
            t.Driver->Capture->FTolerate = Data[1] & 1;
            Check(a.ReadStatus() <= 0xFF, "a status beyond two digits", reply);
            break;
        case 2:
            a.ReadCompletion();
            break;
        default: {
            const uint32_t value = a.ParseCompletion(reply);
            uint32_t expected = 0;
            Check(reply.size() >= 2 && reply.front() == '\r' && reply.back() == '\r',
                  "a completion without its frame", reply);
            if (t.Driver->Model->Index != 7)
                Check(HexValue(reply.substr(1, reply.size() - 2), expected) && value == expected,
                      "a completion's value", reply);
            break;
        }
        }
    } catch (const EKyrDevice& e) {
        Check(e.Code == 7 && reader <= 1, "a device error other than a bad reply", reply);
    } catch (const EKyrLink& e) {
        Check(e.Code == leTimeOut || (e.Code == leProtocol && reader >= 2),
              "a link error other than a time-out or a bad completion", reply);
    }
    return 0;
}
