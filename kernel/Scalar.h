#pragma once
// An actor holding one floating-point value.

#include "kernel/Actor.h"

class TScalar : public TActor {
public:
    using TActor::TActor;

    double Value = 0.0;

    virtual double GetValue() const { return Value; }
    virtual void SetValue(double AValue) { Value = AValue; }
};
