/*
 * Translates between the identity string of a device and its model index by a linear search
 * through one constant table. Several IDs may share an index, so the way back from index to ID
 * isn't unique and the order of the rows matters.
 */
#include "models/KyrModelID.h"

#include <array>

namespace {

// clang-format off
constexpr std::array<TKyrModelIDRow, 26> rows{{
    {"QM010401",  5}, //  0
    {"QM010803",  3}, //  1
    {"QM013200",  8}, //  2
    {"QM022800", 17}, //  3
    {"QM034601", 23}, //  4
    {"QM010804",  4}, //  5
    {"QM010802",  3}, //  6
    {"QM010801",  1}, //  7
    {"QM010400",  2}, //  8
    {"QM012400",  7}, //  9
    {"QM022600", 16}, // 10
    {"QM022000", 15}, // 11
    {"QM021200", 14}, // 12
    {"QM021000", 13}, // 13
    {"QN006601", 12}, // 14
    {"QN006600", 11}, // 15
    {"QM034600", 22}, // 16
    {"QM034002", 21}, // 17
    {"QM034001", 20}, // 18
    {"QM034000", 20}, // 19
    {"QN006841", 19}, // 20
    {"QN006840", 18}, // 21
    {"QM011600",  6}, // 22
    {"QN006050",  6}, // 23
    {"QN006420", 10}, // 24
    {"QN006220",  9}, // 25
}};
// clang-format on

} // namespace

std::span<const TKyrModelIDRow> KyrModelIDTable() {
    return rows;
}

uint8_t KyrModelIndexOf(std::string_view ModelID) {
    for (const auto& row : rows)
        if (row.ModelID == ModelID) return row.ModelIndex;
    return 0;
}

std::string KyrModelIDOf(int ModelIndex) {
    if (ModelIndex <= 0) return {};
    // Model 3 stands in two rows and the first wins, so QM010802 turned into an index and back
    // comes out as QM010803.
    for (const auto& row : rows)
        if (row.ModelIndex == ModelIndex) return std::string(row.ModelID);
    return {};
}
