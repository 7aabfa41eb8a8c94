/*
 * Keeps both ends of each ownership link in step, Owner on the child and Components on the owner,
 * and frees a subtree from its last child back. Free marks a component, lets it signal, empties it
 * and then deletes it. A second Free of a marked component just moves it to its owner's Lingering
 * list, and the destructor of the last lingering child deletes an owner that is waiting.
 */
#include "kernel/Component.h"

#include <algorithm>
#include <utility>

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying = true;
    DestroyComponents();
    // Deleted without Free: lingering children cannot be waited for.
    for (TComponent* child : Lingering)
        child->FormerOwner = nullptr;
    if (Owner) Owner->RemoveComponent(this);
    if (TComponent* former = std::exchange(FormerOwner, nullptr)) {
        std::erase(former->Lingering, this);
        if (former->Lingering.empty() && former->DeletePending) delete former;
    }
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
    ComponentRemoved(Child);
}

void TComponent::DestroyComponents() {
    // The loop ends because each Free takes the last entry out, through the destructor's
    // RemoveComponent or through Linger when that child is already being freed.
    while (!Components.empty())
        Free(Components.back());
}

void TComponent::Linger() {
    TComponent* owner = Owner;
    if (!owner) return;
    owner->RemoveComponent(this);
    FormerOwner = owner;
    owner->Lingering.push_back(this);
}

void TComponent::Free(TComponent* Component) {
    if (!Component) return;
    if (Component->Destroying) {
        Component->Linger();
        return;
    }
    Component->Destroying = true;
    Component->BeforeDestruction();
    Component->DestroyComponents();
    if (!Component->Lingering.empty()) {
        Component->DeletePending = true;
        Component->Linger();
        return;
    }
    delete Component;
}
