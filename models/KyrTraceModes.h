#pragma once
// Acquisition modes a model offers (traces and streams) and how each is programmed.

#include "kernel/Component.h"

#include <array>
#include <cstdint>

struct TKyrTraceMode {
    uint8_t Kind = 0; // 0 trace, 2 stream, anything else offers nothing
    int32_t DeviceMode = 0;
    int32_t ClockMode = 0;
    int32_t ChannelMode = 0;
    uint8_t ReadMode = 0;
    uint8_t Aux = 0;
    int32_t MaxCount = 0;
    int32_t HighDivisor = 0;
    int32_t LowDivisor = 0;
    int32_t PreCount = 0;
    int32_t MinRead = 0;
    int32_t Limit = 0;
    uint8_t Delayed = 0;
};

class TKyrTraceModes : public TComponent {
public:
    TKyrTraceModes(TComponent* Owner, int32_t ModelIndex);

    // Record Index; an index outside 0 to Count - 1 gives record 0.
    TKyrTraceMode GetMode(int32_t Index) const;
    bool IsEnabled(int32_t Index) const {
        return Index >= 0 && Index < Count && (Enabled >> Index & 1u) != 0;
    }

    uint32_t Enabled = 0;
    std::array<TKyrTraceMode, 24> Modes{};
    int32_t Count = 23;
};
