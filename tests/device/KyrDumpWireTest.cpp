// Dumps reading the test device's sample memory back over a pseudo-terminal and over UDP, the
// test being the link's one client (the driver thread never runs).

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrTrigger.h"
#include "link/KyrLink.h"
#include "models/KyrModel.h"
#include "tests/support/DriverWire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int32_t MemoryFrames = 4096;

struct TDumpWire : TFakeLink {
    TDumpWire(TTransport Transport, uint8_t ModelIndex) : TFakeLink(Transport) {
        Driver = std::make_unique<TKorvane>(Link.get(), ModelIndex);
        // The device's memory: a pattern that differs at every address.
        Image = PatternImage(MemoryFrames);
        Memory = SampleMemoryOf(*Driver->Model, Image);
        Protocol->SetSampleMemory(Memory);
        if (Opened) {
            Driver->Action->SendUpdate();
            std::string none;
            Link->Read(0, 2000, none);
        }
    }
    ~TDumpWire() {
        Driver.reset();
        Link.reset();
    }

    // Dump object 0 set to read Count frames of one byte from a memory of MemoryFrames.
    TKyrDump& Dump(int32_t Count) {
        TKyrDump& dump = *Driver->Capture->FDumps[0];
        dump.Capture = Driver->Capture;
        dump.TraceMode.MaxCount = MemoryFrames;
        dump.TraceMode.ChannelMode = 0;
        dump.MinTimeout = 300;
        dump.SetCount(Count);
        return dump;
    }
    std::string Expected(int32_t From, int32_t Count) const {
        std::string out;
        for (int32_t i = 0; i < Count; ++i)
            out += Image[static_cast<size_t>((From + i) % MemoryFrames)];
        return out;
    }
    static std::string Text(const TKyrDump& Dump) {
        return std::string(Dump.Data.begin(), Dump.Data.end());
    }

    std::unique_ptr<TKorvane> Driver;
    std::string Image;
    TFakeProtocol::TSampleMemory Memory;
};

class KyrDumpWire : public ::testing::TestWithParam<TTransport> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KyrDumpWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

TEST_P(KyrDumpWire, ReadsTheMemoryFromThePosition) {
    struct {
        uint8_t model;
        int32_t address, count, commands;
    } const cases[] = {
        {1, 100, 1000, 1},   // newer: one partial block of the 65536-frame block size
        {1, 3500, 1000, 1},  // the read wraps at the memory's end
        {10, 100, 1000, 4},  // older: 3 blocks of 256 and one of 232, each under a command
        {10, 3900, 600, 3},  // wrapping
        {10, -96, 256, 1},   // an address below the memory wraps into it
        {10, 4096 + 5, 8, 1} // and one beyond it
    };
    for (const auto& c : cases) {
        TDumpWire w(GetParam(), c.model);
        ASSERT_TRUE(w.Opened);
        TKyrDump& dump = w.Dump(c.count);
        const int before = w.Protocol->Count('A');
        dump.Read(c.address);
        const int32_t from = ((c.address % MemoryFrames) + MemoryFrames) % MemoryFrames;
        EXPECT_EQ(TDumpWire::Text(dump), w.Expected(from, c.count))
            << int(c.model) << " " << c.address;
        EXPECT_EQ(w.Protocol->Count('A') - before, c.commands) << int(c.model) << " " << c.address;
        EXPECT_EQ(dump.Data.size(), static_cast<size_t>(c.count));
    }
}

TEST_P(KyrDumpWire, GroupsUnderOneCommandWithCapability30) {
    // Blocks of 256 in groups of 4: 10 full blocks and 10 frames read as groups of 4, 4 and 2
    // blocks, then the partial block under a command of its own.
    TDumpWire w(GetParam(), 1);
    ASSERT_TRUE(w.Opened);
    w.Driver->Model->BlockSize = 256;
    w.Driver->Model->BlockLimit = 4;
    w.Memory.GroupZero = 4;
    w.Protocol->SetSampleMemory(w.Memory);
    TKyrDump& dump = w.Dump(10 * 256 + 10);
    dump.Read(1000);
    EXPECT_EQ(TDumpWire::Text(dump), w.Expected(1000, 10 * 256 + 10));
    EXPECT_EQ(w.Protocol->Count('A'), 4);
}

TEST_P(KyrDumpWire, ShortBlockFailsAndTheNextReadIsWhole) {
    for (uint8_t model : {1, 10}) {
        TDumpWire w(GetParam(), model);
        ASSERT_TRUE(w.Opened);
        TKyrDump& dump = w.Dump(300);
        w.Protocol->ShortenNextBlock(5);
        try {
            dump.Read(10);
            ADD_FAILURE() << int(model) << ": a short block read as whole";
        } catch (const EKyrLink& e) {
            EXPECT_EQ(e.Code, leTimeOut) << int(model);
        }
        dump.Read(20);
        EXPECT_EQ(TDumpWire::Text(dump), w.Expected(20, 300)) << int(model);
    }
}

TEST_P(KyrDumpWire, NewerDetectorReadsOnlyTheTriggerSourceInPairMode) {
    TDumpWire w(GetParam(), 1);
    ASSERT_TRUE(w.Opened);
    TKyrCapture& capture = *w.Driver->Capture;
    TComponent engine;
    TKyrAnalog* analog = CreateAnalogInput(&engine, w.Driver->Model);
    analog->SetEnabled(0, true);
    analog->SetEnabled(1, true);
    analog->SetMode(2);
    capture.SetAnalog(analog);
    ASSERT_EQ(capture.FAnalog->GetMode(), 2);
    TKyrTrigger* trigger = CreateTrigger(&engine, TKyrTriggerClass::Any, w.Driver->Model, 2);
    trigger->SetSource(1);
    capture.SetTrigger(trigger);
    TKyrDump& detector = *capture.FDetector;
    detector.Setup(&capture);
    detector.TraceMode.MaxCount = MemoryFrames;
    detector.TraceMode.ChannelMode = 0;
    for (int32_t channel : {0, 1}) {
        capture.FChannel = channel;
        detector.Data.clear();
        const int before = w.Protocol->Count('A');
        detector.Read(1000);
        const bool source = channel == 1;
        EXPECT_EQ(w.Protocol->Count('A') - before, source ? 1 : 0) << channel;
        // The trigger point in the middle of the window.
        EXPECT_EQ(TDumpWire::Text(detector), source ? w.Expected(1000 - 64, 128) : "");
    }
}
