#include "acquisition/KyrDump.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTrigger.h"
#include "link/KyrMachine.h"
#include "models/KyrClock.h"
#include "models/KyrClocks.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/TestAcquire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A driver without a link and a trace acquisition as its capture's current one.
struct TDumpBench {
    explicit TDumpBench(uint8_t ModelIndex)
        : Driver(nullptr, ModelIndex), Capture(*Driver.Capture),
          Trace(Make<TTestAcquire>(&Capture, &Driver, 0)) {
        Capture.SetAnalog(CreateAnalogInput(&Engine, Driver.Model));
        // Two channels, so that every front end keeps a pair selection mode.
        Capture.FAnalog->SetEnabled(0, true);
        Capture.FAnalog->SetEnabled(1, true);
        Trace->TraceMode.Kind = 0;
        Trace->TraceMode.MaxCount = 4096;
        Capture.FAcquisition = Trace;
    }
    TKyrDump& Dump(int32_t K) {
        TKyrDump& dump = *Capture.FDumps[static_cast<size_t>(K)];
        dump.Capture = &Capture;
        dump.TraceMode.MaxCount = 4096;
        return dump;
    }
    int32_t Reg(int32_t Register) const { return Capture.FRegisters->Map->Get(Register); }

    TComponent Engine;
    TKorvane Driver;
    TKyrCapture& Capture;
    TTestAcquire* Trace;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> List) {
    std::vector<uint8_t> out;
    for (int b : List)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

constexpr int32_t U = 65536; // one step of a byte on the 24-bit scale

} // namespace

TEST(KyrDump, BlockPlans) {
    struct {
        int32_t n, size;
        bool grouped;
        std::vector<int32_t> frames; // frames of each block, in order
        int32_t commands;
        std::vector<int32_t> groups; // full blocks of each block's group
    } const cases[] = {
        {70000, 65536, false, {65536, 4464}, 2, {1, 1}},
        {70000, 65536, true, {65536, 4464}, 2, {1, 1}},
        {1000, 256, false, {256, 256, 256, 232}, 4, {3, 3, 3, 3}},
        {1000, 256, true, {256, 256, 256, 232}, 2, {3, 3, 3, 3}},
        {128, 256, false, {128}, 1, {0}},
        {128, 65536, true, {128}, 1, {0}},
        {256, 256, true, {256}, 1, {1}},
        {0, 256, true, {}, 0, {}},
    };
    for (const auto& c : cases) {
        const auto plan = PlanBlocks(c.n, c.size, 256, c.grouped);
        std::vector<int32_t> frames, groups;
        int32_t commands = 0, total = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].Index, static_cast<int32_t>(i));
            frames.push_back(plan[i].Frames);
            groups.push_back(plan[i].GroupBlocks);
            commands += plan[i].Command;
            total += plan[i].Frames;
        }
        EXPECT_EQ(frames, c.frames) << c.n << " on " << c.size;
        EXPECT_EQ(groups, c.groups) << c.n << " on " << c.size;
        EXPECT_EQ(commands, c.commands) << c.n << " on " << c.size;
        EXPECT_EQ(total, c.n); // exactly n frames, never more
    }
    // 301 blocks with capability 30: a group of 256, then 44 full blocks and the partial one,
    // each group under one command and the partial block under its own.
    const auto plan = PlanBlocks(300 * 256 + 10, 256, 256, true);
    ASSERT_EQ(plan.size(), 301u);
    EXPECT_EQ(plan[0].GroupBlocks, 256);
    EXPECT_EQ(plan[256].GroupBlocks, 44);
    EXPECT_EQ(plan[300].Frames, 10);
    std::vector<int32_t> commandAt;
    for (const auto& step : plan)
        if (step.Command) commandAt.push_back(step.Index);
    EXPECT_EQ(commandAt, (std::vector<int32_t>{0, 256, 300}));
}

TEST(KyrDump, GroupRegisterOnCapability30) {
    // Register 14: the group's blocks for a full block, 1 for a partial one, 0 for BlockLimit.
    TDumpBench b(1);
    TKyrDump& dump = b.Dump(0);
    struct {
        int32_t frames, group, reg14;
    } const cases[] = {{65536, 256, 0}, {65536, 44, 44}, {10, 44, 1}, {128, 0, 1}};
    for (const auto& c : cases) {
        dump.BlockFrames = c.frames;
        dump.GroupBlocks = c.group;
        dump.Program();
        EXPECT_EQ(b.Reg(14), c.reg14) << c.frames << " " << c.group;
    }
}

TEST(KyrDump, SetPositionWrapsIntoItsMemory) {
    struct {
        int32_t split, address, position, beyond;
    } const cases[] = {
        {0, 5000, 904, 2},    {0, 100, 100, 1},      {0, -1, 4095, 0},
        {0, -5000, 3192, -1}, {2048, 100, 2148, 0},  {2048, 5000, 2952, 2},
        {2048, -1, 4095, -1}, {2048, 2047, 4095, 0}, {2048, 2048, 2048, 1},
    };
    for (uint8_t model : {1, 10}) {
        for (const auto& c : cases) {
            TDumpBench b(model);
            b.Capture.FBufferMode = c.split;
            TKyrDump& dump = b.Dump(0);
            dump.PositionChanged = 0;
            EXPECT_EQ(dump.SetPosition(c.address), c.beyond) << c.split << " " << c.address;
            EXPECT_EQ(dump.Position, c.position) << c.split << " " << c.address;
            EXPECT_EQ(dump.PositionChanged, 1);
            // With the memory split, each half holds half the frames.
            const int32_t e = c.split ? 2048 : 4096;
            EXPECT_GE(dump.Position, c.split);
            EXPECT_LT(dump.Position, c.split + e);
        }
    }
}

TEST(KyrDump, DumpTypesOfTheNewerGeneration) {
    TDumpBench b(1);
    struct {
        int32_t size, channels;
    } const types[] = {{1, 1}, {1, 1}, {2, 1}, {1, 2}, {1, 2}, {2, 1}, {2, 1}, {2, 2}};
    for (int32_t k = 0; k < 8; ++k) {
        const TKyrDump& dump = b.Dump(k);
        EXPECT_EQ(dump.GetSampleSize(), types[k].size) << k;
        EXPECT_EQ(dump.Channels, types[k].channels) << k;
    }
    // Positions as register 0 takes them, by channel mode.
    TKyrDump& dump = b.Dump(0);
    dump.Position = 101;
    struct {
        int32_t mode, channel, position;
    } const positions[] = {{0, 0, 101}, {1, 0, 202}, {5, 0, 202}, {3, 0, 100}, {3, 4, 101}};
    for (const auto& p : positions) {
        dump.TraceMode.ChannelMode = p.mode;
        dump.Channel = p.channel;
        EXPECT_EQ(dump.GetPosition(), p.position) << p.mode << " " << p.channel;
    }
}

TEST(KyrDump, SamplesOfEveryClass) {
    struct TCase {
        const char* name;
        uint8_t model;
        int32_t k;           // dump object
        int32_t channel;     // the dump's Channel
        int32_t plane;       //
        int32_t channelMode; // the trace mode's
        uint8_t readMode;    // the capture's FReadMode
        uint8_t action;      // 3 or 4
        int32_t sumCount;
        int32_t timeSteps;
        int32_t count; // the dump's count (for the odd means)
        std::vector<uint8_t> data;
        std::vector<int32_t> samples; // samples 0, 1, ... then 0 beyond the data
    };
    const TCase cases[] = {
        {"newer type 0", 1, 0, 0, 0, 0, 2, 3, 1, 0, 3, Bytes({128, 129, 0}), {0, U, -128 * U}},
        {"newer type 3 plane 1 reads the second byte",
         1,
         3,
         0,
         1,
         0,
         2,
         3,
         1,
         0,
         2,
         Bytes({1, 130, 2, 126}),
         {2 * U, -2 * U}},
        {"newer type 2 big-endian over the sum count",
         1,
         2,
         0,
         0,
         0,
         2,
         3,
         4,
         0,
         2,
         Bytes({0x01, 0x00, 0xFF, 0xFE}),
         {64 * U, -U / 2}},
        {"newer type 2 sum count below 1 divides as 1",
         1,
         2,
         0,
         0,
         0,
         2,
         3,
         0,
         0,
         1,
         Bytes({0x00, 0x02}),
         {2 * U}},
        {"newer type 5 times 256",
         1,
         5,
         0,
         0,
         0,
         2,
         3,
         1,
         0,
         1,
         Bytes({0xFF, 0x00, 0x12}),
         {-256 * 256}},
        {"newer channel mode 3: odd samples are means",
         1,
         0,
         0,
         0,
         3,
         2,
         3,
         1,
         0,
         6,
         Bytes({129, 131, 135}),
         {U, 2 * U, 3 * U, 5 * U, 7 * U, 7 * U}},
        {"newer channel mode 3 below count 2: the neighbour is k",
         1,
         0,
         1,
         0,
         3,
         2,
         3,
         1,
         0,
         1,
         Bytes({130}),
         {2 * U, 2 * U}},
        {"newer odd samples negated",
         1,
         0,
         0,
         0,
         0,
         2,
         3,
         1,
         1,
         4,
         Bytes({129, 129, 129, 129}),
         {U, -U, U, -U}},
        {"newer logic bytes above channel 3",
         1,
         0,
         4,
         0,
         0,
         2,
         3,
         1,
         1,
         3,
         Bytes({5, 200, 7}),
         {5, 200, 7}},
        {"legacy A in read mode 2", 10, 0, 0, 0, 0, 2, 3, 1, 0, 2, Bytes({129, 126}), {U, -2 * U}},
        {"legacy A in read mode 2, odd negated",
         10,
         0,
         0,
         0,
         0,
         2,
         3,
         1,
         1,
         2,
         Bytes({129, 126}),
         {U, 2 * U}},
        {"legacy A raw in read mode 1",
         10,
         0,
         0,
         0,
         0,
         1,
         3,
         1,
         1,
         2,
         Bytes({129, 126}),
         {129, 126}},
        {"legacy M plane 1 scaled",
         10,
         0,
         0,
         1,
         0,
         0,
         4,
         1,
         0,
         2,
         Bytes({9, 129, 8, 127}),
         {U, -U}},
        {"legacy M plane 0 raw", 10, 0, 0, 0, 0, 0, 4, 1, 0, 2, Bytes({9, 129, 8, 127}), {9, 8}},
        {"burst type 3 plane 1",
         10,
         3,
         0,
         1,
         0,
         2,
         3,
         1,
         0,
         2,
         Bytes({1, 130, 2, 126}),
         {2 * U, -2 * U}},
        {"burst of two channels: no negation",
         10,
         3,
         0,
         0,
         0,
         2,
         3,
         1,
         1,
         2,
         Bytes({129, 0, 129, 0}),
         {U, U}},
        {"burst type 1 negated", 10, 1, 0, 0, 0, 2, 3, 1, 1, 2, Bytes({129, 129}), {U, -U}},
        {"burst raw outside read mode 2", 10, 1, 0, 0, 0, 1, 3, 1, 0, 2, Bytes({129, 7}), {129, 7}},
        {"burst sum",
         10,
         2,
         0,
         0,
         0,
         2,
         3,
         2,
         1,
         2,
         Bytes({0x00, 0x04, 0xFF, 0xFC}),
         {2 * U, -2 * U}},
    };
    for (const TCase& c : cases) {
        TDumpBench b(c.model);
        TKyrDump& dump = b.Dump(c.k);
        dump.SetAction(c.action);
        dump.Channel = c.channel;
        dump.SetPlane(c.plane);
        ASSERT_EQ(dump.Plane, c.plane) << c.name;
        dump.TraceMode.ChannelMode = c.channelMode;
        dump.SetCount(c.count);
        dump.SumCount = c.sumCount;
        b.Capture.FReadMode = c.readMode;
        b.Capture.FTimeSteps = c.timeSteps;
        dump.Data = c.data;
        std::vector<int32_t> expected = c.samples;
        expected.insert(expected.end(), 3, 0);
        const auto n = static_cast<int32_t>(expected.size());
        std::vector<int32_t> batch(expected.size() + 1, 12345);
        dump.GetSamples(0, n, batch.data());
        for (int32_t j = 0; j < n; ++j) {
            EXPECT_EQ(dump.GetSample(j), expected[static_cast<size_t>(j)]) << c.name << " " << j;
            EXPECT_EQ(batch[static_cast<size_t>(j)], expected[static_cast<size_t>(j)])
                << c.name << " batch " << j;
        }
        EXPECT_EQ(batch.back(), 12345) << c.name; // nothing written past the batch
        EXPECT_EQ(dump.GetSample(-1), 0) << c.name;
        // A batch from an odd start keeps the negation on odd indices.
        if (n > 2) {
            std::vector<int32_t> tail(static_cast<size_t>(n - 1));
            dump.GetSamples(1, n - 1, tail.data());
            for (int32_t j = 1; j < n; ++j)
                EXPECT_EQ(tail[static_cast<size_t>(j - 1)], dump.GetSample(j)) << c.name << j;
        }
    }
    // A sample whose bytes run past the end is beyond the data.
    TDumpBench b(10);
    TKyrDump& sum = b.Dump(2);
    sum.Data = Bytes({0x00, 0x04, 0x01});
    EXPECT_EQ(sum.GetSample(1), 0);
}

TEST(KyrDump, SetupFromTheTrace) {
    struct TCase {
        const char* name;
        uint8_t model;
        int32_t k;
        int32_t traceDecimation, traceSampleSize;
        int32_t sumCount; // the request's
        int32_t decimation, count, sum, base;
    };
    const TCase cases[] = {
        // Types 0 and 5 read every raw sample; the others keep the trace's decimation.
        {"newer type 0", 1, 0, 4, 1, 3, 1, 400, 1, 0},
        {"newer type 5", 1, 5, 4, 1, 3, 1, 400, 1, 0},
        {"newer type 2", 1, 2, 4, 1, 3, 4, 100, 3, 0},
        {"newer type 2 without decimation", 1, 2, 0, 1, 3, 0, 100, 1, 0},
        {"legacy type 0", 10, 0, 4, 1, 3, 1, 400, 1, 0},
        {"burst type 3 of one-byte samples", 10, 3, 4, 1, 3, 4, 100, 3, 0},
        // Two-byte samples: decimation 2, the base from the delay constant 3 held at 1, one
        // summed sample left.
        {"burst sum of two-byte samples", 10, 2, 0, 2, 3, 2, 100, 1, 1},
        {"burst type 1 of two-byte samples", 10, 1, 0, 2, 3, 2, 100, 1, 1},
    };
    for (const TCase& c : cases) {
        TDumpBench b(c.model);
        b.Trace->SetDecimation(c.traceDecimation);
        b.Trace->SetCount(100);
        b.Trace->SetSampleSize(c.traceSampleSize);
        b.Trace->RawRate = 1e6;
        b.Capture.FCount = 100;
        b.Capture.FFactor = 1.0;
        b.Capture.FSumCount = c.sumCount;
        b.Capture.FChannel = 1;
        TKyrDump& dump = b.Dump(c.k);
        dump.Setup(&b.Capture);
        EXPECT_EQ(dump.Channel, 1) << c.name;
        EXPECT_EQ(dump.GetDecimation(), c.decimation) << c.name;
        EXPECT_EQ(dump.GetCount(), c.count) << c.name;
        EXPECT_EQ(dump.GetSumCount(), c.sum) << c.name;
        if (auto* legacy = dynamic_cast<TKyrDumpLegacy*>(&dump)) {
            EXPECT_EQ(legacy->GetBase(), c.base) << c.name;
            EXPECT_EQ(legacy->Stride, 1) << c.name;
        }
    }
}

TEST(KyrDump, SummedBatchAgreesWithTheScaleForEveryWord) {
    // The batch form of two-byte sums takes no division per sample; every word and sum count
    // must still give the scale helper's quotient.
    TDumpBench b(10);
    TKyrDump& dump = b.Dump(2);
    dump.Data.resize(2 * 65536);
    for (size_t w = 0; w < 65536; ++w) {
        dump.Data[2 * w] = static_cast<uint8_t>(w >> 8);
        dump.Data[2 * w + 1] = static_cast<uint8_t>(w);
    }
    std::vector<int32_t> batch(65536);
    for (int32_t sum = 0; sum <= 256; ++sum) {
        dump.SumCount = sum;
        dump.GetSamples(0, 65536, batch.data());
        for (size_t w = 0; w < 65536; ++w)
            if (batch[w] != ScaleReadBackSum(dump.Data.data() + 2 * w, 2, sum)) {
                ADD_FAILURE() << "word " << w << " sum " << sum;
                break;
            }
    }
}

TEST(KyrDump, ProgramOfTheNewerGeneration) {
    TDumpBench b(1);
    TKyrDump& dump = b.Dump(2);
    dump.TraceMode.ChannelMode = 1;
    dump.Channel = 5;
    dump.Decimation = 10;
    dump.SumCount = 4;
    dump.BlockFrames = 1000;
    dump.Position = 100;
    dump.PositionChanged = 1;
    dump.Program();
    struct {
        int32_t reg, value;
    } const expected[] = {{9, 2},  {29, 1},    {10, 128}, {11, 4},
                          {12, 6}, {13, 1000}, {0, 200},  {14, 1}};
    for (const auto& e : expected)
        EXPECT_EQ(b.Reg(e.reg), e.value) << e.reg;
    EXPECT_EQ(dump.PositionChanged, 0);
    // Without a change the position stays as the device has it.
    dump.Position = 7;
    dump.Channel = 2;
    dump.Program();
    EXPECT_EQ(b.Reg(0), 200);
    EXPECT_EQ(b.Reg(10), 2);
}

TEST(KyrDump, ProgramOfTheOlderGeneration) {
    struct TCase {
        const char* name;
        uint8_t model;
        int32_t k;
        uint8_t mode;     // request mode
        uint8_t analog;   // the front end's selection mode
        int32_t channel;  //
        int32_t trigger;  // the front end's trigger channel
        uint8_t readMode; //
        int32_t reg9;     // expected register 9 (bits 0 to 4)
        int32_t position; // expected register 0 for a position of 50
        bool typeOne;     // registers 11 and 12 hold the type-1 read
    };
    const TCase cases[] = {
        {"mode 0", 10, 0, 0, 0, 0, 0, 2, 0, 50, false},
        {"mode 3 pair read", 10, 0, 3, 0, 0, 0, 2, 1, 51, true},
        {"mode 3 pair read, read mode 1", 10, 0, 3, 0, 0, 0, 1, 1, 50, true},
        {"mode 3 without the model flag", 9, 0, 3, 0, 0, 0, 2, 0, 50, false},
        {"selection mode 1, request mode 1, trigger differs", 10, 0, 1, 1, 1, 0, 2, 16, 51, false},
        {"selection mode 1, request mode 1, trigger agrees", 10, 0, 1, 1, 0, 0, 2, 16, 50, false},
        {"selection mode 1, other request mode", 10, 0, 0, 1, 1, 0, 2, 16, 50, false},
        {"selection mode 1 on model 16: the type-1 read", 16, 0, 0, 1, 0, 0, 2, 16 + 1, -1, true},
    };
    for (const TCase& c : cases) {
        TDumpBench b(c.model);
        TKyrDump& dump = b.Dump(c.k);
        b.Capture.SetMode(c.mode);
        dump.SetAction(3);
        b.Capture.FReadMode = c.readMode;
        ASSERT_NE(b.Capture.FAnalog, nullptr);
        b.Capture.FAnalog->SetMode(c.analog);
        b.Capture.FAnalog->SetTriggerChannel(c.trigger);
        ASSERT_EQ(b.Capture.FAnalog->GetMode(), c.analog) << c.name;
        dump.Channel = c.channel;
        dump.BlockFrames = 200;
        dump.Position = 50;
        dump.PositionChanged = 1;
        dump.Program();
        EXPECT_EQ(b.Reg(9) & 31, c.reg9) << c.name;
        if (c.position >= 0) {
            EXPECT_EQ(b.Reg(0), c.position) << c.name;
        }
        EXPECT_EQ(b.Reg(8), 200) << c.name;
        if (c.typeOne) {
            EXPECT_EQ(b.Reg(11), 1) << c.name;
            EXPECT_EQ(b.Reg(12), 1) << c.name;
            EXPECT_EQ(b.Reg(13), 200) << c.name;
        }
    }
}

namespace {

// Dump 0 of Bench programmed from position 10 for every entry of the trace clock and channels 0
// and 1 in selection mode 1; Advance says whether register 0 must hold 11.
template <typename TAdvance> void ExpectAdvance(TDumpBench& Bench, TAdvance Advance) {
    TKyrDump& dump = Bench.Dump(0);
    TKyrClock& clock = *Bench.Driver.Clock;
    for (int32_t i = 0; i < clock.GetCount(); ++i) {
        clock.SetIndex(i);
        const TKyrClockRate entry = clock.GetRecord();
        for (int32_t channel : {0, 1}) {
            Bench.Capture.FAnalog->SetMode(1);
            ASSERT_EQ(Bench.Capture.FAnalog->GetMode(), 1);
            dump.Channel = channel;
            dump.Position = 10;
            dump.PositionChanged = 1;
            dump.BlockFrames = 256;
            dump.Program();
            EXPECT_EQ(Bench.Reg(0), Advance(entry, channel) ? 11 : 10) << i << " " << channel;
            const TKyrCapabilities& has = Bench.Driver.Model->Capabilities;
            if (has.test(10)) {
                EXPECT_EQ(Bench.Reg(30), -entry.Factor & 0xFF) << i;
            }
            if (has.test(15)) {
                EXPECT_EQ(Bench.Reg(10), 0); // a front end in selection mode 1
            }
        }
    }
}

} // namespace

TEST(KyrDump, OlderProgramFollowsTheTraceClock) {
    // Model 16 (capability 7): outside request mode 1 the position advances for channel 1
    // exactly when the clock entry's divider is not 4; register 30 holds the divider negated.
    TDumpBench b(16);
    ExpectAdvance(b, [](const TKyrClockRate& Entry, int32_t Channel) {
        return (Channel == 1) == (Entry.Factor != 4);
    });
    // Model 15 (capability 6) in request mode 1 on trace mode 0: channel 0 advances on a fast
    // entry with a divider of at most 4, channel 1 on the others.
    TDumpBench c(15);
    c.Capture.SetMode(1);
    ExpectAdvance(c, [](const TKyrClockRate& Entry, int32_t Channel) {
        return Entry.Factor <= 4 && Entry.Rate > 1e6 ? Channel == 0 : Channel == 1;
    });
    TKyrDump& dump = b.Dump(0);
    // Capability 15: register 10 names the channel in selection mode 0, 128 for a pair.
    b.Capture.FAnalog->SetMode(0);
    dump.Channel = 2;
    dump.Program();
    EXPECT_EQ(b.Reg(10), 2);
    dump.Channel = 4;
    dump.Program();
    EXPECT_EQ(b.Reg(10), 128);
    // The burst adds its sum registers.
    TKyrDump& burst = b.Dump(2);
    burst.Decimation = 8;
    burst.SumCount = 3;
    burst.BlockFrames = 100;
    burst.Program();
    EXPECT_EQ(b.Reg(11), 3);
    EXPECT_EQ(b.Reg(12), 5);
    EXPECT_EQ(b.Reg(13), 100);
}

namespace {

// The older generation's detector of model 10 on a trace at 10 MHz (a minimum delay of 8
// samples), with a trigger of Kind.
struct TDetectorBench : TDumpBench {
    explicit TDetectorBench(uint8_t Kind = 2) : TDumpBench(10) {
        Trace->RawRate = 10e6;
        Capture.SetTrigger(CreateTrigger(&Engine, TKyrTriggerClass::Any, Driver.Model, Kind));
        Detector = dynamic_cast<TKyrDetectorLegacy*>(Capture.FDetector);
        Detector->Setup(&Capture);
    }
    // The window's samples on the plane the edge finder reads (plane 1 of "M" for an analog
    // trigger, plane 0 for a logic one), the guard included.
    void Fill(const std::vector<uint8_t>& Window, int32_t Plane) {
        Detector->Data.assign(Window.size() * 2, 0);
        for (size_t i = 0; i < Window.size(); ++i)
            Detector->Data[2 * i + static_cast<size_t>(Plane)] = Window[i];
    }
    TKyrDetectorLegacy* Detector;
};

// A window of 128 + 2 x 8 samples: Low before each rising edge, High from it on, in turn;
// Edges are window positions (the guard not counted).
std::vector<uint8_t> Edges(std::initializer_list<int32_t> Edges, uint8_t Low, uint8_t High) {
    std::vector<uint8_t> window(128 + 16, Low);
    bool high = false;
    auto at = Edges.begin();
    for (int32_t k = -8; k < 128 + 8; ++k) {
        if (at != Edges.end() && k == *at) {
            high = !high;
            ++at;
        }
        window[static_cast<size_t>(k + 8)] = high ? High : Low;
    }
    return window;
}

} // namespace

TEST(KyrDetector, SetupOfTheOlderGeneration) {
    struct {
        uint8_t triggerMode, requestMode;
        double rate;
        uint8_t traceMode;
        uint8_t useCorrection, widen;
        int32_t guard;
    } const cases[] = {
        {1, 0, 10e6, 0, 1, 1, 8}, {2, 0, 10e6, 0, 0, 0, 8}, {3, 0, 10e6, 0, 0, 0, 8},
        {1, 5, 10e6, 0, 0, 0, 8}, {1, 7, 10e6, 0, 0, 0, 8}, {1, 0, 2e6, 0, 0, 0, 1},
        {1, 0, 10e6, 1, 0, 1, 8},
    };
    for (const auto& c : cases) {
        TDetectorBench b;
        b.Capture.FTrigger->Mode = c.triggerMode;
        b.Capture.FMode = c.requestMode;
        b.Trace->RawRate = c.rate;
        b.Trace->Mode = c.traceMode;
        b.Detector->Setup(&b.Capture);
        const TKyrDetectorLegacy& d = *b.Detector;
        EXPECT_EQ(d.UseCorrection, c.useCorrection) << int(c.triggerMode) << int(c.requestMode);
        EXPECT_EQ(d.Widen, c.widen) << int(c.triggerMode) << int(c.requestMode);
        EXPECT_EQ(d.Guard, c.guard);
        EXPECT_EQ(d.Correction, 0);
        EXPECT_EQ(d.Edge, b.Capture.FTrigger);
        EXPECT_EQ(d.Stride, 1);
        EXPECT_EQ(d.ActionIndex, 4); // "M" on a model without interleave
        EXPECT_EQ(d.GetCount(), 128);
        EXPECT_EQ(d.FixedLead, static_cast<int32_t>(c.rate * 600 / 1e9));
        EXPECT_EQ(d.Lead, 3); // the input setup's delay constant
        EXPECT_EQ(d.PairRead, 0);
    }
}

TEST(KyrDetector, WindowOfTheOlderGeneration) {
    TDetectorBench b;
    TKyrDetectorLegacy& d = *b.Detector;
    EXPECT_EQ(d.DelaySamples(), 8);
    // The pre-trigger count: half the window and the lead of the trace, else the model's.
    EXPECT_EQ(d.GetPreCount(), 64 + 34);
    d.TraceLead = 5;
    EXPECT_EQ(d.GetPreCount(), 64 + 5);
    d.FixedLead = 2;
    d.Correction = 4;
    EXPECT_EQ(d.GetStart(), 3 + 5 - 2 + 4);
    d.UseCorrection = 0;
    EXPECT_EQ(d.GetStart(), 3 + 5 - 2);
    // Widened by the guard on each side while the driver reads.
    b.Driver.SetStateAny(dsRead);
    EXPECT_EQ(d.GetCount(), 128 + 16);
    d.Widen = 0;
    EXPECT_EQ(d.GetCount(), 128);
    b.Driver.SetStateAny(dsIdle);
    d.Widen = 1;
    EXPECT_EQ(d.GetCount(), 128);
    // Sample j comes from j + guard - correction - lead, held within the window.
    d.Correction = 2;
    d.SetPlane(1);
    std::vector<uint8_t> ramp(128 + 16);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(100 + i);
    b.Fill(ramp, 1);
    const auto byte = [](int32_t v) { return v / 65536 + 128; };
    EXPECT_EQ(byte(d.GetSample(0)), 100 + 8 - 2 - 3);
    EXPECT_EQ(byte(d.GetSample(50)), 100 + 50 + 3);
    EXPECT_EQ(byte(d.GetSample(-20)), 100);
    EXPECT_EQ(byte(d.GetSample(1000)), 100 + 128 + 8);
    std::vector<int32_t> batch(4);
    d.GetSamples(48, 4, batch.data());
    for (int32_t j = 0; j < 4; ++j)
        EXPECT_EQ(batch[static_cast<size_t>(j)], d.GetSample(48 + j));
}

TEST(KyrDetector, EdgeFinder) {
    struct {
        const char* name;
        uint8_t kind, type;
        std::vector<uint8_t> window;
        int32_t correction;
    } const cases[] = {
        {"never failing", 2, 0, Edges({}, 200, 200), 0},
        {"never meeting", 2, 0, Edges({}, 50, 50), 0},
        {"a rising edge: the third sample above is the candidate", 2, 0, Edges({60}, 50, 200),
         64 - 62},
        {"a falling edge on an analog source", 2, 1, Edges({60}, 200, 50), 64 - 62},
        {"the level itself does not meet a rising condition", 2, 0, Edges({66}, 128, 129), -4},
        {"edges at 4 and -2: the nearer taken", 2, 0, Edges({58, 61, 64}, 50, 200), -2},
        {"edges at 2 and -4: the later one is not better", 2, 0, Edges({60, 63, 66}, 50, 200), 2},
        {"an edge beyond the scan", 2, 0, Edges({100}, 50, 200), 0},
        {"a logic pattern", 0, 0, Edges({61}, 0xF0, 0x01), 64 - 63},
    };
    for (const auto& c : cases) {
        TDetectorBench b(c.kind);
        TKyrTrigger& trigger = *b.Capture.FTrigger;
        trigger.SetType(c.type);
        if (c.kind == 0) trigger.SetPattern(0, 1); // bit 0 high, the others don't care
        TKyrDetectorLegacy& d = *b.Detector;
        ASSERT_EQ(d.Widen, 1) << c.name;
        b.Fill(c.window, c.kind == 0 ? 0 : 1);
        d.FindEdge();
        EXPECT_EQ(d.Correction, c.correction) << c.name;
    }
    // A trigger that cares for nothing leaves the window alone.
    TDetectorBench b(0);
    auto& logic = dynamic_cast<TKyrTriggerLogic&>(*b.Capture.FTrigger);
    logic.Width = 32;
    logic.DontCare.assign(32, 1);
    logic.PatternLevel.assign(32, 0);
    ASSERT_EQ(logic.GetMask(), -1);
    b.Fill(Edges({60}, 0, 1), 0);
    b.Detector->FindEdge();
    EXPECT_EQ(b.Detector->Correction, 0);
}

TEST(KyrDetector, NewerGenerationWindow) {
    TDumpBench b(1);
    auto* trigger = CreateTrigger(&b.Engine, TKyrTriggerClass::Any, b.Driver.Model, 2);
    trigger->SetSource(1);
    b.Capture.SetTrigger(trigger);
    auto& d = dynamic_cast<TKyrDetectorDS&>(*b.Capture.FDetector);
    d.Setup(&b.Capture);
    EXPECT_EQ(d.Channel, 1);
    EXPECT_EQ(d.GetCount(), 128);
    EXPECT_EQ(d.GetPreCount(), 64);
    d.TraceMode.MaxCount = 4096;
    d.SetPosition(10);
    EXPECT_EQ(d.Position, 4096 + 10 - 64); // the trigger point in the middle of the window
}
