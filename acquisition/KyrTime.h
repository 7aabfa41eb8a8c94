#pragma once
// The capture counter and time stamp of a data-side device.

#include "kernel/Component.h"

#include <cstdint>

class TKyrTime : public TComponent {
public:
    explicit TKyrTime(TComponent* Owner) : TComponent(Owner) {}

    virtual void Assign(const TComponent* Source);

    int32_t Count = 0; // capture counter, written to data records as "trigger"
    double Stamp = 0.0;
};

// The time of a capture result: counted and stamped by the driver at each capture.
class TKyrTimeCapture : public TKyrTime {
public:
    using TKyrTime::TKyrTime;
};
