#pragma once
// Properties of the generator machines: each keeps its own copy of the wave, turns it into
// register values in Prepare and writes them into the register map in Program.

#include "link/KyrMachine.h"
#include "models/KyrGenModel.h"
#include "models/KyrWave.h"

#include <cstdint>
#include <random>

class TKyrGen;
class TKyrGenTable;

class TKyrGenProp : public TKyrMachineProperty {
public:
    TKyrGenProp(TComponent* Owner, int32_t AIndex);

    // From a wave; else EKyrAssign.
    virtual void Assign(const TComponent* Source);
    bool Prepare() override;

    TKyrWave* Wave;

protected:
    TKyrGen* Gen() const;
    const TKyrWaveParams& Params() const { return Wave->GetParams(); }
};

// Applies the divider limits of the machine's sub-mode before it prepares.
class TKyrGenTickProp : public TKyrGenProp {
public:
    using TKyrGenProp::TKyrGenProp;
    bool Prepare() override;
};

// A property computed from a table in generator memory.
class TKyrGenTableProp : public TKyrGenTickProp {
public:
    using TKyrGenTickProp::TKyrGenTickProp;
    void Assign(const TComponent* Source) override;

    const TKyrGenTable* Table = nullptr;
};

// Output levels, amplitude and offset.
class TKyrGenOutput : public TKyrGenProp {
public:
    using TKyrGenProp::TKyrGenProp;

    // A new output of the same class, for a machine below the one that holds this one.
    virtual TKyrGenOutput* CreateLike(TComponent* Owner) const;
    void Assign(const TComponent* Source) override;
    bool Prepare() override;
    void Program() override;
    bool IsActive() const;

    TKyrOutputLimits Limits{};
    int32_t AmplitudeCode = 0;
    int32_t OffsetCode = 0;
    bool OutputOn = false;
    int32_t LevelA = 0;
    int32_t LevelB = 0;
    int32_t LevelC = 0;
    int32_t Control = 0;

private:
    void PrepareBuiltIn(uint32_t Flags);
    void PrepareModule();
};

// Setup timers.
class TKyrGenSetup : public TKyrGenTickProp {
public:
    using TKyrGenTickProp::TKyrGenTickProp;
    bool Prepare() override;
    void Program() override;

    int32_t Time1 = 0;
    int32_t Time4 = 0;
    int32_t Time3 = 0;
    int32_t Time2 = 0;
    int32_t Prescale = 0;
    int32_t Cycles = 0;
    bool OneShotFlag = false;
    bool EdgeFlag = false;
};

// High and low times of the clock engine.
class TKyrGenClock : public TKyrGenTickProp {
public:
    using TKyrGenTickProp::TKyrGenTickProp;
    bool Prepare() override;
    void Program() override;

    uint32_t High = 0;
    uint32_t Low = 0;
};

// Noise seed and duration.
class TKyrGenNoise : public TKyrGenTickProp {
public:
    using TKyrGenTickProp::TKyrGenTickProp;
    bool Prepare() override;
    void Program() override;

    int32_t Seed = 0;
    int32_t Duration = 0;

private:
    std::mt19937 Random{std::random_device{}()};
};

class TKyrGenFactor : public TKyrGenTableProp {
public:
    using TKyrGenTableProp::TKyrGenTableProp;
    bool Prepare() override;
    void Program() override;

    int32_t FactorValue = 0;
};

// Start phase and phase increment per tick of the phase accumulator.
class TKyrGenPhase : public TKyrGenTableProp {
public:
    using TKyrGenTableProp::TKyrGenTableProp;
    bool Prepare() override;
    void Program() override;

    uint32_t PhaseOffset = 0;
    uint32_t PhaseStep = 0;
};

// Change of the phase increment per tick and its duration.
class TKyrGenChirp : public TKyrGenTableProp {
public:
    using TKyrGenTableProp::TKyrGenTableProp;
    bool Prepare() override;
    void Program() override;

    int32_t Sweep = 0;
    int32_t SweepTime = 0;
};
