#pragma once
// Fixtures for the scope's device model: a test director on the manual application, a data-side
// device of 2 rows of 12 channels, and a capture-like source device over it.

#include "acquisition/KyrChannel.h"
#include "acquisition/KyrVector.h"
#include "kernel/ManualApplication.h"
#include "scope/DataChannel.h"
#include "scope/VirtualDevice.h"
#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "support/TwoRowDevice.h"

#include <gtest/gtest.h>

#include <vector>

// Counts the events that reach it from one sender; subscribes to it on its Reset.
class TEventLog : public TActor {
public:
    using TActor::TActor;
    TActor* Source = nullptr;
    std::vector<TActorEvent> Heard;

    void Update(TActor* Sender, TActorEvent Event) override {
        if (Source && Sender == Source && Event == evReset) Source->Subscribe(this, true);
        TActor::Update(Sender, Event);
        if (Source && Sender == Source && Event != evReset && Event != evActivate)
            Heard.push_back(Event);
    }
};

// A frame of one data-side channel: rate, start time, values and, when given, envelopes.
inline void SetFrame(TKyrChannel* Channel, double Rate, double Start,
                     const std::vector<double>& Values, const std::vector<double>& Low = {},
                     const std::vector<double>& High = {}) {
    TKyrSample* samples = Channel->GetSamples();
    samples->SetRate(Rate);
    samples->SetStartTime(Start);
    samples->SetCount(static_cast<int32_t>(Values.size()));
    samples->GetPlane(0)->SetValues(Values);
    samples->GetPlane(1)->SetValues(Low);
    samples->GetPlane(2)->SetValues(High);
}

inline std::vector<double> Ramp(int32_t Count, double Step = 1.0) {
    std::vector<double> values(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        values[static_cast<size_t>(i)] = i * Step;
    return values;
}

struct DeviceFixture : ::testing::Test {
    TManualApplication App;
    TOwned<TTwoRowDevice> Data = MakeOwned<TTwoRowDevice>(0);
    TTestDirector* D = nullptr;

    DeviceFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
    }
    ~DeviceFixture() override {
        // The model goes before the data side it shows.
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    // A source device of index Index over the data-side device, with one enabled source
    // channel per data channel of the selected row.
    TScriptDevice* MakeSourceDevice(int32_t Index) {
        auto* device = Make<TScriptDevice>(D, Index);
        device->DataDevice = Data.get();
        for (int32_t c = 0; c < Data->GetChannelCount(); ++c)
            TSourceChannel::CreateFor(device, Data->GetChannel(c))->Enabled = true;
        return device;
    }
    static TSourceChannel* ChannelOf(TDevice* Device, int32_t C) {
        int32_t n = 0;
        for (TComponent* child : Device->GetComponents())
            if (auto* channel = dynamic_cast<TSourceChannel*>(child))
                if (n++ == C) return channel;
        return nullptr;
    }
    // A new frame on data channel C, announced through its change callback.
    void NewFrame(int32_t C, double Rate, double Start, const std::vector<double>& Values,
                  const std::vector<double>& Low = {}, const std::vector<double>& High = {}) {
        TKyrChannel* channel = Data->GetChannel(C);
        channel->SetEnabled(true);
        SetFrame(channel, Rate, Start, Values, Low, High);
        channel->Changed();
    }
};
