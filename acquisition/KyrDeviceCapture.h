#pragma once
// The data-side device filled from a capture result: row 0 holds the captured channels, row 1 the
// detector windows; columns 0 to 3 are the analog channels, 4 to 11 the logic channels. Every
// assignment refills the planes in place, so that a frame of the same size allocates nothing.

#include "acquisition/KyrChannel.h"
#include "acquisition/KyrDevice.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrVector.h"

#include <cstdint>

class TKyrResultData;

class TKyrDeviceCapture : public TKyrDevice {
public:
    static constexpr int32_t RowCount = 2;
    static constexpr int32_t ColumnCount = 12;

    using TKyrDevice::TKyrDevice;

    int32_t GetRowCount() const override { return RowCount; }
    int32_t GetChannelCount() const override { return ColumnCount; }

    // From a result: its time, the detector windows into row 1 and the captured columns into
    // row 0; row 0 stays selected. Anything else is refused.
    virtual void Assign(const TComponent* Source);
    // Whether Column of row 0 holds the result's data.
    static bool IsCaptured(const TKyrResultData& Result, int32_t Column);

protected:
    void AfterConstruction() override;
    TKyrTime* NewTime() override;
};

class TKyrChannelCapture : public TKyrChannel {
public:
    // Value is the channel's row, Index its column.
    using TKyrChannel::TKyrChannel;

    // From a result: presence, frame and samples, the time steps as flags; then Changed. Anything
    // else is refused.
    virtual void Assign(const TComponent* Source);

    int32_t GetRow() const { return Value; }
    bool GetPresent() const { return Present != 0; }

protected:
    TKyrFrame* NewFrame() override;
    TKyrSample* NewSamples() override;

    uint8_t Present = 0;
};

class TKyrFrameCapture : public TKyrFrame {
public:
    using TKyrFrame::TKyrFrame;

    // From a result: the scale of the channel's front end when the channel was captured; from a
    // frame, the inherited copy.
    void Assign(const TComponent* Source) override;
};

class TKyrSampleCapture : public TKyrSample {
public:
    using TKyrSample::TKyrSample;

    // From a result: rate, count, start time and planes of the channel's row and column; from a
    // vector, the inherited copy.
    void Assign(const TComponent* Source) override;

private:
    void AssignWindow(const TKyrResultData& Result, int32_t Column);
    void AssignCaptured(const TKyrResultData& Result, int32_t Column);
    // The planes from index Skip of the slots (none for an unused plane), at most Count values
    // each; Count is lowered to the shortest.
    void FillPlanes(const TKyrResultData& Result, int32_t Column, const int (&Slots)[PlaneCount],
                    int64_t Skip, int32_t Count);
};
