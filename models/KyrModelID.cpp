#include "models/KyrModelID.h"

#include <array>

namespace {

constexpr std::array<TKyrModelIDRow, 26> rows{{
    {"QM010401", 5},  {"QM010803", 3},  {"QM013200", 8},  {"QM022800", 17}, {"QM034601", 23},
    {"QM010804", 4},  {"QM010802", 3},  {"QM010801", 1},  {"QM010400", 2},  {"QM012400", 7},
    {"QM022600", 16}, {"QM022000", 15}, {"QM021200", 14}, {"QM021000", 13}, {"QN006601", 12},
    {"QN006600", 11}, {"QM034600", 22}, {"QM034002", 21}, {"QM034001", 20}, {"QM034000", 20},
    {"QN006841", 19}, {"QN006840", 18}, {"QM011600", 6},  {"QN006050", 6},  {"QN006420", 10},
    {"QN006220", 9},
}};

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
    for (const auto& row : rows)
        if (row.ModelIndex == ModelIndex) return std::string(row.ModelID);
    return {};
}
