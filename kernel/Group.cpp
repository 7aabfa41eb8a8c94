#include "kernel/Group.h"

#include "kernel/Robot.h"

#include <algorithm>
#include <utility>

TActor* TGroup::Add(TActor* Member) {
    if (!Member) return nullptr;
    Adopt(Member);
    Members.push_back(Member);
    return Member;
}

bool TGroup::Select(int32_t AIndex) {
    if (AIndex == SelectedIndex) return false;
    TActor* member =
        AIndex >= 0 && AIndex < Count() ? Members[static_cast<size_t>(AIndex)] : nullptr;
    SelectedIndex = AIndex;
    if (member == Selected) return false;
    // Receivers of the deactivation and of the activation may free the group or the member.
    const TActorWatch self(this);
    const TActorWatch chosen(member);
    if (TActor* old = std::exchange(Selected, nullptr)) old->Deactivate();
    if (self.Gone() || chosen.Gone()) return false;
    Selected = member;
    if (!member) return false;
    member->Activate();
    if (self.Gone() || chosen.Gone()) return false;
    Notify(member, evSelect);
    return true;
}

void TGroup::Clear() {
    // The selection goes first: it must never name a freed member.
    Selected = nullptr;
    SelectedIndex = -1;
    const TActorWatch self(this);
    while (!Members.empty()) {
        TActor* member = Members.back();
        member->Deactivate();
        if (self.Gone()) return;
        // A receiver that freed the member or moved it away took it from the list.
        if (std::find(Members.begin(), Members.end(), member) == Members.end()) continue;
        std::erase(Members, member);
        Free(member);
        if (self.Gone()) return;
    }
}

void TGroup::ComponentRemoved(TComponent* Child) {
    TActor::ComponentRemoved(Child);
    if (std::find(Members.begin(), Members.end(), Child) == Members.end()) return;
    std::erase(Members, Child);
    if (Selected == Child) {
        Selected = nullptr;
        SelectedIndex = -1;
    } else if (Selected) {
        // The selected member moved up in the list.
        const auto at = std::find(Members.begin(), Members.end(), Selected);
        SelectedIndex = static_cast<int32_t>(at - Members.begin());
    }
}

void TGroup::Update(TActor* Sender, TActorEvent Event) {
    if (Sender == this && Event == evActivate) return;
    TActor::Update(Sender, Event);
}

void TStateGroup::Update(TActor* Sender, TActorEvent Event) {
    TGroup::Update(Sender, Event);
    if (Event == evState && MemberClass && MemberClass(Sender))
        if (auto* robot = dynamic_cast<TRobot*>(Sender)) Select(robot->GetState());
}
