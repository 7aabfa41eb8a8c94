/*
 * Converts between an offset table and a text of one signed byte per calibration record of the
 * model. Both directions work through five slots indexed by kind, so when records share a kind the
 * last one sets the slot. Kind 0 is the ground value, kind 1 is relative to twice the range, and
 * kinds 3 and 4 are kept as differences from kind 2. Decode undoes Encode's steps in reverse, then
 * spreads each slot over the points of its records.
 */
#include "acquisition/KyrOffsetCodec.h"

#include "acquisition/KyrOffset.h"
#include "kernel/Rounding.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"

#include <algorithm>

namespace {

using TWork = std::array<double, TKyrOffsetCodec::KindCount>;

bool ValidKind(int Kind) {
    return Kind >= 0 && Kind < TKyrOffsetCodec::KindCount;
}

// Twice range Range of source Source, 0.0 when the model has no such range.
double TwiceRange(const TKyrModel& Model, int32_t Source, int32_t Range) {
    const TKyrAnalogSetup& analog = *Model.InputSetup->Analog;
    if (Source < 0 || Source >= analog.GetSourceCount()) return 0.0;
    const auto& ranges = analog.GetSource(Source).Ranges;
    if (Range < 0 || static_cast<size_t>(Range) >= ranges.size()) return 0.0;
    return 2.0 * ranges[static_cast<size_t>(Range)];
}

} // namespace

void TKyrOffsetCodec::SetVersion(int32_t V) {
    // Version indexes the two rows of Coefficients, so it must stay 0 or 1.
    Version = std::clamp(V, 0, 1);
}

double TKyrOffsetCodec::GetCoefficient(int Kind) const {
    return ValidKind(Kind) ? Coefficients[static_cast<size_t>(Version)][static_cast<size_t>(Kind)]
                           : 0.0;
}

void TKyrOffsetCodec::Encode(const TKyrOffset& Offset, std::string& Text) const {
    Text.clear();
    if (!Offset.Model || !Offset.Model->InputSetup) return;
    const auto& records = Offset.Model->InputSetup->Offsets;
    TWork d{};
    // The byte of a record with an unknown kind stays 255; Decode skips such records too.
    Text.assign(records.size(), static_cast<char>(255));
    for (const TKyrOffsetRecord& record : records) {
        if (!ValidKind(record.Kind)) continue;
        if (record.Kind == 0) {
            d[0] = Offset.Ground;
            continue;
        }
        double value = Offset.GetEntry(record.Source, record.Range);
        if (record.Kind == 1) {
            // An entry of 0.5 V on a 5 V range becomes 0.5 / 10 = 0.05, which the coefficient 1024
            // turns into 51.2 and so code 51.
            const double twice = TwiceRange(*Offset.Model, record.Source, record.Range);
            value = twice != 0.0 ? value / twice : 0.0;
        }
        d[record.Kind] = value;
    }
    // The subtraction waits until all records are read, because the kind 2 record may come after
    // those of kinds 3 and 4.
    d[3] -= d[2];
    d[4] -= d[2];
    for (size_t k = 0; k < records.size(); ++k) {
        const int kind = records[k].Kind;
        if (!ValidKind(kind)) continue;
        // A value beyond a signed byte is stored as the nearest one it can hold.
        const int32_t code = std::clamp(RoundToInt(GetCoefficient(kind) * d[kind]), -128, 127);
        // A negative code is kept as its two's complement byte: -3 is stored as 253.
        Text[k] = static_cast<char>(static_cast<uint8_t>(code));
    }
}

bool TKyrOffsetCodec::Decode(TKyrOffset& Offset, std::string_view Text) const {
    if (!Offset.Model || !Offset.Model->InputSetup) return false;
    const auto& records = Offset.Model->InputSetup->Offsets;
    if (Text.size() != records.size()) return false;
    TWork d{};
    for (size_t k = 0; k < records.size(); ++k) {
        const int kind = records[k].Kind;
        // The cast to int8_t brings the sign back, so byte 253 reads as -3. Rounding is not
        // recovered: 0.01 under coefficient 2560 is stored as 26 and returns as about 0.01016.
        if (ValidKind(kind)) d[kind] = static_cast<int8_t>(Text[k]) / GetCoefficient(kind);
    }
    d[3] += d[2];
    d[4] += d[2];
    // Entries must start from zero because the loop below adds to them: an entry listed under both
    // kind 1 and kind 2 ends up with the sum of the two.
    for (auto& row : Offset.Table)
        std::fill(row.begin(), row.end(), 0.0);
    for (const TKyrOffsetRecord& record : records) {
        if (!ValidKind(record.Kind)) continue;
        if (record.Kind == 0) {
            Offset.Ground = d[0];
            continue;
        }
        // Points outside the table, or beyond their source's ranges, receive nothing.
        for (const auto& [source, range] : record.Points) {
            double* entry = Offset.FindEntry(source, range);
            if (!entry) continue;
            double value = d[record.Kind];
            if (record.Kind == 1) {
                // The fraction is scaled by the range of each point, not of the record: 0.05 gives
                // 0.5 V on a 5 V range and 0.1 V on a 1 V range.
                const double twice = TwiceRange(*Offset.Model, source, range);
                if (twice == 0.0) continue;
                value *= twice;
            }
            *entry += value;
        }
    }
    return true;
}
