/*
 * Relates the rate and count a request asks for to the raw ones the device samples with, and reads
 * the device's short hexadecimal replies. Without decimation the request's values live in the
 * vector base; with it they are derived from the raw ones by division, and the setters work back
 * to the decimation or the raw count. The raw figures also set how long the reply readers wait.
 */
#include "acquisition/KyrAcquire.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "kernel/Rounding.h"
#include "link/KyrLink.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"

#include <algorithm>
#include <limits>

namespace {

// The value of Text as hexadecimal digits: false for no digits, a character that is not one,
// or more than 32 bits.
bool ParseHex(const std::string& Text, uint32_t& Value) {
    // Eight digits of four bits fill the 32-bit result exactly, so the multiplication below loses
    // nothing. Value is left untouched on failure.
    if (Text.empty() || Text.size() > 8) return false;
    uint32_t v = 0;
    for (const char c : Text) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        v = v * 16 + d;
    }
    Value = v;
    return true;
}

} // namespace

TKyrRaw::TKyrRaw(TComponent* Owner, TKorvane* ADriver) : TKyrVector(Owner), Driver(ADriver) {}

uint32_t TKyrRaw::GetTimeout() const {
    return SpanTimeout(RawCount, GetRawRate());
}

uint32_t TKyrRaw::SpanTimeout(double Count, double Rate) const {
    uint32_t span = TimeoutLimit;
    if (Rate > 0) {
        // 1000 samples at 100 per second give 20000 ms; at 1 MHz they give 2 ms, which a
        // MinTimeout of 1000 raises. The comparisons precede the cast because converting an
        // out-of-range double is undefined.
        const double ms = std::trunc(Count * 2000.0 / Rate);
        span = ms <= 0 ? 0 : ms >= TimeoutLimit ? TimeoutLimit : static_cast<uint32_t>(ms);
    }
    return std::max(MinTimeout, span);
}

int32_t TKyrRaw::ReadTimeout() const {
    return static_cast<int32_t>(std::min(GetTimeout(), TimeoutLimit));
}

void TKyrRaw::Assign(const TComponent* Source) {
    TKyrVector::Assign(Source);
    if (auto* raw = dynamic_cast<const TKyrRaw*>(Source)) {
        Mode = raw->Mode;
        RawRate = raw->RawRate;
        RawCount = raw->RawCount;
    }
}

uint32_t TKyrRaw::ReadHexReply(int32_t Digits) {
    const int32_t n = std::max(Digits, 0);
    std::string text;
    Driver->Link->Read(n + 1, ReadTimeout(), text);
    if (text.size() != static_cast<size_t>(n) + 1 || text.back() != '\r') throw EKyrDevice(7);
    uint32_t value = 0;
    if (!ParseHex(text.substr(0, static_cast<size_t>(n)), value)) throw EKyrDevice(7);
    return value;
}

uint32_t TKyrRaw::ReadStatus() {
    // Starting at 5 sends a tolerated time-out down the same path as a reply of 5. The second
    // reading is outside the try block, so its time-out reaches the caller, and a second 5 is
    // returned as it is.
    uint32_t status = 5;
    try {
        status = ReadHexReply(2);
    } catch (const EKyrLink& e) {
        if (e.Code != leTimeOut || !Capture || !Capture->FTolerate) throw;
    }
    if (status == 5) {
        TKyrLink& link = *Driver->Link;
        link.Command("K", 0);
        std::string none;
        link.Read(0, ReadTimeout(), none);
        status = ReadHexReply(2);
    }
    return status;
}

int32_t TKyrRaw::CompletionLength() const {
    switch (Driver->Model->Index) {
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
        return 6;
    default:
        return 8;
    }
}

uint32_t TKyrRaw::ParseCompletion(const std::string& Text) const {
    if (Text.size() < 2 || Text.front() != '\r' || Text.back() != '\r') throw EKyrLink(leProtocol);
    std::string digits = Text.substr(1, Text.size() - 2);
    const TKyrModel& model = *Driver->Model;
    // Here the last two digits are dropped: CR 123456 CR gives hexadecimal 1234. A reply of up to
    // 6 characters keeps its digits.
    if (model.Capabilities.test(10) && model.Index == 7 && Text.size() > 6 && digits.size() >= 2)
        digits.resize(digits.size() - 2);
    uint32_t value = 0;
    if (!ParseHex(digits, value)) throw EKyrLink(leProtocol);
    return value;
}

uint32_t TKyrRaw::ReadCompletion() {
    std::string text;
    Driver->Link->Read(CompletionLength(), ReadTimeout(), text);
    return ParseCompletion(text);
}

TKyrAcquire::TKyrAcquire(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrRaw(Owner, ADriver) {
    Mode = static_cast<uint8_t>(SlotIndex);
    TraceMode = ADriver->Model->TraceModes->GetMode(SlotIndex);
    RawRate = ADriver->Clock->GetRate();
}

void TKyrAcquire::AfterConstruction() {
    TKyrRaw::AfterConstruction();
    // Left until after construction because a virtual call in the constructor would not reach
    // overrides in derived classes. 0 selects the trace mode's largest count.
    SetCount(0);
}

double TKyrAcquire::GetRate() const {
    return Decimation ? GetRawRate() / Decimation : TKyrVector::GetRate();
}

int32_t TKyrAcquire::GetCount() const {
    return Decimation ? RawCount / Decimation : TKyrVector::GetCount();
}

void TKyrAcquire::SetRate(double Value) {
    if (Value == 0 || std::isnan(Value)) Value = 1e10;
    // Truncation picks the smaller divisor: a raw 1 MHz with 300 kHz asked gives 3, thus about 333
    // kHz. A rate above the raw rate gives 0, which ends decimation.
    if (Decimation)
        SetDecimation(TruncToInt(GetRawRate() / Value));
    else
        TKyrVector::SetRate(Value);
}

void TKyrAcquire::SetCount(int32_t Value) {
    if (Value < 1) Value = TraceMode.MaxCount;
    if (Decimation) {
        // Multiplied in 64 bits, since 10,000,000 times 511 does not fit 32. The trace mode's
        // limit is not applied on this path; TKyrShot applies it in SetRawCount.
        const int64_t raw = static_cast<int64_t>(Value) * Decimation;
        SetRawCount(
            static_cast<int32_t>(std::clamp<int64_t>(raw, 1, std::numeric_limits<int32_t>::max())));
        return;
    }
    const int32_t maximum = TraceMode.MaxCount;
    if (Value > maximum && maximum > 0) {
        // 4000 samples against a maximum of 1000 become 1000 at a quarter of the rate, which
        // covers the same time.
        SetRate(GetRate() * maximum / Value);
        Value = maximum;
    }
    TKyrVector::SetCount(Value);
}

void TKyrAcquire::SetDecimation(int32_t Value) {
    Decimation = std::clamp(Value, 0, MaxDecimation);
    SetCount(Count);
}

void TKyrAcquire::Assign(const TComponent* Source) {
    TKyrRaw::Assign(Source);
    if (auto* acquire = dynamic_cast<const TKyrAcquire*>(Source)) {
        TraceMode = acquire->TraceMode;
        Decimation = acquire->Decimation;
    }
}

void TKyrShot::SetRawCount(int32_t Value) {
    TKyrAcquire::SetRawCount(std::max(std::min(Value, GetMaxCount()), 1));
}

void TKyrShot::SetSumCount(int32_t Value) {
    int32_t n = std::min({Value, Driver->Model->MaxSumCount, 256});
    n = Decimation ? std::min(n, Decimation) : 1;
    SumCount = std::max(n, 1);
}

int32_t TKyrShot::GetMaxCount() const {
    const int32_t maximum = TraceMode.MaxCount;
    return Capture && Capture->FBufferMode != 0 ? maximum / 2 : maximum;
}

double TKyrShot::GetDecimatedRate() const {
    int32_t a = GetMaxCount();
    if (Capture && Capture->FDepth < a) a = Capture->FDepth;
    // With 8000 samples of memory allowed and a count of 1000 the divisor is 8. A count beyond the
    // memory gives 0, which becomes 1, so the raw rate is returned.
    a = std::max(a, 0) / std::max(GetCount(), 1);
    a = a != 0 ? std::min(a, MaxDecimation) : 1;
    return GetRawRate() / a;
}

void TKyrShot::Assign(const TComponent* Source) {
    TKyrAcquire::Assign(Source);
    if (auto* shot = dynamic_cast<const TKyrShot*>(Source)) SumCount = shot->SumCount;
}
