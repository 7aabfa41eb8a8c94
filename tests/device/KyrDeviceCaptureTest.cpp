/*
 * Checks how a device built from capture channels takes over a finished result: which columns it
 * fills, how raw integer slots become scaled planes, and what rate, count, start time and frame
 * come with them. The fixture prepares a result with its model and front ends, a test fills slots
 * and settings by hand, and Device->Assign(Result) does the conversion that the expectations read
 * back through the channels. Row 0 holds the traces and row 1 the detector windows. The device
 * keeps its contents between Assign calls, so the steps inside a test depend on their order.
 */
#include "acquisition/KyrDeviceCapture.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTime.h"
#include "models/KyrModel.h"

#include "support/OwnedComponent.h"
#include "support/TestAcquire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Raw slot values are fixed point with 24 fraction bits: 1 << 23 reads as 0.5, and i << 16 as i /
// 256. Dividing by a power of two is exact in a double, so values can be compared with EXPECT_EQ.
constexpr double Unit = 1 << 24;

// The first model index whose capability set has (or lacks) Member.
int32_t ModelWith(int Member, bool Has) {
    for (int32_t i = 1; i < 24; ++i)
        if (KyrModelCapabilities(i)[static_cast<size_t>(Member)] == Has) return i;
    // ADD_FAILURE does not end the test, so an index has to follow; the test runs on with model 1
    // but is already marked as failed.
    ADD_FAILURE() << "no model " << (Has ? "with" : "without") << " member " << Member;
    return 1;
}

// A result filled as a capture would leave it, and the device it is assigned to.
struct KyrDeviceCapture : ::testing::Test {
    // Members are initialised in declaration order, which matters here: Root comes first because
    // the others are built with it, and Model before the two front ends created from it.
    KyrDeviceCapture()
        : Model(Make<TKyrModel>(&Root, ModelWith(15, false))),
          Analog(CreateAnalogInput(&Root, Model)),
          Logic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Root, Model))),
          Result(Make<TKyrResultData>(&Root, 0)) {
        Result->SetAnalog(Analog);
        Result->SetLogic(Logic);
        Result->FModel = Model;
        Result->SetRate(1000.0);
        Result->SetSize(4);
        // Bit n stands for analog column n. Tests that read just the samples of row 0 leave this
        // at 0, as filling those planes does not wait for it.
        Result->FPending = 0;
    }

    // Replaces the whole slot, so an empty list removes what an earlier step put there. That
    // decides which source Assign picks: a filled slot 0 goes before slot 1, and slot 1 before
    // slot 2.
    void Slot(int S, std::vector<int32_t> Values) {
        Result->FData[static_cast<size_t>(S)] = TKyrSlotData(std::move(Values));
    }
    // The row is a state of the device that GetChannel depends on, so it is put back to 0 before
    // returning. The pointer stays usable, and tests hold it across several Assign calls to see
    // the same channel refilled.
    TKyrChannel* At(int32_t Row, int32_t Column) {
        Device->SetRow(Row);
        TKyrChannel* channel = Device->GetChannel(Column);
        Device->SetRow(0);
        return channel;
    }
    std::vector<double> Plane(int32_t Row, int32_t Column, int P) {
        return At(Row, Column)->GetValues(P);
    }

    TComponent Root;
    TKyrModel* Model;
    TKyrAnalog* Analog;
    TKyrLogic* Logic;
    TKyrResultData* Result;
    TOwned<TKyrDeviceCapture> Device = MakeOwned<TKyrDeviceCapture>(4);
};

std::vector<double> Scaled(std::initializer_list<int32_t> Values) {
    std::vector<double> out;
    for (int32_t v : Values)
        out.push_back(v / Unit);
    return out;
}

} // namespace

TEST_F(KyrDeviceCapture, TheTableHasTwoRowsOfTwelveCaptureChannels) {
    EXPECT_EQ(Device->GetRowCount(), 2);
    EXPECT_EQ(Device->GetChannelCount(), 12);
    EXPECT_NE(dynamic_cast<TKyrTimeCapture*>(Device->GetTime()), nullptr);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t c = 0; c < 12; ++c) {
            auto* channel = dynamic_cast<TKyrChannelCapture*>(At(row, c));
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->GetValue(), row);
            EXPECT_EQ(channel->GetIndex(), c);
            EXPECT_EQ(channel->GetKind(), c < 4 ? 2 : 0);
            EXPECT_NE(dynamic_cast<TKyrFrameCapture*>(channel->GetFrame()), nullptr);
            EXPECT_NE(dynamic_cast<TKyrSampleCapture*>(channel->GetSamples()), nullptr);
            // The 24 channels share the device's one time object, so a time set by Assign is seen
            // through them too.
            EXPECT_EQ(channel->GetTime(), Device->GetTime());
        }
    // Row 2 is one past the last row; the device must stay on row 0 instead of taking an index
    // outside its table.
    Device->SetRow(2);
    EXPECT_EQ(Device->GetRow(), 0);
    TKyrRequest request(nullptr, 0);
    EXPECT_THROW(Device->Assign(&request), EKyrAssign);
    EXPECT_THROW(static_cast<TKyrChannelCapture*>(At(0, 0))->Assign(&request), EKyrAssign);
}

TEST_F(KyrDeviceCapture, WhichColumnsARequestModeCaptures) {
    struct Case {
        uint8_t Mode;
        int32_t Channel;
        uint8_t BufferIndex;
        bool Capability15;
        std::vector<int32_t> Columns;
    };
    // In modes 3 and 5 the eight logic columns join the chosen analog one. Mode 4 is listed twice
    // because there the channel number decides between one analog column and the whole logic port,
    // while mode 6 with channel 4 yields column 4 alone.
    const Case cases[] = {
        {0, 2, 0, false, {2}},
        {1, 0, 1, false, {0}},
        // Mode 2 fills the buffer half, whatever the channel.
        {2, 3, 0, false, {0}},
        {2, 3, 1, false, {1}},
        {3, 1, 0, false, {1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {5, 0, 0, false, {0, 4, 5, 6, 7, 8, 9, 10, 11}},
        // With member 15 the logic port is one channel, column 4 .. 11 all mapped to 4.
        {4, 1, 0, true, {1}},
        {4, 4, 0, true, {4, 5, 6, 7, 8, 9, 10, 11}},
        {6, 4, 0, true, {4}},
    };
    TComponent root;
    auto* with15 = Make<TKyrModel>(&root, ModelWith(15, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " channel " << c.Channel);
        Result->FMode = c.Mode;
        Result->FChannel = c.Channel;
        Result->FBufferIndex = c.BufferIndex;
        Result->FModel = c.Capability15 ? with15 : Model;
        std::vector<int32_t> columns;
        // Columns are tried in rising order, so the expected lists must be ascending as well.
        for (int32_t col = 0; col < 12; ++col)
            if (TKyrDeviceCapture::IsCaptured(*Result, col)) columns.push_back(col);
        EXPECT_EQ(columns, c.Columns);
    }
}

TEST_F(KyrDeviceCapture, DecimatedSlotsFillTheValuesAndTheEnvelope) {
    Result->FDecimation = 10;
    Result->SetCount(3);
    // Slot 1 becomes plane 0, slot 3 the lower bound in plane 1 and slot 4 the upper bound in
    // plane 2: the second sample is -200 between -250 and -150.
    Slot(1, {100, -200, 300});
    Slot(3, {50, -250, 250});
    Slot(4, {150, -150, 350});
    Result->FPending = 1;
    Device->Assign(Result);
    TKyrChannel* a = At(0, 0);
    EXPECT_EQ(a->GetSampleCount(), 3);
    EXPECT_EQ(a->GetSampleRate(), 1000.0);
    EXPECT_EQ(a->GetDecimation(), 10.0);
    EXPECT_EQ(a->GetValues(0), Scaled({100, -200, 300}));
    EXPECT_EQ(a->GetValues(1), Scaled({50, -250, 250}));
    EXPECT_EQ(a->GetValues(2), Scaled({150, -150, 350}));

    // Without slot 1 the averages stand in; without decimation there is no envelope.
    Slot(1, {});
    // Slots 3 and 4 still hold the old envelope, so the empty planes below come from the
    // decimation of 1 and not from missing data.
    Slot(2, {7, 8, 9});
    Result->FDecimation = 1;
    Device->Assign(Result);
    EXPECT_EQ(a->GetValues(0), Scaled({7, 8, 9}));
    EXPECT_TRUE(a->GetValues(1).empty());
    EXPECT_TRUE(a->GetValues(2).empty());
}

TEST_F(KyrDeviceCapture, SamplesAtTheDeviceRateScaleRateCountAndSkipByTheRatio) {
    struct Case {
        int32_t Decimation;
        double Rate;
        int32_t Count;
        double Decimated;
    };
    // No decimation (0) is a ratio of 1, never a rate or count of 0.
    const Case cases[] = {{10, 10000.0, 20, 1.0}, {0, 1000.0, 2, 1.0}, {1, 1000.0, 2, 1.0}};
    // Thirty device samples are just enough for the skip of 10 plus the count of 20 in the last
    // part of this test.
    std::vector<int32_t> full;
    for (int32_t i = 0; i < 30; ++i)
        full.push_back(i << 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Decimation);
        Result->FDecimation = c.Decimation;
        Result->SetCount(2);
        Slot(0, full);
        // Present, but not used next to device-rate samples.
        Slot(1, {1, 2});
        Slot(3, {1, 2});
        Slot(4, {1, 2});
        Device->Assign(Result);
        TKyrChannel* a = At(0, 0);
        // With a decimation of 10 the rate is 1000 * 10, the count 2 * 10 and the last value 19 /
        // 256, while the channel's own decimation is 1 because these samples are not reduced.
        EXPECT_EQ(a->GetSampleRate(), c.Rate);
        EXPECT_EQ(a->GetSampleCount(), c.Count);
        EXPECT_EQ(a->GetDecimation(), c.Decimated);
        const std::vector<double> values = a->GetValues(0);
        ASSERT_EQ(values.size(), static_cast<size_t>(c.Count));
        EXPECT_EQ(values.back(), (c.Count - 1) / 256.0);
        EXPECT_TRUE(a->GetValues(1).empty());
    }
    // The skip counts request samples: 1 of them is 10 device samples.
    Result->FDecimation = 10;
    Result->FSkip = 1;
    Device->Assign(Result);
    TKyrChannel* a = At(0, 0);
    EXPECT_EQ(a->GetSampleCount(), 20);
    EXPECT_EQ(a->GetValues(0).front(), 10 / 256.0);
}

TEST_F(KyrDeviceCapture, TheSkipStartsThePlanesAndShortSlotsLowerTheCount) {
    // Slot 1 has five values, so a skip of 1 leaves exactly the four asked for, 20 to 50. With
    // three minimum values the same skip leaves two, and the other planes are cut to two as well,
    // so that one index means the same interval in the three planes.
    Result->FDecimation = 4;
    Result->SetCount(4);
    struct Case {
        int32_t Skip;
        std::vector<int32_t> Minimum;
        std::vector<double> Values;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0}, Scaled({20, 30, 40, 50})},
        // The shortest plane sets the count.
        {1, {0, 0, 0}, Scaled({20, 30})},
        // A skip at or beyond the slot's end leaves an empty frame.
        {5, {0, 0, 0, 0, 0}, {}},
        {std::numeric_limits<int32_t>::max(), {0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Skip);
        // With the largest int32_t, skip plus count would overflow 32 bits; that case demands an
        // empty frame rather than a wrapped start index.
        Result->FSkip = c.Skip;
        Slot(1, {10, 20, 30, 40, 50});
        Slot(3, c.Minimum);
        Slot(4, {0, 0, 0, 0, 0});
        Device->Assign(Result);
        TKyrChannel* a = At(0, 0);
        EXPECT_EQ(a->GetValues(0), c.Values);
        EXPECT_EQ(a->GetSampleCount(), static_cast<int32_t>(c.Values.size()));
        EXPECT_EQ(a->GetValues(1).size(), c.Values.size());
        EXPECT_EQ(a->GetValues(2).size(), c.Values.size());
    }
}

TEST_F(KyrDeviceCapture, LogicColumnsTakeTheirBitOfTheWord) {
    Result->FMode = 3;
    Result->SetCount(2);
    Result->FPending = 0xFF0;
    // 0x05 has bits 0 and 2 set, which are columns 4 and 6. Bit 8 in 0x105 lies beyond the eight
    // logic columns and must not show up in one of them.
    Slot(5, {0x05, 0x105});
    Device->Assign(Result);
    for (int32_t c = 4; c < 12; ++c) {
        SCOPED_TRACE(c);
        const double v = c == 4 || c == 6 ? 1.0 : 0.0;
        EXPECT_EQ(Plane(0, c, 0), (std::vector<double>{v, v}));
        EXPECT_TRUE(At(0, c)->GetEnabled());
    }
    // Decimated logic: plane 1 is the OR, plane 2 the AND of each interval.
    Slot(5, {});
    // Slot 5 had to be emptied first so that slots 6 to 8 are used. Slot 8 feeds plane 1 and slot
    // 7 plane 2, not in slot order: bit 0 of 0x02 and 0x03 gives column 4 the values 0 and 1 in
    // plane 1.
    Slot(6, {0x01, 0x00});
    Slot(7, {0x00, 0x00});
    Slot(8, {0x02, 0x03});
    Result->FDecimation = 8;
    Device->Assign(Result);
    EXPECT_EQ(Plane(0, 4, 0), (std::vector<double>{1, 0}));
    EXPECT_EQ(Plane(0, 5, 1), (std::vector<double>{1, 1}));
    EXPECT_EQ(Plane(0, 4, 1), (std::vector<double>{0, 1}));
    EXPECT_EQ(Plane(0, 4, 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(At(0, 4)->GetSampleRate(), 1000.0);
}

TEST_F(KyrDeviceCapture, DetectorWindowsGoToRowOneAtTheTriggerColumn) {
    // The trigger channel decides the window's column. Set it before SetAnalog is repeated, so
    // that the result works with the new setting.
    Analog->SetTriggerChannel(2);
    Result->SetAnalog(Analog);
    Result->FChannel = 2;
    Result->FPending = (1u << 2) | 0xFF0;
    Result->FDetectorRate = 5e6;
    // Skip and delay are non-zero so that the checks can tell the window from the trace: it starts
    // at 0.0 and not 0.25, and holds four values where a skip of 3 would leave one.
    Result->FSkip = 3;
    Result->FDelay = 0.25;
    Slot(9, {0, 1 << 23, -(1 << 23), 0});
    Slot(10, {0x80, 0x00, 0x80});
    Device->Assign(Result);
    EXPECT_EQ(Device->GetRow(), 0);
    TKyrChannel* window = At(1, 2);
    // The window starts at its own index 0, whatever the trace's skip.
    EXPECT_EQ(window->GetValues(0), (std::vector<double>{0, 0.5, -0.5, 0}));
    EXPECT_EQ(window->GetSampleRate(), 5e6);
    EXPECT_EQ(window->GetSampleCount(), 4);
    EXPECT_EQ(window->GetDecimation(), 1.0);
    EXPECT_EQ(window->GetStartTime(), 0.0);
    EXPECT_TRUE(window->GetEnabled());
    for (int32_t c : {0, 1, 3})
        EXPECT_EQ(At(1, c)->GetSampleCount(), 0) << c;
    // 0x80 is bit 7 and thus column 11; column 10 sees bit 6, which is clear in the three words.
    // The logic window has its own length of three beside the four analog values.
    EXPECT_EQ(Plane(1, 11, 0), (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(Plane(1, 10, 0), (std::vector<double>{0, 0, 0}));

    // Nothing pending: row 1 is left as it was.
    Slot(9, {5});
    // Slot 9 now has one value, so a count still at 4 shows that the window was not refilled.
    Result->FPending = 0;
    Device->Assign(Result);
    EXPECT_EQ(window->GetSampleCount(), 4);
    // The trigger channel not pending: no window.
    TOwned<TKyrDeviceCapture> fresh = MakeOwned<TKyrDeviceCapture>(4);
    // Bit 1 does not match trigger channel 2. The device is a new one, since the first would still
    // show its old window.
    Result->FPending = 1u << 1;
    fresh->Assign(Result);
    fresh->SetRow(1);
    EXPECT_EQ(fresh->GetChannel(2)->GetSampleCount(), 0);
}

TEST_F(KyrDeviceCapture, TheWindowRateIsTheDetectorsAsTheCaptureHadIt) {
    TKorvane driver(nullptr, static_cast<uint8_t>(ModelWith(33, true)));
    TKyrCapture& capture = *driver.Capture;
    auto* detector = Make<TTestDump>(&capture, &driver, 0, 3);
    detector->SetRate(2e6);
    // The rate comes from the detector attached to the capture at the moment of result->Assign, so
    // it has to be in place before that call.
    capture.FDetector = detector;
    auto* result = Make<TKyrResultData>(&Root, 0);
    result->Assign(&capture);
    EXPECT_EQ(result->FDetectorRate, detector->GetRate());
    EXPECT_EQ(result->FDetectorRate, 2e6);
    // A later preparation of the capture changes its detector, not the copied result.
    detector->SetRate(1e3);
    EXPECT_NE(result->FDetectorRate, detector->GetRate());
}

// In samples at rate 1000: without a device pre-trigger the start is the offset less the
// pre-trigger, not below 0, plus the skip, as in 150 - 100 + 7 = 57. With one, a trigger 20
// samples early gives 50 - 20 = 30. A trigger 400 early exceeds the slack of 300, which is size
// less count, and gives -400 + 300 = -100; one 100 early stays within it and leaves the offset at
// 50.
TEST_F(KyrDeviceCapture, EachBranchOfTheStartOffset) {
    struct Case {
        const char* Name;
        uint8_t DevicePreTrigger;
        double PreTrigger; // seconds
        double Position;   // seconds
        int32_t Offset;
        double Zoom;
        int32_t Skip;
        double Start; // seconds after the delay of 0.5
    };
    // Rate 1000, size 400, count 100.
    const Case cases[] = {
        {"pre-trigger kept by the program, before it", 0, 0.1, 0.3, 50, 1, 0, 0.0},
        {"pre-trigger kept by the program, after it", 0, 0.1, 0.3, 150, 1, 0, 0.050},
        {"the skip adds", 0, 0.1, 0, 150, 1, 7, 0.057},
        {"device pre-trigger, trigger later", 1, 0, 0.02, 50, 1, 0, 0.050},
        {"device pre-trigger, the pre-trigger subtracts", 1, 0.01, 0.02, 50, 1, 0, 0.040},
        {"device pre-trigger, at the trigger", 1, 0, 0, 50, 1, 0, 0.050},
        {"earlier trigger beyond the window's slack", 1, 0, -0.4, 50, 1, 0, -0.100},
        {"earlier trigger inside the slack", 1, 0, -0.1, 50, 1, 0, 0.050},
        {"earlier trigger, the offset past it", 1, 0, -0.02, 50, 1, 0, 0.030},
        // Zoom 2: rate 2000, P 0, Q -40 against 50 < 80, E 700.
        {"zoomed", 1, 0, -0.02, 50, 2, 0, 0.025},
    };
    Result->SetSize(400);
    Result->SetCount(100);
    Result->SetDelay(0.5);
    // The slot holds 400 values, so skip plus count stays inside it and no case is cut by a short
    // slot.
    Slot(1, std::vector<int32_t>(400, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Result->FDevicePreTrigger = c.DevicePreTrigger;
        Result->FPreTrigger = c.PreTrigger;
        Result->FPosition = c.Position;
        Result->FOffset = c.Offset;
        // Zoom multiplies the rate, so at zoom 2 an offset of 50 samples is 50 / 2000 = 0.025
        // seconds.
        Result->FZoom = c.Zoom;
        Result->FSkip = c.Skip;
        Device->Assign(Result);
        EXPECT_NEAR(At(0, 0)->GetStartTime(), 0.5 + c.Start, 1e-12);
        EXPECT_EQ(At(0, 0)->GetSampleRate(), 1000.0 * c.Zoom);
    }
    // Rate 0: the delay alone.
    Result->SetRate(0);
    // At rate 0 a sample offset cannot be turned into seconds; dividing by it would give infinity
    // or NaN.
    Device->Assign(Result);
    EXPECT_EQ(At(0, 0)->GetStartTime(), 0.5);
    EXPECT_TRUE(std::isfinite(At(0, 0)->GetStartTime()));
}

TEST_F(KyrDeviceCapture, TheFrameTakesTheScaledFrontEnd) {
    Analog->SetRangeIndex(1, 2);
    Analog->SetOffset(1, 0.75);
    Analog->SetScale(1, 10.0);
    Result->SetAnalog(Analog);
    Result->FChannel = 1;
    Result->FPending = 1u << 1;
    Slot(1, {1});
    Device->Assign(Result);
    TKyrChannel* b = At(0, 1);
    // The front end's factor, offset and range do not contain the scale; the frame gets them
    // multiplied by it, here by 10.
    EXPECT_EQ(b->GetFactor(), 10.0 * Analog->GetFactor(1));
    EXPECT_EQ(b->GetOffset(), 10.0 * Analog->GetOffset(1));
    EXPECT_EQ(b->GetRange(), 10.0 * Analog->GetRange(1));
    EXPECT_NE(b->GetFactor(), 1.0);
    // A channel that is not pending keeps its frame and is not present.
    Result->FPending = 0;
    Analog->SetScale(1, 1.0);
    Result->SetAnalog(Analog);
    Device->Assign(Result);
    // The scale is back at 1, so a frame taken anew would show a tenth of this factor.
    EXPECT_EQ(b->GetFactor(), 10.0 * Analog->GetFactor(1));
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_FALSE(static_cast<TKyrChannelCapture*>(b)->GetPresent());

    // Logic column c is the logic front end's channel c - 4.
    Result->FMode = 3;
    // Bit 4 alone is pending, yet column 9 is expected to take its frame: the bit stands for the
    // logic port as a whole.
    Result->FPending = 1u << 4;
    Slot(6, {1});
    Device->Assign(Result);
    EXPECT_EQ(At(0, 9)->GetFactor(), Logic->GetScale(5) * Logic->GetFactor(5));
    EXPECT_NE(At(0, 9)->GetFactor(), 1.0);
}

TEST_F(KyrDeviceCapture, EachAssignedChannelAnnouncesItsFrameOnce) {
    Result->FMode = 2;
    Result->FBufferIndex = 1;
    // Columns 0 and 1 are both pending, but mode 2 with buffer half 1 captures column 1 alone, so
    // one callback may fire.
    Result->FPending = 0x3;
    Result->FTimeSteps = 17;
    Result->FTime->Count = 42;
    Result->FTime->Stamp = 46000.5;
    Slot(1, {1 << 22});
    // Handlers record row * 12 + c, so 1 means row 0, column 1, and a stray notice from row 1
    // would show as 12 or more. Comparing the whole list also catches a second notice from the
    // same channel.
    std::vector<int32_t> heard;
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t c = 0; c < 12; ++c)
            At(row, c)->SetOnChange(
                [&heard, row, c](TKyrActor*) { heard.push_back(row * 12 + c); });
    Device->Assign(Result);
    EXPECT_EQ(heard, std::vector<int32_t>{1});
    EXPECT_EQ(At(0, 1)->GetFlags(), 17);
    EXPECT_EQ(At(0, 1)->GetValues(0), std::vector<double>{0.25});
    EXPECT_EQ(At(0, 0)->GetSampleCount(), 0);
    EXPECT_EQ(Device->GetTime()->Count, 42);
    EXPECT_EQ(Device->GetTime()->Stamp, 46000.5);
}

TEST_F(KyrDeviceCapture, PlanesAreRefilledInTheirOwnStorage) {
    Result->FDecimation = 2;
    Result->SetCount(3);
    Slot(1, {1, 2, 3});
    Slot(3, {1, 2, 3});
    Slot(4, {1, 2, 3});
    Device->Assign(Result);
    // Both Assign calls use a count of 3, because a longer refill may have to move a vector's
    // storage. Equal data() pointers then show that the planes were overwritten in place.
    TKyrSample* samples = At(0, 0)->GetSamples();
    const double* storage[3];
    for (int p = 0; p < 3; ++p)
        storage[p] = samples->GetPlane(p)->GetValues().data();
    Slot(1, {4, 5, 6});
    Slot(3, {4, 5, 6});
    Slot(4, {4, 5, 6});
    Device->Assign(Result);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(samples->GetPlane(p)->GetValues().data(), storage[p]) << p;
        EXPECT_EQ(samples->GetPlane(p)->GetValues(), Scaled({4, 5, 6})) << p;
        EXPECT_EQ(samples->GetPlane(p)->GetRate(), 1000.0);
    }
}
