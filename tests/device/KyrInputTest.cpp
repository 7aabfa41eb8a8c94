#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrOffset.h"
#include "acquisition/KyrOffsetCodec.h"
#include "link/KyrMachine.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// A model with its analog and logic front ends.
struct TFrontEnds {
    explicit TFrontEnds(int32_t ModelIndex)
        : Model(MakeOwned<TKyrModel>(ModelIndex)), Analog(CreateAnalogInput(nullptr, Model.get())),
          Logic(CreateLogicInput(nullptr, Model.get())) {}

    TKyrRegister& Registers() {
        if (!Writer) Writer.reset(Make<TKyrRegister>(nullptr, Model.get()));
        return *Writer;
    }
    int32_t Reg(int32_t Number) const { return Writer->Map->Get(Number); }

    TOwned<TKyrModel> Model;
    TOwned<TKyrAnalog> Analog;
    TOwned<TKyrInput> Logic;
    TOwned<TKyrRegister> Writer;
};

} // namespace

TEST(KyrInput, FamiliesByModel) {
    struct {
        int32_t model;
        const std::type_info& type;
    } const cases[] = {{0, typeid(TKyrAnalog10)},     {3, typeid(TKyrAnalog10)},
                       {6, typeid(TKyrAnalog50)},     {12, typeid(TKyrAnalogLegacy)},
                       {9, typeid(TKyrAnalogLegacy)}, {20, typeid(TKyrAnalogMulti)},
                       {7, typeid(TKyrAnalogMulti)}};
    for (const auto& c : cases) {
        TFrontEnds f(c.model);
        EXPECT_EQ(typeid(*f.Analog), c.type) << c.model;
        EXPECT_EQ(f.Analog->GetOffsetCount(), f.Analog->GetCount());
        EXPECT_EQ(f.Analog->GetCount(), f.Model->InputSetup->Analog->Count);
    }
}

TEST(KyrInput, LogicPorts) {
    TFrontEnds f(20);
    ASSERT_EQ(f.Logic->GetCount(), 8);
    EXPECT_EQ(f.Logic->GetEnabledCount(), 8);
    f.Logic->SetRangeIndex(2, 3);
    EXPECT_EQ(f.Logic->GetRangeIndex(2), 0);
    f.Logic->SetSource(2, 5);
    EXPECT_EQ(f.Logic->GetSourceIndex(2), 0);
    EXPECT_EQ(f.Logic->GetFactor(2), 5.0);
    EXPECT_EQ(f.Logic->GetOffsetObject(7)->Table.size(), 1u);
    f.Logic->Program(f.Registers());
    EXPECT_NE(f.Reg(82) & 0x20, 0);
    for (int32_t c = 0; c < 8; ++c)
        f.Logic->SetEnabled(c, false);
    f.Logic->Program(f.Registers());
    EXPECT_EQ(f.Reg(82) & 0x20, 0);
}

TEST(KyrInput, ChannelSelection) {
    TFrontEnds f(13);
    TKyrAnalog& a = *f.Analog;
    a.SetMode(3);
    a.SetEnabled(0, true);
    a.SetEnabled(1, true);
    a.SetTriggerChannel(1);
    EXPECT_EQ(a.GetPrimary(), 1);
    EXPECT_EQ(a.GetSelected(), 0);
    a.SetEnabled(0, false);
    a.SetTriggerChannel(-1);
    EXPECT_EQ(a.GetSelected(), 1);
    EXPECT_EQ(a.GetPrimary(), 1);
    EXPECT_FALSE(a.StepChannel()); // no steps in mode 3

    TFrontEnds g(18); // four channels
    TKyrAnalog& b = *g.Analog;
    b.SetEnabled(2, true);
    b.SelectChannel(2);
    EXPECT_FALSE(b.StepChannel());
    EXPECT_EQ(b.GetSelected(), 2);
    for (int32_t c = 0; c < 4; ++c)
        b.SetEnabled(c, true);
    b.SelectChannel(3);
    b.SetTriggerChannel(-1);
    EXPECT_FALSE(b.StepChannel()); // wrapped round to channel 0
    EXPECT_EQ(b.GetSelected(), 0);
    EXPECT_EQ(b.GetTriggerChannel(), 0);
    EXPECT_TRUE(b.StepChannel());
    EXPECT_EQ(b.GetSelected(), 1);
}

TEST(KyrInput, OffsetsOfTheNewerGeneration) {
    TFrontEnds f(0);
    TKyrAnalog& a = *f.Analog;
    a.SetRangeIndex(0, 4);
    ASSERT_DOUBLE_EQ(a.GetFactor(0), 11.0);
    a.SetOffset(0, 5.0);
    EXPECT_NEAR(a.GetOffset(0), 7.5166666666666666 - 5.5, 1e-12);
    a.SetOffset(0, 1.0);
    EXPECT_DOUBLE_EQ(a.GetOffset(0), 1.0);

    // "Set Zero" folds the offset into every range of the source's row.
    a.SetOffset(0, 0.1);
    a.Calibrate(0, false, false);
    EXPECT_EQ(a.GetOffset(0), 0.0);
    for (double entry : a.GetOffsetObject(0)->Table[0])
        EXPECT_DOUBLE_EQ(entry, -0.1);

    a.SetEnabled(0, true);
    a.SetEnabled(1, true);
    a.Program(f.Registers());
    EXPECT_EQ(f.Reg(91), 192);
    EXPECT_EQ(f.Reg(90), 64);
}

TEST(KyrInput, OffsetsOfTheOlderGeneration) {
    TFrontEnds f(13);
    auto& a = dynamic_cast<TKyrAnalogLegacy&>(*f.Analog);
    a.SetOffset(0, 1000.0);
    EXPECT_EQ(a.OffsetCode(0), 32711); // (32767 and not 255) + round(255 x 0.78125)
    a.SetOffset(0, -1000.0);
    EXPECT_EQ(a.OffsetCode(0), -32768);
    a.SetOffset(0, a.GetRange(0));
    EXPECT_EQ(a.OffsetCode(0), 0);
    EXPECT_EQ(a.DacCode(0), 153); // 0.5 x 204.8 + 51.2, truncated
    // The offset the DAC realises is the one asked for, to within a few codes.
    const double code = f.Model->InputSetup->OffsetSpan / 32768;
    for (double volts : {-3.0, -0.2, 0.0, 0.01, 1.5, 3.9}) {
        a.SetOffset(0, volts);
        EXPECT_NEAR(a.GetOffset(0), volts, 1.5 * code) << volts;
    }

    // Zero and ground on one entry only.
    a.SetRangeIndex(0, 1);
    a.SetOffset(0, 0.1);
    a.Calibrate(0, false, false);
    TKyrOffset& o = *a.GetOffsetObject(0);
    EXPECT_DOUBLE_EQ(o.Table[0][1], -0.1);
    EXPECT_EQ(o.Table[0][0], 0.0);
    a.SetOffset(0, 0.4);
    a.Calibrate(0, true, false);
    EXPECT_DOUBLE_EQ(o.Ground, 0.5 / (2.0 * a.GetFactor(0)));
    EXPECT_EQ(o.Table[0][1], 0.0);
    a.Calibrate(0, true, true);
    EXPECT_EQ(o.Ground, 0.0);

    // A source index beyond the table is limited to the last row (the ground input, on the base
    // ranges), never read beyond it: Frac(0.5 x 204.8) x 2 / 204.8 of 1.026737968 V.
    a.SetSource(1, 99);
    EXPECT_NEAR(a.GetRange(1), 1.026737968 * 0.00390625, 1e-9);
    a.Calibrate(1, false, false);
    a.Program(f.Registers());
    // Channel 0 at 4.705882353 V with offset 0: x = 32768 x -0.018382353 / 8.169934641 = -73.7,
    // e = -74 = -256 + 182; -256 + round(182 x 0.78125) = -114, as 16 bits 65422.
    EXPECT_EQ(f.Reg(76), 65422);
    EXPECT_EQ(f.Reg(54), 153); // 0.5 x 204.8 + 51.2, truncated
}

// Register values of the newer generation's front end, worked out by hand. Model index 0:
// reference scale 3.3 x 1000 / 180 = 18.333 V, reference offset 0.41; model index 2 shapes its
// window.
TEST(KyrInput, RegistersOfTheNewerGeneration) {
    const struct {
        int32_t Model, Range;
        double Offset;
        int32_t High, Low;
    } windows[] = {
        // 11 V: x = 0.41, s = 0.6, hi 0.71, lo 0.11.
        {0, 4, 0.0, 46529, 7208},
        // 1.1 V at 2 V: x = 0.41 - 2 / 18.333 = 0.300909, hi 0.330909, lo 0.270909.
        {0, 1, 2.0, 21685, 17754},
        // 0.52 V at -9 V: x = 0.900909, hi 0.915091, lo 0.886727.
        {0, 0, -9.0, 59970, 58112},
        // 11 V at 5 V: the window is kept inside the span, the offset becomes 2.0167 V: x = 0.3,
        // hi 0.6, lo 0.
        {0, 4, 5.0, 39320, 0},
        // Shaped, 9.2 V: hi 0.660909 and lo 0.159091 with a = 17.2428, b = 21.5785 become
        // 0.670262 and 0.134439.
        {2, 3, 0.0, 43925, 8810},
        // Shaped, 1.1 V at 1 V: 0.354715 and 0.340906.
        {2, 0, 1.0, 23245, 22341},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.Model << " " << w.Range << " " << w.Offset);
        TFrontEnds f(w.Model);
        f.Analog->SetRangeIndex(0, w.Range);
        f.Analog->SetOffset(0, w.Offset);
        f.Analog->Program(f.Registers());
        EXPECT_EQ(f.Reg(59), w.High);
        EXPECT_EQ(f.Reg(60), w.Low);
    }

    const struct {
        const char* Name;
        uint8_t Mode;
        bool Pair, Enabled0, Enabled1;
        int32_t Trigger, Selected, DC;
        int32_t Reg5Bit1, Reg41, Reg87Bit7;
    } cases[] = {
        {"both channels", 0, true, true, true, 1, 0, 1, 0, 0x3, 0x80},
        {"channel 1 alone, AC", 0, true, false, true, -1, 0, 0, 0, 0x2, 0},
        {"pair triggered", 2, true, true, true, 1, 0, 1, 0x2, 0x1, 0x80},
        {"pair triggered on the selected channel", 2, true, true, true, 0, 0, 1, 0, 0x1, 0x80},
        {"no pair trigger", 2, false, true, true, 1, 0, 1, 0, 0x1, 0x80},
        {"mode 2 on channel 1", 2, true, true, true, 0, 1, 1, 0x2, 0x2, 0x80},
        {"mode 1", 1, true, true, true, 1, 0, 1, 0, 0x3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrontEnds f(0);
        TKyrAnalog& a = *f.Analog;
        a.TriggerPair = c.Pair;
        a.SetMode(c.Mode);
        a.SetEnabled(0, c.Enabled0);
        a.SetEnabled(1, c.Enabled1);
        a.SelectChannel(c.Selected);
        a.SetTriggerChannel(c.Trigger);
        a.SetDC(c.Selected, c.DC);
        ASSERT_EQ(a.GetSelected(), c.Selected);
        a.Program(f.Registers());
        EXPECT_EQ(f.Reg(5) & 0x2, c.Reg5Bit1);
        EXPECT_EQ(f.Reg(41), c.Reg41);
        EXPECT_EQ(f.Reg(87) & 0x80, c.Reg87Bit7);
    }
}

// The older generation's input bits of register 5: the same bit twice (the second channel's
// wins) without capability member 24; with it, bits 2 and 3, swapped when the second channel
// is channel 1.
TEST(KyrInput, RegisterFiveOfTheOlderGeneration) {
    const struct {
        int32_t Model, Trigger, Selected;
        int32_t Bits;
    } cases[] = {
        // Channel 0 on its POD input, channel 1 on BNC (source 0).
        {11, 0, 1, 0x08}, // bit 3 := POD of 0, then := BNC of 1
        {11, 1, 0, 0x00}, // bit 3 := BNC of 1, then := POD of 0
        {13, 1, 0, 0x04}, // q = 0: bit 2 from channel 1, bit 3 from channel 0
        {13, 0, 1, 0x04}, // q = 1: bit 3 from channel 0, bit 2 from channel 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Model << " " << c.Trigger << " " << c.Selected);
        TFrontEnds f(c.Model);
        TKyrAnalog& a = *f.Analog;
        a.SetEnabled(0, true);
        a.SetEnabled(1, true);
        a.SetSource(0, 1);
        a.SetSource(1, 0);
        a.SelectChannel(c.Selected);
        a.SetTriggerChannel(c.Trigger);
        ASSERT_EQ(a.GetPrimary(), c.Trigger);
        ASSERT_EQ(a.GetSelected(), c.Selected);
        a.Program(f.Registers());
        EXPECT_EQ(f.Reg(5) & (c.Model == 11 ? 0x08 : 0x0C), c.Bits);
    }
}

TEST(KyrInput, RegistersOfTheOlderFamilies) {
    {
        TFrontEnds f(6); // the 50 family: a source of select code 1 clears both bits of register 6
        f.Analog->SetEnabled(0, true);
        f.Analog->Program(f.Registers());
        EXPECT_EQ(f.Reg(6) & 0x44, 0x44);
        f.Analog->SetSource(0, 2);
        f.Analog->Program(f.Registers());
        EXPECT_EQ(f.Reg(6) & 0x44, 0);
    }
    {
        TFrontEnds f(7); // channel 0 on its BNC input (select code 1), channel 1 off
        f.Analog->SetEnabled(0, true);
        f.Analog->SetRangeIndex(0, 2);
        f.Analog->Program(f.Registers());
        EXPECT_EQ(f.Reg(50), 0x60 | 0x04 | 2);
        EXPECT_EQ(f.Reg(51) & 0x60, 0);
        EXPECT_EQ(f.Reg(88) & 0x3, 0x1);
    }
    {
        TFrontEnds f(20); // an offset reference of 204.8 codes above 51.2 and a coarse DAC
        f.Analog->SetEnabled(0, true);
        f.Analog->Program(f.Registers());
        EXPECT_EQ(f.Reg(55), 153); // 0.5 x 204.8 + 51.2, truncated
        // 1.026737968 V: zero at 0.0040107 V, x = -16.09, e = -16 with no fine bits.
        EXPECT_EQ(f.Reg(76), 65520);
    }
    {
        TFrontEnds f(18); // four inputs: bit 5 follows the trigger channel
        f.Analog->SetTriggerChannel(2);
        f.Analog->Program(f.Registers());
        for (int32_t d = 0; d < 4; ++d)
            EXPECT_EQ(f.Reg(50 + d) & 0x20, d == 2 ? 0x20 : 0) << d;
    }
}

TEST(KyrInput, CodecWorkedExamples) {
    TFrontEnds f(13);
    TKyrOffset& o = *f.Analog->GetOffsetObject(0);
    ASSERT_EQ(f.Model->InputSetup->GetOffsetCount(), 5);
    // Kinds 2, 3 and 4 are entries [0][1], [2][1] and [3][1]; 3 and 4 are stored against 2.
    // round(0.1 x 2560) is 256: beyond a signed byte, so it saturates instead of wrapping to 0,
    // and kinds 3 and 4 are stored against the saturated value.
    struct {
        double kind2, kind3, kind4;
        const char* bytes;
    } const cases[] = {
        {0.01, 0.02, 0.0, "\x1a\x1a\xe6"},
        {0.1, 0.1, 0.1, "\x7f\x7f\x7f"},
        {0.1, 0.06, 0.0, "\x7f\x1b\x81"},
        {-0.1, -0.1, 0.0, "\x80\x80\x7f"},
    };
    std::string text;
    for (const auto& c : cases) {
        o.Table[0][1] = c.kind2;
        o.Table[2][1] = c.kind3;
        o.Table[3][1] = c.kind4;
        o.GetCalibration(text);
        EXPECT_EQ(text, std::string("\x00\x00", 2) + c.bytes) << c.kind2 << " " << c.kind3;
    }
    // Kind 3 comes back as near to 0.06 as the saturated kind 2 allows.
    o.Table[0][1] = 0.1;
    o.Table[2][1] = 0.06;
    o.GetCalibration(text);
    ASSERT_TRUE(o.SetCalibration(text));
    EXPECT_NEAR(o.Table[2][1], 0.06, 0.5 / 2560);

    for (int s : {0, 2, 3})
        o.Table[static_cast<size_t>(s)][1] = 0.1;
    o.SetVersion(1);
    o.GetCalibration(text);
    EXPECT_EQ(text, std::string("\x00\x00\x55\x00\x00", 5)); // round(0.1 x 853.33) = 85

    ASSERT_TRUE(o.SetCalibration(text));
    for (int s : {0, 2, 3})
        for (int r = 0; r < 4; ++r)
            EXPECT_DOUBLE_EQ(o.Table[static_cast<size_t>(s)][static_cast<size_t>(r)], 0.099609375);
    EXPECT_EQ(o.Table[1][0], 0.0);

    ASSERT_TRUE(o.SetCalibration(std::string("\xff\x00\x00\x00\x00", 5)));
    EXPECT_DOUBLE_EQ(o.Ground, -1.0 / 1024);
    // A text of the wrong length changes nothing.
    EXPECT_FALSE(o.SetCalibration(std::string("\x10\x10\x10", 3)));
    EXPECT_FALSE(o.SetCalibration(""));
    EXPECT_DOUBLE_EQ(o.Ground, -1.0 / 1024);

    o.SetVersion(5);
    EXPECT_EQ(o.GetVersion(), 1);
    o.SetVersion(-2);
    EXPECT_EQ(o.GetVersion(), 0);
}

TEST(KyrInput, CodecNeverReadsBeyondTheRanges) {
    // Model 2 names a fifth range in its kind-1 point list, its source has four.
    TFrontEnds f(2);
    TKyrOffset& o = *f.Analog->GetOffsetObject(0);
    ASSERT_EQ(o.Table[0].size(), 4u);
    ASSERT_TRUE(o.SetCalibration(std::string("\x00\x40", 2)));
    for (int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(o.Table[0][static_cast<size_t>(r)],
                         64.0 / 1024 * 2 * f.Model->InputSetup->Analog->GetSource(0).Ranges[r]);
    std::string text;
    o.GetCalibration(text);
    EXPECT_EQ(text, std::string("\x00\x40", 2));
}

namespace {

// Holders of front-end copies, as requests and captures are.
class THolder : public TComponent, public TKyrInputOwner {
public:
    THolder(TComponent* Owner, bool Shares) : TComponent(Owner), Shares(Shares) {}
    bool SharesOffsets() const override { return Shares; }
    bool Shares;
};

} // namespace

TEST(KyrInput, CopiesShareOrCopyTheOffsets) {
    TFrontEnds f(13);
    f.Analog->SetEnabled(1, true);
    f.Analog->SelectChannel(1);
    f.Analog->SetOffset(1, 0.25);
    f.Analog->GetOffsetObject(1)->Ground = 0.125;
    auto request = MakeOwned<THolder>(true);
    auto capture = MakeOwned<THolder>(false);
    TKyrAnalog* plain = CreateAnalogInput(request.get(), f.Model.get());
    TKyrAnalog* own = CreateAnalogInput(capture.get(), f.Model.get());
    EXPECT_EQ(plain->GetOffsetObject(0), nullptr);
    ASSERT_NE(own->GetOffsetObject(0), nullptr);

    plain->Assign(f.Analog.get());
    own->Assign(f.Analog.get());
    EXPECT_EQ(plain->GetOffsetObject(1), f.Analog->GetOffsetObject(1));
    EXPECT_NE(own->GetOffsetObject(1), f.Analog->GetOffsetObject(1));
    EXPECT_EQ(own->GetOffsetObject(1)->Ground, 0.125);
    for (TKyrAnalog* copy : {plain, own}) {
        EXPECT_EQ(copy->GetSelected(), 1);
        EXPECT_EQ(copy->GetRecord(1).Offset, 0.25);
        EXPECT_EQ(copy->GetRange(1), f.Analog->GetRange(1));
    }
    // From anything but a front end nothing is taken.
    EXPECT_NO_THROW(own->Assign(request.get()));
    EXPECT_NO_THROW(f.Logic->Assign(f.Model.get()));
    EXPECT_EQ(own->GetRecord(1).Offset, 0.25);
}
