#pragma once
// The model ID table: the 8-character identity a device reports, and the model index it names.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

struct TKyrModelIDRow {
    std::string_view ModelID;
    uint8_t ModelIndex;
};

// Model indices run from 0 (unrecognised) to KyrModelIndexHigh.
constexpr int KyrModelIndexHigh = 23;

// ModelIndex when it names a model; 0 (unrecognised) otherwise.
constexpr int32_t ValidModelIndex(int32_t ModelIndex) {
    return ModelIndex < 0 || ModelIndex > KyrModelIndexHigh ? 0 : ModelIndex;
}

// True when ModelIndex is one of Indices (the model tables list their models so).
inline bool IsIn(int32_t ModelIndex, std::initializer_list<int32_t> Indices) {
    return std::find(Indices.begin(), Indices.end(), ModelIndex) != Indices.end();
}

// All rows, in search order.
std::span<const TKyrModelIDRow> KyrModelIDTable();
// First row with exactly this ID (case-sensitive); 0 when no row holds it.
uint8_t KyrModelIndexOf(std::string_view ModelID);
// ID of the first row with this model index; empty for 0 and for indices no row holds.
std::string KyrModelIDOf(int ModelIndex);
