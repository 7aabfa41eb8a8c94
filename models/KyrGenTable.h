#pragma once
// Wave tables in generator memory, and the engine that plays one table through a second.

#include "link/KyrMachine.h"
#include "models/KyrGenModel.h"
#include "models/KyrGenProp.h"
#include "models/KyrWave.h"

#include <cstdint>
#include <vector>

class TKyrGenTable : public TKyrGenTickProp {
public:
    TKyrGenTable(TComponent* Owner, int32_t AIndex);

    void SetSpec(const TKyrGenTableSpec& ASpec);
    void SetCount(int32_t N);
    bool IsLoaded() const { return Values.size() == static_cast<size_t>(Count); }
    // The memory entry the engine plays from.
    int32_t PlayEntry() const;
    // Samples in -1..+1 as table bytes.
    void SetValues(const std::vector<double>& V);
    void SetPhase(double X);
    void SetRate(double X);
    bool Prepare() override;
    void Program() override;
    void Assign(const TComponent* Source) override;
    int32_t Remaining() const;

    TKyrWaveTable* WaveTable;
    TKyrGenTableSpec Spec;
    std::vector<uint8_t> Values;
    double Rate = 0.0;
    int32_t Decimation = 1;
    int32_t Count = 1;
    bool Uploaded = false;
    int32_t PhaseCount = 0;
    double Symmetry = 0.0;
};

class TKyrGenEngine : public TKyrMachineProperty {
public:
    TKyrGenEngine(TComponent* Owner, int32_t AIndex);

    // From a wave table; else EKyrAssign.
    void Assign(const TComponent* Source);
    bool Prepare() override;
    void Program() override;

    TKyrWaveTable* WaveTable;
    TKyrGenTable* Table1;
    TKyrGenTable* Table2;
    double Ratio = 1.0;
    bool SingleTable = false;

private:
    // The device builds the first table itself.
    bool IsDirect() const;
    void ProgramDirect();
    void ProgramPlay();
    void EngineCommand(int32_t N);
};
