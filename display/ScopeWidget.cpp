/*
 * Stores typed settings for the scope modes and shows or hides controls as the mode or a tool
 * changes. Numbers enter a TState as doubles and are converted once, on the way in. TStateControl
 * holds such states and lets a subclass swap them on the switch's state event, while the two
 * decors turn the same event, or a tool button's update, into their enabled flag.
 */
#include "display/ScopeWidget.h"

#include "display/Scope.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <utility>

// ElementType is set before the body runs, as Convert depends on it.
TState::TState(TComponent* Owner, const std::vector<double>& AValues, TStateType AElementType)
    : TComponent(Owner), ElementType(AElementType) {
    Values.reserve(AValues.size());
    for (double v : AValues)
        Values.push_back(Convert(v));
}

TState* TState::Create(TComponent* Owner, std::initializer_list<double> AValues,
                       TStateType AElementType) {
    return Make<TState>(Owner, std::vector<double>(AValues), AElementType);
}

TStateValue TState::Convert(double V) const {
    switch (ElementType) {
    case TStateType::Boolean:
        // The type returned in each case picks the variant's alternative. Any nonzero value is
        // true, so 0.2 is true here, and so is NaN.
        return V != 0;
    case TStateType::Integer:
        return RoundToInt(V);
    case TStateType::Double:
        break;
    }
    return V;
}

size_t TState::Clamped(int32_t I) const {
    // Values must not be empty, or the upper bound would be -1, below the lower one; callers check
    // first. With three values, -2 gives 0 and 7 gives 2.
    return static_cast<size_t>(std::clamp<int64_t>(I, 0, static_cast<int64_t>(Values.size()) - 1));
}

TStateValue TState::GetValue() const {
    if (Values.empty()) return Convert(0);
    // Current is a public field, so it is clamped again on reading.
    return Values[Clamped(Current)];
}

void TState::SetValue(double V) {
    SetItem(Current, V);
}

void TState::SetIndex(int32_t I) {
    Current = Values.empty() ? 0 : static_cast<int32_t>(Clamped(I));
}

void TState::SetItem(int32_t I, double V) {
    if (!Values.empty()) Values[Clamped(I)] = Convert(V);
}

TState* TStateControl::GetState(int32_t I) const {
    return I >= 0 && static_cast<size_t>(I) < States.size() ? States[static_cast<size_t>(I)]
                                                            : nullptr;
}

void TStateControl::FreeOwned(TState* State) {
    // A state made under another owner is only dropped from the list, never freed.
    if (State && State->GetOwner() == this) Free(State);
}

void TStateControl::SetState(int32_t I, TState* State) {
    if (I < 0 || static_cast<size_t>(I) >= States.size()) return;
    TState*& place = States[static_cast<size_t>(I)];
    // Without this test, storing the same state again would free the one just put in place.
    if (place == State) return;
    FreeOwned(std::exchange(place, State));
}

void TStateControl::SetStateCount(int32_t N) {
    const size_t count = static_cast<size_t>(std::max(N, 0));
    while (States.size() > count) {
        TState* dropped = States.back();
        // Removed from the list before it is freed, so the list never holds a dangling pointer.
        States.pop_back();
        FreeOwned(dropped);
    }
    States.resize(count, nullptr);
}

bool TStateControl::SwitchState(TSwitch*) {
    return false;
}

// Notifying the default event also refreshes the control.
void TStateControl::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TWidget::Update(Sender, Event);
    if (self.Gone()) return;
    // A subclass returns true from SwitchState to have the default event sent; the base version
    // sends nothing.
    if (auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evState), true))
        if (SwitchState(scopeSwitch)) Notify(this, evDefault);
}

bool TModeDecor::InModeMask(uint32_t Mask, int32_t Mode) {
    // The range is tested first because a shift by 32 or more is undefined. A mask of 0x24 admits
    // modes 2 and 5.
    return Mode >= 0 && Mode < 32 && (Mask >> Mode & 1u) != 0;
}

// A decor shows and hides its control; enabling it is left to the control's own widgets, so that
// a decor shown outside its modes (inverted) never disables what it shows.
void TModeDecor::Bind() {
    TWidgetDecor::Bind();
    OwnControl = false;
}

void TModeDecor::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TWidgetDecor::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evState), true))
        SetEnabled(InModeMask(ModeMask, scopeSwitch->ScopeMode));
}

void TToolDecor::Bind() {
    TWidgetDecor::Bind();
    // Set after the base call so that this value stands, for the same reason as in
    // TModeDecor::Bind.
    OwnControl = false;
}

void TToolDecor::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TWidgetDecor::Update(Sender, Event);
    if (self.Gone()) return;
    // Updates from other tools or from a disabled button are passed over and leave the decor as it
    // is.
    auto* tool = IsMessageWhere<TToolButton>(EventBit(evUpdate), [this](TToolButton* Button, auto) {
        return Button->ToolKey == ToolKey && Button->GetEnabled();
    });
    if (tool) SetEnabled(tool->GetDown());
}
