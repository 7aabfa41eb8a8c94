#pragma once
// Settings remembered per scope mode, the widget base that swaps them when the switch changes
// mode, and the decors that show a control only in some scope modes or while a tool is down.

#include "kernel/Component.h"
#include "widgets/SimpleWidgets.h"

#include <cstdint>
#include <initializer_list>
#include <variant>
#include <vector>

class TSwitch;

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

// A widget whose settings are remembered per scope mode in its states; SwitchState swaps them when
// the switch changes mode.
class TStateControl : public TWidget {
public:
    using TWidget::TWidget;

    std::vector<TState*> States;

    // None outside the states.
    TState* GetState(int32_t I) const;
    // Replaces state I, freeing the one it replaces when the control owns it.
    void SetState(int32_t I, TState* State);
    // New places hold none; the states dropped are freed when the control owns them.
    void SetStateCount(int32_t N);

    // Saves the settings at the old mode's position and recalls the new mode's; true when
    // anything changed.
    virtual bool SwitchState(TSwitch* Switch);

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    void FreeOwned(TState* State);
};

// Enabled exactly while the switch's scope mode is in ModeMask (bit m for mode m).
class TModeDecor : public TWidgetDecor {
public:
    using TWidgetDecor::TWidgetDecor;

    uint32_t ModeMask = 0;

    // False for a mode outside 0..31.
    static bool InModeMask(uint32_t Mask, int32_t Mode);

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;
};

// Enabled exactly while the enabled tool button of its key is down.
class TToolDecor : public TWidgetDecor {
public:
    using TWidgetDecor::TWidgetDecor;

    uint8_t ToolKey = 0;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;
};
