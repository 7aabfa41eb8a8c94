/*
 * Sets the fixed characteristics of a waveform generator from its kind: kind 2 gets one set of
 * commands, limits, memories and divider minimums, the other kinds a second set. The table specs
 * are worked out from the memory sizes, so the memories have to be filled in first. The two
 * getters then read the divider and clock limits back.
 */
#include "models/KyrGenModel.h"

#include <stdexcept>
#include <vector>

namespace {

// Timing minimums that differ from 1, by row from column 0.
using TMinimums = std::array<std::vector<int32_t>, TKyrGenModel::TimingSize>;

// Columns a row does not list keep the default minimum of 1: row 3 gives 15, 17 and 13 for columns
// 0 to 2 and 1 for columns 3 to 6.
const TMinimums ModuleMinimums{{
    {},
    {10, 20, 6, 15},
    {10, 15, 15, 15},
    {15, 17, 13},
    {20},
    {15, 18, 18, 15, 20, 20, 20},
    {16},
}};

const TMinimums BuiltInMinimums{{
    {},
    {40, 40},
    {40, 40, 40},
    {2},
    {},
    {},
    {},
}};

} // namespace

TKyrGenModel::TKyrGenModel(TComponent* Owner, uint8_t AKind) : TComponent(Owner), Kind(AKind) {
    const bool builtIn = Kind == 2;
    if (builtIn) {
        CommandMap = "..RWZ..XY";
        Flags = 0x3E;
        Limits = {3.3, 0.0, 3.3, 0.0, 3.3};
        ClockRate = 40e6;
        Memories = {{1, 1024, 1}, {0, 0, 1}, {2, 12288, 1}, {0, 12288, 1}, {3, 2048, 1}};
    } else {
        CommandMap = "!~RWGVLXS";
        Flags = Kind == 3 ? 0u : uint32_t{gfModule};
        Limits = {10.0, -5.0, 5.0, -7.5, 2.5};
        ClockRate = Kind == 3 ? 40e6 : 30e6;
        Memories = {{0, 512, 1}, {2, 8192, 32}, {1, 1024, 1}, {0, 0, 1}, {0, 0, 1}};
    }
    const TMinimums& minimums = builtIn ? BuiltInMinimums : ModuleMinimums;
    for (size_t row = 0; row < minimums.size(); ++row)
        for (size_t column = 0; column < minimums[row].size(); ++column)
            Timing[row][column].Min = minimums[row][column];
    for (size_t j = 0; j < TableSpecs.size(); ++j)
        TableSpecs[j].MemoryIndex = static_cast<int32_t>(j);
    TableSpecs[0].Size = Memories[0].Size;
    TableSpecs[2] = {1, Memories[2].Size, 2, 0, 255.0};
    // The table takes half of memory 4: 2048 / 2 = 1024 bytes for kind 2, and 0 for the other
    // kinds.
    TableSpecs[4] = {1, Memories[4].Size / 2, 4, 0, 255.0};
}

TKyrGenTickLimits TKyrGenModel::GetTiming(int32_t Row, int32_t Column) const {
    if (Row < 0 || Row >= TimingSize || Column < 0 || Column >= TimingSize)
        throw std::out_of_range("generator timing entry outside the table");
    return Timing[static_cast<size_t>(Row)][static_cast<size_t>(Column)];
}

TKyrGenClockLimit TKyrGenModel::GetClockLimit(int32_t SubMode) const {
    return ClockLimits[SubMode == 1 ? 1 : 0];
}
