#include "acquisition/KyrAcquire.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"
#include "tests/support/OwnedComponent.h"
#include "tests/support/TestAcquire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A driver without a link and one acquisition of slot 0 whose largest count a test chooses.
struct TAcquireBench {
    explicit TAcquireBench(uint8_t ModelIndex = 9, int32_t MaxCount = 4096)
        : Driver(nullptr, ModelIndex), Shot(MakeOwned<TTestAcquire>(&Driver, 0)) {
        Shot->TraceMode.MaxCount = MaxCount;
        Shot->SetCount(0);
    }
    TKorvane Driver;
    TOwned<TTestAcquire> Shot;
};

} // namespace

TEST(KyrAcquire, Creation) {
    TAcquireBench b;
    TTestAcquire& s = *b.Shot;
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(s.MinTimeout, 1000u);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.ActionIndex, 0);
    EXPECT_EQ(s.Decimation, 0);
    EXPECT_EQ(s.SumCount, 1);
    EXPECT_EQ(s.SampleSize, 1);
    EXPECT_EQ(s.RawRate, b.Driver.Clock->GetRate());
    // Created with the trace mode's own largest count.
    auto made = MakeOwned<TTestAcquire>(&b.Driver, 0);
    EXPECT_EQ(made->GetCount(), b.Driver.Model->TraceModes->GetMode(0).MaxCount);
}

TEST(KyrAcquire, RateCountAndDecimation) {
    TAcquireBench b;
    TTestAcquire& s = *b.Shot;
    EXPECT_EQ(s.GetCount(), 4096); // SetCount(0) takes the largest count
    s.SetRate(0);
    EXPECT_EQ(s.GetRate(), 1e10);
    s.SetRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.GetRate(), 1e10);
    s.SetRate(1e6);
    s.SetCount(8192); // twice the memory: half the rate, the same time span
    EXPECT_EQ(s.GetCount(), 4096);
    EXPECT_EQ(s.GetRate(), 5e5);
    s.SetCount(100);
    EXPECT_EQ(s.GetCount(), 100);

    struct {
        int32_t given, stored;
    } const decimations[] = {{1000, 511}, {-5, 0}, {7, 7}, {511, 511}};
    for (const auto& d : decimations) {
        s.SetDecimation(d.given);
        EXPECT_EQ(s.GetDecimation(), d.stored) << d.given;
    }
    // Decimating: request rate and count are the raw ones divided.
    s.SetRawRate(1e6);
    s.SetDecimation(4);
    s.SetCount(100);
    EXPECT_EQ(s.RawCount, 400);
    EXPECT_EQ(s.GetCount(), 100);
    EXPECT_EQ(s.GetRate(), 250000.0);
    s.SetRate(1e5); // the rate sets the decimation
    EXPECT_EQ(s.GetDecimation(), 10);
    EXPECT_EQ(s.RawCount, 1000);
    // The raw count is limited to the memory: the upper bound first, then at least 1.
    s.SetCount(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.RawCount, 4096);
    s.TraceMode.MaxCount = 0;
    s.SetRawCount(50);
    EXPECT_EQ(s.RawCount, 1);
}

TEST(KyrAcquire, Timeouts) {
    struct {
        int32_t count;
        double rate;
        uint32_t ms;
    } const cases[] = {
        {4096, 1e6, 1000},   // 8 ms is below the minimum
        {65536, 1e4, 13107}, // 2 s per sample period
        {1, 0, 2147483647},  // no rate: the largest
        {1, -5, 2147483647}, //
        {0, 1e3, 1000},      //
        {-100, 1e3, 1000},   //
        {2147483647, 1e-3, 2147483647},
    };
    for (const auto& c : cases) {
        TAcquireBench b;
        b.Shot->RawCount = c.count;
        b.Shot->RawRate = c.rate;
        EXPECT_EQ(b.Shot->GetTimeout(), c.ms) << c.count << " " << c.rate;
    }
}

TEST(KyrAcquire, SumCountAndMemory) {
    TAcquireBench b(13, 16384);
    TTestAcquire& s = *b.Shot;
    s.SetDecimation(100);
    s.SetSumCount(300);
    EXPECT_EQ(s.GetSumCount(), 100);
    s.SetDecimation(0);
    s.SetSumCount(300);
    EXPECT_EQ(s.GetSumCount(), 1);
    s.SetDecimation(300);
    s.SetSumCount(300);
    EXPECT_EQ(s.GetSumCount(), 256); // the largest sum
    s.SetSumCount(-4);
    EXPECT_EQ(s.GetSumCount(), 1);
    TAcquireBench small(9); // a model that sums at most 8
    small.Shot->SetDecimation(100);
    small.Shot->SetSumCount(300);
    EXPECT_EQ(small.Shot->GetSumCount(), 8);

    // Two channels sharing the memory halve it.
    TKyrCapture& capture = *b.Driver.Capture;
    s.Setup(&capture);
    EXPECT_EQ(s.GetMaxCount(), 16384);
    capture.FBufferMode = 1 << 15;
    EXPECT_EQ(s.GetMaxCount(), 8192);
    capture.FBufferMode = 0;

    // The lowest rate by decimation within the memory the capture allows.
    s.SetDecimation(0);
    s.SetRawRate(1e8);
    s.SetCount(1000);
    struct {
        int32_t depth;
        double rate;
    } const depths[] = {{0, 1e8}, {1 << 20, 1e8 / 16}, {4000, 1e8 / 4}, {-7, 1e8}};
    for (const auto& d : depths) {
        capture.FDepth = d.depth;
        EXPECT_EQ(s.GetDecimatedRate(), d.rate) << d.depth;
    }
    capture.FDepth = 1 << 20;
    s.SetCount(1);
    EXPECT_EQ(s.GetDecimatedRate(), 1e8 / 511);
}

TEST(KyrAcquire, AssignCopiesTheChain) {
    TAcquireBench a, b;
    a.Shot->SetRawRate(2e6);
    a.Shot->SetDecimation(3);
    a.Shot->SetCount(10);
    a.Shot->TraceMode.ReadMode = 2;
    a.Shot->SetSumCount(3);
    b.Shot->Assign(a.Shot.get());
    EXPECT_EQ(b.Shot->RawRate, 2e6);
    EXPECT_EQ(b.Shot->RawCount, 30);
    EXPECT_EQ(b.Shot->Decimation, 3);
    EXPECT_EQ(b.Shot->GetShotFlag(), 2);
    EXPECT_EQ(b.Shot->SumCount, 3);
    EXPECT_EQ(b.Shot->GetCount(), 10);
}
