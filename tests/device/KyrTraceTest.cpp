/*
 * Checks how a trace turns a capture request into a device program, runs it and finds the samples
 * in the device's memory. Setup derives the decimation, factor and counts from the capture's rate,
 * zoom and size, Program writes them through the capture's register writer, and Run polls the
 * device until it reports an end or an error. The end address then gives the read position. Where
 * a test calls Setup and needs its own counts or time-out, it stores them afterwards. The plain
 * tests work on the objects alone; the KyrTraceWire tests exchange real bytes with a scripted
 * protocol.
 */
#include "acquisition/KyrTrace.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "link/KyrMachine.h"
#include "models/KyrClock.h"
#include "models/KyrClocks.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/DriverWire.h"
#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Slots are reached through a base type, so the cast also checks that the slot holds a trace. The
// failure message carries the slot number.
TKyrTraceDS& TraceOf(TKorvane& Driver, int32_t Slot) {
    auto* trace = dynamic_cast<TKyrTraceDS*>(Driver.Slots[static_cast<size_t>(Slot)]);
    EXPECT_NE(trace, nullptr) << Slot;
    return *trace;
}

// The programmed value of Register as the writer holds it.
int32_t Programmed(TKyrCapture& Capture, int32_t Register) {
    return Capture.FRegisters->Map->Get(Register);
}

class KyrTraceWire : public ::testing::TestWithParam<TTransport> {};

} // namespace

// Runs the TEST_P cases below once per transport; the lambda supplies a readable suffix for the
// test name.
INSTANTIATE_TEST_SUITE_P(Transports, KyrTraceWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

TEST(KyrTrace, CreationAndChannels) {
    TKorvane driver(nullptr, 3);
    struct {
        int32_t slot, channels, clockMode;
    } const cases[] = {{0, 1, 0}, {1, 2, 6}, {3, 2, 7}, {21, 2, 10}, {22, 1, 11}};
    for (const auto& c : cases) {
        TKyrTraceDS& t = TraceOf(driver, c.slot);
        EXPECT_EQ(t.Channels, c.channels) << c.slot;
        EXPECT_EQ(t.Clock->Mode, c.clockMode) << c.slot;
        EXPECT_EQ(t.PreCount, 1);
        EXPECT_EQ(t.Clock->GetIndex(), t.Clock->GetHigh()); // the fastest rate
    }
}

// The request of 1000 samples becomes 1000 × 1.0256 = 1026 decimated samples, and 1026 × 3 = 3078
// raw ones. With no usable rate or zoom the factor falls back to 1 and the decimation to 1, so
// later divisions by the factor stay finite.
TEST(KyrTrace, SetupTurnsTheRequestIntoRawSamples) {
    struct {
        const char* what;
        double rate, zoom;
        int32_t size;
        uint8_t devicePreTrigger;
        double preTrigger;
        // The pre-trigger count is rounded in decimated samples before it is multiplied: 1e-4 s at
        // 1.0256 MHz is 102.56, so 103, and 103 × 3 = 309. Rounding the raw product would give
        // 308. At decimation 256 the memory of 12288 raw samples leaves 12288 / 256 = 48.
        int32_t decimation, count, rawCount, preCount;
        double factor;
    } const cases[] = {
        // 40 MHz / 13 over 1 MHz: decimation 3, each request sample 1.0256 device samples.
        {"decimating", 1e6, 1, 1000, 0, 0, 3, 1026, 3078, 0, 40e6 / 13 / 3 / 1e6},
        {"pre-trigger", 1e6, 1, 1000, 1, 1e-4, 3, 1026, 3078, 309, 40e6 / 13 / 3 / 1e6},
        {"at most 256", 1, 1, 10, 0, 0, 256, 48, 12288, 0, 40e6 / 13 / 256}, // memory-bound
        {"rate 0", 0, 1, 100, 0, 0, 1, 100, 100, 0, 1},
        {"zoom 0", 1e6, 0, 100, 0, 0, 1, 0, 0, 0, 1},
        {"infinite zoom", 1e6, std::numeric_limits<double>::infinity(), 100, 0, 0, 1, 12288, 12288,
         0, 1},
        {"NaN zoom", 1e6, std::nan(""), 100, 0, 0, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 3);
        TKyrCapture& capture = *driver.Capture;
        capture.FRate = c.rate;
        capture.FZoom = c.zoom;
        capture.FSize = c.size;
        capture.FDevicePreTrigger = c.devicePreTrigger;
        capture.FPreTrigger = c.preTrigger;
        TKyrTraceDS& t = TraceOf(driver, 0);
        // Setup computes the decimation from the raw rate, so the rate has to be in place first.
        t.SetRawRate(40e6 / 13);
        t.Setup(&capture);
        EXPECT_EQ(t.ActionIndex, akTrace) << c.what;
        EXPECT_EQ(t.GetDecimation(), c.decimation) << c.what;
        EXPECT_DOUBLE_EQ(capture.FFactor, c.factor) << c.what;
        EXPECT_TRUE(std::isfinite(capture.FFactor)) << c.what;
        // A 0 in the count or rawCount column means the value is not compared, so the rows for
        // zero and NaN zoom pin the factor but not the counts.
        if (c.count) {
            EXPECT_EQ(t.GetCount(), c.count) << c.what;
        }
        if (c.rawCount) {
            EXPECT_EQ(t.RawCount, c.rawCount) << c.what;
        }
        EXPECT_EQ(t.PreCount, c.preCount) << c.what;
    }
}

// Setup writes the delay it can realise back to the capture, so both objects must agree
// afterwards. 1.2345678e-3 s is 1234.5678 µs and rounds to 1235 µs.
TEST(KyrTrace, DelayTheDeviceCanRealise) {
    struct {
        int32_t slot; // 9 has no delay
        uint8_t acquire;
        double delay, traceDelay, captureDelay;
    } const cases[] = {
        {0, 1, 1.5e-3, 1.5e-3, 1.5e-3},
        {0, 1, 1.2345678e-3, 1.235e-3, 1.235e-3}, // whole microseconds
        {0, 0, 1.5e-3, 0, 0},                     // the held delay of no data
        {9, 1, 1.5e-3, 0, 0},
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 3);
        TKyrCapture& capture = *driver.Capture;
        capture.FAcquire = c.acquire;
        capture.SetDelay(c.delay);
        TKyrTraceDS& t = TraceOf(driver, c.slot);
        t.Setup(&capture);
        EXPECT_DOUBLE_EQ(t.GetDelay(), c.traceDelay) << c.slot << " " << c.delay;
        EXPECT_DOUBLE_EQ(capture.GetDelay(), c.captureDelay) << c.slot << " " << c.delay;
    }
    // The delay lengthens the time-out.
    TKorvane driver(nullptr, 3);
    // Half a second of delay accounts for 500 of the 1500 ms. Saturated at 2147483647 µs, the
    // delay alone still gives 2147483 ms, so the sum must not wrap to a short time-out.
    TKyrTraceDS& t = TraceOf(driver, 0);
    t.RawCount = 10;
    t.SetDelay(0.5);
    EXPECT_EQ(t.GetTimeout(), 1500u);
    t.SetDelay(1e9); // the microseconds saturate, the time-out with them
    EXPECT_GE(t.GetTimeout(), 2147483u);
}

// The end address counts stored values of all channels, so the start is (end + 1) / channels -
// rawCount, wrapped into the memory. For end 1001 with two channels that is 1002 / 2 - 256 = 245.
// End 0xFFFFFFFF wraps to 0 when 1 is added, and -256 becomes 4096 - 256 = 3840.
TEST(KyrTrace, ReadPositionFromTheEndAddress) {
    struct {
        int32_t channels, rawCount, maximum;
        uint32_t end;
        int32_t position;
    } const cases[] = {
        {1, 256, 4096, 255, 0},           {1, 256, 4096, 1000, 745},
        {2, 256, 4096, 511, 0},    // (v + 1) halved
        {2, 256, 4096, 1001, 245}, //
        {1, 256, 4096, 0xFFFFFFFF, 3840}, {2, 4096, 4096, 0xFFFFFFFE, 4095},
        {1, 4096, 4096, 0x7FFFFFFF, 0},   {1, 1, 0, 1234, 0}, // no memory
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 3);
        TKyrTraceDS& t = TraceOf(driver, 0);
        t.TraceMode.MaxCount = c.maximum;
        t.Channels = c.channels;
        t.RawCount = c.rawCount;
        t.SetEndAddress(c.end);
        EXPECT_EQ(t.GetPosition(), c.position) << c.end;
        EXPECT_GE(t.GetPosition(), 0);
    }
}

// SetPosition returns the number of whole memory lengths taken off, rounded towards minus infinity
// so that the position is never negative: -4097 = -2 × 4096 + 4095. A memory of 0 gives position 0
// and no wraps instead of a division by zero.
TEST(KyrTrace, PositionWrapsIntoTheMemory) {
    struct {
        int64_t given;
        int32_t maximum, position;
        int64_t wraps;
    } const cases[] = {{5000, 4096, 904, 1}, {4095, 4096, 4095, 0},   {8192, 4096, 0, 2},
                       {-1, 4096, 4095, -1}, {-4097, 4096, 4095, -2}, {-4096, 4096, 0, -1},
                       {123, 0, 0, 0}};
    TKorvane driver(nullptr, 3);
    TKyrTraceDS& t = TraceOf(driver, 0);
    for (const auto& c : cases) {
        t.TraceMode.MaxCount = c.maximum;
        EXPECT_EQ(t.SetPosition(c.given), c.wraps) << c.given;
        EXPECT_EQ(t.GetPosition(), c.position) << c.given;
    }
}

// Register 26 holds the time-out in clock ticks, or 0 when it does not fit in 16 bits. At 1000
// ticks per second, 1430 ms plus 70000 µs of delay gives 1500, 65535 still fits and 65536 does
// not.
TEST(KyrTrace, ProgramOfTheNewerTrace) {
    struct {
        double clockConstant;
        uint32_t minTimeout;
        int32_t delayMicros;
        uint8_t tolerate;
        int32_t autoTrigger;
    } const cases[] = {
        // a is above 65536 for every time-out of 1000 ms or more
        {156250, 1000, 0, 1, 0},    {156250, 5000, 0, 1, 0},
        {1000, 1500, 0, 1, 1500},   {1000, 1430, 70000, 1, 1500}, // the time-out includes the delay
        {1000, 65535, 0, 1, 65535}, {1000, 65536, 0, 1, 0},
        {1000, 1500, 0, 0, 0}, // no automatic trigger without tolerance
    };
    for (const auto& c : cases) {
        TKorvane driver(nullptr, 3);
        TKyrCapture& capture = *driver.Capture;
        capture.FTolerate = c.tolerate;
        driver.Model->Clocks->ClockConstant = c.clockConstant;
        TKyrTraceDS& t = TraceOf(driver, 1); // two channels
        t.Setup(&capture);
        t.MinTimeout = c.minTimeout;
        t.RawCount = 1000;
        // 1000 samples at 1e9 per second last a microsecond, which keeps the sampling time out of
        // the expected tick counts.
        t.RawRate = 1e9;
        t.PreCount = 100;
        t.DelayMicros = c.delayMicros;
        t.Program();
        EXPECT_EQ(Programmed(capture, 26), c.autoTrigger) << c.clockConstant << " " << c.minTimeout;
        EXPECT_EQ(Programmed(capture, 0), 0);
        EXPECT_EQ(Programmed(capture, 20), 2);
        EXPECT_EQ(Programmed(capture, 29), 1);
        EXPECT_EQ(Programmed(capture, 44), 0);
        // The pre-trigger count of 100 is raised to 128 and then multiplied by two channels.
        EXPECT_EQ(Programmed(capture, 23), 256); // at least 128 per channel
        EXPECT_EQ(Programmed(capture, 21), c.delayMicros);
        EXPECT_EQ(Programmed(capture, 24), 1800); // channels × (raw - pre-trigger)
    }
    TKorvane driver(nullptr, 3);
    TKyrTraceDS& t = TraceOf(driver, 0);
    t.RawCount = 5;
    t.PreCount = 4;
    EXPECT_EQ(t.GetReadCount(), 1); // the mode's MinRead
    t.PreCount = 2;
    EXPECT_EQ(t.GetReadCount(), 3);
}

// One request is answered with the whole chain of statuses, so Run has to read on without asking
// again: a single D and no K. Completion with status 0 also clears the capture's tolerance and
// cycle flags.
TEST_P(KyrTraceWire, StatusPollUntilComplete) {
    TWire w(GetParam(), 3);
    ASSERT_TRUE(w.Opened);
    TKyrCapture& capture = *w.Driver->Capture;
    capture.FTolerate = 1;
    capture.FCycle = 1;
    capture.FRate = 1e6;
    capture.FSize = 256;
    TKyrTraceDS& t = TraceOf(*w.Driver, 0);
    t.Setup(&capture);
    ASSERT_EQ(t.RawCount, 789); // 263 request samples, decimation 3
    // Waiting for the trigger, filling, then complete with the end address 0x1000.
    w.Protocol->AddReply('D', "02\r00000000\r04\r00\r00000000\r00\r00000000\r00001000\r", 10);
    t.Run();
    // 0x1001 - 789 = 3308; adding the memory length first keeps the dividend from going negative.
    EXPECT_EQ(t.GetPosition(), (12288 + 0x1001 - 789) % 12288);
    EXPECT_EQ(capture.FTolerate, 0);
    EXPECT_EQ(capture.FCycle, 0);
    EXPECT_EQ(w.Protocol->Count('D'), 1);
    EXPECT_EQ(w.Protocol->Count('K'), 0);
    // The device holds what the program wrote.
    for (int32_t r : {0, 20, 29, 44, 26, 23, 21, 24}) {
        const TKyrVMREntry& e = w.Driver->Model->Registers[static_cast<size_t>(r)];
        int32_t device = 0;
        // A register wider than one byte lies at consecutive addresses, lowest byte first.
        for (int32_t i = 0; i < e.Width; ++i)
            device |= w.Protocol->Register(e.Address + i) << (8 * i);
        EXPECT_EQ(device, Programmed(capture, r)) << r;
    }
    EXPECT_EQ(Programmed(capture, 26), 0); // 156250 ticks per second are too many
    EXPECT_EQ(Programmed(capture, 24), 789); // no pre-trigger count
}

// Covers the ways a poll can end other than status 0. Silence with tolerance makes Run send K once
// and accept the reply to it; without tolerance the same silence is a time-out and K is never
// sent. Status 5 also leads to K, and a second 5 is a device error.
TEST_P(KyrTraceWire, BadStatusesAndSilence) {
    struct {
        const char* what;
        std::string reply, onK;
        uint8_t tolerate;
        int32_t position; // -7: EKyrDevice 7, -6: leTimeOut
        int kCount;
    } const cases[] = {
        {"status 5, then 5 after K", "05\r", "05\r", 0, -7, 1},
        {"unknown status", "06\r", "", 0, -7, 0},
        {"garbage", "q!\r", "", 0, -7, 0},
        {"no carriage return", "01\r00000000\r000000ffx", "", 0, -7, 0},
        {"tolerated silence", "", "01\r00000000\r000000ff\r", 1, 0, 1},
        {"silence", "", "01\r00000000\r000000ff\r", 0, -6, 0},
        {"status 3", "03\r00000000\r000000ff\r", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        TWire w(GetParam(), 3);
        ASSERT_TRUE(w.Opened);
        TKyrCapture& capture = *w.Driver->Capture;
        capture.FTolerate = c.tolerate;
        TKyrTraceDS& t = TraceOf(*w.Driver, 0);
        t.Setup(&capture);
        t.MinTimeout = 150;
        // With 256 samples and end address 0xff the position is 255 + 1 - 256 = 0, which tells
        // success from the -1 set below and from the error codes.
        t.RawCount = 256;
        t.RawRate = 1e9;
        if (!c.reply.empty()) w.Protocol->AddReply('D', c.reply, 10);
        if (!c.onK.empty()) w.Protocol->AddReply('K', c.onK, 10);
        int32_t position = -1;
        try {
            t.Run();
            position = t.GetPosition();
        } catch (const EKyrDevice& e) {
            EXPECT_STREQ(e.what(), "Error 7") << c.what;
            position = -7;
        } catch (const EKyrLink& e) {
            EXPECT_EQ(e.Code, leTimeOut) << c.what;
            position = -6;
        }
        EXPECT_EQ(position, c.position) << c.what;
        EXPECT_EQ(w.Protocol->Count('K'), c.kCount) << c.what;
        // Only status 0 ends the tolerance.
        EXPECT_EQ(capture.FTolerate, c.tolerate) << c.what;
    }
}

// Status 2 is repeated so that no poll runs into its time-out; the wait could go on for ever and
// only Abort ends it. Run therefore needs a thread of its own.
TEST_P(KyrTraceWire, AWaitForTheTriggerEndsAtOnceOnAbort) {
    TWire w(GetParam(), 3);
    ASSERT_TRUE(w.Opened);
    TKyrCapture& capture = *w.Driver->Capture;
    TKyrTraceDS& t = TraceOf(*w.Driver, 0);
    t.Setup(&capture);
    t.MinTimeout = 150; // each poll answered long before
    w.Protocol->AddRepeat('D', "02\r00000000\r", 10);
    // Written by the other thread and read only after join, so it needs no lock.
    int code = -1;
    std::thread run([&] {
        try {
            t.Run();
        } catch (const EKyrLink& e) {
            code = e.Code;
        }
    });
    std::this_thread::sleep_for(300ms); // well past any single time-out
    const auto start = std::chrono::steady_clock::now();
    w.Link->Abort();
    run.join();
    // The limit covers the abort and the thread's exit, and the code shows that the wait ended by
    // abort and not by time-out.
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(code, leAbort);
}
