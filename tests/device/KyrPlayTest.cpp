// The older generation's wave player: the table upload, the values built for a trace, the
// output registers, and the play through the capture step on the fake device.

#include "acquisition/KyrPlay.h"

#include "acquisition/KyrAction.h"
#include "acquisition/KyrTraceLegacy.h"
#include "kernel/Rounding.h"
#include "link/KyrMachine.h"
#include "models/KyrInputSetup.h"
#include "models/KyrRegister.h"
#include "models/KyrWave.h"
#include "tests/support/CaptureWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The upload cases expect byte 01 for Low and ff for High, which fixes the limit at 127 × 65536 =
// 8323072: 2^23 minus it is 65536, top byte 1, and 2^23 plus it is 16711680, top byte 255.
constexpr int32_t Low = -TKyrPlay::ValueLimit;
constexpr int32_t High = TKyrPlay::ValueLimit;

// The wave a table of Values at Frequency, with level D6 and offset D7; looping unless OneShot.
void MakeTable(TKyrWaveTable& Wave, const std::vector<double>& Values, double Frequency,
               double Level, double Offset, bool OneShot = false) {
    TKyrWaveParams p;
    p.Func = 6;
    p.Flags = 1;
    p.Count = static_cast<int32_t>(Values.size());
    // D0 counts passes over the whole table per second, so four values at 1000 make 4000 table
    // samples a second.
    p.D[0] = Frequency;
    p.D[6] = Level;
    p.D[7] = Offset;
    p.D[16] = OneShot ? 1 : 0;
    Wave.SetCount(p.Count);
    Wave.SetParams(p);
    Wave.StoreTable(Values);
}

// The byte the device plays for a value.
char PlayedByte(int32_t Value) {
    // Adding 2^23 moves the signed 24-bit range to start at zero, and the shift keeps the top
    // byte: 0 plays as 80 hex. Nothing is clamped, so this suits only values already within the
    // limits.
    return static_cast<char>(((1 << 23) + Value) >> 16);
}

// Reads the capture's own register map, not the fake device's registers, so it works without a
// link.
int32_t Programmed(TKyrCapture& Capture, int32_t Register) {
    return Capture.FRegisters->Map->Get(Register);
}

} // namespace

TEST(KyrPlay, UploadTable) {
    std::vector<int32_t> alternating;
    std::string alternatingText;
    for (int i = 0; i < 300; ++i) {
        // Neighbours differ, so no byte can be reused: each value costs five characters, and 300
        // of them make 1500, far beyond the 128-byte chunk. In the "levels" case an equal
        // neighbour costs just one more W.
        alternating.push_back(i % 2 ? High : Low);
        alternatingText += i % 2 ? "[ff]W" : "[01]W";
    }
    struct {
        const char* what;
        std::vector<int32_t> values;
        std::string text;
    } const cases[] = {
        {"levels", {Low, Low, High, High}, "[01]WW[ff]WW"},
        {"zero", {0}, "[80]W"},
        {"beyond the range", {-(1 << 24), 1 << 24}, "[00]W[ff]W"},
        {"alternating, many chunks", alternating, alternatingText},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        TWire w(OverPty, 11);
        ASSERT_TRUE(w.Opened);
        w.Link->ReplyTimeout = 2000;
        w.Link->ChunkSize = 128;
        // Opening the link has already sent text, so only what arrives after this point belongs to
        // the upload.
        const std::string before = w.Protocol->Received();
        w.Driver->Action->UploadTable(128, c.values);
        w.Settle();
        const std::string sent = w.Protocol->Received().substr(before.size());
        if (c.values.empty()) {
            EXPECT_EQ(sent, "") << c.what;
            continue;
        }
        // Only the tail is compared, because register writes precede the values. The length check
        // keeps the subtraction below from wrapping round.
        ASSERT_GE(sent.size(), c.text.size()) << c.what;
        EXPECT_EQ(sent.substr(sent.size() - c.text.size()), c.text) << c.what;
        EXPECT_EQ(w.Protocol->Register(w.Address(10)), 128) << c.what;
        std::string played;
        // Unlike PlayedByte this clamps, for the row beyond the range: -2^24 ends at 0 and plays
        // as 00, and 2^24 ends at 2^24 - 1 and plays as ff.
        for (const int32_t v : c.values)
            played += static_cast<char>(std::clamp((1 << 23) + v, 0, (1 << 24) - 1) >> 16);
        EXPECT_EQ(w.Protocol->PlayMemory(), played) << c.what;
    }
}

namespace {

// A model-11 capture in mode 7, prepared with a table wave.
struct TPlayBench : TCaptureBench {
    // Rate already holds its default here, since member initialisers run before the constructor's
    // body. The driver gets the request only once mode and rate are in it.
    explicit TPlayBench(uint8_t Model = 11, uint8_t Mode = 7) : TCaptureBench(Model) {
        Request->SetMode(Mode);
        Request->SetRate(Rate);
        Driver.SetRequest(*Request);
    }
    TKyrPlay& Player() { return *Capture.FPlayer; }
    // The wave must be filled before this call, as the values to play are built during it. To
    // prepare a second time, the tests first put the driver back to dsIdle.
    void Prepare() {
        Capture.SelectSources(1);
        Capture.Prepare(true, false);
    }
    double Rate = 1e6;
};

} // namespace

TEST(KyrPlay, LoopingAndOneShotForms) {
    for (const bool oneShot : {false, true}) {
        TPlayBench b;
        ASSERT_NE(b.Capture.FPlayer, nullptr);
        MakeTable(*b.Capture.FWave, {-1, -1, 1, 1}, 1000, 2, 0, oneShot);
        b.Prepare();
        TKyrPlay& p = b.Player();
        ASSERT_EQ(p.Active, 1) << oneShot;
        EXPECT_EQ(p.UploadPending, 1);
        auto* trace = dynamic_cast<TKyrShot*>(b.Capture.FAcquisition);
        ASSERT_NE(trace, nullptr);
        const double ratio = 4000 / p.GetRawRate(); // table samples per device sample
        // The table low, low, high, high has one rise in each period, so counting rises counts the
        // periods played.
        int rises = 0;
        for (size_t i = 1; i < p.Values.size(); ++i)
            if (p.Values[i - 1] < p.Values[i]) ++rises;
        if (!oneShot) {
            // Whole periods fill the memory.
            EXPECT_EQ(p.Values.size(), static_cast<size_t>(p.GetMaxCount()));
            EXPECT_EQ(p.LeadCount, 0);
            // Device samples times the ratio give table samples, and four of those make a period.
            // With a ratio of 0.01, 40000 device samples would hold 400 table samples, or 100
            // periods.
            const double f = std::nearbyint(p.RawCount * ratio / 4);
            EXPECT_EQ(rises, f);
            // A looping table is started by akPlay except with the trace of mode 0, which keeps
            // akTrace; a table played once uses akTrace in either case.
            EXPECT_EQ(trace->ActionIndex, trace->Mode != 0 ? akPlay : akTrace);
        } else {
            // The trace's samples and the lead, played once; the lead holds the first value.
            const int32_t count = trace->RawCount * trace->Channels;
            EXPECT_EQ(p.Values.size(), static_cast<size_t>(count + p.LeadCount));
            ASSERT_GT(p.LeadCount, 0);
            for (int32_t i = 0; i < p.LeadCount; ++i)
                ASSERT_EQ(p.Values[static_cast<size_t>(i)], Low) << i;
            EXPECT_EQ(trace->ActionIndex, akTrace);
            // Prepared again, the count starts from the trace's once more.
            b.Driver.SetStateAny(dsIdle);
            b.Prepare();
            // An unchanged size shows that the lead isn't added on top of the previous, already
            // lengthened count.
            EXPECT_EQ(p.Values.size(), static_cast<size_t>(count + p.LeadCount));
        }
        EXPECT_EQ(p.Values.front(), Low);
        EXPECT_EQ(*std::max_element(p.Values.begin(), p.Values.end()), High);
    }
    // Model 13 leads with its input's delay constant.
    TPlayBench m(13);
    ASSERT_TRUE(m.Driver.Model->Capabilities.test(9));
    MakeTable(*m.Capture.FWave, {-1, 1}, 1000, 2, 0, true);
    m.Prepare();
    EXPECT_EQ(m.Player().LeadCount, RoundToInt(m.Driver.Model->InputSetup->DelayConstant));
    // The table played once gates the trace there; a looping one does not.
    auto* gated = dynamic_cast<TKyrTraceLegacy*>(m.Capture.FAcquisition);
    ASSERT_NE(gated, nullptr);
    EXPECT_EQ(gated->PlayGate, 1);
    MakeTable(*m.Capture.FWave, {-1, 1}, 1000, 2, 0, false);
    m.Driver.SetStateAny(dsIdle);
    m.Prepare();
    // Reads the trace found before the second preparation; the rate and mode haven't changed in
    // between, only the wave.
    EXPECT_EQ(gated->PlayGate, 0);
}

// OutputWindow gives the part of the output's span below the wave and the part the wave fills.
// Level 2 around an offset 2 V above the top reaches from 1 V to 3 V above it, so the output must
// span 3 V: the lowest third stays unused and the wave fills two thirds.
TEST(KyrPlay, OutputWindowAndCodes) {
    TPlayBench b;
    const TKyrModel& model = *b.Driver.Model;
    struct {
        const char* what;
        double level, offset;
        double a;
        int32_t offsetCode, levelCode;
    } const cases[] = {
        {"lowest 1 V above the top offset", 2, model.OffsetHigh + 2, 1.0 / 3, 0, 76},
        {"centred", 2, 0, 0, 20, 51},
    };
    for (const auto& c : cases) {
        MakeTable(*b.Capture.FWave, {-1, 1}, 1000, c.level, c.offset);
        b.Driver.SetStateAny(dsIdle);
        b.Prepare();
        TKyrPlay& p = b.Player();
        // Neither result can be -1, so an output left unwritten fails the checks.
        double a = -1, w = -1;
        p.OutputWindow(a, w);
        EXPECT_NEAR(a, c.a, 1e-12) << c.what;
        EXPECT_NEAR(w, 1 - c.a, 1e-12) << c.what;
        EXPECT_EQ(p.OffsetCode(), c.offsetCode) << c.what;
        EXPECT_EQ(p.LevelCode(), c.levelCode) << c.what;
        // -1 lands on the window's floor.
        EXPECT_EQ(p.Values.front(), std::max(RoundToInt((2 * c.a - 1) * 8388608.0), Low)) << c.what;
    }
}

TEST(KyrPlay, InactiveWithoutModeSevenOrTable) {
    struct {
        const char* what;
        uint8_t mode;
        bool table;
        double frequency;
    } const cases[] = {
        {"mode 0", 0, true, 1000},
        {"no table", 7, false, 1000},
        {"wave of no rate", 7, true, 0},
    };
    for (const auto& c : cases) {
        TPlayBench b(11, c.mode);
        if (c.table) MakeTable(*b.Capture.FWave, {-1, 1}, c.frequency, 2, 0);
        b.Prepare();
        TKyrPlay& p = b.Player();
        EXPECT_EQ(p.Active, 0) << c.what;
        // Both bits are raised beforehand, so the check after Run proves that an inactive player
        // clears them and doesn't merely leave them at zero.
        b.Capture.FRegisters->SetValue(75, 0x81);
        p.Run();
        EXPECT_EQ(Programmed(b.Capture, 40) & 1, 0) << c.what;
        EXPECT_EQ(Programmed(b.Capture, 75) & 0x81, 0) << c.what;
    }
}

TEST(KyrPlay, PlayedThroughTheCaptureStep) {
    // A fast request takes the delay trace ("D"), a slow one a variable slow trace ("L").
    for (const double rate : {1e8, 1e3}) {
        TCaptureWire w(OverPty, 11);
        ASSERT_TRUE(w.Opened);
        w.Request->SetMode(7);
        w.Request->SetRate(rate);
        // Four values at a twentieth of the request rate: one pass over the table lasts 20
        // requested samples.
        MakeTable(*w.Driver->Capture->FWave, {-1, -0.5, 0.5, 1}, rate / 20, 2, 0);
        w.Slots = 1;
        const TCaptureOutcome outcome = w.Run();
        ASSERT_EQ(outcome.State, dsDone) << rate << " " << w.Driver->GetLastError().Message;
        TKyrPlay& p = *w.Driver->Capture->FPlayer;
        EXPECT_EQ(p.UploadPending, 0);
        std::string played;
        for (const int32_t v : p.Values)
            played += PlayedByte(v);
        EXPECT_EQ(w.Protocol->PlayMemory(), played) << rate;
        auto* trace = dynamic_cast<TKyrShot*>(w.Driver->Capture->FAcquisition);
        ASSERT_NE(trace, nullptr);
        const char letter = trace->Mode == 0 ? 'D' : 'L';
        EXPECT_EQ(w.Protocol->Count(letter), 1) << rate << " mode " << int(trace->Mode);
        // The output is on for the trace, and play goes off after it.
        EXPECT_EQ(w.Protocol->Register(w.Address(40)) & 1, 1);
        // The mask looks at bits 0 and 7 alone: after the run bit 0 is clear and bit 7 still set.
        EXPECT_EQ(w.Protocol->Register(w.Address(75)) & 0x81, 0x80);
    }
}

TEST(KyrPlay, AServerHostIsSentNoUploadAndAFailedUploadIsSentAgain) {
    // A server host plays without the upload.
    {
        TCaptureWire w(OverPty, 11);
        ASSERT_TRUE(w.Opened);
        w.Link->Spec.ServerHost = true;
        w.Request->SetMode(7);
        MakeTable(*w.Driver->Capture->FWave, {-1, 1}, 1000, 2, 0);
        w.Slots = 1;
        ASSERT_EQ(w.Run().State, dsDone);
        EXPECT_EQ(w.Protocol->PlayMemory(), "");
        EXPECT_EQ(w.Protocol->Register(w.Address(40)) & 1, 1);
    }
    // A link that fails during the upload fails the step; the next run uploads again.
    TCaptureWire w(OverPty, 11);
    ASSERT_TRUE(w.Opened);
    w.Request->SetMode(7);
    MakeTable(*w.Driver->Capture->FWave, {-1, 1}, 1000, 2, 0);
    w.Slots = 1;
    w.Settle();
    // Well into the upload: past the program that comes first.
    w.Protocol->CorruptEchoAt(static_cast<int64_t>(w.Protocol->Received().size()) + 400);
    const TCaptureOutcome failed = w.Run();
    EXPECT_NE(failed.State, dsDone);
    TKyrPlay& p = *w.Driver->Capture->FPlayer;
    // The flag must survive the failure, since the next run relies on it to send the table again.
    EXPECT_EQ(p.UploadPending, 1);
    std::string played;
    for (const int32_t v : p.Values)
        played += PlayedByte(v);
    // The fake device keeps the bytes of the broken upload and appends the new ones. Cutting at
    // this size shows that the second run sends the whole table from its first value, not just the
    // rest.
    const size_t before = w.Protocol->PlayMemory().size();
    ASSERT_LT(before, played.size());
    ASSERT_EQ(w.Run(false).State, dsDone) << w.Driver->GetLastError().Message;
    EXPECT_EQ(p.UploadPending, 0);
    EXPECT_EQ(w.Protocol->PlayMemory().substr(before), played);
}
