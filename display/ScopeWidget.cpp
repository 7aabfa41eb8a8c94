#include "display/ScopeWidget.h"

#include "kernel/Rounding.h"

#include <algorithm>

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
        return V != 0;
    case TStateType::Integer:
        return RoundToInt(V);
    case TStateType::Double:
        break;
    }
    return V;
}

size_t TState::Clamped(int32_t I) const {
    return static_cast<size_t>(std::clamp<int64_t>(I, 0, static_cast<int64_t>(Values.size()) - 1));
}

TStateValue TState::GetValue() const {
    if (Values.empty()) return Convert(0);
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
