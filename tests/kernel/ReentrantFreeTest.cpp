// Receivers that free their sender, its owner, the director or themselves: every free finishes,
// each actor is deleted once, and nothing touches freed memory (run under ASan).
#include "kernel/Clock.h"
#include "kernel/Director.h"
#include "kernel/Group.h"
#include "kernel/ManualApplication.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace {

// The counters live outside the actors because they are read after those are gone. Tests that
// compare them clear them first, and a count of 2 would reveal a double delete.
std::map<std::string, int> deleted;

// Runs OnUpdate after the inherited receiver; counts its own deletion by name.
template <class Base> class TMortal : public Base {
public:
    TMortal(TComponent* Owner, std::string Label) : Base(Owner, 0), Tag(std::move(Label)) {}
    ~TMortal() override { ++deleted[Tag]; }
    std::string Tag;
    std::function<void(TActor*, TActorEvent)> OnUpdate;

    void Update(TActor* Sender, TActorEvent Event) override {
        Base::Update(Sender, Event);
        // The callback comes last because it may free this very actor, as when the killer frees
        // the root that owns it. No member is used afterwards.
        if (OnUpdate) OnUpdate(Sender, Event);
    }
};

using TPlain = TMortal<TActor>;
using TRoot = TMortal<TTestDirector>;
using TMortalGroup = TMortal<TGroup>;

template <class T> T* Mortal(TComponent* Owner, std::string Tag) {
    return Make<T>(Owner, std::move(Tag));
}

// The reproduction: the root, an owner under it, the dying actor under the owner (with a child of
// its own), a source both listen to, and a killer that reacts to the dying actor's Death.
struct TTree {
    TRoot* Root = Mortal<TRoot>(nullptr, "root");
    TPlain* Owner = Mortal<TPlain>(Root, "owner");
    TPlain* Dying = Mortal<TPlain>(Owner, "dying");
    TPlain* Child = Mortal<TPlain>(Dying, "child");
    TPlain* Source = Mortal<TPlain>(Root, "source");
    TPlain* Killer = Mortal<TPlain>(Root, "killer");
    TTree() {
        deleted.clear();
        // These subscriptions give the frees something to undo: once both actors are gone, the
        // source must report no subscribers.
        Source->Subscribe(Dying, true);
        Source->Subscribe(Child, true);
        Root->Activate();
    }
};

} // namespace

TEST(ReentrantFree, ReceiverOfADeathFreesAnAncestorOrTheDyingActor) {
    struct Case {
        const char* Victim;
        std::map<std::string, int> Deleted; // once the dying actor's free returned
    };
    // Whole maps are compared, so an actor missing from a row must have survived. For "owner", the
    // free starts at the dying actor, whose Death makes the killer free the owner above it; that
    // second free reaches the dying actor again, and its count must still be 1.
    const Case cases[] = {
        {"owner", {{"owner", 1}, {"dying", 1}, {"child", 1}}},
        {"root",
         {{"root", 1}, {"owner", 1}, {"dying", 1}, {"child", 1}, {"source", 1}, {"killer", 1}}},
        {"dying", {{"dying", 1}, {"child", 1}}},
    };
    for (const Case& c : cases) {
        TTree tree;
        const std::map<std::string, TComponent*> victims = {
            {"owner", tree.Owner}, {"root", tree.Root}, {"dying", tree.Dying}};
        TComponent* victim = victims.at(c.Victim);
        // No subscription made here links the killer to the dying actor, yet its Death arrives.
        // The tree object is on the stack, so the captured reference outlives the actors, even
        // when the root is freed.
        tree.Killer->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
            if (Sender == tree.Dying && Event == evDeath) TComponent::Free(victim);
        };
        TComponent::Free(tree.Dying);
        EXPECT_EQ(deleted, c.Deleted) << c.Victim;
        // The lookup inserts a zero for a missing name, so it has to follow the map comparison. If
        // the root was freed, the pointers in the tree dangle and must not be followed.
        if (deleted["root"] == 0) {
            EXPECT_FALSE(tree.Source->HasSubscribers) << c.Victim;
            // Dropping the callback first keeps events of the teardown away from a lambda that
            // still holds an already freed victim.
            tree.Killer->OnUpdate = nullptr;
            TComponent::Free(tree.Root);
        }
    }
}

TEST(ReentrantFree, GroupClearedWhileAMembersDeathFreesTheGroup) {
    deleted.clear();
    auto* root = Mortal<TRoot>(nullptr, "root");
    auto* group = Mortal<TMortalGroup>(root, "group");
    auto* source = Mortal<TPlain>(root, "source");
    auto* killer = Mortal<TPlain>(root, "killer");
    for (const char* tag : {"m0", "m1"})
        source->Subscribe(group->AddMember(Mortal<TPlain>(group, tag)), true);
    TActor* last = group->Members.back();
    // Clear is still working through the members when the last one's Death frees the group, which
    // owns them. The group and both members must be counted once, and the source must lose its
    // subscribers.
    killer->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
        if (Sender == last && Event == evDeath) TComponent::Free(group);
    };
    root->Activate();
    group->Select(1);
    group->Clear();
    EXPECT_EQ(deleted, (std::map<std::string, int>{{"group", 1}, {"m0", 1}, {"m1", 1}}));
    EXPECT_FALSE(source->HasSubscribers);
    killer->OnUpdate = nullptr;
    TComponent::Free(root);
}

TEST(ReentrantFree, GroupForgetsAMemberFreedBehindItsBack) {
    auto* root = Mortal<TRoot>(nullptr, "root");
    auto* group = Mortal<TMortalGroup>(root, "group");
    auto* a = group->AddMember(Mortal<TPlain>(group, "a"));
    auto* b = group->AddMember(Mortal<TPlain>(group, "b"));
    root->Activate();
    group->Select(0);
    // The member is freed directly and not through the group, which must still drop it from its
    // list and its selection. Index 0 then means b.
    TComponent::Free(a);
    EXPECT_EQ(group->Count(), 1);
    EXPECT_EQ(group->Selected, nullptr);
    EXPECT_TRUE(group->Select(0));
    EXPECT_EQ(group->Selected, b);
    TComponent::Free(root);
}

// Outside a delivery the Reset of a first activation is delivered at once; a receiver that frees
// the actor (or its group) then must leave Activate and Select with nothing more to do.
TEST(ReentrantFree, ReceiverFreesTheActorOnTheResetOfItsActivation) {
    TManualApplication app;
    // The application object is local, so the seam is reset at the end of the test; otherwise it
    // would point to a destroyed object.
    SetApplicationSeam(&app);
    enum class TWay { Activate, ActivateClock, SelectMemberFreed, SelectGroupFreed, OldMember };
    for (TWay way : {TWay::Activate, TWay::ActivateClock, TWay::SelectMemberFreed,
                     TWay::SelectGroupFreed, TWay::OldMember}) {
        deleted.clear();
        auto* root = Mortal<TRoot>(nullptr, "root");
        auto* killer = Mortal<TPlain>(root, "killer");
        // The root is activated before the target exists, so the target's first activation comes
        // from the call under test.
        root->Activate();
        auto* group = Mortal<TMortalGroup>(root, "group");
        TActor* target = nullptr;
        TComponent* victim = nullptr;
        TActorEvent fatal = evReset;
        switch (way) {
        case TWay::Activate:
            victim = target = Mortal<TPlain>(root, "target");
            break;
        case TWay::ActivateClock:
            victim = target = Mortal<TMortal<TTimerClock>>(root, "target");
            break;
        case TWay::SelectMemberFreed:
            victim = target = group->AddMember(Mortal<TPlain>(group, "target"));
            break;
        case TWay::SelectGroupFreed:
            target = group->AddMember(Mortal<TPlain>(group, "target"));
            victim = group;
            break;
        case TWay::OldMember:
            // The old member's deactivation frees the group.
            target = group->AddMember(Mortal<TPlain>(group, "old"));
            group->AddMember(Mortal<TPlain>(group, "target"));
            // The killer has no callback yet, so this selection goes through. Selecting the other
            // member later deactivates the old one, which is reported as evActivate and triggers
            // the free.
            group->Select(0);
            victim = group;
            fatal = evActivate;
            break;
        }
        killer->OnUpdate = [&](TActor* Sender, TActorEvent Event) {
            if (Sender == target && Event == fatal && victim) {
                // The victim is set to null before the free begins, so events sent during the free
                // cannot start a second one. The null also proves afterwards that the callback
                // ran.
                TComponent::Free(std::exchange(victim, nullptr));
            }
        };
        // Select must return false here, because the member or its group is gone by the time it
        // finishes.
        if (way == TWay::Activate || way == TWay::ActivateClock)
            target->Activate();
        else
            EXPECT_FALSE(group->Select(way == TWay::OldMember ? 1 : 0));
        EXPECT_EQ(victim, nullptr) << static_cast<int>(way);
        const bool groupFreed = way == TWay::SelectGroupFreed || way == TWay::OldMember;
        // Freeing the group takes the target with it, which makes 2; otherwise just the target is
        // gone. The old member is deleted as well in its case but is not part of this sum.
        EXPECT_EQ(deleted["target"] + deleted["group"], groupFreed ? 2 : 1);
        killer->OnUpdate = nullptr;
        TComponent::Free(root);
    }
    SetApplicationSeam(nullptr);
}
