// Capture preparation and the capture's step on the driver thread, against the fake device over
// a pseudo-terminal and UDP, through the engine's run loop.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrDeviceCapture.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTrigger.h"
#include "models/KyrModel.h"
#include "models/KyrWave.h"
#include "tests/support/CaptureWire.h"
#include "tests/support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// 2^24, the divisor between the integer samples and the values the data side holds. Dividing a
// double by a power of two is exact here, so the tests can compare with ASSERT_EQ and need no
// tolerance.
constexpr double Unit = 1 << 24;

// As the parameter is the transport, tests that need a terminal have to skip the UDP run
// themselves.
class KyrCaptureStepWire : public ::testing::TestWithParam<TTransport> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KyrCaptureStepWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

// Prepare() must check everything before it changes anything. A driver in dsDone gives "Error 3",
// and a mode the generation does not prepare gives "Error 5": mode 2 on model 1, mode 6 on model
// 10. In those cases the state and FAcquire must be as they were, while an accepted plan leaves
// the driver in dsReady with FAcquire at 1.
TEST(KyrCaptureStep, PrepareRefusesABusyDriverAndAnEmptyPlan) {
    struct {
        const char* what;
        uint8_t model, mode, state;
        const char* error; // none: prepared
    } const cases[] = {
        {"done", 3, 0, dsDone, "Error 3"},          {"newer mode 2", 1, 2, dsIdle, "Error 5"},
        {"older mode 6", 10, 6, dsIdle, "Error 5"}, {"newer mode 0", 1, 0, dsIdle, nullptr},
        {"older mode 0", 10, 0, dsIdle, nullptr},
    };
    for (const auto& c : cases) {
        TCaptureBench b(c.model);
        b.Request->SetMode(c.mode);
        b.Driver.SetStateAny(c.state);
        try {
            b.Prepare();
            // Reached when nothing was thrown, so this fails for a case that expected an error.
            EXPECT_EQ(c.error, nullptr) << c.what;
            EXPECT_EQ(b.Driver.GetState(), dsReady) << c.what;
            EXPECT_EQ(b.Capture.FAcquire, 1) << c.what;
            EXPECT_EQ(b.Capture.FChanged, 0) << c.what;
            EXPECT_EQ(b.Capture.FCount, 500) << c.what; // the size, for a count of 0
        } catch (const EKyrDevice& e) {
            // Asserted first, since an unexpected exception leaves no text to compare with.
            ASSERT_NE(c.error, nullptr) << c.what;
            EXPECT_STREQ(e.what(), c.error) << c.what;
            // Nothing chosen, nothing stopped, nothing started.
            EXPECT_EQ(b.Driver.GetState(), c.state) << c.what;
            EXPECT_EQ(b.Capture.FAcquire, 0) << c.what;
        }
    }
}

TEST(KyrCaptureStep, TwoChannelsShareTheOlderSampleMemory) {
    TCaptureBench b(6);
    ASSERT_TRUE(b.Driver.Model->Capabilities.test(2));
    // The expected numbers assume 16 buffer bits. Bit 15 (32768) marks the memory as split, and
    // bit 14 (16384) is added when channel 1 is selected, which makes 49152.
    ASSERT_EQ(b.Driver.Model->GetBufferBits(), 16);
    struct {
        bool both;
        int32_t selected, buffer;
    } const cases[] = {{true, 1, 49152}, {true, 0, 32768}, {false, 0, 0}, {true, 1, 49152}};
    // The same bench serves all rows, so the third checks that a single channel clears the split
    // and the fourth that it comes back.
    for (const auto& c : cases) {
        b.Analog->SetEnabled(1, c.both);
        // Prepare() left the driver in dsReady, so it is put back to idle for the next row.
        b.Driver.SetStateAny(dsIdle);
        b.Prepare(c.selected);
        EXPECT_EQ(b.Capture.FBufferMode, c.buffer) << c.both << c.selected;
    }
    // The newer generation never splits it.
    TCaptureBench n(1);
    n.Analog->SetEnabled(1, true);
    n.Prepare(1);
    EXPECT_EQ(n.Capture.FBufferMode, 0);
}

TEST(KyrCaptureStep, ReadModesAndTheDumpsLeftToRead) {
    // The capture as Prepare leaves it.
    struct {
        uint8_t model, mode;
        int32_t channel;
        // Mode 3 gives read mode 0. In mode 0 the selected channel decides: analog channel 0 gives
        // 2 and channel 4, the first logic channel, gives 1.
        uint8_t readMode;
    } const prepared[] = {{10, 3, 0, 0}, {10, 0, 0, 2}, {10, 0, 4, 1}};
    for (const auto& c : prepared) {
        TCaptureBench b(c.model);
        // The expectations hold for a model without capability 15, so this makes sure that the
        // chosen one lacks it.
        ASSERT_FALSE(b.Driver.Model->Capabilities.test(15));
        b.Request->SetMode(c.mode);
        b.Prepare(c.channel);
        EXPECT_EQ(b.Capture.FReadMode, c.readMode) << int(c.mode) << " " << c.channel;
        if (c.readMode == 0) {
            EXPECT_EQ(b.Capture.FReadMask, 1u); // dump 0 only
        }
    }

    // The filter, in ascending order on the mask as already filtered.
    struct {
        const char* what;
        uint8_t model, readMode;
        bool summed;
        // Dump numbers before and after the filter. On the unsummed newer model {1, 2, 6} leaves
        // {2, 6}, yet {1, 2, 3, 4, 7} leaves just {1}, so whether a dump stays depends on which
        // others are wanted with it.
        std::vector<int> mask, left;
    } const cases[] = {
        {"newer unsummed", 1, 2, false, {1, 2, 6}, {2, 6}},
        {"newer unsummed", 1, 2, false, {1, 2, 3, 4, 7}, {1}},
        {"newer unsummed, read mode 0", 1, 0, false, {1, 2, 6}, {2, 6}},
        {"newer summed, read mode 0", 1, 0, true, {1, 2, 6}, {2, 6}},
        {"newer summed, read mode 2", 1, 2, true, {1, 4, 6}, {6}},
        {"newer summed, read mode 1", 1, 1, true, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 4}},
        {"older read mode 0", 10, 0, true, {0, 1, 2}, {0}},
        {"older unsummed", 10, 2, false, {1, 2, 3, 4}, {1}},
        {"older summed, read mode 2", 10, 2, true, {1, 2, 4}, {2}},
        {"older summed, read mode 1", 10, 1, true, {0, 1, 2, 3, 4}, {0, 4}},
    };
    // Sets one bit for each dump number, so {1, 2, 6} becomes 2 + 4 + 64 = 70 and {0, 4} becomes
    // 17.
    const auto maskOf = [](const std::vector<int>& Dumps) {
        uint32_t m = 0;
        for (int k : Dumps)
            m |= 1u << k;
        return m;
    };
    for (const auto& c : cases) {
        TCaptureBench b(c.model);
        TKyrCapture& capture = b.Capture;
        // A summed case gets a decimation of 4 with a sum of 4, an unsummed one 1 and 1.
        const int32_t decimation = c.summed ? 4 : 1;
        // The generations keep these settings in different places: the newer in the acquisition
        // and the capture, the older in its dumps, so both have to be set up by hand.
        if (c.model == 1) {
            capture.FAcquisition = b.Driver.Slots[0];
            capture.FAcquisition->Decimation = decimation;
            capture.FSumCount = c.summed ? 4 : 1;
        } else {
            for (TKyrDump* dump : capture.FDumps) {
                dump->Decimation = decimation;
                dump->SumCount = c.summed ? 4 : 1;
            }
        }
        capture.FReadMode = c.readMode;
        capture.FReadMask = maskOf(c.mask);
        // Called without Prepare(), which would choose a read mode and a mask of its own.
        capture.FilterReadMask();
        EXPECT_EQ(capture.FReadMask, maskOf(c.left)) << c.what;
    }
}

// The offset is FOffset less the pre-trigger in samples: 0.1 s at a rate of 1000 gives -100, and a
// zoom of 2 doubles that to -200. With the device's pre-trigger flag set, FPosition takes the
// place of the time, so 0.02 gives -20. The result is then limited to a window. For a size and
// count of 500 it is -500 to 500; a count of 200 narrows it to 0 to 300, so 400 becomes 300 and
// -100 becomes 0.
TEST(KyrCaptureStep, ReadOffsetWithinItsWindow) {
    struct {
        const char* what;
        double rate, preTrigger, position;
        uint8_t devicePreTrigger;
        double zoom;
        // The last two rows guard the arithmetic: 1e10 times 1e3 is far beyond 32 bits and must
        // still end at -500, and a zoom of 0 must give 0 whatever the offset.
        int32_t size, count, offset, expected;
    } const cases[] = {
        {"pre-trigger time", 1000, 0.1, 0, 0, 1, 500, 500, 0, -100},
        {"the device's pre-trigger", 1000, 0.1, 0.02, 1, 1, 500, 500, 0, -20},
        {"clamped below", 1000, 2, 0, 0, 1, 500, 500, 0, -500},
        {"clamped above", 1000, 0, 0, 0, 1, 500, 500, 900, 500},
        {"zoomed", 1000, 0.1, 0, 0, 2, 500, 1000, 0, -200},
        {"short count", 1000, 0, 0, 0, 1, 500, 200, 50, 50},
        {"short count, above", 1000, 0, 0, 0, 1, 500, 200, 400, 300},
        {"short count, below", 1000, 0.1, 0, 0, 1, 500, 200, 0, 0},
        {"extreme rate", 1e10, 1e3, 0, 0, 1, 500, 500, 0, -500},
        {"zoom 0", 1000, 0.1, 0, 0, 0, 500, 500, 7, 0},
    };
    TCaptureBench b(1);
    TKyrCapture& c = b.Capture;
    // One capture serves all rows, so each of the eight inputs is set again and nothing carries
    // over.
    for (const auto& r : cases) {
        c.FRate = r.rate;
        c.FPreTrigger = r.preTrigger;
        c.FPosition = r.position;
        c.FDevicePreTrigger = r.devicePreTrigger;
        c.FZoom = r.zoom;
        c.FSize = r.size;
        c.FCount = r.count;
        c.FOffset = r.offset;
        EXPECT_EQ(c.ReadOffset(), r.expected) << r.what;
    }
}

// Turns the offset of -10 into a memory position around the trace's 1000. The older 1-byte trace
// also goes back by the detector's lead, so -20 - 70 = -90 gives 910. Two channels double the
// distance: -180 gives 820, and in the base offset rows -39 becomes -78 and gives 922.
TEST(KyrCaptureStep, ReadPositionsOfBothGenerations) {
    struct {
        const char* what;
        uint8_t model;
        int32_t sampleSize, channels, traceDecimation, dumpBase, dumpDecimation, expected;
    } const cases[] = {
        // rint(3 x -10) + 1000
        {"newer", 1, 1, 1, 3, 0, 0, 970},
        // rint(2 x -10) - (64 + 6) + 1000
        {"older, 1-byte trace", 10, 1, 1, 2, 0, 0, 910},
        {"older, 1-byte trace, two channels", 10, 1, 2, 2, 0, 0, 820},
        // 1 + 4 x trunc(-10) + 1000
        {"older, base offset", 10, 2, 1, 2, 1, 4, 961},
        {"older, base offset, two channels", 10, 2, 2, 2, 1, 4, 922},
    };
    for (const auto& r : cases) {
        TCaptureBench b(r.model);
        TKyrCapture& c = b.Capture;
        auto* trace = dynamic_cast<TKyrTrace*>(b.Driver.Slots[0]);
        // A slot that is null or no trace fails here, before it is used below.
        ASSERT_NE(trace, nullptr);
        c.FAcquisition = trace;
        trace->Position = 1000;
        trace->SampleSize = r.sampleSize;
        trace->Channels = r.channels;
        trace->Decimation = r.traceDecimation;
        c.FRate = 1000;
        c.FPreTrigger = 0.01;
        // Equal size and count leave room for negative offsets; a shorter count would raise the
        // -10 to 0.
        c.FSize = c.FCount = 500;
        c.FFactor = 1;
        // The cast gives null on the newer model, which has no such lead. A count of 128
        // contributes its half, 64, and the lead adds 6.
        if (auto* detector = dynamic_cast<TKyrDetectorLegacy*>(c.FDetector)) {
            detector->TraceLead = 6;
            detector->SetCount(128);
        }
        TKyrDump& dump = *c.FDumps[1];
        if (auto* legacy = dynamic_cast<TKyrDumpLegacy*>(&dump)) {
            legacy->Decimation = r.dumpDecimation;
            legacy->Base = r.dumpBase;
        }
        // The expected positions all build on this offset, so a fault in ReadOffset() stops the
        // test here and is not taken for one in ReadPosition().
        ASSERT_EQ(c.ReadOffset(), -10) << r.what;
        EXPECT_EQ(c.ReadPosition(dump), r.expected) << r.what;
    }
}

// Feeds a factor so large that the scaled offset cannot fit 32 bits, and expects the limit of the
// range, not a wrapped number.
TEST(KyrCaptureStep, ReadPositionSaturatesAHugeOffset) {
    for (const uint8_t model : {1, 10}) {
        TCaptureBench b(model);
        TKyrCapture& c = b.Capture;
        auto* trace = dynamic_cast<TKyrTrace*>(b.Driver.Slots[0]);
        ASSERT_NE(trace, nullptr);
        c.FAcquisition = trace;
        trace->Position = 1000;
        trace->Decimation = 3;
        c.FRate = 1000;
        c.FPreTrigger = 0;
        c.FSize = c.FCount = 500;
        // Must not be 0: the offset of 100 lets the factor's size and sign take effect, whereas 0
        // times any factor would stay 0.
        c.FOffset = 100;
        TKyrDump& dump = *c.FDumps[1];
        if (auto* legacy = dynamic_cast<TKyrDumpLegacy*>(&dump)) legacy->Decimation = 4;
        // The scaled offset saturates; the products and the trace's position must not overflow.
        c.FFactor = 1e300;
        // Adding the trace's position of 1000 to a value already at the maximum must not wrap to a
        // negative one.
        EXPECT_EQ(c.ReadPosition(dump), INT32_MAX) << int(model);
        c.FFactor = -1e300;
        // The older generation narrows its offset before it adds the trace's position.
        EXPECT_EQ(c.ReadPosition(dump), model == 1 ? INT32_MIN : INT32_MIN + 1000) << int(model);
    }
}

// Whatever the request asks for, the plan must fit the device's memory. These requests must be
// accepted and cut down, as an exception from Prepare() would fail the test.
TEST(KyrCaptureStep, ExtremeRequestsStayWithinTheMemory) {
    struct {
        const char* what;
        double rate, zoom, preTrigger;
        int32_t size, offset;
    } const cases[] = {
        {"rate 1e10", 1e10, 1, 0, 500, 0},
        {"zoom 0", 1e6, 0, 0, 500, 0},
        {"huge size", 1e6, 1, 0, INT32_MAX, 0},
        {"huge offset", 1e6, 1, 1e3, 500, INT32_MAX},
        {"rate 0", 0, 1, 0, 0, 0},
    };
    for (const uint8_t model : {1, 10}) {
        for (const auto& c : cases) {
            TCaptureBench b(model);
            b.Request->SetRate(c.rate);
            b.Request->SetZoom(c.zoom);
            b.Request->SetSize(c.size);
            b.Request->SetPreTrigger(c.preTrigger);
            b.Request->FOffset = c.offset;
            b.Prepare();
            TKyrCapture& capture = b.Capture;
            auto* trace = dynamic_cast<TKyrTrace*>(capture.FAcquisition);
            ASSERT_NE(trace, nullptr) << c.what;
            // Compared with the raw count, because that is what the device stores; the count after
            // decimation may be much smaller.
            EXPECT_LE(trace->RawCount, trace->GetMaxCount()) << int(model) << " " << c.what;
            for (int32_t k = 0; k < TKyrCapture::DumpCount; ++k) {
                TKyrDump& dump = *capture.FDumps[static_cast<size_t>(k)];
                // Dumps outside the mask are not read in this capture, so their counts are not
                // checked.
                if (!((capture.FReadMask >> k) & 1u)) continue;
                // The newer generation sets its dumps up here.
                capture.ReadPosition(dump);
                EXPECT_LE(dump.GetCount(), dump.GetMaxCount()) << int(model) << " " << c.what;
            }
        }
    }
}

TEST(KyrCaptureStep, ChannelSetOfAnAcquisition) {
    TCaptureBench b(1);
    TKyrCapture& c = b.Capture;
    b.Analog->SetEnabled(1, true);
    // Hands over the analog setup without Prepare(), so that SetChannelSet() is tested by itself.
    b.Driver.SetRequest(*b.Request);
    c.SetChannelSet(true);
    EXPECT_EQ(c.FPending, 0b0011u);
    // A logic trigger captures the logic channels as well.
    c.FPending = 0;
    c.FTrigger->Kind = 0;
    c.SetChannelSet(true);
    EXPECT_EQ(c.FPending, 0xFF3u);
    // Reading back keeps what was acquired.
    c.SetChannelSet(false);
    EXPECT_EQ(c.FPending, 0xFF3u);
    // In pair mode only the selected channel.
    c.FTrigger->Kind = 2;
    c.FAnalog->SetMode(2);
    c.SetChannelSet(true);
    EXPECT_EQ(c.FPending, 1u << c.FAnalog->GetSelected());
}

// Follows known memory contents through a whole capture: the fake device serves w.Image, the step
// reads a part of it into the dumps, and the data-side device takes over the result. The values
// are then worked out again from the image and the read position and must match exactly, for the
// trace as well as for the detector's window.
TEST_P(KyrCaptureStepWire, MemoryPatternReachesTheDataSideDevice) {
    for (uint8_t model : {1, 10}) {
        TCaptureWire w(GetParam(), model);
        ASSERT_TRUE(w.Opened);
        TKyrCapture& capture = *w.Driver->Capture;
        for (int step = 0; step < 3; ++step) {
            // The second step reads the same capture back; the third acquires anew.
            const bool acquire = step != 1;
            const int traces = w.Protocol->Count('D');
            const TCaptureOutcome outcome = w.Run(acquire);
            ASSERT_EQ(outcome.State, dsDone) << int(model) << " " << step;
            // A readback must not start a new trace, so no "D" may go out in the second step.
            EXPECT_EQ(w.Protocol->Count('D') - traces, acquire ? 1 : 0) << int(model) << step;
            // The counter moves on with an acquisition and not with a readback, which gives 1, 1
            // and 2 over the three steps.
            EXPECT_EQ(capture.FTime->Count, step == 2 ? 2 : 1) << int(model) << " " << step;
            ASSERT_NE(w.Trace(), nullptr);
            auto device = MakeOwned<TKyrDeviceCapture>(4);
            device->Assign(w.Result);
            // The data side's time is the capture's: counter and stamp.
            EXPECT_EQ(device->GetTime()->Count, capture.FTime->Count) << int(model) << step;
            EXPECT_EQ(device->GetTime()->Stamp, capture.FTime->Stamp) << int(model) << step;
            EXPECT_GT(device->GetTime()->Stamp, 0.0);
            // Row 0: the dump's bytes from its read position, scaled as the dump scales them.
            const std::vector<double> values =
                device->GetChannel(w.Result->GetChannel())->GetValues(0);
            ASSERT_EQ(values.size(), 500u) << int(model);
            // Taken from the dump itself and checked separately below, so that a wrong position
            // and wrong data show up as different failures.
            const int32_t from = capture.FDumps[0]->Position;
            // The older generation's 1-byte trace reads from before the detector's pre-trigger
            // count, taken while the driver was busy (the window then widened by its guard).
            int32_t expected = w.Trace()->GetPosition();
            if (auto* legacy = dynamic_cast<TKyrDetectorLegacy*>(capture.FDetector))
                expected -= legacy->GetPreCount() + (legacy->Widen ? legacy->Guard : 0);
            EXPECT_EQ(from, expected) << int(model);
            for (size_t j = 0; j < values.size(); ++j) {
                // The memory is a ring, so a read that passes the last frame goes on at the first.
                const auto byte = static_cast<uint8_t>(
                    w.Image[static_cast<size_t>(from + j) % TCaptureWire::MemoryFrames]);
                ASSERT_EQ(values[j], ScaleOffsetByte(byte) / Unit) << int(model) << " " << j;
            }
            // Row 1: the detector's window, read from the memory at its own position.
            TKyrDump& detector = *capture.FDetector;
            const std::string window(detector.Data.begin(), detector.Data.end());
            ASSERT_FALSE(window.empty());
            // Position counts frames, while the image is indexed in bytes.
            const size_t at = static_cast<size_t>(detector.Position) * detector.FrameBytes();
            // The image is doubled so that one substr() can also cut out a window that runs over
            // the end of the ring.
            EXPECT_EQ(window, (w.Image + w.Image).substr(at % w.Image.size(), window.size()));
            // The device shows one row at a time, so the detector's values are found after
            // switching to row 1.
            device->SetRow(1);
            const std::vector<double> trigger = device->GetChannel(0)->GetValues(0);
            if (!acquire) {
                // Only an acquisition reads the detector, and its channel was handed over.
                EXPECT_TRUE(trigger.empty()) << int(model);
                continue;
            }
            ASSERT_FALSE(trigger.empty()) << int(model);
            for (size_t j = 0; j < trigger.size(); ++j)
                ASSERT_EQ(trigger[j], detector.GetSample(static_cast<int32_t>(j)) / Unit) << j;
        }
    }
}

TEST_P(KyrCaptureStepWire, SkipSaysNothingButTheGeneratorUpdate) {
    for (uint8_t model : {10, 1}) {
        TCaptureWire w(GetParam(), model);
        ASSERT_TRUE(w.Opened);
        TKyrCapture& capture = *w.Driver->Capture;
        // The user memory is loaded on the thread's first pass.
        ASSERT_EQ(w.Run().State, dsDone);
        w.Settle();
        const std::string before = w.Protocol->Received();
        w.Driver->SetRequest(*w.Request);
        TKyrWaveParams table = capture.FWave->GetParams();
        // Changes the wave so that the newer model has a register update to send even though the
        // step is skipped.
        table.Flags |= 1;
        capture.FWave->SetParams(table);
        capture.SelectSources(w.Slots);
        // The stages are called one by one here, because the step itself has to be given the skip
        // argument.
        capture.Prepare(false, false);
        capture.Step(false, true);
        // This Step() does not wait, so the state is valid only after Done has been signalled.
        ASSERT_TRUE(w.Driver->Done.WaitFor(3000));
        EXPECT_EQ(w.Driver->GetState(), dsDone);
        w.Settle();
        const std::string after = w.Protocol->Received();
        if (model == 10) {
            ASSERT_EQ(capture.FGenerator, nullptr);
            EXPECT_EQ(after, before);
        } else {
            // The register update alone, no action letter; bit 6 of register 87 says whether the
            // wave is a table.
            ASSERT_NE(capture.FGenerator, nullptr);
            ASSERT_GT(after.size(), before.size());
            // The search starts where the new bytes begin, as the earlier full run did send action
            // letters.
            EXPECT_EQ(after.find_first_of("DAM", before.size()), std::string::npos);
            EXPECT_EQ(w.Protocol->Register(w.Address(87)) & 0x40, 0x40);
        }
    }
}

// Each failure must end the step in its own state, leave the driver idle and lose nothing of the
// plan. The following step runs without a new plan and must still acquire, because FAcquire stays
// at 1 until a step succeeds.
TEST_P(KyrCaptureStepWire, FailuresEndTheStepAndResyncRecovers) {
    struct {
        const char* what;
        uint8_t model;
        std::string reply; // the trace's answer; empty: none, "-": as before
        bool corruptEcho, unplug;
        uint8_t state;
    } const cases[] = {
        {"newer silence", 1, "", false, false, dsFailTimeOut},
        {"older silence", 10, "", false, false, dsFailTimeOut},
        {"garbage status", 1, "q!\r", false, false, dsFailOther},
        {"garbage completion", 10, "x0fffx", false, false, dsFailOther},
        {"newer wrong echo", 1, "-", true, false, dsFailAbort},
        {"older wrong echo", 10, "-", true, false, dsFailAbort},
        {"newer unplugged", 1, "-", false, true, dsFailOther},
        {"older unplugged", 10, "-", false, true, dsFailOther},
    };
    for (const auto& c : cases) {
        // Pulling the plug needs the pseudo-terminal, so the UDP run passes over these rows.
        if (c.unplug && GetParam() != OverPty) continue;
        TCaptureWire w(GetParam(), c.model, c.unplug);
        ASSERT_TRUE(w.Opened) << c.what;
        // One good capture first, so that the fault hits an ordinary trace and not the first
        // loading of the user memory.
        ASSERT_EQ(w.Run().State, dsDone) << c.what;
        w.Settle();
        if (c.reply != "-") w.Protocol->SetAnswer('D', c.reply, 5);
        // The number of bytes received so far is the index of the next one, so the first echo of
        // the coming step is the wrong one.
        if (c.corruptEcho)
            w.Protocol->CorruptEchoAt(static_cast<int64_t>(w.Protocol->Received().size()));
        if (c.unplug) w.Unplug();
        // Passed to Run() for use after the failure. The replugged device comes with a new
        // protocol object, which needs the sample memory loaded again.
        const auto replug = [&] {
            if (!c.unplug) return;
            w.Load(w.Replug());
        };
        const TCaptureOutcome failed = w.Run(true, replug);
        EXPECT_EQ(failed.State, c.state) << c.what << " " << w.Driver->GetLastError().Message;
        // The step has to fail by itself; reaching the run loop's deadline would mean that it
        // hung.
        EXPECT_FALSE(failed.Deadline) << c.what;
        EXPECT_EQ(w.Driver->GetState(), dsIdle) << c.what;
        EXPECT_EQ(w.Driver->Capture->FAcquire, 1) << c.what;
        // The device answers again: without a new plan the next step still acquires.
        w.Load(*w.Protocol);
        const int traces = w.Protocol->Count('D');
        // With false a run normally reads the old capture back and sends no "D". The one counted
        // below therefore comes from the acquisition still owed.
        const TCaptureOutcome next = w.Run(false);
        EXPECT_EQ(next.State, dsDone) << c.what << " " << w.Driver->GetLastError().Message;
        EXPECT_EQ(w.Protocol->Count('D') - traces, 1) << c.what;
        // The successful step has now used up the acquisition.
        EXPECT_EQ(w.Driver->Capture->FAcquire, 0) << c.what;
    }
}

// Each run captures one channel and hands it to the same data-side device. The channels have
// images of their own, so a capture stored under the wrong channel would show, and the values are
// compared after the fourth run, so a later channel must not disturb an earlier one.
TEST(KyrCaptureStep, FourChannelsCycleIntoTheDataSideDevice) {
    const std::vector<std::string> images = FourWaveforms(TCaptureWire::MemoryFrames);
    for (uint8_t model : {18, 20, 22}) {
        TCaptureWire w(OverPty, model);
        ASSERT_TRUE(w.Opened);
        ASSERT_EQ(w.Analog->GetCount(), 4) << int(model);
        TFakeProtocol::TSampleMemory memory = SampleMemoryOf(*w.Driver->Model, w.Image);
        memory.ChannelImages = images;
        // The fake device looks at register 10 to choose the image, so the right data comes back
        // only if the driver has selected the channel on the device too.
        memory.ChannelAddress = w.Address(10);
        w.Protocol->SetSampleMemory(memory);
        for (int32_t c = 0; c < 4; ++c)
            w.Analog->SetEnabled(c, true);
        w.Slots = 1;
        auto device = MakeOwned<TKyrDeviceCapture>(4);
        std::vector<int32_t> from(4, -1);
        for (int32_t step = 0; step < 4; ++step) {
            const TCaptureOutcome outcome = w.Run();
            ASSERT_EQ(outcome.State, dsDone)
                << int(model) << " " << step << " " << w.Driver->GetLastError().Message;
            // One channel a capture, A to D, then round again.
            ASSERT_EQ(w.Result->GetChannel(), step) << int(model);
            // True while the round still has channels to come, so the first three steps report it
            // and the fourth, which completes the round, does not.
            EXPECT_EQ(outcome.Cycled, step < 3) << int(model) << " " << step;
            // Kept per channel now, because the next capture overwrites the dump's position.
            from[static_cast<size_t>(step)] = w.Driver->Capture->FDumps[0]->Position;
            device->Assign(w.Result);
        }
        for (int32_t c = 0; c < 4; ++c) {
            const std::vector<double> values = device->GetChannel(c)->GetValues(0);
            ASSERT_EQ(values.size(), 500u) << int(model) << " " << c;
            const std::string& image = images[static_cast<size_t>(c)];
            for (size_t j = 0; j < values.size(); ++j) {
                const auto at = static_cast<size_t>(from[static_cast<size_t>(c)]) + j;
                const auto byte = static_cast<uint8_t>(image[at % image.size()]);
                ASSERT_EQ(values[j], ScaleOffsetByte(byte) / Unit)
                    << int(model) << " " << c << " " << j;
            }
        }
    }
}
