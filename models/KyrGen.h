#pragma once
// The waveform generator as a tree of register machines: a root per generator with one machine
// per engine below it, and the manager that picks the machine serving the wave's function.

#include "link/KyrMachine.h"
#include "models/KyrGenModel.h"
#include "models/KyrGenProp.h"
#include "models/KyrGenTable.h"
#include "models/KyrGenTick.h"
#include "models/KyrWave.h"

#include <array>
#include <cstdint>

class TKyrGenMan;

class TKyrGen : public TKyrMachine {
public:
    // Below another generator machine: shares its registers, model and driver, and starts from
    // copies of its tick and output.
    explicit TKyrGen(TComponent* Owner);

    // The generator machine that owns a property.
    static TKyrGen* Of(const TComponent* Property);

    // From a generator machine, a wave (for the output), or any machine; else EKyrAssign.
    virtual void Assign(const TComponent* Source);
    int32_t Prepare() override;
    void Program() override;

    TKyrGenTick* Tick = nullptr;
    TKyrGenModel* GenModel = nullptr;
    TKyrGenOutput* Output = nullptr;
};

class TKyrGenRoot : public TKyrGen {
public:
    TKyrGenMan* Manager = nullptr;

protected:
    explicit TKyrGenRoot(TComponent* Owner) : TKyrGen(Owner) {}
    // Takes the model's clock, output limits, commands and memories; an output set before
    // (a subclass's own) is kept.
    void BuildRoot(TKyrGenModel* Model);
};

// The generator built into the device; its registers travel in the device's own programs.
class TKyrGen_DS : public TKyrGenRoot {
public:
    TKyrGen_DS(TComponent* Owner, TKyrDriver* ADriver, TKyrVMRCache* Cache, uint8_t Kind);
};

// The add-on module, one hop down the chain, with a register cache of its own.
class TKyrGen_DWG : public TKyrGenRoot {
public:
    static constexpr uint8_t NoMode = 0xFF;

    // The model is not owned.
    TKyrGen_DWG(TComponent* Owner, TKyrDriver* ADriver, TKyrGenModel* Model);

    // Index 0 to 4; sent only when it changes.
    virtual void SelectMode(uint8_t Index);

    uint8_t Mode = NoMode;

protected:
    // For a subclass that makes its own model and output before the module is built.
    explicit TKyrGen_DWG(TComponent* Owner) : TKyrGenRoot(Owner) {}
    void BuildModule(TKyrDriver* ADriver, TKyrGenModel* Model);
};

// An engine machine that plays a wave.
class TKyrGenWave : public TKyrGen {
public:
    explicit TKyrGenWave(TComponent* Owner);

    bool IsEnabled() const override;
    void Assign(const TComponent* Source) override;
    int32_t Prepare() override;
    void Program() override;

    TKyrWave* Wave;
    TKyrGenSetup* Setup;
    bool AlwaysEnabled = false;

protected:
    bool IsPreparable() const { return GetMachineState() <= 1; }
    bool IsProgrammable() const { return GetMachineState() == 2; }
};

class TKyrGen_Modulo : public TKyrGenWave {
public:
    explicit TKyrGen_Modulo(TComponent* Owner);

    void Assign(const TComponent* Source) override;
    int32_t Prepare() override;
    void Program() override;

    TKyrGenEngine* Engine;
};

// The built-in generator's engine.
class TKyrGen_Lite : public TKyrGen_Modulo {
public:
    explicit TKyrGen_Lite(TComponent* Owner);
    int32_t Prepare() override;
};

// The module's phase-accumulator engine.
class TKyrGen_Phase : public TKyrGen_Modulo {
public:
    explicit TKyrGen_Phase(TComponent* Owner);

    void SetRegister0Value(int32_t V) override;
    int32_t Prepare() override;
    void Program() override;

    TKyrGenPhase* Phase;
    TKyrGenChirp* Chirp;
    TKyrGenFactor* Factor;
};

class TKyrGen_Clock : public TKyrGenWave {
public:
    explicit TKyrGen_Clock(TComponent* Owner);

    void Assign(const TComponent* Source) override;
    int32_t Prepare() override;
    void Program() override;

    TKyrGenNoise* NoiseProp;
    TKyrGenClock* ClockProp;
};

class TKyrGen_Noise : public TKyrGenWave {
public:
    explicit TKyrGen_Noise(TComponent* Owner);

    void Assign(const TComponent* Source) override;
    int32_t Prepare() override;
    void Program() override;

    TKyrGenNoise* NoiseProp;
    TKyrGenFactor* Factor;
};

// Picks the machine that serves the wave's function.
class TKyrGenMan : public TComponent {
public:
    TKyrGenMan(TComponent* Owner, TKyrGenRoot* Root);

    // A function of 8 or more has no machine and is ignored.
    void Assign(TKyrWave* Wave);
    int32_t Prepare();
    void Program();

    uint8_t Mode = 0;
    std::array<TKyrGen*, 8> Machines{};
};
