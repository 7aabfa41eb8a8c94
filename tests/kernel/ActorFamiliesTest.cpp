/*
 * Drives groups, robots, automata and a scalar under a recording root director. Selection and
 * state changes send evSelect and evState up to that root, which notes them, so a test can check
 * both the resulting fields and the exact signals. The tests that expect signals activate the tree
 * first, and case tables run in order on one object, each row starting from the state the previous
 * row left.
 */
#include "kernel/Director.h"
#include "kernel/Group.h"
#include "kernel/Robot.h"
#include "kernel/Scalar.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the events that reach the root, in delivery order, as "sender:Event".
class TRecorder : public TTestDirector {
public:
    using TTestDirector::TTestDirector;
    std::vector<std::string> Heard;

    // The base runs first, so the director's own handling stays intact. The filter keeps events
    // such as evActivate out of Heard, which lets the tests compare whole lists.
    void Update(TActor* Sender, TActorEvent Event) override {
        TTestDirector::Update(Sender, Event);
        if (Event == evSelect || Event == evState)
            Heard.push_back(std::to_string(Sender->Index) + ":" + ActorEventName(Event));
    }
};

struct FamilyFixture : ::testing::Test {
    TRecorder* D = Make<TRecorder>(nullptr, 0);
    ~FamilyFixture() override { TComponent::Free(D); }
    // Members are created under D and then handed to the group, which becomes their owner. Their
    // Index starts at 10 to differ from the position in the group: "11:Select" comes from the
    // member at position 1.
    TGroup* MakeGroup(int Members) {
        auto* group = Make<TGroup>(D, 0);
        for (int i = 0; i < Members; ++i)
            group->Add(Make<TActor>(D, 10 + i));
        return group;
    }
};

using Heard = std::vector<std::string>;

} // namespace

TEST_F(FamilyFixture, GroupSelection) {
    TGroup* group = MakeGroup(3);
    ASSERT_EQ(group->Count(), 3);
    EXPECT_EQ(group->Members[0]->GetOwner(), group);
    D->Activate();
    EXPECT_FALSE(group->Members[0]->Active) << "members do not follow the group";

    struct Case {
        int Index;
        bool Result;
        int SelectedIndex;
        int SelectedMember; // -1: none
        Heard Signals;
    };
    // Selecting 1 again returns false and signals nothing. Positions 5 and -1 do not exist, yet
    // each is stored in SelectedIndex while Selected becomes null and the former member is
    // deactivated. Select(0) then starts from no selection and signals once.
    const std::vector<Case> cases = {
        {1, true, 1, 1, {"11:Select"}}, {1, false, 1, 1, {}},           {5, false, 5, -1, {}},
        {-1, false, -1, -1, {}},        {0, true, 0, 0, {"10:Select"}},
    };
    for (const Case& c : cases) {
        D->Heard.clear();
        EXPECT_EQ(group->Select(c.Index), c.Result) << c.Index;
        EXPECT_EQ(group->SelectedIndex, c.SelectedIndex) << c.Index;
        TActor* expected = c.SelectedMember < 0 ? nullptr : group->Members[c.SelectedMember];
        EXPECT_EQ(group->Selected, expected) << c.Index;
        for (TActor* member : group->Members)
            EXPECT_EQ(member->Active, member == expected) << c.Index;
        EXPECT_EQ(D->Heard, c.Signals) << c.Index;
    }
}

TEST_F(FamilyFixture, SameMemberUnderAnotherIndexSignalsNothing) {
    TGroup* group = MakeGroup(1);
    // Puts one actor at positions 0 and 1. Select(1) then moves SelectedIndex, but the selected
    // actor is the same, so it returns false and sends no evSelect.
    group->Add(group->Members[0]);
    D->Activate();
    EXPECT_TRUE(group->Select(0));
    D->Heard.clear();
    EXPECT_FALSE(group->Select(1));
    EXPECT_EQ(group->SelectedIndex, 1);
    EXPECT_TRUE(group->Members[0]->Active);
    EXPECT_TRUE(D->Heard.empty());
}

TEST_F(FamilyFixture, ClearFreesMembersAndForgetsTheSelection) {
    TGroup* group = MakeGroup(3);
    D->Activate();
    group->Select(2);
    group->Clear();
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(group->ComponentCount(), 0);
    // The members are freed with Clear, so a kept Selected would point to a dead actor.
    // SelectedIndex has to go as well, for Select(0) on the new member to count as a change.
    EXPECT_EQ(group->Selected, nullptr);
    EXPECT_EQ(group->SelectedIndex, -1);
    group->Add(Make<TActor>(D, 20));
    EXPECT_TRUE(group->Select(0));
}

TEST_F(FamilyFixture, StateGroupFollowsMemberClassState) {
    class TFollowed : public TRobot {
    public:
        using TRobot::TRobot;
    };
    auto* group = Make<TStateGroup>(D, 0);
    // MemberClass is a test on the class of a robot: TFollowed passes and a plain TRobot does not.
    // State 2 of the followed robot therefore selects position 2, and state 1 of the other changes
    // nothing.
    group->MemberClass = &IsInstanceOf<TFollowed>;
    for (int i = 0; i < 3; ++i)
        group->Add(Make<TActor>(D, 10 + i));
    auto* followed = Make<TFollowed>(D, 0);
    auto* ignored = Make<TRobot>(D, 0);
    D->Activate();
    followed->SetState(2, false);
    EXPECT_EQ(group->SelectedIndex, 2);
    ignored->SetState(1, false);
    EXPECT_EQ(group->SelectedIndex, 2);
}

TEST_F(FamilyFixture, RobotSignalsStateOnChangeOrForce) {
    auto* robot = Make<TRobot>(D, 4);
    D->Activate();
    // A new robot is already in state 0, so this sends nothing. Of the next three calls the change
    // to 3 and the forced repeat signal, which makes two entries.
    robot->SetState(0, false);
    robot->SetState(3, false);
    robot->SetState(3, false);
    robot->SetState(3, true);
    EXPECT_EQ(D->Heard, (Heard{"4:State", "4:State"}));
    EXPECT_EQ(robot->GetState(), 3);
}

TEST_F(FamilyFixture, AutomatonSteps) {
    auto* automaton = Make<TAutomaton>(D, 1);
    // States 0 and 1; input 0 toggles, input 1 is accepted in state 0 only and leads nowhere.
    automaton->InputMasks = {0b11, 0b01};
    // Read as Transitions[input][state]: input 0 leads from state 0 to 1 and from 1 to 0. A -1
    // means no transition. The masks are indexed by state, with bit n standing for input n.
    automaton->Transitions = {{1, 0}, {-1, -1}};
    D->Activate();
    struct Case {
        int Input;
        int State;
        int LastInput;
        int PreviousState;
    };
    // A rejected input leaves LastInput and PreviousState alone. The last row is accepted, so
    // LastInput becomes 1, but without a transition PreviousState keeps the 1 from the step
    // before.
    const std::vector<Case> cases = {
        {0, 1, 0, 0},  // accepted, 0 -> 1
        {1, 1, 0, 0},  // not in state 1's mask
        {40, 1, 0, 0}, // above 31
        {0, 0, 0, 1},  // back to 0
        {1, 0, 1, 1},  // accepted, no transition
    };
    for (const Case& c : cases) {
        automaton->Step(c.Input);
        EXPECT_EQ(automaton->State, c.State) << c.Input;
        EXPECT_EQ(automaton->LastInput, c.LastInput) << c.Input;
        EXPECT_EQ(automaton->PreviousState, c.PreviousState) << c.Input;
    }
    EXPECT_EQ(automaton->InputMask(), 0b11u);
    // Two entries for five steps: evState goes out when State changes, not when an input is merely
    // accepted.
    EXPECT_EQ(D->Heard, (Heard{"1:State", "1:State"}));
}

TEST_F(FamilyFixture, ScalarHoldsItsValue) {
    auto* scalar = Make<TScalar>(D, 0);
    scalar->SetValue(2.5);
    EXPECT_EQ(scalar->GetValue(), 2.5);
}
