#pragma once
// The widget: an actor tied to at most one control of the director's window. Only the widget that
// owns its control mirrors its Enabled state into it; a widget that borrows an enclosing widget's
// control, or the window itself, leaves the control's Enabled alone.
// A director's Form, when set, is the QWidget of its window.

#include "kernel/Actor.h"

class QWidget;

class TWidget : public TActor {
public:
    using TActor::TActor;

    QWidget* Control = nullptr;
    bool OwnControl = false;

    // Picks the control; overrides choose it with SetControl, then call the inherited one.
    virtual void Bind();
    virtual void SetControl(QWidget* AControl);

    void SetEnabled(bool Value) override;
    void Activate() override;
    void Deactivate() override;

    // The director's window, and the root's, as controls.
    QWidget* DirectorForm() const;
    QWidget* RootForm() const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void MirrorEnabled(bool Value);
};
