#pragma once
// Input front ends: the settings of one device's channels (range, source, offset, coupling,
// enabled) and the register values they give; the logic front end of the 8-bit ports.

#include "kernel/Component.h"

#include <cstdint>
#include <vector>

class TKyrModel;
class TKyrOffset;
class TKyrRegister;
struct TKyrSourceRecord;
class TKyrChannelSetup;

struct TKyrInputRecord {
    int32_t RangeIndex = 0;
    int32_t Source = 0;
    double Offset = 0.0; // volts at the input
    bool Enabled = false;
    int32_t DC = 0; // non-zero for DC coupling
    bool AC = false;
};

// Implemented by the holders of front-end copies: a plain request or result shares the offset
// objects of the front end it was assigned from, a capture keeps copies of its own.
class TKyrInputOwner {
public:
    virtual ~TKyrInputOwner() = default;
    virtual bool SharesOffsets() const = 0;
};

class TKyrInput : public TComponent {
public:
    TKyrInput(TComponent* Owner, int32_t Count, TKyrModel* AModel);

    virtual double GetScale(int32_t) const { return 1.0; }
    virtual int32_t SetScale(int32_t, double) { return 0; }
    virtual int32_t GetScaleIndex(int32_t) const { return 0; }
    virtual double GetFactor(int32_t) const { return 1.0; }
    virtual void SetSource(int32_t Channel, int32_t SourceIndex);
    virtual int32_t GetRangeIndex(int32_t Channel) const;
    virtual void SetRangeIndex(int32_t Channel, int32_t Index);
    virtual void SetEnabled(int32_t Channel, bool Flag);
    virtual double GetOffset(int32_t Channel) const;
    virtual double GetRange(int32_t) const { return 0.0; }
    virtual void Program(TKyrRegister& Registers) = 0;
    // The calibration commands: Ground false sets or resets the zero, true the ground value.
    virtual void Calibrate(int32_t Channel, bool Ground, bool Reset);
    virtual void Assign(const TComponent* Source);

    int32_t GetCount() const { return static_cast<int32_t>(Records.size()); }
    int32_t GetOffsetCount() const { return static_cast<int32_t>(Offsets.size()); }
    // None for a channel without an offset object.
    TKyrOffset* GetOffsetObject(int32_t Channel) const;
    // A copy of the channel's settings (all zero for a channel outside the front end).
    TKyrInputRecord GetRecord(int32_t Channel) const;
    bool IsEnabled(int32_t Channel) const;
    int32_t GetSourceIndex(int32_t Channel) const;
    int32_t GetDC(int32_t Channel) const;
    void SetOffset(int32_t Channel, double Volts);
    void SetDC(int32_t Channel, int32_t Value);
    void SetAC(int32_t Channel, bool Flag);
    int32_t GetEnabledCount() const;
    TKyrModel* GetModel() const { return Model; }

protected:
    // Channel operations ignore channels outside the front end.
    TKyrInputRecord* Find(int32_t Channel);
    const TKyrInputRecord* Find(int32_t Channel) const;
    // The channel's source record in Setup, its index limited to the setup's sources.
    static const TKyrSourceRecord* SourceOf(const TKyrChannelSetup& Setup, int32_t Source);
    // Range RangeIndex of a source, limited to its ranges; 0.0 for a source without ranges.
    static double RangeOf(const TKyrSourceRecord* Source, int32_t RangeIndex);
    static int32_t LimitRange(const TKyrSourceRecord* Source, int32_t RangeIndex);
    // How the owner keeps offset objects of assigned copies.
    bool OwnerSharesOffsets() const;
    bool OwnerCopiesOffsets() const;

    TKyrModel* Model = nullptr;
    std::vector<TKyrInputRecord> Records;
    // Owned (made with this front end as owner) or another front end's, shared.
    std::vector<TKyrOffset*> Offsets;
};

// The logic ports: 8 channels per port, every one of range 5 V.
class TKyrLogic : public TKyrInput {
public:
    TKyrLogic(TComponent* Owner, TKyrModel* AModel);

    double GetFactor(int32_t Channel) const override;
    void SetSource(int32_t Channel, int32_t SourceIndex) override;
    void SetRangeIndex(int32_t Channel, int32_t Index) override;
    void Program(TKyrRegister& Registers) override;

protected:
    void AfterConstruction() override;

private:
    const TKyrSourceRecord* Src(int32_t Channel) const;
};

TKyrInput* CreateLogicInput(TComponent* Owner, TKyrModel* Model);
