#pragma once
// One channel of a data-side device: its frame (the scale to volts) and its samples.

#include "acquisition/KyrActor.h"

#include <vector>

class TKyrDevice;
class TKyrFrame;
class TKyrSample;
class TKyrTime;

class TKyrChannel : public TKyrActor {
public:
    // Owner is the device; analog channels have index 0 to 3, logic channels 4 and up.
    TKyrChannel(TComponent* Owner, int32_t AValue, int32_t AIndex);

    int32_t GetSampleCount() const;
    // A copy of the plane's values; empty when the plane does not exist.
    std::vector<double> GetValues(int Plane) const;
    double GetStartTime() const;
    double GetSampleRate() const;
    double GetDecimation() const;
    bool GetOverrange() const;
    bool GetStreamFlag() const;
    double GetFactor() const;
    double GetOffset() const;
    double GetRange() const;
    TKyrTime* GetTime() const;
    TKyrDevice* GetDevice() const;

    int32_t GetPosition() const { return Position; }
    void SetPosition(int32_t Value) {
        if (Value >= 0) Position = Value;
    }
    int32_t GetFlags() const { return Flags; }
    void SetFlags(int32_t Value) { Flags = Value; }
    int32_t GetKind() const { return Kind; }
    int32_t GetWidth() const { return Width; }
    int32_t GetValue() const { return Value; }
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool Flag) { Enabled = Flag; }
    TKyrFrame* GetFrame() const { return Frame; }
    TKyrSample* GetSamples() const { return Samples; }

protected:
    void AfterConstruction() override;
    // The frame and samples of this kind of channel; capture channels make their own.
    virtual TKyrFrame* NewFrame();
    virtual TKyrSample* NewSamples();

    int32_t Flags = 0;
    int32_t Position = 0;
    int32_t Kind = 0;
    int32_t Width = 0;
    int32_t Value = 0;
    bool Enabled = false;
    TKyrFrame* Frame = nullptr;
    TKyrSample* Samples = nullptr;
};
