#pragma once
// A root director for tests, set up as a concrete root director sets itself up: its own events
// go to itself.

#include "kernel/Director.h"

class TTestDirector : public TDirector {
public:
    using TDirector::TDirector;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override {
        TDirector::Create(Owner, AIndex);
        Handler = this;
        Name = "D";
    }
};
