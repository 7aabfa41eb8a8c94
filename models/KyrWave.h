#pragma once
// The waveform generator's wave: its parameter record with the changes since it was last
// programmed, and one period of samples built from it or taken from another table.

#include "acquisition/KyrVector.h"

#include <array>
#include <cstdint>
#include <vector>

// The wave parameter record, copied as a whole.
struct TKyrWaveParams {
    uint8_t Func = 0; // TONE, STEP, RAMP, DAMP, PRNG, CLKG, USER, DATA
    std::array<double, 18> D{};
    uint32_t Flags = 0;
    uint32_t Flags2 = 0;
    int32_t Count = 0; // samples per period; 0 keeps the wave's count
};

// Bits of the change mask.
enum : uint32_t {
    wcValue = 0x01,   // any of D0..D17
    wcShape = 0x02,   // Func, Count or D1
    wcOutput = 0x04,  // bit 0 of Flags
    wcOptions = 0x08, // the other bits of Flags
    wcLevels = 0x10,  // D3..D7
    wcPeriod = 0x20,  // the shape or D0
    wcForced = 0x40,  // MarkChanged, or carried over by Assign
};

class TKyrWave : public TKyrVector {
public:
    explicit TKyrWave(TComponent* Owner) : TKyrVector(Owner) {}

    // Sets Changes to the differences between Record and the present parameters only.
    bool Compare(const TKyrWaveParams& Record);
    void SetParams(const TKyrWaveParams& Record);
    void ClearChanges() { Changes = 0; }
    void MarkChanged() { Changes |= wcForced; }
    void Assign(const TComponent* Source) override;

    bool IsTable() const { return (Params.Flags & 1) != 0 && IsValid(); }
    bool IsParamZero() const { return Params.D[16] == 0; }
    bool HasEngineFlag() const { return (Params.Flags2 & 2) != 0 && Params.Func < 4; }
    // The phase as a whole number of samples.
    int32_t PhaseOffset() const;

    const TKyrWaveParams& GetParams() const { return Params; }
    uint32_t GetChanges() const { return Changes; }

protected:
    // Rate of one period at Count samples: Count x frequency, rounded.
    void SetPeriodRate();

    TKyrWaveParams Params;
    uint32_t Changes = 0;
};

// A wave with one period of samples in -1..+1.
class TKyrWaveTable : public TKyrWave {
public:
    explicit TKyrWaveTable(TComponent* Owner) : TKyrWave(Owner) {}

    bool IsValid() const override;
    // Builds a square, triangle or sine period from Record; true only when a new table was built.
    bool BuildShape(const TKyrWaveParams& Record);
    // Stores one period, rotated by the phase.
    void StoreTable(const std::vector<double>& Values);
    std::vector<double> Resample(int32_t ACount, double ARate) const;
    // Resampled and turned into volts by level and offset.
    std::vector<double> Scaled(int32_t ACount, double ARate) const;
    void Assign(const TComponent* Source) override;
    void AssignTo(TComponent* Destination) const override;

    const std::vector<double>& GetTable() const { return Table; }
    bool GetTableChanged() const { return TableChanged; }
    void SetTableChanged(bool On) const { TableChanged = On; }

private:
    bool BuildTable();

    // Cleared whenever the table is handed out scaled.
    mutable bool TableChanged = false;
    std::vector<double> Table;
};
