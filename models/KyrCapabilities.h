#pragma once
// Capability sets of the models: which features and registers each model index has.

#include <bitset>

using TKyrCapabilities = std::bitset<256>;

// Member 33 marks the newer device generation.
constexpr int KyrNewerGeneration = 33;

// The set of a model index; an index outside 0 to 23 gets the set of the unrecognised model (0).
TKyrCapabilities KyrModelCapabilities(int ModelIndex);
