#pragma once
// Device triggers: a trigger set-up (logic pattern or analog level, type, mode, filter) and the
// register values it gives, one class per device generation.

#include "kernel/Component.h"

#include <cstdint>
#include <vector>

class TKyrAnalog;
class TKyrModel;
class TKyrRegister;

// The trigger classes CreateTrigger can make; Any chooses by kind and model.
enum class TKyrTriggerClass : uint8_t { Any, Logic, AnalogLegacy, Analog10 };

class TKyrTrigger : public TComponent {
public:
    TKyrTrigger(TComponent* Owner, TKyrModel* AModel, uint8_t AKind);

    virtual TKyrTriggerClass GetClass() const = 0;
    virtual int32_t GetPattern(int32_t Position) const = 0;
    virtual int32_t GetValue() const = 0;
    virtual int32_t GetMask() const = 0;
    virtual double GetLevel() const = 0;
    virtual void SetPattern(int32_t, int32_t) {}
    virtual void SetValue(int32_t) {}
    virtual void SetType(uint8_t Type) { TriggerType = Type; }
    virtual void SetNormalLevel(double Fraction) = 0;
    virtual void Program(TKyrRegister& Registers);
    virtual void TogglePattern(int32_t) {}
    // From another trigger: kind, width, type, source, mode, hold count and filter; from a
    // trace: its clock rate.
    virtual void Assign(const TComponent* Source);

    void SetLevel(double Volts);
    void SetSource(int32_t ASource) { Source = ASource; }
    double GetFilter() const { return Filter; }
    // Register 28: the filter time in clock periods (newer generation) or microseconds.
    int32_t GetFilterCount() const;
    bool IsNewer() const;

    TKyrModel* Model = nullptr;
    uint8_t Kind = 0;
    int32_t Width = 8;
    uint8_t TriggerType = 0;
    double Scale = 1.0;
    double LevelOffset = 0.0;
    double Level = 0.0;
    int32_t Source = 0;
    uint8_t Mode = 1;
    int32_t HoldCount = 5;
    double Filter = 0.0;
    double ClockRate = 0.0;

protected:
    bool Has(int Member) const;
    // Source as an analog channel index, or -1 when it names none (the logic port, a pair).
    int32_t Channel() const { return Source >= 0 && Source <= 3 ? Source : -1; }
};

class TKyrTriggerLogic : public TKyrTrigger {
public:
    TKyrTriggerLogic(TComponent* Owner, TKyrModel* AModel, uint8_t AKind);

    TKyrTriggerClass GetClass() const override { return TKyrTriggerClass::Logic; }
    // 0 low, 1 high, 2 don't care.
    int32_t GetPattern(int32_t Position) const override;
    int32_t GetValue() const override;
    int32_t GetMask() const override;
    double GetLevel() const override;
    void SetPattern(int32_t Position, int32_t State) override;
    void SetValue(int32_t Value) override;
    void SetNormalLevel(double Fraction) override;
    void TogglePattern(int32_t Position) override;
    void Assign(const TComponent* Source) override;

    // One entry per position of Width (at most 32, the width of a register value).
    std::vector<uint8_t> PatternLevel;
    std::vector<uint8_t> DontCare;

private:
    // The pattern arrays follow Width; new positions don't care.
    void FitPattern();
};

class TKyrTriggerAnalog : public TKyrTrigger {
public:
    using TKyrTrigger::TKyrTrigger;

    int32_t GetPattern(int32_t Position) const override;
    int32_t GetValue() const override;
    int32_t GetMask() const override { return 0; }
    double GetLevel() const override { return NormalLevel; }
    void SetNormalLevel(double Fraction) override { NormalLevel = Fraction; }
    void Program(TKyrRegister& Registers) override;
    void Assign(const TComponent* Source) override;
    virtual int32_t GetLevelCode() const = 0;
    virtual int32_t GetSignedLevel() const;

    double NormalLevel = 0.0;

protected:
    // NormalLevel limited to -1 .. 1.
    double LimitedLevel() const;
};

class TKyrTriggerAnalogLegacy : public TKyrTriggerAnalog {
public:
    using TKyrTriggerAnalog::TKyrTriggerAnalog;

    TKyrTriggerClass GetClass() const override { return TKyrTriggerClass::AnalogLegacy; }
    int32_t GetLevelCode() const override;
};

// The newer generation's trigger: 16-bit level codes within the calibrated full scale.
class TKyrTriggerAnalog10 : public TKyrTriggerAnalog {
public:
    TKyrTriggerAnalog10(TComponent* Owner, TKyrModel* AModel, uint8_t AKind);

    TKyrTriggerClass GetClass() const override { return TKyrTriggerClass::Analog10; }
    int32_t GetLevelCode() const override;
    void Program(TKyrRegister& Registers) override;
    // From an analog front end: the calibration of channel Source.
    void Assign(const TComponent* Source) override;

    double CodeHigh = 0.0;
    double CodeLow = 0.0;

private:
    void Calibrate(const TKyrAnalog& Input);
};

// Class Any: kinds 0 and 1 logic, 2 and 3 analog of the model's generation, others none.
TKyrTrigger* CreateTrigger(TComponent* Owner, TKyrTriggerClass Class, TKyrModel* Model,
                           uint8_t Kind);
