#pragma once
// The widget: an actor tied to at most one control of the director's window. Only the widget that
// owns its control mirrors its Enabled state into it; a widget that borrows an enclosing widget's
// control, or the window itself, leaves the control's Enabled alone.
// A director's Form, when set, is the QWidget of its window.
// The value widgets below add, class by class, a key, a default, a real value and an entry index.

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

// Carries a number (a channel, a tool) down the ownership tree: a new key widget takes the key of
// the nearest key widget above it, up to its director. A later SetKey is not pushed down.
class TKeyWidget : public TWidget {
public:
    using TWidget::TWidget;

    int32_t Key = 0;

    virtual void SetKey(int32_t Value) { Key = Value; }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TDefaultWidget : public TKeyWidget {
public:
    using TKeyWidget::TKeyWidget;

    double Default = 0;

    virtual double GetDefault() const { return Default; }
    virtual void SetDefault(double Value) { Default = Value; }
};

// Subclasses that keep their value elsewhere redirect both; neither signals.
class TRealWidget : public TDefaultWidget {
public:
    using TDefaultWidget::TDefaultWidget;

    double Value = 0;

    virtual void SetValue(double AValue) { Value = AValue; }
    virtual double GetValue() const { return Value; }
};

// An entry index with stepping. Stepping keeps PreviousIndex, so DefaultAction toggles between
// the last two entries chosen through SetItemIndex. The entry is ItemIndex: the actor's own Index
// is its place among its siblings.
class TIndexWidget : public TRealWidget {
public:
    using TRealWidget::TRealWidget;

    int32_t ItemIndex = 0;
    int32_t Step = 1;
    int32_t PreviousIndex = 0;
    int32_t Minimum = -2147483647;

    virtual int32_t GetCount() const { return 2147483647; }
    virtual int32_t GetItemIndex() const { return ItemIndex; }
    // An index below Minimum or not below GetCount becomes 0.
    virtual void SetItemIndex(int32_t Value);
    virtual bool StepUp();
    virtual bool StepDown();
    virtual bool DefaultAction();

private:
    bool StepTo(int64_t Next);
};
