#include "kernel/Studio.h"

#include "kernel/ApplicationSeam.h"

void TStudio::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    ApplicationSeam().SetApplicationHandlers({[this] { DoActivate(); }, [this] { DoDeactivate(); },
                                              [this] { DoMinimize(); }, [this] { DoRestore(); }});
    SetFlag(ApplicationSeam().IsApplicationActive());
}

void TStudio::Destroy() {
    ApplicationSeam().SetApplicationHandlers({});
    TActor::Destroy();
}

void TStudio::DoActivate() {
    SetFlag(true);
    Report();
}

void TStudio::DoDeactivate() {
    SetFlag(false);
    Report();
}

void TStudio::DoMinimize() {
    Minimized = true;
    Report();
}

void TStudio::DoRestore() {
    Minimized = false;
    Report();
}

void TStudio::Report() {
    if (Active) Notify(this, evDefault);
}
