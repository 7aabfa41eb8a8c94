#pragma once
// Groups of member actors with one selected member, and groups whose selection follows the State
// of other actors.

#include "kernel/Actor.h"

#include <vector>

class TGroup : public TActor {
public:
    using TActor::TActor;

    TActor* Selected = nullptr;
    int32_t SelectedIndex = -1;
    // Owned by the group as components.
    std::vector<TActor*> Members;

    virtual TActor* Add(TActor* Member);
    template <class T> T* AddMember(T* Member) {
        Add(Member);
        return Member;
    }

    // True when a member became selected.
    bool Select(int32_t AIndex);
    void Clear();
    int Count() const { return static_cast<int>(Members.size()); }

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    // A member that is freed or moved away leaves the list and the selection.
    void ComponentRemoved(TComponent* Child) override;
};

class TStateGroup : public TGroup {
public:
    using TGroup::TGroup;

    // The class of the robots whose State selects the member of that index.
    TActorClass MemberClass = nullptr;

    void Update(TActor* Sender, TActorEvent Event) override;
};
