/*
 * Builds the fixed rate list of an older model and serves it in ascending order. The model index
 * picks one of five groups, whose entries go into Rates in building order. Sorted then holds the
 * positions in Rates by rate, and group D also loses its duplicate rates there. RefIndex,
 * DefaultIndex and the index given to GetRate count in Sorted, not in Rates.
 */
#include "models/KyrClocksTable.h"

#include <algorithm>
#include <array>

namespace {

using TOscillators = std::array<double, 8>;

// The position in these arrays is the oscillator code that goes into a record's Source, so the
// order matters.
constexpr TOscillators oscillatorsAB{4e6, 5e6, 10e6, 13.5e6, 20e6, 25e6, 33e6, 40e6};
constexpr TOscillators oscillatorsCD{4e6, 12.8e6, 20e6, 25e6, 27e6, 32e6, 37e6, 40e6};

// Group B, in ascending rate: rate (Hz), oscillator code, divider, divisor.
struct TGroupBRow {
    double Rate;
    int32_t Source, Factor, Divisor;
};

// Two rates, 5 and 10 MHz, occur twice with different oscillators. Both entries stay, and the
// stable sort keeps them in this order, so the positions used for RefIndex and DefaultIndex hold.
constexpr TGroupBRow groupB[] = {
    {15625, 0, 256, 2},  {31250, 0, 128, 2},  {62500, 0, 64, 2},   {78125, 4, 256, 2},
    {125000, 0, 32, 2},  {156250, 4, 128, 2}, {250000, 0, 16, 2},  {312500, 4, 64, 2},
    {390625, 5, 64, 2},  {421875, 3, 32, 2},  {500000, 0, 8, 2},   {515625, 6, 64, 2},
    {625000, 4, 32, 2},  {781250, 5, 32, 2},  {1000000, 0, 4, 2},  {1031250, 6, 32, 2},
    {1250000, 4, 16, 2}, {1562500, 5, 16, 2}, {1687500, 3, 8, 2},  {2000000, 0, 2, 1},
    {2062500, 6, 16, 2}, {2500000, 4, 8, 2},  {3125000, 5, 8, 2},  {4000000, 0, 1, 1},
    {4125000, 6, 8, 2},  {5000000, 7, 8, 2},  {5000000, 1, 1, 1},  {6250000, 5, 4, 1},
    {6750000, 3, 2, 1},  {8250000, 6, 4, 1},  {10000000, 7, 4, 1}, {10000000, 2, 1, 1},
    {12500000, 5, 2, 1}, {13500000, 3, 1, 1}, {16500000, 6, 2, 1}, {20000000, 4, 1, 1},
    {25000000, 5, 1, 1}, {33000000, 6, 1, 1}, {40000000, 7, 1, 1},
};

// Of two equal rates in group D the entry whose oscillator ranks lower goes.
constexpr std::array<int, 8> oscillatorRank{2, 3, 4, 5, 6, 7, 1, 0}; // by code; 7 lowest, 5 highest

TKyrClockRate Entry(const TOscillators& Oscillators, int32_t Source, int32_t Factor,
                    int32_t Speed) {
    return {Oscillators[static_cast<size_t>(Source)] / Factor, 1, Source, 1, Factor, Speed, 0};
}

enum class TGroup { A, B, C, D, E };

TGroup GroupOf(int32_t ModelIndex) {
    switch (ModelIndex) {
    case 15:
    case 21:
        return TGroup::B;
    case 7:
    case 16:
    case 17:
    case 22:
    case 23:
        return TGroup::C;
    case 8:
        return TGroup::D;
    case 9:
    case 10:
        return TGroup::E;
    // Every index not listed above, 0 included, gets the eight undivided oscillators.
    default:
        return TGroup::A;
    }
}

} // namespace

TKyrClocksTable::TKyrClocksTable(TComponent* Owner, int32_t ModelIndex)
    : TKyrClocks(Owner, ModelIndex) {
    const TGroup group = GroupOf(ModelIndex);
    switch (group) {
    case TGroup::A:
        for (int32_t code = 0; code < 8; ++code)
            Rates.push_back(Entry(oscillatorsAB, code, 1, 0));
        // Position 5 is 25 MHz, which GetTopRate then reports although 33 and 40 MHz follow it.
        RefIndex = DefaultIndex = 5;
        GeneratorClock = 10000000.0;
        break;
    case TGroup::B:
        for (const auto& row : groupB)
            Rates.push_back({row.Rate, row.Divisor, row.Source, 1, row.Factor, 0, 0});
        RefIndex = 36;
        // Position 36 is 25 MHz and position 38, the last of the 39 rows, is 40 MHz.
        DefaultIndex = ModelIndex == 21 ? 38 : 36;
        LowClock = 2500000.0;
        GeneratorClock = 10000000.0;
        break;
    case TGroup::C:
        for (int32_t factor : {256, 128, 64})
            Rates.push_back(Entry(oscillatorsCD, 0, factor, 1));
        for (int32_t code = 1; code <= 6; ++code)
            for (int32_t factor : {256, 128, 64, 32, 16, 8, 4, 2, 1}) {
                // Only an undivided oscillator gets a speed that depends on its code; divided ones
                // get 1.
                const int32_t undivided = code == 1 ? 0 : code <= 5 ? 2 : 3;
                Rates.push_back(Entry(oscillatorsCD, code, factor, factor == 1 ? undivided : 1));
            }
        Rates.push_back(Entry(oscillatorsCD, 7, 1, 3));
        // The list has 3 + 6 * 9 + 1 = 58 entries, so 57 is the last, 40 MHz, and 53 is 25 MHz.
        RefIndex = 53;
        DefaultIndex = 57;
        GeneratorClock = 40000000.0;
        break;
    case TGroup::D:
        for (int32_t code = 0; code < 8; ++code)
            for (int32_t factor = 1; factor <= 256; ++factor)
                Rates.push_back(Entry(oscillatorsCD, code, factor, 1));
        // Both lie beyond the deduplicated table; lookups clamp them to 40 MHz.
        RefIndex = 2043;
        DefaultIndex = 2047;
        GeneratorClock = 40000000.0;
        break;
    case TGroup::E:
        Rates.push_back({25000000.0, 1, 1, 1, 1, 0, 0});
        break;
    }

    // Sorting positions instead of records leaves Rates in building order.
    Sorted.resize(Rates.size());
    for (size_t i = 0; i < Sorted.size(); ++i)
        Sorted[i] = i;
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [this](size_t a, size_t b) { return Rates[a].Rate < Rates[b].Rate; });

    if (group == TGroup::D) {
        size_t i = 0;
        // The last pair is not compared; it is 37 and 40 MHz, which differ.
        while (i + 2 < Sorted.size()) {
            const TKyrClockRate& a = Rates[Sorted[i]];
            const TKyrClockRate& b = Rates[Sorted[i + 1]];
            // Comparing doubles exactly works here, since equal quotients round to the same value.
            if (a.Rate != b.Rate) {
                ++i;
                continue;
            }
            // After an erase, i stays put so that the survivor meets the next entry. For 4 MHz the
            // candidates are 4/1, 20/5, 32/8 and 40/10 with ranks 2, 4, 7 and 0, and 32/8 remains.
            const bool dropFirst = oscillatorRank[static_cast<size_t>(a.Source)] <
                                   oscillatorRank[static_cast<size_t>(b.Source)];
            Sorted.erase(Sorted.begin() + static_cast<std::ptrdiff_t>(dropFirst ? i : i + 1));
        }
    }
}

TKyrClockRate TKyrClocksTable::GetRate(int32_t Index) const {
    if (Sorted.empty()) return {};
    // An index outside the list reads as the nearest end.
    Index = std::clamp(Index, 0, GetCount() - 1);
    return Rates[Sorted[static_cast<size_t>(Index)]];
}
