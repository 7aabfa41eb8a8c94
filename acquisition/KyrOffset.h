#pragma once
// The offset calibration of one channel: zero levels per input source and range, and a ground
// value; the analog kind keeps it in device memory as a short text through its codec.

#include "kernel/Component.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKyrModel;
class TKyrOffsetCodec;

class TKyrOffset : public TComponent {
public:
    // A logic front end's offsets (Owner a TKyrLogic) have a 1 x 1 table; the others one row per
    // analog source and one entry per range of the first source.
    TKyrOffset(TComponent* Owner, TKyrModel* AModel, int32_t AIndex);

    virtual int32_t GetVersion() const { return 0; }
    virtual void SetVersion(int32_t) {}
    virtual void GetCalibration(std::string& Text) const { Text.clear(); }
    // True when Text was taken.
    virtual bool SetCalibration(std::string_view) { return false; }
    virtual void Assign(const TComponent* Source);

    // Entry [Source][Range] with both indexes limited to the table; 0.0 for an empty table.
    double GetEntry(int32_t Source, int32_t Range) const;
    // Entry [Source][Range] when it is in the table.
    double* FindEntry(int32_t Source, int32_t Range);
    int32_t GetRowCount() const { return static_cast<int32_t>(Table.size()); }
    int32_t GetEntryCount(int32_t Row) const;

    TKyrModel* Model = nullptr;
    int32_t Index = 0;
    std::vector<std::vector<double>> Table;
    double Ground = 0.0;
};

class TKyrAnalogOffset : public TKyrOffset {
public:
    TKyrAnalogOffset(TComponent* Owner, TKyrModel* AModel, int32_t AIndex);

    int32_t GetVersion() const override;
    void SetVersion(int32_t Version) override;
    void GetCalibration(std::string& Text) const override;
    bool SetCalibration(std::string_view Text) override;

    TKyrOffsetCodec* GetCodec() const { return Codec; }

private:
    TKyrOffsetCodec* Codec = nullptr;
};
