// Streams: rates, register programs and reductions on their own, framing and the capture's
// step against the fake device streaming over a pseudo-terminal and UDP.

#include "acquisition/KyrStream.h"
#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrScale.h"
#include "models/KyrClocks.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/CaptureRun.h"
#include "tests/support/DriverWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using KyrStream::TKyrStream;

namespace {

// The analog channels of Analog and the logic port (Logic) enabled on the engine's side.
struct TStreamInputs {
    TStreamInputs(TKyrModel* Model, uint32_t Analog, bool Logic)
        : AnalogIn(CreateAnalogInput(&Engine, Model)),
          LogicIn(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Engine, Model))) {
        for (int32_t c = 0; c < AnalogIn->GetCount(); ++c)
            AnalogIn->SetEnabled(c, ((Analog >> c) & 1u) != 0);
        for (int32_t c = 0; c < LogicIn->GetCount(); ++c)
            LogicIn->SetEnabled(c, Logic && c == 0);
    }
    TComponent Engine;
    TKyrAnalog* AnalogIn;
    TKyrLogic* LogicIn;
};

struct TLinkless {
    explicit TLinkless(uint8_t Model) : Driver(nullptr, Model) {}
    TKorvane Driver;
};

// A linkless driver whose stream of Slot is set up for a request, as planning leaves it.
struct TStreamBench : TLinkless, TStreamInputs {
    TStreamBench(uint8_t Model, int32_t Slot, uint32_t Analog = 1, bool Logic = false)
        : TLinkless(Model), TStreamInputs(Driver.Model, Analog, Logic), Capture(*Driver.Capture) {
        Capture.SetAnalog(AnalogIn);
        Capture.SetLogic(LogicIn);
        Stream = dynamic_cast<TKyrStream*>(Driver.Slots[static_cast<size_t>(Slot)]);
    }
    TKyrStream& Setup(double Rate, double Zoom = 1.0, int32_t Size = 500) {
        Capture.FRate = Rate;
        Capture.FZoom = Zoom;
        Stream->SetDecimation(0);
        Stream->SetRate(Rate);
        Stream->SetCount(Size);
        Stream->Setup(&Capture);
        return *Stream;
    }
    int32_t Programmed(int32_t Register) const { return Capture.FRegisters->Map->Get(Register); }

    TKyrCapture& Capture;
    TKyrStream* Stream = nullptr;
};

} // namespace

TEST(KyrStream, SlotsOfBothGenerations) {
    for (const uint8_t model : {1, 21}) {
        TKorvane driver(nullptr, model);
        const bool newer = model == 1;
        for (const int32_t slot : {10, 11, 12, 18, 19}) {
            auto* stream = dynamic_cast<TKyrStream*>(driver.Slots[static_cast<size_t>(slot)]);
            if (!newer && slot >= 18) {
                EXPECT_EQ(stream, nullptr) << slot;
                continue;
            }
            ASSERT_NE(stream, nullptr) << int(model) << " " << slot;
            EXPECT_EQ(dynamic_cast<KyrStream::TKyrStreamDS*>(stream) != nullptr, newer);
            EXPECT_EQ(stream->ActionIndex, 2);
            EXPECT_EQ(stream->Marker, 165);
            EXPECT_EQ(stream->ReplyKind, 0);
            EXPECT_EQ(stream->Selected, -1);
            EXPECT_EQ(stream->GetRawRate(), stream->GetHighRate());
        }
    }
}

TEST(KyrStream, RatesAndDecimation) {
    // Older clocks: base 500 kHz; slot 12 of model 21 reaches 500000 / 7.
    const double high = 500000.0 / 7;
    const double r511 = 500.0 / 511; // 511 × r is 500, a whole divisor of 1000
    struct {
        const char* what;
        double rate, zoom;
        int32_t decimation, divisor;
        double raw, factor;
    } const cases[] = {
        {"above the highest rate", 1e6, 1, 1, 7, high, high / 1e6},
        {"7000", 7000, 1, 1, 71, 500000.0 / 71, 500000.0 / 71 / 7000},
        {"zoomed", 7000, 0.25, 4, 71, 500000.0 / 71, 500000.0 / 71 / 4 / 1750},
        {"beyond 511", 1000, r511 / 1000, 511, 1000, 500, 500.0 / 511 / r511},
        {"no rate", 1000, 0, 1, 500, 1000, 1},
    };
    for (const auto& c : cases) {
        TStreamBench b(21, 12);
        TKyrStream& s = b.Setup(c.rate, c.zoom);
        EXPECT_EQ(s.Decimation, c.decimation) << c.what;
        EXPECT_EQ(s.Divisor, c.divisor) << c.what;
        EXPECT_DOUBLE_EQ(s.GetRawRate(), c.raw) << c.what;
        EXPECT_DOUBLE_EQ(b.Capture.FFactor, c.factor) << c.what;
        EXPECT_EQ(s.RawCount, 500 * c.decimation) << c.what;
    }
    // Every raw rate goes through the divisor, clamped to the stream's rates.
    TStreamBench b(21, 12);
    TKyrStream& s = *b.Stream;
    s.SetRawRate(1);
    EXPECT_EQ(s.Divisor, 16384);
    EXPECT_DOUBLE_EQ(s.GetRawRate(), s.GetLowRate());
    s.SetRawRate(1e9);
    EXPECT_EQ(s.Divisor, 7);
}

TEST(KyrStream, ChannelsAndSelection) {
    struct {
        const char* what;
        uint8_t model;
        int32_t slot;
        uint32_t analog;
        bool logic;
        int32_t channel;
        uint32_t mask;
        int32_t channels, selected, offset;
    } const cases[] = {
        {"mode 19 takes A and B", 1, 19, 0x2, false, 1, 0x3, 2, 1, 1},
        {"mode 11 counts the channels below", 21, 11, 0xD, true, 3, 0x1D, 4, 3, 2},
        {"mode 11 logic port", 1, 11, 0x1, true, 4, 0x11, 2, 4, 1},
        {"other modes start the frame", 21, 10, 0x3, false, 1, 0x3, 2, 1, 0},
        {"a channel not streamed", 21, 11, 0x3, false, 4, 0x3, 2, -1, 0},
        {"no channel", 21, 10, 0x0, false, 0, 0x0, 0, -1, 0},
    };
    for (const auto& c : cases) {
        TStreamBench b(c.model, c.slot, c.analog, c.logic);
        b.Capture.SetChannel(c.channel);
        TKyrStream& s = b.Setup(1000);
        EXPECT_EQ(s.ChannelMask, c.mask) << c.what;
        EXPECT_EQ(s.Channels, c.channels) << c.what;
        EXPECT_EQ(s.Selected, c.selected) << c.what;
        if (c.selected >= 0) {
            EXPECT_EQ(s.Offset, c.offset) << c.what;
        }
    }
    // Channels are taken only while the stream is stopped; the selection always.
    TStreamBench b(21, 11, 0x3);
    TKyrStream& s = b.Setup(1000);
    s.ReplyKind = 2;
    b.Capture.SetChannel(1);
    b.AnalogIn->SetEnabled(2, true);
    b.Capture.SetAnalog(b.AnalogIn);
    s.Setup(&b.Capture);
    EXPECT_EQ(s.ChannelMask, 0x3u);
    EXPECT_EQ(s.Selected, 1);
    s.Stop();
    EXPECT_EQ(s.ReplyKind, 0);
}

TEST(KyrStream, ProgramOfEachGeneration) {
    {
        TStreamBench b(1, 11, 0x3, true);
        TKyrStream& s = b.Setup(10000);
        s.Program();
        EXPECT_EQ(b.Programmed(20), b.Driver.Model->TraceModes->GetMode(11).DeviceMode);
        EXPECT_EQ(b.Programmed(41) & 0x3, 0x3);
        EXPECT_EQ(b.Programmed(42) & 1, 1);
        EXPECT_EQ(b.Programmed(15), 165);
        EXPECT_EQ(b.Programmed(33), s.Divisor);
        EXPECT_EQ(s.Divisor, 4000);
    }
    for (const uint8_t model : {15, 21}) {
        TStreamBench b(model, 12, 0x2);
        TKyrStream& s = b.Setup(7000);
        // What a trace left behind.
        b.Capture.FRegisters->SetRegisterFlag(5, 3, true);
        b.Capture.FRegisters->SetRegisterFlag(87, 7, true);
        if (model == 15) {
            ASSERT_EQ((b.Programmed(5) >> 3) & 1, 1);
        }
        s.Program();
        const TKyrClocks& clocks = *b.Driver.Model->Clocks;
        const TKyrClockRate reference = clocks.GetRate(clocks.GetRefIndex());
        EXPECT_EQ(b.Programmed(20), 2) << int(model);
        EXPECT_EQ(b.Programmed(41) & 0x3, 0x2) << int(model);
        EXPECT_EQ(b.Programmed(42) & 1, 0) << int(model);
        EXPECT_EQ(b.Programmed(15), 165) << int(model);
        EXPECT_EQ(b.Programmed(22), 71) << int(model);
        EXPECT_EQ(b.Programmed(32), reference.Source) << int(model);
        EXPECT_EQ(b.Programmed(30), -reference.Factor & 0xFF) << int(model);
        // Model 15 has capability 6, which clears the trace's flags.
        if (model == 15) {
            EXPECT_EQ((b.Programmed(5) >> 3) & 1, 0);
            EXPECT_EQ((b.Programmed(87) >> 7) & 1, 0);
        }
    }
}

TEST(KyrStream, Reductions) {
    struct {
        const char* what;
        int32_t slot; // stream slot: 10 words, 11 and 12 bytes
        std::vector<int32_t> words;
        int32_t channels, decimation, offset;
        uint8_t dataSlot;
        int32_t j, expected;
    } const cases[] = {
        {"average, remainder dropped", 10, {100, 200, 301}, 1, 3, 0, 2, 0, 51285},
        {"average of the second channel", 10, {1, 100, 1, 200, 1, 301}, 2, 3, 1, 2, 0, 51285},
        {"minimum", 10, {5, -7, 3}, 1, 3, 0, 3, 0, -7 * 256},
        {"maximum", 10, {5, -7, 3}, 1, 3, 0, 4, 0, 5 * 256},
        {"low byte of a negative word", 10, {-2, 9, 9}, 1, 3, 0, 5, 0, 0xFE},
        {"logic slot 6 decimated", 10, {0x1234, 9, 9}, 1, 3, 0, 6, 0, 0x34},
        {"AND from all ones", 10, {0x7, 0x5, 0xD}, 1, 3, 0, 7, 0, 0x5},
        {"OR", 10, {0x1, 0x4, 0x10}, 1, 3, 0, 8, 0, 0x15},
        {"slot 11 and above", 10, {100}, 1, 1, 0, 11, 0, 0},
        {"full rate slot 0", 10, {1, 2, 3, 4}, 1, 3, 0, 0, 2, 3 * 256},
        {"full rate slot 9", 10, {-1}, 1, 3, 0, 9, 0, -256},
        {"byte scale in mode 11", 11, {130}, 1, 1, 0, 1, 0, 2 * 65536},
        {"byte scale in mode 12", 12, {0}, 1, 1, 0, 0, 0, -128 * 65536},
        {"past the words", 10, {100, 200}, 1, 3, 0, 2, 0, 0},
        {"no channels", 10, {}, 0, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        TStreamBench b(1, c.slot);
        TKyrStream& s = *b.Stream;
        s.Words = c.words;
        s.Channels = c.channels;
        s.Decimation = c.decimation;
        s.Offset = c.offset;
        s.Selected = 0;
        s.DataSlot = c.dataSlot;
        EXPECT_EQ(s.GetSample(c.j), c.expected) << c.what;
    }
    // The sum of 511 words of the largest scaled value needs more than 32 bits.
    TStreamBench b(1, 10);
    TKyrStream& s = *b.Stream;
    s.Words.assign(511, 32767);
    s.Decimation = 511;
    s.Selected = 0;
    s.DataSlot = 2;
    EXPECT_EQ(s.GetSample(0), 32767 * 256);
    s.Selected = -1;
    EXPECT_EQ(s.GetSample(0), 0);
    // A slot holds whole frames over its decimation; the full-rate slots every frame.
    s.Selected = 0;
    s.RawCount = 1022;
    s.Channels = 1;
    EXPECT_EQ(s.GetSlotCount(), 1);
    s.DataSlot = 0;
    EXPECT_EQ(s.GetSlotCount(), 511);
    s.Decimation = 0;
    EXPECT_EQ(s.GetSlotCount(), 0);
}

namespace {

constexpr int32_t Frames = 500;

// The fake's stream in the model's registers: the device modes of both generations' slots.
TFakeProtocol::TStream StreamOf(const TKyrModel& Model, int32_t BlockFrames = Frames) {
    TFakeProtocol::TStream stream;
    stream.ModeAddress = Model.Registers[20].Address;
    stream.ChannelAddress = Model.Registers[41].Address;
    stream.LogicAddress = Model.Registers[42].Address;
    stream.Formats = {{0, TFakeProtocol::sfWords},
                      {1, TFakeProtocol::sfCounted},
                      {2, TFakeProtocol::sfBytes},
                      {3, TFakeProtocol::sfMarked},
                      {4, TFakeProtocol::sfMarked}};
    stream.BlockFrames = BlockFrames;
    return stream;
}

// A driver thread on the fake device, streaming in the stream mode of the request.
struct TStreamWire : TWire, TStreamInputs {
    TStreamWire(TTransport Transport, uint8_t ModelIndex, uint32_t Analog, bool Logic,
                bool Alternate = false)
        : TWire(Transport, ModelIndex), TStreamInputs(Driver->Model, Analog, Logic),
          Request(Make<TKyrRequest>(&Engine, 0)), Result(Make<TKyrResultData>(&Engine, 0)) {
        Link->ReplyTimeout = 2000;
        Request->SetAnalog(AnalogIn);
        Request->SetLogic(LogicIn);
        Request->SetMode(5);
        Request->SetRate(10000);
        Request->SetSize(Frames);
        Request->FAlternate = Alternate ? 1 : 0;
        Protocol->SetStream(StreamOf(*Driver->Model));
        Driver->Resume();
        // The thread's first pass loads the user memory: a skip, while the device is quiet.
        TKyrCapture& capture = *Driver->Capture;
        Driver->SetRequest(*Request);
        capture.SelectSources(Slots);
        capture.Prepare(true, false);
        capture.Step(true, true);
        Driver->SetStateAny(dsIdle);
    }
    // One step with the capture's cycle set or clear.
    TCaptureOutcome Run(bool Cycle) {
        // The channel cycle is the engine's: each step streams the same channel.
        Driver->Capture->SetChannel(Channel);
        Driver->Capture->FCycle = Cycle ? 1 : 0;
        return RunCapture(*Driver, *Request, Slots, *Result);
    }
    TKyrStream* Stream() const { return dynamic_cast<TKyrStream*>(Driver->Capture->FAcquisition); }
    std::vector<int32_t> Samples(int32_t Slot) const {
        const TKyrSlotData data = Result->GetData(Slot);
        return std::vector<int32_t>(data.begin(), data.end());
    }

    TKyrRequest* Request;
    TKyrResultData* Result;
    int32_t Channel = 0;
    // The selected channel at full rate and its average.
    uint32_t Slots = 1u | 1u << 2;
};

class KyrStreamWire : public ::testing::TestWithParam<TTransport> {};

// The frame number a scaled 16-bit sample of the fake's first channel carries.
int64_t FrameOfWord(int32_t Sample) {
    return ((Sample / 256) & 0xFFF0) / 16 / 4;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KyrStreamWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

TEST_P(KyrStreamWire, ConsecutiveBlocksWhileTheCycleIsSet) {
    struct {
        uint8_t model;
        uint32_t analog;
        bool logic;
        int32_t slot;
    } const cases[] = {{1, 0x1, false, 12}, {21, 0x3, true, 11}};
    for (const auto& c : cases) {
        TStreamWire w(GetParam(), c.model, c.analog, c.logic);
        ASSERT_TRUE(w.Opened);
        // The newer generation's generator is programmed on the steps that start the stream.
        if (c.model == 1) {
            ASSERT_NE(w.Driver->Capture->FGenerator, nullptr);
        }
        // The first step starts the stream and reads nothing: the cycle is clear.
        ASSERT_EQ(w.Run(false).State, dsDone) << int(c.model);
        TKyrStream* s = w.Stream();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Mode, c.slot) << int(c.model);
        w.Settle();
        EXPECT_EQ(w.Protocol->Count('T'), 1);
        EXPECT_TRUE(w.Samples(0).empty());
        // Mode 11 finds its marker at the end of the first frame.
        const int64_t start = c.slot == 11 ? 1 : 0;
        int64_t expected = start;
        for (int step = 0; step < 4; ++step) {
            const bool cycle = step != 2;
            ASSERT_EQ(w.Run(cycle).State, dsDone) << int(c.model) << " " << step;
            EXPECT_EQ(w.Driver->Capture->FStreamFlag, 0);
            const std::vector<int32_t> samples = w.Samples(0);
            if (!cycle) {
                EXPECT_TRUE(samples.empty()) << int(c.model);
                continue;
            }
            ASSERT_EQ(samples.size(), static_cast<size_t>(Frames)) << int(c.model) << step;
            for (int32_t j = 0; j < Frames; ++j) {
                const uint8_t byte = TFakeProtocol::StreamByte(expected + j, 0);
                ASSERT_EQ(samples[static_cast<size_t>(j)], ScaleOffsetByte(byte))
                    << int(c.model) << " " << step << " " << j;
            }
            expected += Frames;
            EXPECT_EQ(s->Total, expected - start);
            EXPECT_EQ(w.Driver->Capture->FCycle, 0);
        }
        EXPECT_EQ(w.Protocol->Count('T'), 1);
        // Stopped, the next run programs the device and starts it again.
        w.Driver->Stop();
        // The echo of "!" meets the stream: the writer purges and the read may fail.
        std::string none;
        w.Link->ReadQuiet(0, 2000, none);
        // What the device sent before it stopped has arrived.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(s->ReplyKind, 0);
        const int stops = w.Protocol->Count('!');
        EXPECT_GE(stops, 1);
        ASSERT_EQ(w.Run(true).State, dsDone);
        EXPECT_EQ(w.Protocol->Count('T'), 2);
        const std::vector<int32_t> again = w.Samples(0);
        ASSERT_EQ(again.size(), static_cast<size_t>(Frames));
        EXPECT_EQ(again[0], ScaleOffsetByte(TFakeProtocol::StreamByte(start, 0)));
    }
}

TEST_P(KyrStreamWire, StoppedMidBlockTimesOutAndRestartsAfterResync) {
    TStreamWire w(GetParam(), 1, 0x1, false);
    ASSERT_TRUE(w.Opened);
    w.Protocol->StopStreamAt(Frames + 100);
    ASSERT_EQ(w.Run(true).State, dsDone);
    EXPECT_EQ(w.Samples(0).size(), static_cast<size_t>(Frames));
    EXPECT_EQ(w.Run(true).State, dsFailTimeOut);
    // Resync stopped the stream; once the device has its "!", it may send again.
    std::string none;
    w.Link->ReadQuiet(0, 2000, none);
    w.Protocol->StopStreamAt(-1);
    ASSERT_EQ(w.Run(true).State, dsDone);
    EXPECT_EQ(w.Protocol->Count('T'), 2);
    const std::vector<int32_t> samples = w.Samples(0);
    ASSERT_EQ(samples.size(), static_cast<size_t>(Frames));
    EXPECT_EQ(samples[0], ScaleOffsetByte(TFakeProtocol::StreamByte(0, 0)));
}

TEST(KyrStreamFraming, CounterThatDoesNotFollow) {
    TStreamWire w(OverPty, 21, 0x7, false);
    ASSERT_TRUE(w.Opened);
    w.Protocol->SkipCounterAt(Frames + 10);
    // The first block; the second one's counter jumps inside it.
    ASSERT_EQ(w.Run(true).State, dsDone);
    ASSERT_EQ(w.Stream()->Mode, 11);
    ASSERT_EQ(w.Samples(0).size(), static_cast<size_t>(Frames));
    ASSERT_EQ(w.Run(true).State, dsDone);
    EXPECT_EQ(w.Driver->Capture->FStreamFlag, 1);
    EXPECT_TRUE(w.Samples(0).empty());
    EXPECT_TRUE(w.Samples(2).empty());
    EXPECT_EQ(w.Stream()->Total, Frames);
    EXPECT_EQ(w.Driver->Capture->FCycle, 1);
    // The next step finds the marker after the counter and delivers the following block.
    ASSERT_EQ(w.Run(true).State, dsDone);
    EXPECT_EQ(w.Driver->Capture->FStreamFlag, 0);
    const std::vector<int32_t> samples = w.Samples(0);
    ASSERT_EQ(samples.size(), static_cast<size_t>(Frames));
    const int64_t first = 2 * Frames + 2;
    for (int32_t j = 0; j < Frames; ++j)
        ASSERT_EQ(samples[static_cast<size_t>(j)],
                  ScaleOffsetByte(TFakeProtocol::StreamByte(first + j, 0)))
            << j;
    EXPECT_EQ(w.Stream()->Total, 2 * Frames);
}

TEST(KyrStreamFraming, SearchThatGivesUpDeliversNothing) {
    TStreamWire w(OverPty, 21, 0x3, false);
    ASSERT_TRUE(w.Opened);
    // More bytes without a marker than the search reads in one step.
    w.Protocol->InsertGarbageAt(0, std::string(Frames + 10, '\0'));
    ASSERT_EQ(w.Run(true).State, dsDone);
    ASSERT_EQ(w.Stream()->Mode, 11);
    EXPECT_EQ(w.Driver->Capture->FStreamFlag, 1);
    EXPECT_TRUE(w.Samples(0).empty());
    EXPECT_TRUE(w.Stream()->Words.empty());
    // The next step goes on searching and finds the end of frame 0.
    ASSERT_EQ(w.Run(true).State, dsDone);
    EXPECT_EQ(w.Driver->Capture->FStreamFlag, 0);
    const std::vector<int32_t> samples = w.Samples(0);
    ASSERT_EQ(samples.size(), static_cast<size_t>(Frames));
    EXPECT_EQ(samples[0], ScaleOffsetByte(TFakeProtocol::StreamByte(1, 0)));
}

TEST(KyrStreamFraming, MarkerPatternAfterAShift) {
    for (const uint32_t analog : {0x1u, 0x3u}) {
        for (const int shift : {0, 1, 2, 3}) {
            TStreamWire w(OverPty, 1, analog, false, true);
            ASSERT_TRUE(w.Opened);
            w.Protocol->InsertGarbageAt(0, std::string(static_cast<size_t>(shift), '\0'));
            ASSERT_EQ(w.Run(true).State, dsDone) << analog << " " << shift;
            TKyrStream* s = w.Stream();
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->Mode, analog == 1 ? 18 : 19);
            EXPECT_EQ(w.Driver->Capture->FStreamFlag, 0) << analog << " " << shift;
            const std::vector<int32_t> samples = w.Samples(0);
            ASSERT_EQ(samples.size(), static_cast<size_t>(Frames)) << analog << " " << shift;
            for (int32_t j = 2; j < Frames; ++j)
                ASSERT_EQ(FrameOfWord(samples[static_cast<size_t>(j)]), j) << shift;
            // The next block starts with its own pattern.
            ASSERT_EQ(w.Run(true).State, dsDone);
            EXPECT_EQ(w.Driver->Capture->FStreamFlag, 0);
            EXPECT_EQ(FrameOfWord(w.Samples(0)[2]), Frames + 2);
        }
    }
}

TEST(KyrStreamFraming, SingleBytesAndNoChannel) {
    {
        TStreamWire w(OverPty, 21, 0x0, true);
        ASSERT_TRUE(w.Opened);
        w.Channel = 4;
        ASSERT_EQ(w.Run(true).State, dsDone);
        ASSERT_EQ(w.Stream()->Mode, 12);
        // The logic port alone: its bytes as they stand.
        w.Slots = 1u << 5;
        ASSERT_EQ(w.Run(true).State, dsDone);
        const std::vector<int32_t> samples = w.Samples(5);
        ASSERT_EQ(samples.size(), static_cast<size_t>(Frames));
        for (int32_t j = 0; j < Frames; ++j)
            ASSERT_EQ(samples[static_cast<size_t>(j)], TFakeProtocol::StreamByte(Frames + j, 0));
    }
    {
        TStreamWire w(OverPty, 21, 0x0, false);
        ASSERT_TRUE(w.Opened);
        ASSERT_EQ(w.Run(true).State, dsDone);
        ASSERT_EQ(w.Stream()->Mode, 10);
        w.Settle();
        EXPECT_EQ(w.Protocol->Count('T'), 1);
        EXPECT_TRUE(w.Samples(0).empty());
        EXPECT_EQ(w.Stream()->Total, 0);
    }
}
