#pragma once
// The studio: reports the application's activation (in Flag) and minimising as its default
// event.

#include "kernel/Actor.h"

class TStudio : public TActor {
public:
    using TActor::TActor;

    bool Minimized = false;

    void DoActivate();
    void DoDeactivate();
    void DoMinimize();
    void DoRestore();

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;

private:
    void Report();
};
