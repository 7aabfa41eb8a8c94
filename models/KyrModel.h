#pragma once
// A device model: what a model index can do, its register table, clocks, trace modes, trigger and
// input setups and its fixed numbers. Read-only after creation, except for an attached generator.

#include "kernel/Component.h"
#include "link/KyrMachine.h"
#include "models/KyrCapabilities.h"

#include <array>
#include <cstdint>
#include <string>

class TKyrClocks;
class TKyrTraceModes;
class TKyrInputSetup;
class TKyrTriggerSetup;
class TKyrGenModel;

class TKyrModel : public TComponent {
public:
    static constexpr int32_t RegisterCount = 92;
    static constexpr int32_t ConstantCount = 34;

    // A model index outside 0 to 23 builds the unrecognised model, index 0.
    TKyrModel(TComponent* Owner, int32_t ModelIndex);

    int32_t GetSlowClock() const;
    int32_t GetSlowRateCount() const { return SlowRateCount; }
    // An index outside the constants is an error (std::out_of_range).
    int32_t GetConstant(uint8_t AIndex) const;
    int32_t GetBufferBits() const;
    // Keeps the generator model (not owned); without member 11 the output limits become the
    // generator's.
    void AttachGenerator(TKyrGenModel* GenModel);

    std::string ModelID;
    bool IdentCheck = true;
    uint8_t Index = 0;
    TKyrCapabilities Capabilities;
    TKyrClocks* Clocks = nullptr;
    TKyrVMRTable Registers;
    TKyrTraceModes* TraceModes = nullptr;
    int32_t BlockSize = 256;
    int32_t BlockLimit = 256;
    int32_t BlockMask = 255;
    std::array<int32_t, 8> BlockMap{0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t SlowClockSelect = 0;
    int32_t DelayUnit = 0;
    int32_t DelayMin = 0;
    int32_t DelayLead = 0;
    int32_t DelayTail = 0;
    int32_t MaxSumCount = 256;
    uint8_t BufferClass = 0;
    TKyrInputSetup* InputSetup = nullptr;
    bool ModelFlag = true;
    int32_t OutputKind = 0;
    double OutputMax = 0.0;
    double OutputMin = 0.0;
    double OffsetLow = 0.0;
    double OutputSpan = 0.0;
    double OffsetHigh = 0.0;
    int32_t Interleave = 1;
    int32_t PlayMax = 1600;
    int32_t AuxCode = 0;
    TKyrTriggerSetup* TriggerSetup = nullptr;
    int32_t SlowRateCount = 0;
    double MaxRate = 0.0;
    int32_t AuxCount = 0;
    std::array<int32_t, ConstantCount> Constants{};
    TKyrGenModel* Generator = nullptr;

private:
    void BuildRegisters();
};
