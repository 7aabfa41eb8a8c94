#pragma once
// Acquisitions for tests: a one-shot acquisition whose program and run do nothing, so that the
// base classes' arithmetic and readers work on their own, and a dump whose samples a test gives.

#include "acquisition/KyrDump.h"

#include <cstdint>
#include <vector>

class TTestAcquire : public TKyrShot {
public:
    using TKyrShot::TKyrShot;
    void Program() override {}
    void Run() override {}
};

class TTestDump : public TKyrDump {
public:
    using TKyrDump::TKyrDump;
    void Program() override {}
    void Run() override {}
    int32_t GetCount() const override { return static_cast<int32_t>(Samples.size()); }
    // Sample Index plus 1000000 times the plane, so that a test sees which plane was read.
    int32_t GetSample(int32_t Index) const override {
        return Samples.at(static_cast<size_t>(Index)) + 1000000 * Plane;
    }

    std::vector<int32_t> Samples;
};
