/*
 * Checks how the older traces turn a requested delay, rate and count into ticks and register
 * values, how the device's end address becomes a read position, and what a trace hands to the
 * result and the trigger. Trace and capture work on each other's fields: a test fills the capture,
 * lets Setup or Program carry the values over, then reads the trace or the capture's register map.
 * Where Setup is used, fields set by hand come after it. The completion replies alone need a
 * device and run against the fake one over both transports; the other tests use a driver without a
 * link.
 */
#include "acquisition/KyrTraceLegacy.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTrigger.h"
#include "link/KyrMachine.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/DriverWire.h"
#include "tests/support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The cast doubles as a check of which trace class the driver built for the slot. A base class
// matches too: slot 1 holds a slow trace and can also be taken as TKyrTraceDelay.
template <typename T> T& SlotOf(TKorvane& Driver, int32_t Slot) {
    auto* trace = dynamic_cast<T*>(Driver.Slots[static_cast<size_t>(Slot)]);
    EXPECT_NE(trace, nullptr) << Slot;
    return *trace;
}

// Reads the driver's own register map, not the device, so what Program wrote can be checked
// without a link.
int32_t Programmed(TKyrCapture& Capture, int32_t Register) {
    return Capture.FRegisters->Map->Get(Register);
}

// A delay trace whose read count is 2 raw samples: 1 MHz, one post-trigger tick of 2 µs.
TKyrTraceDelay& ReadyDelayTrace(TKorvane& Driver) {
    auto& t = SlotOf<TKyrTraceDelay>(Driver, 0);
    // Setup has to come first: it derives counts such as PostTicks from the capture and would
    // replace the values set below.
    t.Setup(Driver.Capture);
    t.RawRate = 1e6;
    t.PreCount = 0;
    t.PostTicks = 1;
    t.MinTimeout = 150;
    t.RawCount = 16;
    return t;
}

// The parameter is the transport, so each TEST_P of this fixture runs once over the
// pseudo-terminal and once over UDP.
class KyrTraceLegacyWire : public ::testing::TestWithParam<TTransport> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KyrTraceLegacyWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

// The shortest delay that is not "short" must exceed lead, tail and one unit: 3400 + 2000 + 2000 =
// 7400 ns. Above that the count is 1 plus the whole units in the rest. For 1 s that is (1000000000
// - 7400) div 2000 = 499996, plus 1. Negative and NaN requests fall back to the short delay of one
// unit, and a count beyond 32 bits stops at the largest integer.
TEST(KyrTraceLegacy, DelayInDelayUnits) {
    TKorvane driver(nullptr, 6); // 1 MHz slow clock: 2 µs per unit, 3400 ns lead, 2000 ns tail
    auto& t = SlotOf<TKyrTraceDelay>(driver, 0);
    struct {
        double delay;
        uint8_t isShort;
        int32_t count;
    } const cases[] = {
        {0, 1, 1},
        {10e-6, 0, 2}, // a = 7400 ns, c = (10000 - 7400) div 2000 = 1
        {7.4e-6, 1, 1},
        {-1, 1, 1},
        {1, 0, 499997},
        {1e12, 0, std::numeric_limits<int32_t>::max()},
        {std::nan(""), 1, 1},
    };
    for (const auto& c : cases) {
        t.SetDelay(c.delay);
        EXPECT_EQ(t.DelayShort, c.isShort) << c.delay;
        EXPECT_EQ(t.DelayCount, c.count) << c.delay;
    }
    t.SetDelay(10e-6);
    // The delay read back is the one the units can make, not the one asked for: 2 × 2000 + 3400 +
    // 2000 = 9400 ns for a request of 10000 ns.
    EXPECT_DOUBLE_EQ(t.GetDelay(), 9.4e-6);
    // Setup is not called here, so the trace gets its capture by hand before Program.
    t.Capture = driver.Capture;
    t.Program();
    EXPECT_EQ(Programmed(*driver.Capture, 21), 2);
    EXPECT_EQ(Programmed(*driver.Capture, 20) & 0x10, 0);
    // Bit 4 of register 20 carries DelayShort. It was clear after the 10 µs request and has to be
    // set once the delay is 0.
    t.SetDelay(0);
    t.Program();
    EXPECT_EQ(Programmed(*driver.Capture, 20) & 0x10, 0x10);
}

// The period is base + steps × step in nanoseconds, with steps kept between 1 and the limit. At
// 5000 Hz it is 200000 ns, and (200000 - 3000) / 1000 gives 197 steps. One step gives 4000 ns or
// 250 kHz, 256 steps give 259000 ns or about 3861 Hz. Zero counts as a very low rate and a
// negative one as a very high rate, so they end at opposite limits.
TEST(KyrTraceLegacy, VariablePeriods) {
    TKorvane driver(nullptr, 6);
    auto& t = SlotOf<TKyrTraceDelayVariSlow>(driver, 4);
    EXPECT_EQ(t.PeriodBase, 3000);
    EXPECT_EQ(t.PeriodStep, 1000);
    EXPECT_EQ(t.PeriodLimit, 256);
    EXPECT_EQ(t.PeriodSteps, 1);
    struct {
        double asked, rate;
        int32_t steps;
    } const cases[] = {
        {5000, 5000, 197},      {1000, 1e9 / 259000, 256}, // the longest period
        {0, 1e9 / 259000, 256}, {1e9, 250000, 1},          // the shortest
        {-5, 250000, 1},        {std::numeric_limits<double>::infinity(), 250000, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(t.SelectPeriod(c.asked), c.rate) << c.asked;
        EXPECT_EQ(t.PeriodSteps, c.steps) << c.asked;
    }
    EXPECT_EQ(t.LowestRate(), 3861);
    EXPECT_EQ(t.GetTopRate(), 250000.0);
    EXPECT_EQ(SlotOf<TKyrTraceDelayVariSlow>(driver, 5).PeriodBase, 4000);

    // Mode 9's limit is the largest 32-bit integer: the period is taken in 64 bits.
    auto nine = MakeOwned<TKyrTraceDelayVariSlow>(&driver, 9);
    EXPECT_EQ(nine->PeriodLimit, std::numeric_limits<int32_t>::max());
    // The slowest period is over 4 × 10^12 ns, more than an hour, so its rate as a whole number of
    // hertz is 0.
    EXPECT_EQ(nine->LowestRate(), 0);
    const double slowest = nine->SelectPeriod(1e-9);
    EXPECT_EQ(nine->PeriodSteps, std::numeric_limits<int32_t>::max());
    EXPECT_DOUBLE_EQ(slowest, 1e9 / (2000.0 * std::numeric_limits<int32_t>::max() + 6000));
    // A period this long must not make the timeout wrap round to 0.
    EXPECT_GT(nine->GetTimeout(), 0u);
}

TEST(KyrTraceLegacy, SlowTraces) {
    TKorvane driver(nullptr, 6);
    TKyrCapture& capture = *driver.Capture;
    auto& one = SlotOf<TKyrTraceDelaySlow>(driver, 1);
    EXPECT_EQ(one.GetRate(), 1e6);
    EXPECT_EQ(one.SlowDivisor, 15000000);
    EXPECT_EQ(one.Slow35, 0);
    EXPECT_EQ(SlotOf<TKyrTraceDelaySlow>(driver, 3).Slow35, 1);
    // Mode 1 programs whole blocks of 256.
    one.Capture = &capture;
    // 1000 samples round up to four blocks of 256, and RawCount follows the programmed count. Mode
    // 2 below keeps the 1000 as asked.
    one.SetDecimation(1);
    one.SetCount(1000);
    EXPECT_EQ(one.ProgrammedCount, 1024);
    EXPECT_EQ(one.RawCount, 1024);
    one.Program();
    EXPECT_EQ(Programmed(capture, 25), 1024);
    // The low four bits are the mode and bit 4 is the short-delay flag, so the value 1 checks both
    // at once.
    EXPECT_EQ(Programmed(capture, 20) & 0x1F, 1);
    auto& two = SlotOf<TKyrTraceDelaySlow>(driver, 2);
    two.Capture = &capture;
    two.SetDecimation(1);
    two.SetCount(1000);
    EXPECT_EQ(two.ProgrammedCount, 1000);
    EXPECT_EQ(two.GetRate(), 500000);

    // Slow timing: the clock walks to a rate the slow divisor makes in whole thirds, the sample
    // size follows it, and the clock ends on 25 MHz.
    auto six = MakeOwned<TKyrTraceDelaySlow>(&driver, 6);
    EXPECT_EQ(six->SlowTiming, 1);
    EXPECT_EQ(six->RawRate, 5e6);
    EXPECT_EQ(six->GetSampleSize(), 1);
    EXPECT_EQ(six->Clock->GetRate(), 25e6);
    // 20 MHz is four times the 5 MHz that had a sample size of 1, so each sample now takes 4 bytes
    // and the buffer of 32768 bytes holds 8192 of them.
    six->SetRawRate(20e6);
    EXPECT_EQ(six->GetSampleSize(), 4);
    EXPECT_EQ(six->GetMaxCount(), 32768 / 4);
    // No usable rate: the sample size stays 1, the largest count is taken without a division by 0.
    six->SlowDivisor = 1000000000;
    // The size is still 4 from the rate before, so a result of 1 shows that it is reset and not
    // merely left alone.
    six->SetRawRate(4e6);
    EXPECT_EQ(six->GetSampleSize(), 1);
    EXPECT_EQ(six->GetMaxCount(), 32768);
}

// Decimation is the raw rate over rate × zoom, held to 511, and FFactor is the rate obtained over
// the rate asked for. Asking 1 Hz of 25 MHz therefore gives 25e6 / 511 as the factor. A rate or
// zoom that is zero or infinite leaves both at 1.
TEST(KyrTraceLegacy, SetupAndPostTicks) {
    struct {
        double rate, zoom;
        int32_t decimation;
        double factor;
    } const cases[] = {
        {1e6, 1, 25, 1.0}, // 25 MHz over 1 MHz
        {0, 1, 1, 1.0},
        {1e6, 0, 1, 1.0},
        {1e6, std::numeric_limits<double>::infinity(), 1, 1.0},
        {1, 1, 511, 25e6 / 511},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 6);
        TKyrCapture& capture = *driver.Capture;
        capture.FRate = c.rate;
        capture.FZoom = c.zoom;
        capture.FSize = 100;
        auto& t = SlotOf<TKyrTraceDelay>(driver, 0);
        // Setup divides this raw rate, so it must be in place before the call.
        t.SetRawRate(25e6);
        t.Setup(&capture);
        EXPECT_EQ(t.GetDecimation(), c.decimation) << c.rate << " " << c.zoom;
        EXPECT_DOUBLE_EQ(capture.FFactor, c.factor) << c.rate << " " << c.zoom;
        EXPECT_GE(t.PostTicks, 1);
        EXPECT_EQ(t.Channels, 1);
    }
    TKorvane driver(nullptr, 6);
    auto& t = SlotOf<TKyrTraceDelay>(driver, 0);
    struct {
        double raw;
        int32_t count, ticks;
    } const ticks[] = {
        {1e6, 1000, 501},
        {1e6, 0, 1},
        {1e6, -50, 1},
        {0, 1000, std::numeric_limits<int32_t>::max()},
        {0, 0, 1},
        {1e-300, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}};
    // Ticks last 2 µs, and one is added to the whole ticks: 1000 samples at 1 MHz take 1000 µs,
    // which makes 500 + 1. An empty or negative count still gives one tick, even at a raw rate of
    // 0, while a positive count at that rate saturates.
    for (const auto& c : ticks) {
        t.RawRate = c.raw;
        t.SetPostTicks(c.count);
        EXPECT_EQ(t.PostTicks, c.ticks) << c.raw << " " << c.count;
    }
    t.RawRate = 1e6;
    t.PostTicks = 501;
    // Going back from ticks to samples gives 501 × 2 µs × 1 MHz = 1002, so the extra tick makes
    // the read slightly longer than the 1000 asked for.
    EXPECT_EQ(t.GetReadCount(), 1002);
}

// The read position is the end address less the read count of 2 and the pre-trigger count, taken
// modulo the memory size. With end 5 and 10 pre-trigger samples, 5 - 2 - 10 = -7 wraps to 32761.
// Two channels round down to an even position, 4093 to 4092, and a memory size of 0 gives position
// 0 instead of a division by zero.
TEST(KyrTraceLegacy, EndAddressToReadPosition) {
    struct {
        const char* what;
        int32_t slot, channels, preCount, bufferMode, maximum;
        uint32_t end;
        int32_t position;
    } const cases[] = {
        {"plain", 0, 1, 0, 0, 32768, 4095, 4093},
        {"wraps backwards", 0, 1, 10, 0, 32768, 5, 32761},
        {"any 32-bit address", 0, 1, 0, 0, 32768, 0xFFFFFFFF, 32765},
        {"two channels: even", 0, 2, 0, 0, 32768, 4095, 4092},
        {"second half", 0, 1, 0, 16384, 32768, 4095, 4093},
        {"no memory", 0, 1, 0, 0, 0, 4095, 0},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 6);
        TKyrTraceDelay& t = ReadyDelayTrace(driver);
        driver.Capture->FBufferMode = c.bufferMode;
        t.TraceMode.MaxCount = c.maximum;
        t.Channels = c.channels;
        t.PreCount = c.preCount;
        t.SetEndAddress(c.end);
        EXPECT_EQ(t.GetPosition(), c.position) << c.what;
    }
    // A slow trace of several bytes per sample counts them.
    TKorvane driver(nullptr, 6);
    auto six = MakeOwned<TKyrTraceDelaySlow>(&driver, 6);
    six->Capture = driver.Capture;
    six->SetSampleSize(4);
    // The qualified name calls the TKyrVector version directly, past any override in the slow
    // trace. 100 samples of 4 bytes then put the start 400 below the end address of 1000.
    six->TKyrVector::SetCount(100);
    six->SetEndAddress(1000);
    EXPECT_EQ(six->GetPosition(), 600);
}

// Register 41 holds one bit per analog channel: bit 0 for the enabled channel 0, bit 1 for channel
// 1, which is disabled but serves as the trigger source. No logic input is attached, so bit 0 of
// register 42 depends on the mode alone here.
TEST(KyrTraceLegacy, ProgramOfTheLegacyTrace) {
    TKorvane driver(nullptr, 6);
    TKyrCapture& capture = *driver.Capture;
    TComponent engine;
    TKyrAnalog* analog = CreateAnalogInput(&engine, driver.Model);
    analog->SetEnabled(0, true);
    analog->SetEnabled(1, false);
    capture.SetAnalog(analog);
    TKyrTrigger* trigger = CreateTrigger(&engine, TKyrTriggerClass::Any, driver.Model, 2);
    trigger->SetSource(1);
    capture.SetTrigger(trigger);
    struct {
        uint8_t mode, changed;
        double raw;
        int32_t wait, channels41, bit42;
    } const cases[] = {
        {0, 0, 1e6, 1, 3, 0},  // channel 0 enabled, channel 1 the trigger
        {0, 1, 1e6, 19, 3, 0}, // a changed request waits at least 19
        {0, 0, 1e3, 129, 3, 0},
        {4, 0, 1e6, 1, 2, 1}, // mode 4 counts the trigger only
        {3, 0, 0, std::numeric_limits<int32_t>::max(), 3, 1},
    };
    // The cases share one driver and its registers, so each Program must overwrite what the case
    // before left, such as the wait of 129 or the channel bits.
    for (const auto& c : cases) {
        capture.FMode = c.mode;
        capture.FChanged = c.changed;
        TKyrTraceDelay& t = ReadyDelayTrace(driver);
        t.RawRate = c.raw;
        t.PostTicks = 77;
        t.Program();
        // Register 44 keeps 16 bits of the wait, so the saturated wait of the last case appears as
        // 0xFFFF.
        EXPECT_EQ(Programmed(capture, 44), c.wait & 0xFFFF) << int(c.mode) << " " << c.raw;
        EXPECT_EQ(Programmed(capture, 41) & 3, c.channels41) << int(c.mode);
        EXPECT_EQ(Programmed(capture, 42) & 1, c.bit42) << int(c.mode);
        EXPECT_EQ(Programmed(capture, 22), 77);
        EXPECT_EQ(Programmed(capture, 20) & 0xF, 0);
        EXPECT_EQ(Programmed(capture, 0), 0);
    }
}

// The reply to "D" is the end address in hexadecimal between two carriage returns. 0x0fff is 4095,
// and the read count of 2 brings the position to 4093. Silence passes only where both the model
// and FTolerate allow it, as with model 7 here.
TEST_P(KyrTraceLegacyWire, CompletionReplies) {
    struct {
        const char* what;
        uint8_t model;
        std::string reply;
        uint8_t tolerate;
        int32_t position; // -1: leProtocol, -2: leTimeOut
        uint8_t tolerateAfter;
    } const cases[] = {
        {"six bytes", 6, "\r0fff\r", 0, 4093, 0},
        {"eight bytes", 16, "\r000fff\r", 1, 4093, 0},
        {"model 7 drops two digits", 7, "\r0fff12\r", 0, 4093, 0},
        {"tolerated silence", 7, "", 1, 100, 1},
        {"silence", 7, "", 0, -2, 0},
        {"silence without tolerance by the model", 6, "", 1, -2, 1},
        {"unframed", 16, "x000fffx", 0, -1, 0},
        {"not hexadecimal", 6, "\r0g1f\r", 0, -1, 0},
    };
    for (const auto& c : cases) {
        TWire w(GetParam(), c.model);
        ASSERT_TRUE(w.Opened);
        TKyrCapture& capture = *w.Driver->Capture;
        TKyrTraceDelay& t = ReadyDelayTrace(*w.Driver);
        capture.FTolerate = c.tolerate;
        capture.FCycle = 1;
        // With silence tolerated there is no end address, and the position expected is the value
        // placed in FBufferMode.
        if (c.position == 100) capture.FBufferMode = 100;
        // An empty reply is not registered at all, so the driver meets real silence and not an
        // empty answer.
        if (!c.reply.empty()) w.Protocol->AddReply('D', c.reply, 10);
        int32_t position = 0;
        try {
            t.Run();
            position = t.GetPosition();
            EXPECT_EQ(capture.FCycle, 0) << c.what;
        } catch (const EKyrLink& e) {
            // Link errors are folded into negative positions so that one table covers both
            // outcomes; -3 matches no case and fails the test on any other code.
            position = e.Code == leProtocol ? -1 : e.Code == leTimeOut ? -2 : -3;
        }
        EXPECT_EQ(position, c.position) << c.what;
        // A reply uses up the tolerance, as the eight-byte case goes from 1 to 0, while silence
        // leaves it as it was.
        EXPECT_EQ(capture.FTolerate, c.tolerateAfter) << c.what;
        // The command goes out once per run; neither a timeout nor a malformed reply makes the
        // trace send it again.
        EXPECT_EQ(w.Protocol->Count('D'), 1) << c.what;
    }
}

// A delay asked of the capture wins over the trace's own. Without one, the trace's delay is
// reported, except that a delay trace marked short reports 0; a slow trace ignores that mark.
TEST(KyrTraceLegacy, ResultOfADelayTrace) {
    TComponent root;
    auto* result = Make<TKyrResultData>(&root, 0);
    struct {
        const char* what;
        int32_t slot;
        uint8_t isShort;
        double captureDelay, delay;
    } const cases[] = {
        // 3 delay units of 2 µs, 3400 ns lead and 2000 ns tail: the trace's delay, in seconds.
        {"no delay asked", 0, 0, 0, 11.4e-6},
        {"within the lead time", 0, 1, 0, 0},
        {"a slow trace", 1, 1, 0, 11.4e-6},
        {"a delay asked", 0, 0, 5e-3, 5e-3},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 6);
        TKyrCapture& capture = *driver.Capture;
        capture.FAcquire = 1;
        capture.SetDelay(c.captureDelay);
        auto& t = SlotOf<TKyrTraceDelay>(driver, c.slot);
        t.DelayCount = 3;
        t.DelayShort = c.isShort;
        capture.FAcquisition = &t;
        // One result object serves all the cases, so Assign has to replace the delay of the case
        // before, including with 0.
        result->Assign(&capture);
        EXPECT_DOUBLE_EQ(result->GetDelay(), c.delay) << c.what;
    }
}

// The skip is the pre-trigger plus the lead, less the capture's offset: 1e-4 s at 1 MHz is 100
// samples, 4200 ns adds 4 whole ones. It applies to a delay trace that is not gated by a play.
TEST(KyrTraceLegacy, PairOfChannelsSkipsThePreTriggerAndTheLead) {
    TComponent root;
    auto* result = Make<TKyrResultData>(&root, 0);
    struct {
        const char* what;
        int32_t slot;
        uint8_t playGate;
        int32_t offset, skip;
    } const cases[] = {
        // 100 samples of pre-trigger and 1 MHz × (800 + 3400) ns of lead.
        {"delay trace", 0, 0, 0, 104},         {"less the offset", 0, 0, 4, 100},
        {"never negative", 0, 0, 500, 0},      {"gated by a play", 0, 1, 0, 0},
        {"a slow trace: no rule", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 6);
        TKyrCapture& capture = *driver.Capture;
        TKyrAnalog* analog = CreateAnalogInput(&root, driver.Model);
        analog->SetEnabled(0, true);
        analog->SetEnabled(1, true);
        // Both channels are enabled and the trigger sits on the one that is not selected, which
        // makes this the pair the rule is about.
        analog->SetMode(2);
        analog->SetTriggerChannel(1);
        analog->SelectChannel(0);
        capture.SetAnalog(analog);
        capture.SetTrigger(CreateTrigger(&root, TKyrTriggerClass::Any, driver.Model, 3));
        capture.FRate = 1e6;
        capture.FSize = 1000;
        capture.FPreTrigger = 1e-4;
        capture.FOffset = c.offset;
        auto& t = SlotOf<TKyrTraceDelay>(driver, c.slot);
        t.SetDecimation(0);
        t.SetRate(1e6);
        t.PlayGate = c.playGate;
        capture.FAcquisition = &t;
        result->Assign(&capture);
        EXPECT_EQ(result->FSkip, c.skip) << c.what;
    }
}

// The trigger's clock rate has several sources, chosen by model, trace class and capture mode.
// With two channels, the raw rate 1234 becomes 617 and 25 MHz becomes 12.5 MHz, but model 13 keeps
// the full 25 MHz in the same mode 3.
TEST(KyrTraceLegacy, TriggerTakesTheTraceClockRate) {
    TComponent root;
    struct {
        uint8_t model, mode;
        int32_t slot;
        double clock;
    } const cases[] = {
        {3, 0, 14, 5e6},      // the newer trace: its clock's mode rate
        {3, 0, 0, 40e6 / 13}, // no mode rate: the clock's own
        {7, 0, 0, 617},       // capability 10: the raw rate, per channel
        {13, 3, 0, 25e6},     // the clock's rate
        {6, 3, 0, 12.5e6},    // interleaved channels share it in mode 3
        {6, 0, 0, 25e6},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, c.model);
        TKyrCapture& capture = *driver.Capture;
        capture.FMode = c.mode;
        auto* t = dynamic_cast<TKyrTrace*>(driver.Slots[static_cast<size_t>(c.slot)]);
        ASSERT_NE(t, nullptr);
        t->Capture = &capture;
        // An unlikely raw rate, so that a result taken from it cannot be confused with one taken
        // from the clock.
        t->RawRate = 1234;
        t->Clock->SelectRate(25e6);
        // For model 3 this replaces the 25 MHz selection, so its two cases start from the clock's
        // last entry.
        if (c.model <= 5) t->Clock->SelectLast();
        t->Channels = 2;
        TKyrTrigger* trigger = CreateTrigger(&root, TKyrTriggerClass::Any, driver.Model, 2);
        trigger->Assign(t);
        EXPECT_DOUBLE_EQ(trigger->ClockRate, c.clock) << int(c.model) << " " << c.slot;
    }
}
