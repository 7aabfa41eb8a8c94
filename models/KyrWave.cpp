/*
 * Keeps a wave's parameters together with a mask of what changed, and builds, rotates and
 * resamples one period of samples. New parameters go through Compare, which must see the old ones
 * before SetParams overwrites them. The resulting mask decides whether BuildShape or Assign
 * touches the table at all. Samples stay within -1 to +1 in the table and get their level and
 * offset only in Scaled, on the way out through AssignTo.
 */
#include "models/KyrWave.h"

#include "acquisition/KyrRecord.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Doubles differ by value; a NaN on either side counts as equal.
bool Differs(double A, double B) {
    return A != B && !std::isnan(A) && !std::isnan(B);
}

} // namespace

// The mask is rebuilt from zero, which also drops wcForced. A new D0 alone gives 0x21, a new D1
// gives 0x23 and a new D4 gives 0x11.
bool TKyrWave::Compare(const TKyrWaveParams& Record) {
    Changes = 0;
    for (size_t i = 0; i < Record.D.size(); ++i) {
        if (!Differs(Record.D[i], Params.D[i])) continue;
        Changes |= wcValue;
        if (i == 1) Changes |= wcShape;
        if (i >= 3 && i <= 7) Changes |= wcLevels;
        if (i == 0) Changes |= wcPeriod;
    }
    if (Record.Func != Params.Func || Record.Count != Params.Count) Changes |= wcShape;
    const uint32_t flags = Record.Flags ^ Params.Flags;
    if (flags & 1) Changes |= wcOutput;
    if (flags & ~1u) Changes |= wcOptions;
    // The rate depends on the sample count as well as D0, so a new shape also counts as a new
    // period.
    if (Changes & wcShape) Changes |= wcPeriod;
    return Changes != 0;
}

// With 1000 samples and D0 at 50 the rate becomes 50000.
void TKyrWave::SetPeriodRate() {
    SetRate(static_cast<double>(RoundToInt<int64_t>(GetCount() * Params.D[0])));
}

void TKyrWave::SetParams(const TKyrWaveParams& Record) {
    Compare(Record);
    Params = Record;
    // A count the wave already has wins over the record's. It must be settled before the rate,
    // which is computed from it.
    if (GetCount() == 0) SetCount(Record.Count);
    SetPeriodRate();
}

void TKyrWave::Assign(const TComponent* Source) {
    const int32_t own = GetCount();
    TKyrVector::Assign(Source);
    if (auto* wave = dynamic_cast<const TKyrWave*>(Source)) {
        SetParams(wave->Params);
        // This has to follow SetParams, whose Compare resets the mask.
        Changes |= wave->Changes & wcForced;
        // A wave that had a count keeps it whatever the source's was, and the rate is worked out
        // again to match.
        if (own > 0) {
            SetCount(own);
            SetPeriodRate();
        }
    }
}

// D2 is a fraction of a period: 0.25 at 1000 samples gives 250. The result may be negative or
// exceed the count, so users of it wrap it.
int32_t TKyrWave::PhaseOffset() const {
    return RoundToInt(GetCount() * Params.D[2]);
}

bool TKyrWaveTable::IsValid() const {
    return TKyrWave::IsValid() && Table.size() == static_cast<size_t>(GetCount());
}

// An unchanged record returns early. Otherwise the parameters are stored even when the shape is
// the same or Func has no formula here, and the result is then false with the old table kept.
bool TKyrWaveTable::BuildShape(const TKyrWaveParams& Record) {
    if (!Compare(Record)) return false;
    SetParams(Record);
    if (!(Changes & wcShape)) return false;
    return BuildTable();
}

bool TKyrWaveTable::BuildTable() {
    const int64_t n = GetCount();
    if (n <= 0 || Params.Func > 2) return false;
    const double symmetry = Params.D[1];
    // The first h samples are the high or rising part. Clamping keeps both parts from going
    // negative, and an empty part gets slope 0 instead of a division by zero.
    const int64_t h = std::clamp<int64_t>(RoundToInt<int64_t>(n * symmetry), 0, n);
    const double rise = h ? 1.0 / static_cast<double>(h) : 0.0;
    const double fall = n - h ? 1.0 / static_cast<double>(n - h) : 0.0;
    const auto length = static_cast<size_t>(n);
    // Every index is taken modulo n, so the turn may be reduced first; this keeps a symmetry
    // far outside 0..1 from overflowing the index arithmetic.
    const int64_t s = FloorMod(TruncToInt<int64_t>(static_cast<double>(n) * symmetry / 2), n);
    std::vector<double> v(length);
    constexpr double pi = std::numbers::pi;
    switch (Params.Func) {
    case 1:
        for (int64_t i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = i < h ? 1.0 : -1.0;
        break;
    case 2: {
        // Starting the rise s samples before the end puts its middle at index 0. For n = 8 and
        // symmetry 0.5, h is 4 and s is 2: indexes 6, 7, 0, 1 hold -1, -0.5, 0, 0.5, and the fall
        // starts from 1 at index 2.
        const int64_t b = n - s;
        for (int64_t j = 0; j < h; ++j)
            v[static_cast<size_t>(FloorMod<int64_t>(b + j, n))] =
                2.0 * static_cast<double>(j) * rise - 1.0;
        for (int64_t i = h; i < n; ++i)
            v[static_cast<size_t>(FloorMod<int64_t>(b + i, n))] =
                1.0 - 2.0 * static_cast<double>(i - h) * fall;
        break;
    }
    default: {
        // A falling half-wave over n - h samples, then a rising one over h samples.
        const int64_t m = n - h;
        // The crest lands on index s, as in the ramp, so both shapes cross zero upwards at index 0
        // for symmetry 0.5 and n = 8.
        for (int64_t j = 0; j < m; ++j)
            v[static_cast<size_t>(FloorMod<int64_t>(s + j, n))] =
                std::sin((static_cast<double>(j) * fall + 0.5) * pi);
        for (int64_t k = 0; k < h; ++k)
            v[static_cast<size_t>(FloorMod<int64_t>(s + m + k, n))] =
                std::sin((static_cast<double>(k) * rise + 1.5) * pi);
        break;
    }
    }
    StoreTable(v);
    return true;
}

void TKyrWaveTable::StoreTable(const std::vector<double>& Values) {
    if (Values.empty()) return;
    const size_t length = Values.size();
    std::vector<double> table(length);
    const auto r =
        static_cast<size_t>(FloorMod<int64_t>(PhaseOffset(), static_cast<int64_t>(length)));
    for (size_t i = 0; i < length; ++i)
        table[(r + i) % length] = Values[i];
    Table = std::move(table);
    TableChanged = true;
}

std::vector<double> TKyrWaveTable::Resample(int32_t ACount, double ARate) const {
    // Written as a negation so that a NaN rate is refused too.
    if (GetCount() <= 0 || ACount <= 0 || !(ARate > 0) || Table.empty()) return {};
    if (ARate == GetRate() && ACount == GetCount()) return Table;
    std::vector<double> result(static_cast<size_t>(ACount));
    // Table samples advanced per output sample; no interpolation is done, the position is just
    // truncated to an index.
    const double step = GetRate() / ARate;
    // Indexes wrap at the count; a table shorter than the count (not valid) wraps at its own
    // length instead, so that no index runs past it.
    const size_t length = std::min(static_cast<size_t>(GetCount()), Table.size());
    double p = PhaseOffset();
    for (auto& sample : result) {
        sample = Table[static_cast<size_t>(
            FloorMod(TruncToInt<int64_t>(p), static_cast<int64_t>(length)))];
        p += step;
    }
    return result;
}

std::vector<double> TKyrWaveTable::Scaled(int32_t ACount, double ARate) const {
    std::vector<double> result = Resample(ACount, ARate);
    // D6 is the full swing and D7 the centre: 2 and 0.5 map -1..+1 to -0.5..1.5.
    const double half = Params.D[6] / 2;
    for (auto& s : result)
        s = half * s + Params.D[7];
    TableChanged = false;
    return result;
}

void TKyrWaveTable::Assign(const TComponent* Source) {
    TKyrWave::Assign(Source);
    auto* wave = dynamic_cast<const TKyrWave*>(Source);
    // The mask was just set by the base Assign. With an unchanged shape the present table stays.
    if (!wave || !(Changes & wcShape)) return;
    if (auto* table = dynamic_cast<const TKyrWaveTable*>(wave)) {
        if (table->IsValid()) StoreTable(table->Resample(GetCount(), GetRate()));
    } else {
        // The parameters are already in place, so build from them directly.
        BuildTable();
    }
}

void TKyrWaveTable::AssignTo(TComponent* Destination) const {
    if (auto* data = dynamic_cast<TKyrData*>(Destination))
        data->SetValues(Scaled(data->GetCount(), data->GetRate()));
    else if (auto* record = dynamic_cast<TKyrRecord*>(Destination)) {
        record->Data = Scaled(record->GetCount(), record->Rate);
        record->SetCount(record->GetCount()); // keeps a data record's array at its count
    } else
        TKyrWave::AssignTo(Destination);
}
