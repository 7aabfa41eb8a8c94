#pragma once
// The simple widgets, each on one control: a button widget on a speed button, an LED on a shape,
// a caption that shows another actor's text, decors that show or hide their control, and a
// decorator that combines decors.

#include "widgets/Widget.h"

#include <array>
#include <cstdint>
#include <vector>

class TSpeedButton;

// Follows its speed button's down state; a click signals the widget's own event.
class TButtonWidget : public TWidget {
public:
    using TWidget::TWidget;

    bool Down = false;

    virtual bool GetDown() const { return Down; }
    void SetDown(bool Value);
    TSpeedButton* Button() const;

    void Activate() override;
    void Deactivate() override;
    void Changed(void* Sender) override;
};

// An LED of six states on a shape. The flash states fall back to state 1 once they have been held
// for the hold time, counted in ticks (its own event) of the clock with index 0.
class TLedWidget : public TWidget {
public:
    using TWidget::TWidget;

    static constexpr int StateCount = 6;

    uint8_t State = 0;
    std::array<uint32_t, StateCount> Colours{0, 0, 65280, 65280, 255, 255};
    uint32_t FlashStates = 20;
    int32_t Countdown = 0;
    int32_t HoldTime = 200;
    int32_t HoldTicks = 0;

    void SetColour(int32_t AState, uint32_t Colour);
    // A disabled LED shows state 0; a state above 5 changes nothing.
    void SetState(int32_t AState);

    void Refresh() override;
    void SetEnabled(bool Value) override;
    void Activate() override;
    void Deactivate() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Shows its source's text (its owner's by default) as its control's caption.
class TCaptionWidget : public TWidget {
public:
    using TWidget::TWidget;

    TActor* Source = nullptr;
    TEventMask EventMask = 0;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Shows its control exactly while it is active and enabled (or disabled, when inverted).
class TWidgetDecor : public TWidget {
public:
    using TWidget::TWidget;

    bool Inverted = false;

    virtual void ApplyVisibility();
    virtual bool IsShown() const;
    void SetInverted(bool Value);

    void Activate() override;
    void Deactivate() override;
    void SetEnabled(bool Value) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Shown when its own condition holds and its members' do: all of them (All), or any.
class TDecorator : public TWidgetDecor {
public:
    using TWidgetDecor::TWidgetDecor;

    bool All = false;
    std::vector<TWidgetDecor*> Members;

    // I may be the member count, which adds a member; the decorator adopts it and takes its
    // events, and the member gives up its control.
    void SetMember(int32_t I, TWidgetDecor* Member);
    TWidgetDecor* GetMember(int32_t I) const;

    bool IsShown() const override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
