/*
 * Ties an actor to a control of its director's window and steers that control's enabled state.
 * Create lets Bind pick a control first and climbs the owner chain only when none was chosen;
 * OwnControl, settled there, decides whether enabling, activating and deactivating reach the
 * control. The index widget keeps a current and a previous entry, which stepping, selection and
 * the default action share.
 */
#include "widgets/Widget.h"

#include "kernel/Director.h"

#include <QWidget>

void TWidget::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // An override may have chosen a control here, in which case the climb below is skipped.
    Bind();
    if (!Control && OwnerActor()) {
        for (TActor* up = OwnerActor(); up; up = up->OwnerActor()) {
            if (auto* widget = dynamic_cast<TWidget*>(up)) {
                SetControl(widget->Control);
                Bind();
                // Bind has just claimed the borrowed control, as it is neither window; without
                // this reset two widgets would drive its enabled state.
                OwnControl = false;
                break;
            }
            if (dynamic_cast<TDirector*>(up)) {
                SetControl(DirectorForm() ? DirectorForm() : RootForm());
                Bind();
                break;
            }
        }
    }
    if (OwnControl) SetEnabled(true);
}

void TWidget::Bind() {
    if (Control && Control != DirectorForm() && Control != RootForm()) OwnControl = true;
}

void TWidget::SetControl(QWidget* AControl) {
    Control = AControl;
    OwnControl = false;
}

// Receivers of the signal may free the widget: its control is left alone then.
void TWidget::SetEnabled(bool Value) {
    const TActorWatch self(this);
    TActor::SetEnabled(Value);
    if (!self.Gone()) MirrorEnabled(Enabled);
}

void TWidget::Activate() {
    const TActorWatch self(this);
    TActor::Activate();
    if (!self.Gone()) MirrorEnabled(Enabled);
}

void TWidget::Deactivate() {
    // The control goes first, so nothing of this widget is touched once the inherited call has
    // run.
    MirrorEnabled(false);
    TActor::Deactivate();
}

void TWidget::MirrorEnabled(bool Value) {
    if (OwnControl && Control) Control->setEnabled(Value);
}

QWidget* TWidget::DirectorForm() const {
    return Director ? static_cast<QWidget*>(Director->Form) : nullptr;
}

QWidget* TWidget::RootForm() const {
    auto* root = dynamic_cast<TDirector*>(Root);
    return root ? static_cast<QWidget*>(root->Form) : nullptr;
}

void TKeyWidget::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    for (TActor* up = OwnerActor(); up && !dynamic_cast<TDirector*>(up); up = up->OwnerActor())
        if (auto* keyed = dynamic_cast<TKeyWidget*>(up)) {
            Key = keyed->Key;
            break;
        }
}

void TIndexWidget::SetItemIndex(int32_t Value) {
    if (Value != ItemIndex) PreviousIndex = ItemIndex;
    // With Minimum 0, a count of 5 and entry 3, a Value of 7 selects entry 0 and leaves 3 as
    // PreviousIndex.
    ItemIndex = Value >= Minimum && Value < GetCount() ? Value : 0;
}

bool TIndexWidget::StepUp() {
    return StepTo(int64_t{GetItemIndex()} + Step);
}

bool TIndexWidget::StepDown() {
    return StepTo(int64_t{GetItemIndex()} - Step);
}

// In 64 bits, so that a step near the ends of the 32-bit range cannot wrap into range.
bool TIndexWidget::StepTo(int64_t Next) {
    const int32_t count = GetCount();
    if (count <= 1 || Next < Minimum || Next > int64_t{count} - 1) return false;
    // SetItemIndex records the entry being left, so the old value is put back: with previous 1, a
    // step from 4 to 5 still leaves 1 for DefaultAction.
    const int32_t previous = PreviousIndex;
    SetItemIndex(static_cast<int32_t>(Next));
    PreviousIndex = previous;
    return true;
}

bool TIndexWidget::DefaultAction() {
    const bool changed = ItemIndex != PreviousIndex;
    // Passed by value, so overwriting PreviousIndex inside does no harm: entry 5 with previous 2
    // becomes entry 2 with previous 5.
    SetItemIndex(PreviousIndex);
    return changed;
}
