#pragma once
// The idle actor: turns the application's idle passes into Idle signals while it is enabled.

#include "kernel/Actor.h"

class TIdle : public TActor {
public:
    using TActor::TActor;

    // The application's idle handler; the work is always reported done.
    void DoIdle(void* Sender, bool& Done);
    void SetEnabled(bool Value) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;
};
