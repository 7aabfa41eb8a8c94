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
    if (TActor* old = std::exchange(Selected, nullptr)) old->Deactivate();
    Selected = member;
    if (!member) return false;
    member->Activate();
    Notify(member, evSelect);
    return true;
}

void TGroup::Clear() {
    // The selection goes first: it must never name a freed member.
    Selected = nullptr;
    SelectedIndex = -1;
    while (!Members.empty()) {
        TActor* member = Members.back();
        member->Deactivate();
        std::erase(Members, member);
        Free(member);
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
