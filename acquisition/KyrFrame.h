#pragma once
// The scale of a channel's frame: the factor, offset and range that turn samples of the 24-bit
// scale into volts.

#include "kernel/Component.h"

class TKyrTime;
class TKyrChannel;

class TKyrFrame : public TComponent {
public:
    explicit TKyrFrame(TComponent* Owner) : TComponent(Owner) {}

    // Copies everything but Range, which the result conversion sets itself.
    virtual void Assign(const TComponent* Source);

    TKyrTime* Time = nullptr;
    double Factor = 1.0; // volts per count of the 24-bit scale
    double Offset = 0.0;
    double Range = 0.0;
    TKyrChannel* Channel = nullptr;
};
