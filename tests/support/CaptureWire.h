#pragma once
// Captures for tests: the engine's side of a request (front ends, trigger, request, result), a
// driver without a link, and a driver thread on the fake device whose memory holds a pattern and
// whose traces complete at once, run through the engine's loop.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrInput.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTrigger.h"
#include "models/KyrModel.h"
#include "tests/support/CaptureRun.h"
#include "tests/support/DriverWire.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Sine, square, triangle and ramp, the memories of channels A to D.
inline std::vector<std::string> FourWaveforms(int32_t Frames) {
    std::vector<std::string> images(4);
    for (int32_t i = 0; i < Frames; ++i) {
        const int32_t phase = i % 256;
        images[0] += static_cast<char>(128 + std::lrint(100 * std::sin(phase * M_PI / 128)));
        images[1] += static_cast<char>(phase < 128 ? 228 : 28);
        images[2] += static_cast<char>(phase < 128 ? 2 * phase : 511 - 2 * phase);
        images[3] += static_cast<char>(phase);
    }
    return images;
}

// The engine's side of a request, made for a driver's model.
struct TEngineSide {
    explicit TEngineSide(TKyrModel* Model)
        : Analog(CreateAnalogInput(&Engine, Model)),
          Logic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Engine, Model))),
          Trigger(CreateTrigger(&Engine, TKyrTriggerClass::Any, Model, 2)),
          Request(Make<TKyrRequest>(&Engine, 0)), Result(Make<TKyrResultData>(&Engine, 0)) {
        for (int32_t c = 0; c < Analog->GetCount(); ++c)
            Analog->SetEnabled(c, c == 0);
        for (int32_t c = 0; c < Logic->GetCount(); ++c)
            Logic->SetEnabled(c, false);
        Analog->SetTriggerChannel(0);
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
    static constexpr int32_t MemoryFrames = 4096;
    // The trace's end address the fake reports.
    static constexpr uint32_t EndAddress = 0x800;

    TCaptureWire(TTransport Transport, uint8_t ModelIndex, bool Plugged = false)
        : TWire(Transport, ModelIndex, Plugged), TEngineSide(Driver->Model),
          Image(PatternImage(MemoryFrames)) {
        Link->ReplyTimeout = 2000;
        Load(*Protocol);
        Driver->Resume();
    }
    // The memory and the trace's answer, on a device plugged in anew as well.
    void Load(TFakeProtocol& Device) {
        Device.SetSampleMemory(SampleMemoryOf(*Driver->Model, Image));
        const std::string reply = TraceCompletion(*Driver, EndAddress);
        // A trace started with the player ("L") completes alike.
        Device.SetAnswer('D', reply, 5);
        Device.SetAnswer('L', reply, 5);
    }
    TCaptureOutcome Run(bool Replan = true, const std::function<void()>& OnFailure = {}) {
        return RunCapture(*Driver, *Request, Slots, *Result, Replan, 5000, OnFailure);
    }
    TKyrTrace* Trace() const { return dynamic_cast<TKyrTrace*>(Driver->Capture->FAcquisition); }

    std::string Image;
    // Slot 0 and the detector's window of the trigger source.
    uint32_t Slots = 1u | 1u << 9;
};

struct TLinklessDriver {
    explicit TLinklessDriver(uint8_t ModelIndex) : Driver(nullptr, ModelIndex) {}
    TKorvane Driver;
};

// A driver without a link and the engine's side of its requests.
struct TCaptureBench : TLinklessDriver, TEngineSide {
    explicit TCaptureBench(uint8_t ModelIndex)
        : TLinklessDriver(ModelIndex), TEngineSide(Driver.Model), Capture(*Driver.Capture) {}
    // The request copied in on the capture's Channel, the sources chosen and the capture
    // prepared.
    void Prepare(int32_t Channel = 0, uint32_t Slots = 0x7FF) {
        Driver.SetRequest(*Request);
        Capture.SetChannel(Channel);
        Capture.SelectSources(Slots);
        Capture.Prepare(true, false);
    }

    TKyrCapture& Capture;
};

// A four-channel model's fake with the four waveforms on A to D, each capture complete at once.
inline void LoadFourWaveDevice(TFakeProtocol& Device, uint8_t ModelIndex) {
    TLinklessDriver model(ModelIndex);
    Device.SetModelID(model.Driver.Model->ModelID);
    TFakeProtocol::TSampleMemory memory =
        SampleMemoryOf(*model.Driver.Model, PatternImage(TCaptureWire::MemoryFrames));
    memory.ChannelImages = FourWaveforms(TCaptureWire::MemoryFrames);
    memory.ChannelAddress = model.Driver.Model->Registers[10].Address;
    Device.SetSampleMemory(memory);
    const std::string reply = TraceCompletion(model.Driver, TCaptureWire::EndAddress);
    Device.SetAnswer('D', reply, 5);
    Device.SetAnswer('L', reply, 5);
}
