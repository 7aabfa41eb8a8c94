#pragma once
// The base of the data-side objects: a component with an index and one change callback (not an
// actor of the event kernel).

#include "kernel/Component.h"

#include <cstdint>
#include <functional>

class TKyrActor : public TComponent {
public:
    using TChangeEvent = std::function<void(TKyrActor* Sender)>;

    TKyrActor(TComponent* Owner, int32_t AIndex) : TComponent(Owner), Index(AIndex) {}

    virtual void Changed() {
        if (OnChange) OnChange(this);
    }

    int32_t GetIndex() const { return Index; }
    void SetOnChange(TChangeEvent Handler) { OnChange = std::move(Handler); }

protected:
    int32_t Index = 0;
    TChangeEvent OnChange;
};
