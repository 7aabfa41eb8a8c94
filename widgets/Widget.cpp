#include "widgets/Widget.h"

#include "kernel/Director.h"

#include <QWidget>

void TWidget::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    Bind();
    if (!Control && OwnerActor()) {
        for (TActor* up = OwnerActor(); up; up = up->OwnerActor()) {
            if (auto* widget = dynamic_cast<TWidget*>(up)) {
                SetControl(widget->Control);
                Bind();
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
