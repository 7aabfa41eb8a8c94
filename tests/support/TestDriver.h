#pragma once
// A driver whose step is a function the test gives; the thread is stopped before the test's
// function goes.

#include "link/KyrDriver.h"

#include <functional>

class TTestDriver : public TKyrDriver {
public:
    explicit TTestDriver(TKyrLink* Link, std::function<void(TTestDriver&)> Step = {})
        : TKyrDriver(Link), Body(std::move(Step)) {}
    ~TTestDriver() override { Stop(); }

    void Service() override {
        if (Body)
            Body(*this);
        else
            SetStateAny(dsDone);
    }

    std::function<void(TTestDriver&)> Body;
};
