#pragma once
// Input setups of a model: the logic port, the analog channels with their sources and voltage
// ranges, the reference of the analog offset and the calibration points of the offset.

#include "kernel/Component.h"
#include "models/KyrCapabilities.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

enum TKyrSourceToken : uint8_t {
    asPOD = 0,
    asBNC = 1,
    asGND = 2,
    asALT = 3,
    asPRE = 4,
    asP20 = 5,
    asP50 = 6,
};

struct TKyrSourceRecord {
    uint8_t Code = asPOD;
    int32_t Select = 0;
    double Scale = 0.0; // attenuation against the channel's first source; 0.0 for ground
    int32_t ScaleIndex = 0;
    std::vector<double> Ranges; // volts, ascending, one per range index
};

class TKyrInputSetupCustom : public TComponent {
public:
    using TComponent::TComponent;
};

class TKyrChannelSetup : public TKyrInputSetupCustom {
public:
    using TKyrInputSetupCustom::TKyrInputSetupCustom;

    // Index must be below GetSourceCount (std::out_of_range otherwise).
    const TKyrSourceRecord& GetSource(int32_t Index) const;
    int32_t GetSourceCount() const { return static_cast<int32_t>(Sources.size()); }
    // -1 when the setup has no source of that code.
    int32_t GetSourceIndex(int32_t Code) const;

    int32_t Count = 0;
    std::vector<TKyrSourceRecord> Sources;
    std::array<int32_t, 7> SourceMap{-1, -1, -1, -1, -1, -1, -1};
};

class TKyrLogicSetup : public TKyrChannelSetup {
public:
    TKyrLogicSetup(TComponent* Owner, const TKyrCapabilities& Capabilities, int32_t ModelIndex);
};

class TKyrAnalogSetup : public TKyrChannelSetup {
public:
    TKyrAnalogSetup(TComponent* Owner, const TKyrCapabilities& Capabilities, int32_t ModelIndex);

    uint32_t OffsetSources = 0; // bit c: the offset of a source of code c comes from the DAC
};

class TKyrReferenceSetup : public TKyrInputSetupCustom {
public:
    TKyrReferenceSetup(TComponent* Owner, const TKyrCapabilities& Capabilities, int32_t ModelIndex);

    double ReferenceScale = 0.0;
    double ReferenceOffset = 0.0;
    double ReferenceBase = 0.0;
    double ReferenceSpan = 0.0;
};

struct TKyrOffsetRecord {
    uint8_t Kind = 0; // 0 the ground point
    int32_t Source = 0;
    int32_t Range = 0;
    std::vector<std::pair<int32_t, int32_t>> Points; // (source index, range index)
};

class TKyrInputSetup : public TKyrInputSetupCustom {
public:
    TKyrInputSetup(TComponent* Owner, const TKyrCapabilities& Capabilities, int32_t ModelIndex);

    // Index must be below GetOffsetCount (std::out_of_range otherwise).
    const TKyrOffsetRecord& GetOffset(int32_t Index) const;
    int32_t GetOffsetCount() const { return static_cast<int32_t>(Offsets.size()); }

    TKyrLogicSetup* Logic;
    TKyrAnalogSetup* Analog;
    TKyrReferenceSetup* Reference;
    std::vector<TKyrOffsetRecord> Offsets;
    double DelayConstant = 0.0;
    double OffsetSpan = 0.0;
    int32_t OffsetMask = 255;
    double OffsetStep = 0.0;
};
