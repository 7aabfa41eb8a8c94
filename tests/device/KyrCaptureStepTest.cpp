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
#include "tests/support/CaptureRun.h"
#include "tests/support/DriverWire.h"
#include "tests/support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t MemoryFrames = 4096;
constexpr double Unit = 1 << 24;
// The trace's end address the fake reports.
constexpr uint32_t EndAddress = 0x800;

// The engine's side of a request, made for a driver's model.
struct TEngineSide {
    explicit TEngineSide(TKyrModel* Model)
        : Analog(CreateAnalogInput(&Engine, Model)),
          Logic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Engine, Model))),
          Trigger(CreateTrigger(&Engine, TKyrTriggerClass::Any, Model, 2)),
          Request(Make<TKyrRequest>(&Engine, 0)), Result(Make<TKyrResultData>(&Engine, 0)) {
        for (int32_t c = 0; c < Analog->GetCount(); ++c)
            Analog->SetEnabled(c, c == 0);
        Request->SetAnalog(Analog);
        Request->SetLogic(Logic);
        Request->SetTrigger(Trigger);
        Request->SetRate(1e6);
        Request->SetSize(500);
    }

    TComponent Engine;
    TKyrAnalog* Analog;
    TKyrLogic* Logic;
    TKyrTrigger* Trigger;
    TKyrRequest* Request;
    TKyrResultData* Result;
};

// A driver thread on the fake device, whose memory holds the pattern and whose traces complete
// at once.
struct TCaptureWire : TWire, TEngineSide {
    TCaptureWire(TTransport Transport, uint8_t ModelIndex, bool Plugged = false)
        : TWire(Transport, ModelIndex, Plugged), TEngineSide(Driver->Model),
          Image(PatternImage(MemoryFrames)) {
        Link->ReplyTimeout = 2000;
        Load(*Protocol);
        Driver->Resume();
    }
    bool Newer() const { return Driver->Model->Capabilities.test(KyrNewerGeneration); }
    // The memory and the trace's answer, on a device plugged in anew as well.
    void Load(TFakeProtocol& Device) {
        Device.SetSampleMemory(SampleMemoryOf(*Driver->Model, Image));
        char reply[32];
        if (Newer())
            std::snprintf(reply, sizeof reply, "00\r00000000\r%08x\r", EndAddress);
        else
            std::snprintf(reply, sizeof reply, "\r%04x\r", EndAddress);
        Device.SetAnswer('D', reply, 5);
    }
    TCaptureOutcome Run(uint32_t Slots = 1u | 1u << 9, bool Replan = true) {
        return RunCapture(*Driver, *Request, Slots, *Result, Replan);
    }
    TKyrTrace* Trace() const { return dynamic_cast<TKyrTrace*>(Driver->Capture->FAcquisition); }

    std::string Image;
};

class KyrCaptureStepWire : public ::testing::TestWithParam<TTransport> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KyrCaptureStepWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

TEST_P(KyrCaptureStepWire, MemoryPatternReachesTheDataSideDevice) {
    for (uint8_t model : {1, 10}) {
        TCaptureWire w(GetParam(), model);
        ASSERT_TRUE(w.Opened);
        const TCaptureOutcome first = w.Run();
        ASSERT_EQ(first.State, dsDone) << int(model) << " " << w.Driver->GetLastError().Message;
        TKyrTrace* trace = w.Trace();
        ASSERT_NE(trace, nullptr);
        auto device = MakeOwned<TKyrDeviceCapture>(4);
        device->Assign(w.Result);
        TKyrChannel* a = device->GetChannel(w.Result->GetChannel());
        const std::vector<double> values = a->GetValues(0);
        ASSERT_FALSE(values.empty()) << int(model);
        const int32_t from = w.Driver->Capture->FDumps[0]->Position;
        for (size_t j = 0; j < values.size(); ++j) {
            const auto byte =
                static_cast<uint8_t>(w.Image[static_cast<size_t>(from + j) % MemoryFrames]);
            ASSERT_EQ(values[j], ScaleOffsetByte(byte) / Unit) << int(model) << " " << j;
        }
    }
}
