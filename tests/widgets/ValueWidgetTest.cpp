/*
 * Tests the index widget's selection rules and the way key widgets inherit their key. The index
 * rules are run from a table: each row sets up a fresh widget, plays its operations in order and
 * compares the index, the previous index and the result after each one. A recording subclass shows
 * that successful moves pass through the virtual SetItemIndex. The key test builds a small tree of
 * owners and checks where the search for a key stops.
 */
#include "widgets/Widget.h"

#include "support/OwnedComponent.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A list of Count entries that records what reaches its SetItemIndex.
class TList : public TIndexWidget {
public:
    using TIndexWidget::TIndexWidget;
    int32_t Count = 2147483647;
    // No successful move in the table ends on -1, so a first move that bypasses SetItemIndex is
    // noticed.
    int32_t LastSet = -1;
    int32_t GetCount() const override { return Count; }
    void SetItemIndex(int32_t Value) override {
        // Recorded before the base class corrects it: setting -5 records -5 although the index
        // becomes 0. That is why only successful moves are compared with it.
        LastSet = Value;
        TIndexWidget::SetItemIndex(Value);
    }
};

enum TOpKind { opSet, opUp, opDown, opDefault };

struct TOp {
    TOpKind Kind;
    // Read by opSet only.
    int32_t Argument;
    bool Result; // of a step or default action
    // This and PreviousIndex are the values expected after the operation.
    int32_t ItemIndex;
    int32_t PreviousIndex;
};

// One case: the widget's limits, its step and start, and operations that each continue from the
// state the one before left.
struct TScriptRow {
    const char* Name;
    int32_t Count;
    int32_t Minimum;
    int32_t Step;
    int32_t Start;
    std::vector<TOp> Ops;
};

// Adding the step of 1000 gives 2147484000, past the int32_t maximum of 2147483647, so a sum in 32
// bits would overflow.
constexpr int32_t Big = 2147483000;

} // namespace

TEST(IndexWidget, StartsWithStepOneAndTheWidestRange) {
    auto director = MakeOwned<TTestDirector>(-1);
    auto* w = Make<TIndexWidget>(director.get(), 0);
    EXPECT_EQ(w->Step, 1);
    EXPECT_EQ(w->Minimum, -2147483647);
    EXPECT_EQ(w->GetCount(), 2147483647);
    EXPECT_EQ(w->ItemIndex, 0);
    EXPECT_EQ(w->PreviousIndex, 0);
}

TEST(IndexWidget, SetStepAndDefaultActionFollowTheirRules) {
    // Setting an index outside the range selects 0, while a step that would leave the range is
    // refused and changes nothing. With 10 entries and a step of 2, 8 + 2 = 10 is the count, so
    // the step up fails at 8. Steps do not touch PreviousIndex: after setting 1 and 3, two steps
    // reach 5 with 1 still remembered. The default action then swaps the two, giving 1 with 5
    // remembered, and swaps them back when repeated.
    const std::vector<TScriptRow> rows = {
        {"below the minimum becomes 0", 10, 0, 1, 7, {{opSet, -5, false, 0, 7}}},
        {"at the count becomes 0", 10, 0, 1, 7, {{opSet, 10, false, 0, 7}}},
        {"the same index keeps the previous one", 10, 0, 1, 7, {{opSet, 7, false, 7, 0}}},
        {"step up at the last entry", 10, 0, 1, 9, {{opUp, 0, false, 9, 0}}},
        {"step down at the minimum", 10, 0, 1, 0, {{opDown, 0, false, 0, 0}}},
        {"step up on a single entry", 1, 0, 1, 0, {{opUp, 0, false, 0, 0}}},
        {"steps of two",
         10,
         0,
         2,
         4,
         {{opUp, 0, true, 6, 0},
          {opUp, 0, true, 8, 0},
          {opUp, 0, false, 8, 0},
          {opDown, 0, true, 6, 0}}},
        {"default action returns and toggles",
         10,
         0,
         1,
         0,
         {{opSet, 1, false, 1, 0},
          {opSet, 3, false, 3, 1},
          {opUp, 0, true, 4, 1},
          {opUp, 0, true, 5, 1},
          {opDefault, 0, true, 1, 5},
          {opDefault, 0, true, 5, 1}}},
        {"default action on the previous index", 10, 0, 1, 0, {{opDefault, 0, false, 0, 0}}},
        {"no wrap past the top", 2147483647, -2147483647, 1000, Big, {{opUp, 0, false, Big, 0}}},
        {"no wrap past the bottom",
         2147483647,
         -2147483647,
         1000,
         -Big,
         {{opDown, 0, false, -Big, 0}}},
        {"last entry of the widest range",
         2147483647,
         -2147483647,
         1,
         2147483645,
         {{opUp, 0, true, 2147483646, 0}, {opUp, 0, false, 2147483646, 0}}},
        {"first entry of the widest range",
         2147483647,
         -2147483647,
         1,
         -2147483646,
         {{opDown, 0, true, -2147483647, 0}, {opDown, 0, false, -2147483647, 0}}},
    };
    auto director = MakeOwned<TTestDirector>(-1);
    for (const TScriptRow& row : rows) {
        SCOPED_TRACE(row.Name);
        auto* w = Make<TList>(director.get(), 0);
        w->Count = row.Count;
        w->Minimum = row.Minimum;
        w->Step = row.Step;
        // Written to the field directly, so PreviousIndex is still 0 when the first operation
        // runs.
        w->ItemIndex = row.Start;
        for (size_t i = 0; i < row.Ops.size(); ++i) {
            SCOPED_TRACE(i);
            const TOp& op = row.Ops[i];
            switch (op.Kind) {
            case opSet:
                w->SetItemIndex(op.Argument);
                break;
            case opUp:
                EXPECT_EQ(w->StepUp(), op.Result);
                break;
            case opDown:
                EXPECT_EQ(w->StepDown(), op.Result);
                break;
            case opDefault:
                EXPECT_EQ(w->DefaultAction(), op.Result);
                break;
            }
            EXPECT_EQ(w->ItemIndex, op.ItemIndex);
            EXPECT_EQ(w->PreviousIndex, op.PreviousIndex);
            // Moves go through the virtual SetItemIndex, so subclasses see them.
            if (op.Result) {
                EXPECT_EQ(w->LastSet, op.ItemIndex);
            }
        }
    }
}

TEST(KeyWidget, InheritsTheNearestKeyUpToItsDirector) {
    auto director = MakeOwned<TTestDirector>(-1);
    auto* top = Make<TKeyWidget>(director.get(), 0);
    EXPECT_EQ(top->Key, 0);
    top->SetKey(2);
    auto* child = Make<TKeyWidget>(top, -1);
    // Has no key of its own; the grandchild's search passes through it to top.
    auto* plain = Make<TWidget>(top, -1);
    auto* grandchild = Make<TKeyWidget>(plain, -1);
    EXPECT_EQ(child->Key, 2);
    EXPECT_EQ(grandchild->Key, 2);

    // The search ends at a director, so a key widget below this one gets 0 and not the 2 that lies
    // beyond.
    auto* inner = Make<TTestDirector>(top, -1);
    EXPECT_EQ(Make<TKeyWidget>(inner, -1)->Key, 0);

    // A later key is not pushed down.
    top->SetKey(5);
    EXPECT_EQ(child->Key, 2);
    EXPECT_EQ(Make<TKeyWidget>(top, -1)->Key, 5);
}
