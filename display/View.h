#pragma once
// Views: the time grid a display publishes for the data views that follow it, actors that keep
// the index they were made with, and a scalar that is one of twelve stored points.

#include "kernel/Scalar.h"

#include <array>
#include <cstdint>

class TKyrVector;

// Its vector is the display's time grid: rate, count and start time.
class TView : public TActor {
public:
    using TActor::TActor;

    // Owned by the view.
    TKyrVector* Vector = nullptr;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Keeps the index it was made with, whatever SetIndex makes of Index later.
class TViewActor : public TActor {
public:
    using TActor::TActor;

    int32_t IndexCopy = 0;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// A point of a view; its subclasses set the kind and the value.
class TViewPoint : public TViewActor {
public:
    using TViewActor::TViewActor;

    uint8_t PointKind = 0;
    double Value = 0.0;
};

// Its value is the point at its Index.
class TDataPoints : public TScalar {
public:
    using TScalar::TScalar;

    static constexpr int32_t PointCount = 12;

    std::array<double, PointCount> Points{};

    // 0 for an Index outside the points.
    double GetValue() const override;
};
