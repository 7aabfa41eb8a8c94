#pragma once
// Settings remembered per scope mode, the widget base that swaps them when the switch changes
// mode, and the decors that show a control only in some scope modes or while a tool is down.

#include "kernel/Component.h"

#include <cstdint>
#include <initializer_list>
#include <variant>
#include <vector>

enum class TStateType : uint8_t { Boolean, Integer, Double };
using TStateValue = std::variant<bool, int32_t, double>;

// A row of values of one element type with a current position; not an actor.
class TState : public TComponent {
public:
    // Each value is converted to ElementType as SetValue converts it.
    TState(TComponent* Owner, const std::vector<double>& Values, TStateType ElementType);
    static TState* Create(TComponent* Owner, std::initializer_list<double> Values,
                          TStateType ElementType);

    int32_t Current = 0;
    const TStateType ElementType;
    std::vector<TStateValue> Values;

    // The element type's zero when there are no values.
    TStateValue GetValue() const;
    // Booleans from nonzero; integers rounded and saturated, NaN giving 0.
    void SetValue(double V);
    // Current := I clamped to the values.
    void SetIndex(int32_t I);
    // Stores at I clamped to the values; nothing without values.
    void SetItem(int32_t I, double V);

private:
    TStateValue Convert(double V) const;
    size_t Clamped(int32_t I) const;
};
