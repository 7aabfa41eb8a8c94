#include "kernel/Idle.h"

#include "kernel/ApplicationSeam.h"

void TIdle::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    SetKind(evIdle);
    ApplicationSeam().SetIdleHandler([this](bool& Done) { DoIdle(&ApplicationSeam(), Done); });
}

void TIdle::Destroy() {
    ApplicationSeam().SetIdleHandler(nullptr);
    TActor::Destroy();
}

// A modal dialog inside a delivery runs a nested loop that goes idle: no Idle is pushed into the
// director then, or each pass would queue one more.
void TIdle::DoIdle(void* Sender, bool& Done) {
    if (GetEnabled() && !IsDelivering()) Changed(Sender);
    Done = true;
}

// The flag is stored before Enable goes out: receivers read it on Enable.
void TIdle::SetEnabled(bool Value) {
    Enabled = Value;
    Signal(evEnable, false);
}
