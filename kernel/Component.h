#pragma once
// Ownership tree: a component owns the components created with it as owner and frees them with
// itself, last created first.
//
// Lifetime has two phases on each side, because creation logic calls virtual operations and
// destruction logic signals while the object is still whole:
//   Make<T>(args...)  constructs, then runs the virtual AfterConstruction();
//   Free(c)           runs the virtual BeforeDestruction(), frees the owned components while c is
//                     still whole, then deletes c.
// Code that BeforeDestruction reaches may free c again, or c's owner: c then leaves its owner's
// list at once, so that the owner's freeing goes on, and the owner, though freed, stays in memory
// until c is deleted, since c's own freeing still reaches it (a director, the root).

#include <string>
#include <utility>
#include <vector>

class TComponent {
public:
    explicit TComponent(TComponent* Owner = nullptr);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent();

    TComponent* GetOwner() const { return Owner; }
    int ComponentCount() const { return static_cast<int>(Components.size()); }
    TComponent* GetComponent(int I) const { return Components.at(static_cast<size_t>(I)); }
    const std::vector<TComponent*>& GetComponents() const { return Components; }

    const std::string& GetComponentName() const { return ComponentName; }
    void SetComponentName(std::string Name) { ComponentName = std::move(Name); }

    // Moves Child under this component (it becomes the last created).
    void InsertComponent(TComponent* Child);
    void RemoveComponent(TComponent* Child);

    // Frees every owned component, last created first.
    void DestroyComponents();
    bool IsDestroying() const { return Destroying; }

    static void Free(TComponent* Component);

protected:
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}
    // Child has left this component: it was freed, or moved to another owner.
    virtual void ComponentRemoved(TComponent* /*Child*/) {}

private:
    template <typename T, typename... Args> friend T* Make(Args&&... args);
    // Leaves the owner's list while this component's freeing is under way; the owner waits for it.
    void Linger();

    TComponent* Owner = nullptr;
    std::vector<TComponent*> Components;
    std::string ComponentName;
    bool Destroying = false;
    // Freed, and deleted once the last lingering child is.
    bool DeletePending = false;
    std::vector<TComponent*> Lingering;
    TComponent* FormerOwner = nullptr;
};

template <typename T, typename... Args> T* Make(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        static_cast<TComponent*>(object)->AfterConstruction();
    } catch (...) {
        TComponent::Free(object);
        throw;
    }
    return object;
}
