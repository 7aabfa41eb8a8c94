#pragma once
// The fixed characteristics of one kind of waveform generator: clock, output limits, memories
// and the tables in them, divider ranges per engine sub-mode, mode codes and command letters.

#include "kernel/Component.h"
#include "link/KyrMachine.h"

#include <array>
#include <cstdint>
#include <string>

// A generator's five output limits L0 to L4 (volts).
using TKyrOutputLimits = std::array<double, 5>;

// Divider limits of one engine sub-mode.
struct TKyrGenTickLimits {
    int32_t Min = 1;
    int32_t Max = 16384;
};

// Minimum high and low counts of the clock engine.
struct TKyrGenClockLimit {
    int32_t High = 0;
    int32_t Low = 0;
};

struct TKyrGenTableSpec {
    int32_t Fixed = 0; // the table keeps its full size
    int32_t Size = 0;  // bytes
    int32_t MemoryIndex = 0;
    int32_t Offset = 0;   // bytes into that memory
    double Scale = 255.0; // full-scale code of a table byte
};

using TKyrGenTableSpecList = std::array<TKyrGenTableSpec, 5>;

// Generator model flags.
enum : uint32_t {
    gfModule = 0x1,         // an add-on module
    gfBuiltInOutput = 0x2,  // output codes and engine of the built-in form
    gfBuiltIn = 0x4,        // memories, tables, limits, commands and manager of the built-in one
    gfRelativeOffset = 0x8, // the output offset is relative to the level
    gfEngineOutput = 0x20,  // the engine also writes the output registers
};

class TKyrGenModel : public TComponent {
public:
    static constexpr int32_t TimingSize = 7;
    using TTiming = std::array<std::array<TKyrGenTickLimits, TimingSize>, TimingSize>;

    // Kinds 0, 1 and 3 are add-on modules, 2 the generator built into a device.
    TKyrGenModel(TComponent* Owner, uint8_t AKind);

    // Row is the register-0 code, Column the register-1 sub-mode; outside 0..6 an error
    // (std::out_of_range).
    TKyrGenTickLimits GetTiming(int32_t Row, int32_t Column) const;
    // Any sub-mode but 1 reads entry 0.
    TKyrGenClockLimit GetClockLimit(int32_t SubMode) const;

    std::string CommandMap;
    uint8_t Kind = 0;
    uint32_t Flags = 0;
    TKyrMemoryTable Memories;
    TKyrOutputLimits Limits{};
    double ClockRate = 0.0;
    TTiming Timing{};
    std::array<TKyrGenClockLimit, 2> ClockLimits{{{3, 5}, {2, 2}}};
    TKyrGenTableSpecList TableSpecs{};
    int32_t CountMultiple = 2;
    std::array<int32_t, 5> ModeCodes{97, 32, 20, 15, 14};
};
