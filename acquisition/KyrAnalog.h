#pragma once
// The analog front ends, one per hardware family: channel selection, zero levels and offsets,
// and the register values of each family.

#include "acquisition/KyrInput.h"

#include <array>
#include <cstdint>

class TKyrAnalog : public TKyrInput {
public:
    TKyrAnalog(TComponent* Owner, TKyrModel* AModel);

    double GetScale(int32_t Channel) const override;
    // Sets the user scale of the channel's present scale index and returns that index.
    int32_t SetScale(int32_t Channel, double Value) override;
    int32_t GetScaleIndex(int32_t Channel) const override;
    // The range of the channel in volts.
    double GetFactor(int32_t Channel) const override;
    void SetRangeIndex(int32_t Channel, int32_t Index) override;
    void SetEnabled(int32_t Channel, bool Flag) override;
    // The zero level of the channel in volts.
    double GetRange(int32_t Channel) const override;
    void Assign(const TComponent* Source) override;

    void SetMode(uint8_t AMode);
    void SetTriggerChannel(int32_t Channel);
    void SelectChannel(int32_t Channel);
    // Moves the selection to the next enabled channel; false when none or when it wrapped.
    bool StepChannel();
    void ResolveChannels();
    bool IsPairTriggered() const;
    // The offset DAC code of the channel's ground value.
    int32_t DacCode(int32_t Channel) const;

    uint8_t GetMode() const { return Mode; }
    int32_t GetTriggerChannel() const { return TriggerChannel; }
    int32_t GetPrimary() const { return Primary; }
    int32_t GetSelected() const { return Selected; }
    bool TriggerPair = true;

protected:
    void AfterConstruction() override;
    const TKyrSourceRecord* Src(int32_t Channel) const;
    bool Has(int Member) const;

    uint8_t Mode = 0;
    int32_t TriggerChannel = 0;
    int32_t Primary = 0;
    int32_t Selected = 0;
    std::array<std::array<double, 2>, 4> Scales{{{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}};
};

// The newer generation.
class TKyrAnalog10 : public TKyrAnalog {
public:
    TKyrAnalog10(TComponent* Owner, TKyrModel* AModel);

    // The offset kept inside the reference span for the channel's range.
    double GetOffset(int32_t Channel) const override;
    void Program(TKyrRegister& Registers) override;
    // Computes CodeHigh and CodeLow for the channel.
    void WindowCodes(int32_t Channel);

    bool Shaped = false;
    int32_t CodeHigh = 0;
    int32_t CodeLow = 0;
};

class TKyrAnalogLegacy : public TKyrAnalog {
public:
    using TKyrAnalog::TKyrAnalog;

    double GetOffset(int32_t Channel) const override;
    void Program(TKyrRegister& Registers) override;
    // The 16-bit offset code of the channel.
    int32_t OffsetCode(int32_t Channel) const;
};

class TKyrAnalog50 : public TKyrAnalogLegacy {
public:
    using TKyrAnalogLegacy::TKyrAnalogLegacy;

    void Program(TKyrRegister& Registers) override;
};

class TKyrAnalogMulti : public TKyrAnalogLegacy {
public:
    using TKyrAnalogLegacy::TKyrAnalogLegacy;

    void Program(TKyrRegister& Registers) override;
};

// The analog front end of the model's family.
TKyrAnalog* CreateAnalogInput(TComponent* Owner, TKyrModel* Model);
