// The capture engine over a real driver: the scan finds the scripted fake device on a
// pseudo-terminal or over UDP, a device manager selects its capture device, and frame-clock
// ticks run captures on the driver thread; the test waits on the driver's Done, never sleeps.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrManager.h"
#include "acquisition/KyrScale.h"
#include "instrument/DirectorFixture.h"
#include "kernel/Clock.h"
#include "link/KyrLinkIdent.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "support/DriverWire.h"
#include "support/FakeProtocol.h"
#include "support/FakePty.h"
#include "support/FakeUdp.h"

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr int32_t MemoryFrames = 4096;
constexpr uint32_t EndAddress = 0x800;
constexpr double Unit = 1 << 24;

// The engine's events other than Status, and the notifier's frames.
struct TFrameLog : TActor {
    using TActor::TActor;
    TActor* Engine = nullptr;
    TActor* Notifier = nullptr;
    int Values = 0, Frames = 0, Errors = 0, TimeOuts = 0, NotifiedErrors = 0;

    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        if (Sender == Engine) {
            Values += Event == evValue;
            Errors += Event == evError;
            TimeOuts += Event == evTimeOut;
        } else if (Sender == Notifier) {
            Frames += Event == evUpdate;
            NotifiedErrors += Event == evError;
        }
    }
};

using TCase = std::tuple<TTransport, std::string>;

// The reply with every digit replaced by a letter that is not hexadecimal.
std::string Garbled(std::string Reply) {
    for (char& c : Reply)
        if (c != '\r') c = 'z';
    return Reply;
}

class CaptureEndToEnd : public DirectorFixture, public ::testing::WithParamInterface<TCase> {
protected:
    void SetUp() override {
        const auto& [transport, id] = GetParam();
        std::string spec;
        if (transport == OverUdp) {
            Udp = std::make_unique<TFakeUdp>();
            Device = &Udp->Protocol;
            char port[8];
            std::snprintf(port, sizeof port, "%04X", Udp->Port());
            spec = std::string("UDP:127.0.0.1:") + port;
        } else {
            Pty = std::make_unique<TFakePty>();
            Device = &Pty->Protocol;
            spec = "TTY:" + Pty->Name();
        }
        Device->SetModelID(id);
        ASSERT_EQ(Drivers->ScanDevices(1, spec, true), 1);
        Driver = Drivers->GetDevice(0);
        Driver->Link->ReplyTimeout = 2000;
        Image = PatternImage(MemoryFrames);
        Device->SetSampleMemory(SampleMemoryOf(*Driver->Model, Image));
        char reply[32];
        if (Driver->Model->Capabilities.test(KyrNewerGeneration))
            std::snprintf(reply, sizeof reply, "00\r00000000\r%08x\r", EndAddress);
        else
            std::snprintf(reply, sizeof reply, "\r%04x\r", EndAddress);
        Completion = reply;
        Device->SetAnswer('D', Completion, 5);

        Clock = Make<TClock>(D, 0);
        Manager = Make<TDeviceManager>(D, 0);
        Capture = TKorvaneDevice::CreateForDriver(Manager, 4, Driver);
        Manager->Devices.push_back(Capture);
        Engine = Capture->Engine;
        Frames = Make<TFrameLog>(D, 0);
        Frames->Engine = Engine;
        Frames->Notifier = Capture->Notifier;
        // The front ends the channel controls give every request.
        for (TCaptureSlot& slot : Engine->Slots) {
            TKyrRequest* request = slot.Request;
            auto* analog = CreateAnalogInput(request, Driver->Model);
            for (int32_t c = 0; c < analog->GetCount(); ++c)
                analog->SetEnabled(c, c == 0);
            request->SetAnalog(analog);
            request->SetLogic(dynamic_cast<TKyrLogic*>(CreateLogicInput(request, Driver->Model)));
            request->SetSize(500);
            slot.Rate = 1e6;
            slot.Changed = true;
        }
        D->Activate();
        Engine->Subscribe(Frames, true);
        Capture->Notifier->Subscribe(Frames, true);
        Engine->SetRunning(true);
        Engine->SetRepeat(true);
        // A frame-clock period of 100 ms: a silent device times out after 1.1 s.
        Clock->Interval = 5;
        Clock->Divider = 20;
        Clock->Signal(evValue, false);
    }
    void TearDown() override {
        TComponent::Free(D);
        D = nullptr;
    }

    // One frame-clock tick; a step it started is waited for.
    void Tick() {
        Clock->Cycle = true;
        Clock->Signal(evUpdate, false);
        if (Driver->IsBusy()) {
            ASSERT_TRUE(Driver->Done.WaitFor(10000));
        }
    }
    // Ticks until the log's counter reaches Count, at most Limit ticks.
    void TickUntil(const int& Counter, int Count, int Limit = 40) {
        for (int i = 0; i < Limit && Counter < Count; ++i)
            Tick();
        ASSERT_GE(Counter, Count) << Driver->GetLastError().Message;
    }
    // Channel A of the device holds the fake's scaled pattern from the dump's position on.
    void ExpectPattern() {
        TKyrChannel* a = Capture->DataDevice->GetChannel(0);
        ASSERT_NE(a, nullptr);
        const std::vector<double> values = a->GetValues(0);
        ASSERT_FALSE(values.empty());
        const int32_t from = Driver->Capture->FDumps[0]->Position;
        for (size_t j = 0; j < values.size(); ++j) {
            const auto byte =
                static_cast<uint8_t>(Image[static_cast<size_t>(from + j) % MemoryFrames]);
            ASSERT_EQ(values[j], ScaleOffsetByte(byte) / Unit) << j;
        }
    }

    std::unique_ptr<TFakePty> Pty;
    std::unique_ptr<TFakeUdp> Udp;
    TFakeProtocol* Device = nullptr;
    TOwned<TKyrManager> Drivers = MakeOwned<TKyrManager>();
    TKorvane* Driver = nullptr;
    std::string Image;
    // The trace's completion reply.
    std::string Completion;
    TClock* Clock = nullptr;
    TDeviceManager* Manager = nullptr;
    TKorvaneDevice* Capture = nullptr;
    TCaptureEngine* Engine = nullptr;
    TFrameLog* Frames = nullptr;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Devices, CaptureEndToEnd,
                         ::testing::Values(TCase{OverPty, "QM010801"}, TCase{OverPty, "QN006420"},
                                           TCase{OverUdp, "QM010801"}),
                         [](const auto& Info) {
                             return (std::get<0>(Info.param) == OverPty ? "Pty" : "Udp") +
                                    std::get<1>(Info.param);
                         });

TEST_P(CaptureEndToEnd, FramesReachTheDeviceAndRecoverFromSilenceAndGarbage) {
    EXPECT_TRUE(Capture->Enabled);
    EXPECT_TRUE(Engine->Enabled);
    EXPECT_EQ(Capture->RepeatLimit, 0);

    TickUntil(Frames->Values, 3);
    EXPECT_EQ(Frames->Frames, Frames->Values);
    EXPECT_EQ(Frames->Errors + Frames->TimeOuts, 0)
        << Driver->GetLastError().Message << " " << int(Driver->GetLastError().DriverState);
    ExpectPattern();
    // The name comes from the user-memory cache that the driver thread loaded.
    std::string name;
    ReadLinkName(*Driver->Link, name);
    EXPECT_EQ(Capture->GetName(), name);

    // A silent device times out, is resynchronised, and sends frames again.
    Device->SetSilent(true);
    TickUntil(Frames->TimeOuts, 1);
    Device->SetSilent(false);
    const int before = Frames->Values;
    TickUntil(Frames->Values, before + 2);
    ExpectPattern();

    // A garbled echo aborts the step: another time-out.
    const int timeouts = Frames->TimeOuts;
    Device->CorruptEchoAt(static_cast<int64_t>(Device->Received().size()) + 2);
    TickUntil(Frames->TimeOuts, timeouts + 1);
    TickUntil(Frames->Values, Frames->Values + 1);
    // A completion reply that is not hexadecimal fails the step as an error.
    Device->AddReply('D', Garbled(Completion), 5);
    TickUntil(Frames->Errors, 1);
    EXPECT_EQ(Frames->NotifiedErrors, Frames->Errors);
    const int after = Frames->Values;
    TickUntil(Frames->Values, after + 2);
    EXPECT_EQ(Frames->Frames, Frames->Values);
}

TEST_P(CaptureEndToEnd, HandOverGivesTheCaptureItsWait) {
    struct Case {
        std::string Name;
        bool Repeat, Auto;
        uint32_t MinTimeout;
    };
    const std::vector<Case> cases = {
        {"repeated: a frame-clock period and a second", true, false, 1100},
        {"AUTO: a frame-clock period, a time-out tolerated", true, true, 100},
        {"single trace: waits for its trigger", false, false, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine->SetRunning(true);
        Engine->SetRepeat(c.Repeat);
        Engine->SetAuto(c.Auto);
        const int values = Frames->Values;
        Clock->Cycle = true;
        Clock->Signal(evUpdate, false);
        const TKyrAcquire* acquisition = Driver->Capture->GetAcquisition();
        ASSERT_NE(acquisition, nullptr);
        EXPECT_EQ(acquisition->MinTimeout, c.MinTimeout);
        EXPECT_EQ(acquisition->GetTimeout() >= TKyrRaw::TimeoutLimit, !c.Repeat);
        EXPECT_EQ(Driver->Capture->FTolerate, c.Auto ? 1 : 0);
        ASSERT_TRUE(Driver->Done.WaitFor(10000));
        // The tick that sees the frame leaves it taken: the next tick starts the next case.
        TickUntil(Frames->Values, values + 1);
    }
}
