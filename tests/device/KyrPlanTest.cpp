/*
 * Checks which acquisition slot a capture plans for a rate, depth and mode, and with what clock
 * position, raw rate and decimation. The bench builds a driver on a null link, so the tests need
 * no device: they set request fields on its capture, call Plan, then read the chosen slot and the
 * fields planning left behind. Where decimation or the clock factor matters, the chosen
 * acquisition's Setup has to run first, because those values are read after it. Later tests drop
 * the hand-worked tables and check properties over many combinations of requests.
 */
#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTraceLegacy.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"
#include "tests/support/TestAcquire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>

namespace {

// A driver without a link, its capture in a request mode, with the front ends a test enables.
struct TPlanBench {
    // Size 1000 and zoom 1 are the base that the worked cases count on: a depth of 12288 over 1000
    // samples leaves 12 whole memory samples for each requested one.
    TPlanBench(uint8_t ModelIndex, uint8_t Mode) : Driver(nullptr, ModelIndex) {
        Capture.SetMode(Mode);
        Capture.FSize = 1000;
        Capture.FZoom = 1;
    }
    // Kind-2 acquisitions in the stream slots, until streams have a class of their own.
    void AddStreams(std::initializer_list<int32_t> Slots) {
        for (const int32_t i : Slots) {
            // A reference to the pointer, so the assignment below changes the driver's own table.
            // The old acquisition is freed first, or it would lose its place in the table unfreed.
            TKyrAcquire*& slot = Driver.Slots[static_cast<size_t>(i)];
            TComponent::Free(slot);
            slot = Make<TTestAcquire>(nullptr, &Driver, i);
        }
    }
    void DropSlots(std::initializer_list<int32_t> Slots) {
        for (const int32_t i : Slots) {
            TKyrAcquire*& slot = Driver.Slots[static_cast<size_t>(i)];
            TComponent::Free(slot);
            // Cleared after the free, so that planning finds an empty slot and not a dangling
            // pointer.
            slot = nullptr;
        }
    }
    // Enables the first Analog and the first Logic channels and switches the others off
    // explicitly, so the result doesn't depend on the inputs' defaults. A count above the number
    // of channels enables them all.
    void Enable(int32_t Analog, int32_t Logic) {
        TKyrAnalog* analog = CreateAnalogInput(&Engine, Driver.Model);
        for (int32_t i = 0; i < analog->GetCount(); ++i)
            analog->SetEnabled(i, i < Analog);
        Capture.SetAnalog(analog);
        TKyrInput* logic = CreateLogicInput(&Engine, Driver.Model);
        for (int32_t i = 0; i < logic->GetCount(); ++i)
            logic->SetEnabled(i, i < Logic);
        Capture.SetLogic(dynamic_cast<TKyrLogic*>(logic));
    }
    // Plans for the given rate and depth; the slot's trace mode, or -1 for none.
    int32_t Plan(double Rate, int32_t Depth = 0) {
        // Rate and depth are written on each call, since planning may change the depth. Fields
        // such as FForce, FSpan or FAltFlag are left alone and must be set before the call.
        Capture.SetRate(Rate);
        Capture.FDepth = Depth;
        Capture.PlanAcquisition();
        TKyrAcquire* chosen = Capture.GetAcquisition();
        // The tests treat Mode as the slot's index, which AnyRequestEndsWithAUsableSlot confirms
        // against the driver's table.
        return chosen ? chosen->Mode : -1;
    }
    // Valid only after a plan that chose a trace: with no acquisition, or one of another class,
    // the cast gives null. Hence the ASSERT on the slot ahead of each direct use.
    TKyrTrace& Trace() { return *dynamic_cast<TKyrTrace*>(Capture.GetAcquisition()); }

    TComponent Engine;
    // Has to stay above Capture, whose initialiser reads through it, and below Engine, so that the
    // engine is still there while the driver is destroyed.
    TKorvane Driver;
    TKyrCapture& Capture = *Driver.Capture;
};

} // namespace

TEST(KyrPlan, OlderGenerationWithoutUsableSlotsPlansNothing) {
    for (auto [model, mode] : {std::pair<uint8_t, uint8_t>{9, 6}, {7, 2}, {13, 6}}) {
        TPlanBench b(model, mode);
        EXPECT_EQ(b.Plan(1e6), -1) << int(model);
    }
}

// Each row is one request, and the index is the position in group A counted from 0. For the
// bounded row, a span of 12e6 rules out 13.5 MHz and leaves 10 MHz, position 2. For the slow
// trace, 250 kHz halved four times is 15625 Hz, still above the 10 kHz asked for, so the fifth
// half, 7812.5 Hz, is taken.
TEST(KyrPlan, OlderDelayTraceStartsAtTheTopRate) {
    struct {
        const char* what;
        double rate;
        int32_t depth;
        uint8_t altFlag, force;
        double span;
        int32_t slot, index;
        double raw;
    } const cases[] = {
        // Group A: 4, 5, 10, 13.5, 20, 25 (the top), 33 and 40 MHz.
        {"no bound: the top rate", 25e6, 0, 0, 0, 0, 0, 5, 25e6},
        {"decimating from the top", 1e6, 1 << 20, 0, 0, 0, 0, 5, 25e6},
        {"alternate flag: the highest", 1e6, 1 << 20, 1, 0, 0, 0, 7, 40e6},
        {"above the top: from the highest down", 30e6, 0, 0, 0, 0, 0, 5, 25e6},
        {"forced one position faster", 30e6, 0, 0, 1, 0, 0, 6, 33e6},
        {"bounded", 1e6, 1 << 20, 0, 0, 12e6, 0, 2, 10e6},
        // Below every delay-trace rate without decimation: the variable slow trace, by halves
        // of its top rate, 250 kHz, down to 7812.5 Hz; with decimation the 500 kHz slow trace.
        {"only a slow trace", 10e3, 0, 0, 0, 0, 4, -1, 7812.5},
        {"a slow trace decimating", 10e3, 1 << 20, 0, 0, 0, 2, -1, 500000},
    };
    for (const auto& c : cases) {
        TPlanBench b(13, 0);
        b.Capture.FAltFlag = c.altFlag;
        b.Capture.FForce = c.force;
        b.Capture.FSpan = c.span;
        ASSERT_EQ(b.Plan(c.rate, c.depth), c.slot) << c.what;
        TKyrTrace& t = b.Trace();
        // The slow traces carry -1 here, and only their slot and raw rate are compared.
        if (c.index >= 0) {
            EXPECT_EQ(t.Clock->GetIndex(), c.index) << c.what;
        }
        EXPECT_EQ(t.GetRawRate(), c.raw) << c.what;
        // A forced step serves one plan: the row that sets it to 1 also finds 0 afterwards, so
        // planning again wouldn't move the clock a second time.
        EXPECT_EQ(b.Capture.FForce, 0);
        EXPECT_EQ(b.Capture.FChanged, 0);
    }
}

TEST(KyrPlan, OlderModelSixAtARateOnlyASlowTraceReaches) {
    TPlanBench b(6, 0);
    b.Capture.FChanged = 1;
    ASSERT_EQ(b.Plan(10e3), 4);
    auto& t = dynamic_cast<TKyrTraceDelayVariSlow&>(b.Trace());
    EXPECT_EQ(t.GetRawRate(), 7812.5);
    EXPECT_EQ(t.PeriodSteps, 125);
    t.Setup(&b.Capture);
    EXPECT_EQ(t.GetDecimation(), 1);
    // The factor is the rate after decimation over the requested rate: 7812.5 / 1 / 10000 =
    // 0.78125.
    EXPECT_DOUBLE_EQ(b.Capture.FFactor, 0.78125);
}

// Pins the slot and the depth left when no slot satisfies the request. In the stream rows 100
// doubles ten times to 102400, while 0 stays 0 because doubling can't raise it. The largest and
// the negative depth must come back unchanged.
TEST(KyrPlan, OlderDepthEndsTheSearch) {
    struct {
        uint8_t model, mode;
        double rate;
        int32_t depth, slot, depthAfter;
    } const cases[] = {
        // Nothing fits 1 Hz: the last slot tried, whatever the depth.
        {13, 0, 1, 0, 4, 0},
        {13, 0, 1, 100, 4, 100},
        {13, 0, 1, std::numeric_limits<int32_t>::max(), 4, std::numeric_limits<int32_t>::max()},
        {13, 0, 1, -8, 4, -8},
        // A stream slot that does not match: the depth doubles up to its largest count.
        {7, 5, 1e6, 100, 12, 102400},
        {7, 5, 1e6, 0, 12, 0},
    };
    for (const auto& c : cases) {
        TPlanBench b(c.model, c.mode);
        b.AddStreams({12});
        // With no channel enabled the older generation would take slot 10, as the next test shows.
        // Removing 10 and 11 leaves 12, which wants one channel, as the stream that doesn't match.
        b.DropSlots({10, 11});
        b.Enable(0, 0);
        EXPECT_EQ(b.Plan(c.rate, c.depth), c.slot) << int(c.model) << " " << c.depth;
        EXPECT_EQ(b.Capture.FDepth, c.depthAfter) << int(c.model) << " " << c.depth;
    }
}

// No counted channel selects slot 10, one selects 12 and more select 11; with the alternate flag,
// one selects 18 and two select 19. One analog and three logic channels count as two on model 3,
// hence slot 11, and five logic channels alone count as one, hence slot 12.
TEST(KyrPlan, StreamSlotsByTheEnabledChannels) {
    struct {
        uint8_t model;
        int32_t analog, logic;
        uint8_t alternate;
        int32_t slot;
    } const cases[] = {
        {3, 1, 0, 0, 12},
        {3, 0, 0, 0, 10},
        {3, 2, 0, 0, 11},
        {3, 1, 3, 0, 11}, // logic channels count as one
        {3, 0, 5, 0, 12},
        {3, 1, 0, 1, 18},
        {3, 2, 0, 1, 19},
        // The older generation counts every channel.
        {7, 0, 0, 0, 10},
        {7, 1, 0, 0, 12},
        {7, 0, 3, 0, 11},
    };
    for (const auto& c : cases) {
        TPlanBench b(c.model, 5);
        b.AddStreams({10, 11, 12, 18, 19});
        b.Enable(c.analog, c.logic);
        b.Capture.FAlternate = c.alternate;
        ASSERT_EQ(b.Plan(123456), c.slot) << int(c.model) << " " << c.analog << " " << c.logic;
        // The rate must come through exactly, not rounded to a clock position as for a trace.
        EXPECT_EQ(b.Capture.GetAcquisition()->GetRate(), 123456);
    }
}

TEST(KyrPlan, NewerPlansWorkedOutByHand) {
    struct {
        const char* what;
        uint8_t model, mode;
        double rate;
        int32_t depth;
        uint8_t force;
        int32_t slot, index;
        double raw;
        int32_t decimation;
        double factor;
    } const cases[] = {
        // Slot 14 (8 to 20 MHz) and slot 2 (3.3 to 6.7 MHz) are too fast without decimation;
        // slot 0 makes 1 MHz with divisor 40.
        {"1 MHz", 3, 0, 1e6, 0, 0, 0, 0, 1e6, 1, 1},
        // 12 samples of memory per request sample: 10 MHz decimated by 10.
        {"1 MHz in 12288", 3, 0, 1e6, 12288, 0, 14, 1, 10e6, 10, 1},
        {"1.1 MHz: divisor 37", 3, 0, 1.1e6, 0, 0, 0, 3, 40e6 / 37, 1, 1.0 / 1.1e6 * 40e6 / 37},
        {"forced one position faster", 3, 0, 1.1e6, 0, 1, 0, 4, 40e6 / 36, 1,
         1.0 / 1.1e6 * 40e6 / 36},
        {"forced beyond the fastest: the fallback", 3, 0, 3.2e6, 0, 1, 2, 0, 40e6 / 12, 1,
         40e6 / 12 / 3.2e6},
        // A rate that needs the clock factor: divisor 40 × 100.
        {"10 kHz", 3, 0, 1e4, 0, 0, 0, 0, 1e4, 1, 1},
        // Model 4 has no slot 14.
        {"empty slots skipped", 4, 0, 1e6, 12288, 0, 2, 4, 5e6, 5, 1},
    };
    for (const auto& c : cases) {
        TPlanBench b(c.model, c.mode);
        b.Capture.FForce = c.force;
        ASSERT_EQ(b.Plan(c.rate, c.depth), c.slot) << c.what;
        TKyrTrace& t = b.Trace();
        EXPECT_EQ(t.Clock->GetIndex(), c.index) << c.what;
        EXPECT_DOUBLE_EQ(t.GetRawRate(), c.raw) << c.what;
        // Decimation and FFactor are read only after this call. The expected factor is raw rate /
        // decimation / requested rate, so 10 MHz decimated by 10 for a 1 MHz request gives 1.
        t.Setup(&b.Capture);
        EXPECT_EQ(t.GetDecimation(), c.decimation) << c.what;
        EXPECT_DOUBLE_EQ(b.Capture.FFactor, c.factor) << c.what;
        EXPECT_EQ(b.Capture.FForce, 0);
    }
}

TEST(KyrPlan, NothingFitsTheSlowestOfTheLastSlot) {
    TPlanBench b(3, 0);
    ASSERT_EQ(b.Plan(1), 0); // slot 0 is the last in the order that mode 0 may use
    TKyrTrace& t = b.Trace();
    EXPECT_EQ(t.Clock->GetIndex(), 0);
    EXPECT_EQ(t.Clock->GetFactor(), 65536);
    // Divisor 40 with the largest factor, 65536, gives about 15.3 Hz. That is still faster than
    // the 1 Hz asked for, but the slot can go no slower.
    EXPECT_DOUBLE_EQ(t.GetRawRate(), 1e6 / 65536);
}

// Skipping the factors that cannot fit gives the plans of the one-by-one walk.
TEST(KyrPlan, FactorSkipGivesTheOneByOnePlans) {
    // Plans one request on two benches that differ only in WalkEveryFactor, which must be set
    // before planning. The raw rates are compared exactly, not within a tolerance, so the shortcut
    // must end on the very same position and factor.
    auto compare = [](uint8_t Mode, double Rate, double Span, uint8_t Force, int32_t Depth,
                      int32_t Size) {
        TPlanBench walk(3, Mode), skip(3, Mode);
        dynamic_cast<TKyrCaptureMachine&>(walk.Capture).WalkEveryFactor = true;
        for (TPlanBench* b : {&walk, &skip}) {
            b->Capture.FSize = Size;
            b->Capture.FSpan = Span;
            b->Capture.FForce = Force;
            b->Plan(Rate, Depth);
        }
        TKyrTrace& a = walk.Trace();
        TKyrTrace& c = skip.Trace();
        const auto what = testing::Message() << int(Mode) << " " << Rate << " " << Span << " "
                                             << int(Force) << " " << Depth << " " << Size;
        EXPECT_EQ(a.Mode, c.Mode) << what;
        EXPECT_EQ(a.RawRate, c.RawRate) << what;
        EXPECT_EQ(a.Clock->GetIndex(), c.Clock->GetIndex()) << what;
        EXPECT_EQ(a.Clock->Factor, c.Clock->Factor) << what;
        EXPECT_EQ(walk.Capture.FRate, skip.Capture.FRate) << what;
    };
    struct {
        double span;
        uint8_t force;
    } const bounds[] = {{0, 0}, {0, 1}, {9e5, 0}, {2e3, 1}};
    // Two modes, seven rates, four bounds, two depths and two sizes make 224 comparisons.
    for (const uint8_t mode : {0, 1})
        for (const double rate : {1.9e3, 4.4e3, 2e4, 1e5, 7e5, 1.05e6, 3.2e6})
            for (const auto& bound : bounds)
                for (const int32_t depth : {0, 5000})
                    for (const int32_t size : {100, 1000})
                        compare(mode, rate, bound.span, bound.force, depth, size);
    // A bound that no factor reaches gives the slot up.
    compare(0, 1e5, 3, 0, 0, 100);
}

// No request makes planning loop, divide by zero or pick an empty slot; set-up after it keeps
// the factor finite.
TEST(KyrPlan, AnyRequestEndsWithAUsableSlot) {
    const double inf = std::numeric_limits<double>::infinity();
    const double rates[] = {0, 1e-300, 1, 5e4, 1e10, inf, std::nan("")};
    const int32_t sizes[] = {0, 1, std::numeric_limits<int32_t>::max()};
    const int32_t depths[] = {0, -5, std::numeric_limits<int32_t>::max()};
    for (const uint8_t model : {3, 7, 13}) {
        for (const uint8_t mode : {0, 1, 3, 4, 5, 7}) {
            for (const double rate : rates) {
                for (const int32_t size : sizes) {
                    for (const int32_t depth : depths) {
                        TPlanBench b(model, mode);
                        b.Capture.FSize = size;
                        // The extreme delay and span are each tied to a single rate, which covers
                        // them without two more nested loops.
                        b.Capture.FDelay = rate == 1 ? 1e300 : 0;
                        b.Capture.FSpan = rate == 5e4 ? 1e-3 : 0;
                        const int32_t slot = b.Plan(rate, depth);
                        // Having no plan is acceptable only if each slot whose bit is set in the
                        // mode mask is empty.
                        if (slot < 0) {
                            // Only where no usable slot has an acquisition.
                            for (int32_t i = 0; i < TKorvane::SlotCount; ++i)
                                if ((b.Capture.GetModeMask() >> i) & 1u) {
                                    EXPECT_EQ(b.Driver.Slots[static_cast<size_t>(i)], nullptr);
                                }
                            continue;
                        }
                        TKyrAcquire* chosen = b.Capture.GetAcquisition();
                        EXPECT_EQ(chosen, b.Driver.Slots[static_cast<size_t>(slot)]);
                        EXPECT_TRUE((b.Capture.GetModeMask() >> slot) & 1u);
                        // Zoom changes after planning, so the set-up alone has to cope with a zoom
                        // of zero or infinity.
                        for (const double zoom : {0.0, 1.0, inf}) {
                            b.Capture.FZoom = zoom;
                            chosen->Setup(&b.Capture);
                            EXPECT_TRUE(std::isfinite(b.Capture.FFactor))
                                << int(model) << " " << int(mode) << " " << rate;
                        }
                    }
                }
            }
        }
    }
}
