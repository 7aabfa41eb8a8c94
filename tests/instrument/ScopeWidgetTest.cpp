/*
 * Checks a state that holds a list of values of one element type and a current position in it.
 * Numbers enter through the constructor, SetValue and SetItem, which convert them to the element
 * type, and come back through GetValue or the Values list. Positions outside the list move to its
 * nearest end, and an empty list reads as zero.
 */
#include "display/ScopeWidget.h"
#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Both at and std::get throw, so a short list or an element of another type fails the test instead
// of giving a wrong number.
int32_t IntAt(const TState& State, int32_t I) {
    return std::get<int32_t>(State.Values.at(static_cast<size_t>(I)));
}

} // namespace

TEST(State, ClampsItsPositions) {
    TOwned<TComponent> owner = MakeOwned<TComponent>();
    TState* state = TState::Create(owner.get(), {0, 0, 0, 0}, TStateType::Integer);
    EXPECT_EQ(state->GetOwner(), owner.get());
    EXPECT_EQ(state->Current, 0);
    // Four values allow the positions 0 to 3, so -1 goes up to 0 and 9 comes down to 3.
    const std::vector<std::pair<int32_t, int32_t>> indexes = {{-1, 0}, {9, 3}, {2, 2}};
    for (const auto& [given, current] : indexes) {
        state->SetIndex(given);
        EXPECT_EQ(state->Current, current) << "SetIndex " << given;
    }
    state->SetItem(-3, 8);
    EXPECT_EQ(IntAt(*state, 0), 8);
    state->SetItem(40, 9);
    EXPECT_EQ(IntAt(*state, 3), 9);
    state->SetIndex(1);
    state->SetValue(6);
    EXPECT_EQ(IntAt(*state, 1), 6);
    EXPECT_EQ(std::get<int32_t>(state->GetValue()), 6);
}

TEST(State, ConvertsToItsElementType) {
    struct Case {
        std::string Name;
        TStateType Type;
        double Given;
        TStateValue Stored;
    };
    // Halves go to the even neighbour: rounding up would turn 2.5 into 3.
    const std::vector<Case> cases = {
        {"2.5 rounds to even", TStateType::Integer, 2.5, int32_t{2}},
        {"3.5 rounds to even", TStateType::Integer, 3.5, int32_t{4}},
        {"-2.5 rounds to even", TStateType::Integer, -2.5, int32_t{-2}},
        {"too large saturates", TStateType::Integer, 1e12, int32_t{2147483647}},
        {"minus infinity saturates", TStateType::Integer, -Inf, int32_t{-2147483647 - 1}},
        {"NaN gives 0", TStateType::Integer, NaN, int32_t{0}},
        {"nonzero is true", TStateType::Boolean, -0.5, true},
        {"zero is false", TStateType::Boolean, 0, false},
        {"doubles stay", TStateType::Double, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwned<TState> made = MakeOwned<TState>(std::vector<double>{c.Given}, c.Type);
        EXPECT_EQ(made->GetValue(), c.Stored) << "made";
        // The 7 differs from the integers and doubles expected here, so a SetValue that stored
        // nothing would show.
        TOwned<TState> set = MakeOwned<TState>(std::vector<double>{7}, c.Type);
        set->SetValue(c.Given);
        EXPECT_EQ(set->GetValue(), c.Stored) << "set";
    }

    TOwned<TState> flags = MakeOwned<TState>(std::vector<double>{1, 0, 2}, TStateType::Boolean);
    EXPECT_EQ(flags->Values, (std::vector<TStateValue>{true, false, true}));
}

TEST(State, WithoutValuesReadsZeroAndStoresNothing) {
    const std::vector<std::pair<TStateType, TStateValue>> zeros = {
        {TStateType::Boolean, false}, {TStateType::Integer, int32_t{0}}, {TStateType::Double, 0.0}};
    for (const auto& [type, zero] : zeros) {
        TOwned<TState> state = MakeOwned<TState>(std::vector<double>{}, type);
        state->SetIndex(5);
        EXPECT_EQ(state->Current, 0);
        state->SetValue(3);
        state->SetItem(-1, 3);
        EXPECT_TRUE(state->Values.empty());
        // Comparing variants also compares which type they hold, so the zero must be of the
        // element type.
        EXPECT_EQ(state->GetValue(), zero);
    }
}
