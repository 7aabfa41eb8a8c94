#pragma once
// A test director on the manual application, with an event log for one of its actors.

#include "instrument/DeviceSupport.h"

#include <algorithm>

struct DirectorFixture : ::testing::Test {
    TManualApplication App;
    TTestDirector* D = nullptr;
    TEventLog* Log = nullptr;

    DirectorFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        Log = Make<TEventLog>(D, 0);
    }
    ~DirectorFixture() override {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    // Log hears Source from its Reset on, when both become active.
    void Listen(TActor* Source) {
        Log->Source = Source;
        D->Activate();
    }
    size_t Heard(TActorEvent Event) const {
        return static_cast<size_t>(std::count(Log->Heard.begin(), Log->Heard.end(), Event));
    }
};
