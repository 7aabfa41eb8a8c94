#pragma once
// Every trigger configuration a model accepts and the device trigger that serves it.

#include "kernel/Component.h"
#include "models/KyrCapabilities.h"

#include <array>
#include <bitset>
#include <cstdint>

struct TTriggerEntry {
    uint8_t Type = 0; // 0 MASK, 1 BAND, 2 COMP, 3 SALT
    uint8_t Mode = 0; // 0 HIGH, 1 LOW, 2 RISE, 3 FALL
    int32_t SubSource = 0;
    int32_t Source = 0; // 0 to 3 channels A to D, 4 the logic port
    uint8_t Class = 0;
    uint8_t DeviceTrigger = 0;
};

struct TKyrDeviceTrigger {
    uint8_t Kind = 0;
    int32_t SubSource = 0;
    int32_t Source = 0;
};

using TKyrEntrySet = std::bitset<256>;

// The table itself, a plain value that a capture trigger keeps a copy of.
struct TKyrTriggerTable {
    static constexpr int32_t DeviceTriggerCount = 25;

    uint32_t Identity = 6;
    std::array<TKyrEntrySet, 4> TypeSets;
    std::array<TKyrEntrySet, 4> ModeSets;
    std::array<TKyrEntrySet, 2> SubSourceSets;
    std::array<TKyrEntrySet, 5> SourceSets;
    std::array<TKyrEntrySet, 3> ClassSets;
    std::array<TTriggerEntry, 256> Entries{};
    std::array<TKyrDeviceTrigger, DeviceTriggerCount> DeviceTriggers{};
    std::array<uint8_t, 8> ClassMap{};
    int32_t EntryCount = 0;
    int32_t DefaultEntry = 2;
};

class TKyrTriggerSetup : public TComponent, public TKyrTriggerTable {
public:
    TKyrTriggerSetup(TComponent* Owner, const TKyrCapabilities& Capabilities, int32_t ModelIndex);
};
