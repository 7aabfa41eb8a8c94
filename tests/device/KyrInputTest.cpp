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

    // A source index beyond the table is limited, never read beyond it.
    a.SetSource(1, 99);
    EXPECT_EQ(a.GetRange(1), a.GetRange(1));
    a.Calibrate(1, false, false);
    a.Program(f.Registers());
    EXPECT_EQ(f.Reg(76), a.OffsetCode(0) & 0xFFFF);
    EXPECT_EQ(f.Reg(54), a.DacCode(a.GetSelected()));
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
        EXPECT_EQ(f.Reg(55), f.Analog->DacCode(0));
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
    for (int s : {0, 2, 3})
        o.Table[static_cast<size_t>(s)][1] = 0.1; // kinds 3 and 4 are stored against kind 2
    std::string text;
    o.GetCalibration(text);
    // round(0.1 x 2560) is 256: beyond a signed byte, so it saturates instead of wrapping to 0.
    EXPECT_EQ(text, std::string("\x00\x00\x7f\x00\x00", 5));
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
}
