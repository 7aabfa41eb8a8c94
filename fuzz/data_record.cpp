// Data file lines. Lines read in turn (headers among them): a line the reader accepts is a
// complete record with as many values as its count, no more than it has columns; only a header
// naming unknown fields raises, and with the word list's error. A record the writer makes reads
// back as the same record, its numbers within the file's five significant digits.
//
// Input: a first byte; even: the lines that follow, one per LF; odd: the record's fields and
// values as raw doubles and integers.

#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrDateTime.h"
#include "fuzz/Check.h"
#include "kernel/Words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Equal within one unit of the fifth significant digit, as the writer keeps numbers (the largest
// are written toward zero, so that they read back; subnormal numbers hold fewer digits).
bool SameIn5Digits(double A, double B) {
    if (A == B || (std::isnan(A) && std::isnan(B))) return true;
    const double tolerance = 1e-4 * std::max(std::fabs(A), std::fabs(B));
    return std::fabs(A - B) <= std::max(tolerance, std::numeric_limits<double>::min());
}

class TBytes {
public:
    TBytes(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
    template <typename T> T Next() {
        T value{};
        const size_t n = std::min(sizeof value, Size - At);
        std::memcpy(&value, Data + At, n);
        At += n;
        return value;
    }
    bool AtEnd() const { return At >= Size; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

void ReadLines(TKyrDataRecord& Reader, const std::string& Text) {
    size_t begin = 0;
    while (begin <= Text.size()) {
        const size_t end = std::min(Text.find('\n', begin), Text.size());
        const std::string line = Text.substr(begin, end - begin);
        begin = end + 1;
        bool accepted = false;
        try {
            accepted = Reader.ParseRecordLine(line);
        } catch (const EPropertyError& e) {
            Check(std::string(e.what()).rfind("Invalid word list: ", 0) == 0, "error", line);
            continue;
        }
        const TKyrRecordData& r = *Reader.GetCurrent();
        if (!accepted) continue;
        Check(r.GetCount() > 0, "an accepted line without values", line);
        Check(r.Data.size() == static_cast<size_t>(r.GetCount()), "values and count", line);
        Check(r.GetCount() <= Reader.GetColumnCount(), "more values than columns", line);
    }
}

void RoundTrip(TKyrDataRecord& Writer, TKyrDataRecord& Reader, TBytes Bytes) {
    TKyrRecordData& r = *Make<TKyrRecordData>(nullptr);
    r.Type = Bytes.Next<uint8_t>();
    r.Index = Bytes.Next<int32_t>();
    r.Channel = Bytes.Next<int32_t>();
    r.Trigger = Bytes.Next<int32_t>();
    r.Delay = Bytes.Next<double>();
    r.Factor = Bytes.Next<double>();
    r.Rate = Bytes.Next<double>();
    r.Stamp = Bytes.Next<uint16_t>() / 86400.0;
    r.SetCount(1 + Bytes.Next<uint8_t>() % 16);
    for (double& value : r.Data)
        value = Bytes.Next<double>();
    Writer.SetRecord(&r);
    std::string line;
    Writer.WriteRecordLine(line);
    const bool complete = r.IsComplete();
    Check(Reader.ParseRecordLine(line) == complete, "a written record reads otherwise", line);
    if (complete) {
        const TKyrRecordData& back = *Reader.GetCurrent();
        Check(back.Type == r.Type && back.Index == r.Index && back.Channel == r.Channel &&
                  back.Trigger == r.Trigger,
              "whole fields change", line);
        Check(SameIn5Digits(back.Delay, r.Delay) && SameIn5Digits(back.Factor, r.Factor) &&
                  SameIn5Digits(back.Rate, r.Rate),
              "real fields change", line);
        Check(FormatLongTime(back.Stamp) == FormatLongTime(r.Stamp), "stamp changes", line);
        Check(back.Data.size() == r.Data.size(), "count changes", line);
        for (size_t i = 0; i < r.Data.size(); ++i)
            Check(SameIn5Digits(back.Data[i], r.Data[i]), "a value changes", line);
    }
    TComponent::Free(&r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TKyrDataRecord& writer = *Make<TKyrDataRecord>(nullptr, 0);
    static TKyrDataRecord& reader = *Make<TKyrDataRecord>(nullptr, 0);
    if (Size == 0) return 0;
    // Each input starts from the default order, as a new file does.
    reader.SetFieldOrder(TKyrDataRecord::DefaultOrder);
    if (Data[0] % 2 == 0)
        ReadLines(reader, std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
    else
        RoundTrip(writer, reader, TBytes(Data + 1, Size - 1));
    return 0;
}
