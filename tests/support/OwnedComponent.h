#pragma once
// A test's own handle on a component made without an owner: freed with TComponent::Free.

#include "kernel/Component.h"

#include <memory>

struct TFreeComponent {
    void operator()(TComponent* Component) const { TComponent::Free(Component); }
};

template <typename T> using TOwned = std::unique_ptr<T, TFreeComponent>;

template <typename T, typename... Args> TOwned<T> MakeOwned(Args&&... args) {
    return TOwned<T>(Make<T>(nullptr, std::forward<Args>(args)...));
}
