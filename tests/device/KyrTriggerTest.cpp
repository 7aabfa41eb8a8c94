/*
 * Checks how triggers are created, hold a pattern or a level, copy from each other and write
 * themselves into the register map. CreateTrigger picks the class from the kind and the model's
 * generation; the setters limit what they are given, and Program turns the result into register
 * bits whose layout depends on the model. Logic triggers work from a value and a mask, analog ones
 * from a normal level between -1 and 1. The newer analog trigger must first be assigned a front
 * end, from which it takes its calibration codes. Results are read from the writer's map, so no
 * device is involved.
 */
#include "acquisition/KyrTrigger.h"

#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "link/KyrMachine.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// A model, its register writer and one trigger of the given kind.
struct TTriggerBench {
    // CreateTrigger gives null for a kind without a trigger, so Program may be called only after a
    // supported kind.
    TTriggerBench(int32_t ModelIndex, uint8_t Kind)
        : Model(Make<TKyrModel>(&Root, ModelIndex)), Writer(Make<TKyrRegister>(&Root, Model)),
          Trigger(CreateTrigger(&Root, TKyrTriggerClass::Any, Model, Kind)) {}

    void Program() { Trigger->Program(*Writer); }
    int32_t Reg(int32_t Number) const { return Writer->Map->Get(Number); }
    bool Bit(int32_t Number, int32_t Position) const { return (Reg(Number) >> Position) & 1; }

    // Members are initialised in this order: Root must exist before the objects made under it, and
    // Model before the writer and the trigger that take it.
    TComponent Root;
    TKyrModel* Model;
    TKyrRegister* Writer;
    TKyrTrigger* Trigger;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Kinds 0 and 1 give a logic trigger on both generations, while kinds 2 and 3 depend on the model.
// The defaults differ too: kind 0 starts at 3.3, kinds 2 and 3 in mode 1, and the newer analog
// class is 16 bits wide instead of 8.
TEST(KyrTrigger, CreationByKindAndGeneration) {
    struct {
        int32_t model;
        uint8_t kind;
        const std::type_info* type; // none for kinds without a trigger
    } const cases[] = {
        {3, 0, &typeid(TKyrTriggerLogic)},
        {9, 1, &typeid(TKyrTriggerLogic)},
        {3, 2, &typeid(TKyrTriggerAnalog10)},
        {3, 3, &typeid(TKyrTriggerAnalog10)},
        {9, 2, &typeid(TKyrTriggerAnalogLegacy)},
        {20, 3, &typeid(TKyrTriggerAnalogLegacy)},
        {3, 4, nullptr},
        {9, 255, nullptr},
    };
    for (const auto& c : cases) {
        TTriggerBench b(c.model, c.kind);
        if (!c.type) {
            EXPECT_EQ(b.Trigger, nullptr) << c.model << " " << int(c.kind);
            continue;
        }
        ASSERT_NE(b.Trigger, nullptr);
        EXPECT_EQ(typeid(*b.Trigger), *c.type) << c.model << " " << int(c.kind);
        EXPECT_EQ(b.Trigger->Kind, c.kind);
        EXPECT_EQ(b.Trigger->Level, c.kind == 0 ? 3.3 : 0.0);
        EXPECT_EQ(b.Trigger->Mode, c.kind <= 1 ? 0 : 1);
        EXPECT_EQ(b.Trigger->HoldCount, 5);
        EXPECT_EQ(b.Trigger->Width, *c.type == typeid(TKyrTriggerAnalog10) ? 16 : 8);
    }
    // A class given makes that class, whatever the kind.
    TComponent root;
    auto* model = Make<TKyrModel>(&root, 9);
    auto* t = CreateTrigger(&root, TKyrTriggerClass::Analog10, model, 0);
    EXPECT_EQ(typeid(*t), typeid(TKyrTriggerAnalog10));
}

TEST(KyrTrigger, EdgeCases) {
    {
        TTriggerBench b(9, 0);
        EXPECT_EQ(b.Trigger->GetValue(), 255);
        EXPECT_EQ(b.Trigger->GetMask(), 255);
        // Low, high, don't care.
        const int32_t expected[] = {0, 1, 2};
        // The pattern starts at don't care (2), so three toggles go through 0 and 1 and return to
        // the start.
        for (int32_t e : expected) {
            b.Trigger->TogglePattern(0);
            EXPECT_EQ(b.Trigger->GetPattern(0), e);
        }
        // Position 8 lies outside a width of 8: writing it changes neither value nor mask, and
        // reading it gives don't care.
        b.Trigger->SetPattern(8, 1);
        EXPECT_EQ(b.Trigger->GetPattern(8), 2);
        EXPECT_EQ(b.Trigger->GetValue(), 255);
        EXPECT_EQ(b.Trigger->GetMask(), 255);
    }
    {
        TTriggerBench b(9, 2);
        // A level above 1 is limited to the top of the range, in both the unsigned and the signed
        // form.
        b.Trigger->SetNormalLevel(1.5);
        EXPECT_EQ(b.Trigger->GetValue(), 255);
        EXPECT_EQ(dynamic_cast<TKyrTriggerAnalog&>(*b.Trigger).GetSignedLevel(), 127);
    }
    // The older generation counts microseconds, from 1 to 255: 1e-4 s gives 100. The newer one
    // counts pairs of clock periods, from 2 to 65535: 100e6 × 1e-6 / 2 = 50. NaN and negative
    // filters end at the lower limit, and the clock does not matter on the older models.
    struct {
        int32_t model; // 9 older, 3 newer generation
        double clock;
        double filter;
        int32_t count;
    } const filters[] = {
        {9, 0, 1e-3, 255},   {9, 0, 0, 1},       {9, 0, 1e-4, 100},    {9, 0, NaN, 1},
        {9, 0, -1, 1},       {9, 0, 1e300, 255}, {3, 100e6, 1e-6, 50}, {3, 100e6, 0, 2},
        {3, 1e10, 1, 65535}, {3, NaN, 1e-6, 2},  {3, 1e6, -1e300, 2},
    };
    for (const auto& f : filters) {
        TTriggerBench b(f.model, 0);
        b.Trigger->ClockRate = f.clock;
        b.Trigger->Filter = f.filter;
        EXPECT_EQ(b.Trigger->GetFilterCount(), f.count) << f.model << " " << f.filter;
        b.Program();
        // The count of 65535 cannot be read back from a one-byte register, so that row checks only
        // GetFilterCount.
        if (f.count <= 255) {
            EXPECT_EQ(b.Reg(28), f.count); // one byte on these models
        }
    }
}

TEST(KyrTrigger, LogicPatternValueAndLevel) {
    TTriggerBench b(9, 1);
    TKyrTrigger& t = *b.Trigger;
    t.SetPattern(0, 0);
    t.SetPattern(1, 1);
    t.SetPattern(7, 0);
    // Don't-care positions read as 1 in both value and mask. Positions 0 and 7 are low, so the
    // value is 0xFF less 0x81; positions 0, 1 and 7 are fixed, so the mask is 0xFF less 0x83.
    EXPECT_EQ(t.GetValue(), 0x7E);
    EXPECT_EQ(t.GetMask(), 0x7C);
    t.SetValue(0x81); // levels only; don't-care flags stay
    EXPECT_EQ(t.GetPattern(0), 1);
    EXPECT_EQ(t.GetPattern(1), 0);
    EXPECT_EQ(t.GetPattern(7), 1);
    EXPECT_EQ(t.GetPattern(2), 2);
    // Kind 1 takes a level as a value: -1 .. 1 over 0 .. 255.
    struct {
        double level;
        int32_t value;
    } const levels[] = {{-1, 0}, {0, 128}, {1, 255}, {5, 255}, {-7, 0}, {NaN, 0}};
    for (const auto& l : levels) {
        // Fixes every position low first, so that no don't-care flag or earlier level shows in the
        // value.
        for (int32_t p = 0; p < 8; ++p)
            t.SetPattern(p, 0);
        t.SetNormalLevel(l.level);
        EXPECT_EQ(t.GetValue(), l.value) << l.level;
    }
    t.SetNormalLevel(0);
    // GetLevel returns the level that was set; working back from 128 would give about 0.004.
    EXPECT_DOUBLE_EQ(t.GetLevel(), 0.0);
    // Kind 0 keeps its pattern.
    TTriggerBench k0(9, 0);
    k0.Trigger->SetNormalLevel(-1);
    EXPECT_EQ(k0.Trigger->GetValue(), 255);
}

// Assign takes over the kind and the width along with the settings, so the target changes from
// kind 0 to kind 1. The second half reuses the same target, so each step starts from the pattern
// the step before left behind.
TEST(KyrTrigger, AssignCopiesSetupAndPattern) {
    TTriggerBench from(9, 1), to(9, 0);
    TKyrTrigger& s = *from.Trigger;
    s.Width = 8;
    s.TriggerType = 3;
    s.Source = 4;
    s.Mode = 2;
    s.HoldCount = 9;
    s.Filter = 2e-6;
    s.SetPattern(3, 1);
    s.SetPattern(5, 0);
    to.Trigger->Assign(&s);
    EXPECT_EQ(to.Trigger->Kind, 1);
    EXPECT_EQ(to.Trigger->TriggerType, 3);
    EXPECT_EQ(to.Trigger->Source, 4);
    EXPECT_EQ(to.Trigger->Mode, 2);
    EXPECT_EQ(to.Trigger->HoldCount, 9);
    EXPECT_EQ(to.Trigger->Filter, 2e-6);
    // The user's pattern reaches the copy.
    EXPECT_EQ(to.Trigger->GetPattern(3), 1);
    EXPECT_EQ(to.Trigger->GetPattern(5), 0);
    EXPECT_EQ(to.Trigger->GetMask(), s.GetMask());

    // A wider source widens the pattern (new positions don't care), a narrower one shrinks it.
    TTriggerBench wide(3, 2);
    wide.Trigger->Source = 1;
    to.Trigger->Assign(wide.Trigger);
    EXPECT_EQ(to.Trigger->Width, 16);
    EXPECT_EQ(to.Trigger->GetPattern(15), 2);
    // Positions 3 and 5, fixed by the first copy, survive the widening: 0x28 is bit 3 plus bit 5.
    EXPECT_EQ(to.Trigger->GetMask(), 0xFFFF & ~0x28);
    to.Trigger->SetPattern(15, 0);
    EXPECT_EQ(to.Trigger->GetPattern(15), 0);
    wide.Trigger->Width = 4;
    to.Trigger->Assign(wide.Trigger);
    EXPECT_EQ(to.Trigger->GetPattern(7), 2);
    // Position 7 is now outside the width of 4 and the call has no effect. The value 0xF comes
    // from position 3, still high, and the don't-care positions 0 to 2.
    to.Trigger->SetPattern(7, 1);
    EXPECT_EQ(to.Trigger->GetValue(), 0xF);
    wide.Trigger->Width = 1000;
    to.Trigger->Assign(wide.Trigger);
    // The width is limited to 32. The low levels set earlier at positions 5 and 15 were dropped by
    // the shrinking, so they come back as don't care and not as 0.
    EXPECT_EQ(to.Trigger->GetValue(), -1); // 32 positions, every bit set
    EXPECT_TRUE(std::isfinite(to.Trigger->GetLevel()));

    // Analog triggers take the normal level too; unrelated objects are refused.
    TTriggerBench a(9, 2), b(9, 3);
    a.Trigger->SetNormalLevel(0.25);
    b.Trigger->Assign(a.Trigger);
    EXPECT_EQ(b.Trigger->GetLevel(), 0.25);
    EXPECT_EQ(b.Trigger->Kind, 2);
    EXPECT_THROW(b.Trigger->Assign(a.Model), EKyrAssign);
}

// The value truncates here, unlike that of logic kind 1: level 0 gives 127, not 128. The signed
// level is not the value minus 128 but follows level × 128, limited to -128 .. 127, so 0.5 gives
// 64 beside a value of 191. For model 7, level 0.5 gives 205 × 0.75 + 51 = 204.75, so code 204,
// and level 1 gives 256, limited to 255.
TEST(KyrTrigger, LevelsAndCodes) {
    struct {
        int32_t model;
        double normal;
        int32_t value, signedLevel, code;
    } const cases[] = {
        // Older generation, 8 bits, aux code 51: trunc(205 (L + 1) / 2 + 51).
        {7, 0.0, 127, 0, 153},   {7, 0.5, 191, 64, 204},  {7, -1.0, 0, -128, 51},
        {7, 1.0, 255, 127, 255}, {7, NaN, 0, 0, 0},       {7, 1e300, 255, 127, 255},
        {9, -1.0, 0, -128, 0},   {9, -1e300, 0, -128, 0},
    };
    for (const auto& c : cases) {
        TTriggerBench b(c.model, 2);
        auto& t = dynamic_cast<TKyrTriggerAnalog&>(*b.Trigger);
        t.SetNormalLevel(c.normal);
        EXPECT_EQ(t.GetValue(), c.value) << c.model << " " << c.normal;
        EXPECT_EQ(t.GetSignedLevel(), c.signedLevel) << c.model << " " << c.normal;
        EXPECT_EQ(t.GetLevelCode(), c.code) << c.model << " " << c.normal;
    }
    // SetLevel scales volts by the channel's full scale and offset.
    TTriggerBench b(9, 2);
    b.Trigger->Scale = 4.0;
    b.Trigger->LevelOffset = 1.0;
    // (1.0 + 1.0) / 4.0 = 0.5. Level keeps the volts as given while GetLevel returns the normal
    // level.
    b.Trigger->SetLevel(1.0);
    EXPECT_EQ(b.Trigger->Level, 1.0);
    EXPECT_EQ(b.Trigger->GetLevel(), 0.5);
    // A scale of zero makes the quotient infinite, and the limit turns that into the highest
    // value.
    b.Trigger->Scale = 0.0;
    b.Trigger->SetLevel(1.0);
    EXPECT_EQ(b.Trigger->GetValue(), 255);
}

TEST(KyrTrigger, Analog10CalibrationByHand) {
    TTriggerBench b(3, 2);
    auto& t = dynamic_cast<TKyrTriggerAnalog10&>(*b.Trigger);
    auto* input = CreateAnalogInput(&b.Root, b.Model);
    // Model 3: reference scale 3.3 (180 + 820) / 180 = 55/3, reference offset 0.41. Channel 0 at
    // range index 3 (5.2 V) with 1.1 V offset and no zero: d = 5.2 / (55/3) = 0.283636...,
    // c = 0.41 - 1.1 / (55/3) = 0.35.
    input->SetRangeIndex(0, 3);
    input->SetOffset(0, 1.1);
    // The expected codes hold only for these inputs, so a different front end stops the test here.
    ASSERT_DOUBLE_EQ(input->GetFactor(0), 5.2);
    ASSERT_DOUBLE_EQ(input->GetOffset(0), 1.1);
    ASSERT_DOUBLE_EQ(input->GetRange(0), 0.0);
    // Assign reads the calibration of the channel named by Source, so Source has to be set first.
    t.Source = 0;
    t.Assign(input);
    EXPECT_NEAR(t.CodeHigh, 0.35 + 2.6 * 3 / 55, 1e-12);
    EXPECT_NEAR(t.CodeLow, 0.35 - 2.6 * 3 / 55, 1e-12);
    // The code runs linearly from CodeLow at level -1 to CodeHigh at level 1, times 65535 and
    // truncated: 0.208182 gives 13643, 0.35 gives 22937 and 0.491818 gives 32231.
    struct {
        double level;
        int32_t code;
    } const codes[] = {{-1, 13643}, {0, 22937}, {1, 32231}};
    for (const auto& c : codes) {
        t.SetNormalLevel(c.level);
        EXPECT_EQ(t.GetLevelCode(), c.code) << c.level;
    }
    // Codes outside the full scale are limited to 0 .. 65535.
    t.CodeHigh = 2.0;
    t.CodeLow = -1.0;
    t.SetNormalLevel(1);
    EXPECT_EQ(t.GetLevelCode(), 65535);
    t.SetNormalLevel(-1);
    EXPECT_EQ(t.GetLevelCode(), 0);

    // A channel outside the front end, or a model without a reference scale, keeps the codes.
    for (int32_t source : {-1, 4, 99}) {
        t.Source = source;
        t.Assign(input);
        EXPECT_EQ(t.CodeHigh, 2.0) << source;
        EXPECT_EQ(t.CodeLow, -1.0) << source;
    }
    TTriggerBench older(7, 2);
    auto* olderInput = CreateAnalogInput(&older.Root, older.Model);
    t.Source = 0;
    t.Assign(olderInput);
    EXPECT_EQ(t.CodeHigh, 2.0);
    // The other triggers take nothing from a front end.
    older.Trigger->Source = 3;
    older.Trigger->Assign(olderInput);
    EXPECT_EQ(older.Trigger->Source, 3);
}

// Register 3 has one bit for the source, counted from the top: 0x80 >> source, so source 2 gives
// 0x20. Register 4 is its complement within the byte. A source above 3 sets no bit and leaves 0
// and 255.
TEST(KyrTrigger, ProgramNewerGeneration) {
    struct {
        uint8_t kind, type, mode;
        int32_t source;
        int32_t r45, r46, r3, r4;
        bool bit0;
    } const cases[] = {
        {0, 0, 0, 4, 1, 2, 255, 255, true}, // logic: every position don't care
        {2, 1, 1, 0, 1, 2, 0x80, 0x7F, true},
        {2, 2, 1, 1, 4, 4, 0x40, 0xBF, true},
        {2, 3, 2, 2, 50, 50, 0x20, 0xDF, true},
        {3, 2, 3, 3, 50, 50, 0x10, 0xEF, false},
        {2, 2, 0, 1, 2, 2, 0x40, 0xBF, true},
        // A pair or the logic port names no channel.
        {2, 2, 0, 4, 2, 2, 0, 255, true},
        {2, 2, 0, 9, 2, 2, 0, 255, true},
    };
    for (const auto& c : cases) {
        TTriggerBench b(3, c.kind);
        TKyrTrigger& t = *b.Trigger;
        t.TriggerType = c.type;
        t.Mode = c.mode;
        t.Source = c.source;
        // This clock and filter give a filter count of 50, the number expected in registers 45 and
        // 46 for modes 2 and 3.
        t.ClockRate = 100e6;
        t.Filter = 1e-6;
        // Bit 0 starts as the opposite of what is expected, so the check passes only if Program
        // writes it. Register 86 starts with all bits set, so the kind 3 row has to clear its
        // channel's bit.
        b.Writer->SetValue(5, c.bit0 ? 0 : 1);
        b.Writer->SetValue(86, 0xFF);
        b.Program();
        const auto what = ::testing::Message() << int(c.kind) << " " << int(c.type) << " "
                                               << int(c.mode) << " " << c.source;
        EXPECT_EQ(b.Bit(5, 0), c.bit0) << what;
        EXPECT_EQ(b.Reg(45), c.r45) << what;
        EXPECT_EQ(b.Reg(46), c.r46) << what;
        EXPECT_EQ(b.Reg(3), c.r3) << what;
        EXPECT_EQ(b.Reg(4), c.r4) << what;
        if (c.kind == 0) {
            EXPECT_EQ(b.Reg(86), 0x3F) << what;
        } else if (c.source <= 3) {
            // The channel's bit of register 86 says whether it is kind 2.
            EXPECT_EQ(b.Bit(86, 7 - c.source), c.kind == 2) << what;
        }
    }
}

// Bits 4 and 5 of register 5 hold the trigger type: type 1 sets only bit 4, type 2 only bit 5,
// type 3 both. Starting from 0xFF shows what is cleared, and also that bits 1, 2 and 7 are left as
// they were.
TEST(KyrTrigger, ProgramModels18And19) {
    struct {
        int32_t model;
        uint8_t kind, type;
        int32_t source;
        int32_t r38, r5; // register 5 from 0xFF
    } const cases[] = {
        {19, 2, 3, 2, 2, 0xB7},   // bit 3 and 6 cleared, 0 set (analog)
        {19, 0, 1, 5, 128, 0x96}, // logic: bit 0 cleared too, 5 cleared, 4 set
        {18, 2, 2, 0, 0, 0xAE},   // bit 0 and 6 cleared, 3 set, 4 cleared
        {18, 0, 0, 6, 4, 0x86},
    };
    for (const auto& c : cases) {
        TTriggerBench b(c.model, c.kind);
        b.Trigger->TriggerType = c.type;
        b.Trigger->Source = c.source;
        b.Writer->SetValue(5, 0xFF);
        b.Program();
        EXPECT_EQ(b.Reg(38), c.r38) << c.model << " " << c.source;
        EXPECT_EQ(b.Reg(5), c.r5) << c.model << " " << c.source;
    }
}

// Bit 5 carries the upper half of the trigger type, but the lower half is in bit 6 on models 7 and
// 11 and in bit 4 on model 9. For model 7 with type 1 and source 2 that makes 0x40 + 0x08 + 0x01 =
// 0x49, where 0x08 is the channel and 0x01 marks an analog trigger.
TEST(KyrTrigger, ProgramOlderGeneration) {
    struct {
        int32_t model;
        uint8_t kind, type;
        int32_t source;
        int32_t r38, r5; // register 5 from 0
    } const cases[] = {
        // Members 17 and 19 (7): channel in bits 2 and 3, its input's bit 5 set.
        {7, 2, 1, 2, 2, 0x49},
        {7, 0, 2, 4, 128, 0x20},
        // Member 4 without 19 (11): register 38 only for the logic port and above.
        {11, 2, 3, 1, 0, 0x61},
        {11, 0, 0, 4, 128, 0x00},
        {11, 0, 0, 5, 5, 0x00},
        // Member 6 (15): bit 2 for channel B.
        {15, 2, 0, 1, 0, 0x05},
        {15, 2, 0, 0, 0, 0x01},
        // No member 17 (9): bit 0 unless the logic port.
        {9, 2, 2, 0, 0, 0x21},
        {9, 0, 1, 4, 0, 0x10},
        {9, 2, 3, 1, 0, 0x31},
    };
    for (const auto& c : cases) {
        TTriggerBench b(c.model, c.kind);
        b.Trigger->TriggerType = c.type;
        b.Trigger->Source = c.source;
        b.Writer->SetValue(5, 0);
        b.Program();
        const auto what = ::testing::Message() << c.model << " " << int(c.kind) << " " << c.source;
        EXPECT_EQ(b.Reg(5), c.r5) << what;
        // A model whose table has no address for register 38 has nothing to compare.
        if (b.Model->Registers[38].Address) {
            EXPECT_EQ(b.Reg(38), c.r38) << what;
        }
    }
    TTriggerBench seven(7, 2);
    seven.Trigger->Source = 2;
    seven.Program();
    EXPECT_EQ(seven.Reg(52), 7 | 0x20);

    // Register 20 bits 5 to 7 by mode.
    const int32_t modeBits[] = {0, 1, 4, 6};
    for (uint8_t mode = 0; mode < 4; ++mode) {
        TTriggerBench b(9, 2);
        b.Trigger->Mode = mode;
        b.Program();
        EXPECT_EQ((b.Reg(20) >> 5) & 7, modeBits[mode]) << int(mode);
    }
}

TEST(KyrTrigger, ProgramLevelRegisters) {
    {
        // Member 19: the channel's own level register.
        TTriggerBench b(20, 2);
        // The channels' level registers start at 62, so source 2 is register 64. Its code is
        // trunc(205 × 0.75 + 51) = 204.
        b.Trigger->Source = 2;
        b.Trigger->SetNormalLevel(0.5);
        b.Program();
        EXPECT_EQ(b.Reg(64), 204);
        EXPECT_EQ(b.Reg(63), 163); // another channel's is left alone
    }
    {
        // The newer generation: 16-bit code (all zero without calibration) and signed level.
        TTriggerBench b(3, 2);
        b.Trigger->SetNormalLevel(0.5);
        b.Program();
        EXPECT_EQ(b.Reg(61), 0);
        // The signed level has 16 bits here: 0.5 × 32768 = 16384.
        EXPECT_EQ(b.Reg(66), 16384);
    }
    {
        TTriggerBench b(11, 2);
        b.Trigger->SetNormalLevel(0.5);
        b.Program();
        EXPECT_EQ(b.Reg(61), 206); // trunc(197 * 0.75 + 59)
    }
    {
        // A logic trigger clears the analog level: 61, or the source's with member 19.
        TTriggerBench b(11, 0), c(7, 0);
        b.Program();
        EXPECT_EQ(b.Reg(61), 0);
        c.Trigger->Source = 1;
        c.Program();
        EXPECT_EQ(c.Reg(63), 0);
        EXPECT_EQ(c.Reg(62), 163);
    }
}

// Source, type and mode go into register numbers and bit positions, so values far outside their
// ranges must not reach the table unchecked; the extreme integers also cover arithmetic such as 62
// + source. Only the absence of an exception is asserted, not what is written.
TEST(KyrTrigger, AnySourceStaysInsideTheRegisterTable) {
    for (int32_t model : {3, 7, 11, 15, 18, 19, 20}) {
        for (uint8_t kind : {0, 2, 3}) {
            for (int32_t source : {-5, 4, 5, 8, 25, 1000, std::numeric_limits<int32_t>::max(),
                                   std::numeric_limits<int32_t>::min()}) {
                TTriggerBench b(model, kind);
                b.Trigger->Source = source;
                b.Trigger->TriggerType = 200;
                b.Trigger->Mode = 200;
                b.Trigger->HoldCount = -1;
                b.Trigger->SetLevel(NaN);
                EXPECT_NO_THROW(b.Program()) << model << " " << int(kind) << " " << source;
            }
        }
    }
}
