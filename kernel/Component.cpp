#include "kernel/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying = true;
    DestroyComponents();
    if (Owner) Owner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* Child) {
    if (!Child || Child->Owner == this) return;
    if (Child->Owner) Child->Owner->RemoveComponent(Child);
    Components.push_back(Child);
    Child->Owner = this;
}

void TComponent::RemoveComponent(TComponent* Child) {
    auto it = std::find(Components.begin(), Components.end(), Child);
    if (it == Components.end()) return;
    Components.erase(it);
    Child->Owner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!Components.empty())
        Free(Components.back());
}

void TComponent::Free(TComponent* Component) {
    if (!Component || Component->Destroying) return;
    Component->Destroying = true;
    Component->BeforeDestruction();
    Component->DestroyComponents();
    delete Component;
}
