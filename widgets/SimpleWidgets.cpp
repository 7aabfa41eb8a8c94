/*
 * Implements widgets that each mirror one piece of state onto a control: a button's down state, an
 * LED's colour, a caption or visibility. Activate and Deactivate connect and release the control,
 * while Update reacts to events from other actors. The LED counts clock ticks to end a flash.
 * Decors signal after each visibility pass, and a decorator listens to its members' signals to
 * work out its own visibility, so a change in a member travels upward through nested decorators.
 */
#include "widgets/SimpleWidgets.h"

#include "kernel/Clock.h"
#include "widgets/Controls.h"

#include <QWidget>

#include <algorithm>

TSpeedButton* TButtonWidget::Button() const {
    return qobject_cast<TSpeedButton*>(Control);
}

void TButtonWidget::SetDown(bool Value) {
    if (Value == Down) return;
    // Down changes before the button does, so a call back with the same value ends at the test
    // above.
    Down = Value;
    if (TSpeedButton* button = Button(); button && button->Down() != Down) button->SetDown(Down);
}

void TButtonWidget::Activate() {
    TSpeedButton* button = Button();
    if (button) button->OnClick = [this](TSpeedButton* b) { Changed(b); };
    TWidget::Activate();
    // Down may have changed while no button followed it, so the button is brought in line here.
    if (button && button->Down() != Down) button->SetDown(Down);
    SetEnabled(Enabled);
}

void TButtonWidget::Deactivate() {
    if (TSpeedButton* button = Button()) button->OnClick = nullptr;
    TWidget::Deactivate();
}

void TButtonWidget::Changed(void* Sender) {
    TSpeedButton* button = Button();
    if (!button || Sender != button) return;
    // The new state is stored before the base class handles the click, so receivers already read
    // the new Down.
    SetDown(button->Down());
    TWidget::Changed(Sender);
}

void TLedWidget::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    DefaultEvent = evDefault;
}

void TLedWidget::SetColour(int32_t AState, uint32_t Colour) {
    if (AState < 0 || AState >= StateCount) return;
    Colours[static_cast<size_t>(AState)] = Colour;
    if (AState == State) Refresh();
}

void TLedWidget::SetState(int32_t AState) {
    if (AState < 0 || AState >= StateCount) return;
    if (!Enabled) AState = 0;
    // Reloaded even when the state stays the same, so setting a flash state again restarts its
    // hold time.
    Countdown = HoldTicks;
    if (AState == State) return;
    State = static_cast<uint8_t>(AState);
    Signal(DefaultEvent, false);
}

void TLedWidget::Refresh() {
    if (auto* shape = qobject_cast<TShape*>(Control)) shape->SetBrushColour(Colours[State]);
}

void TLedWidget::SetEnabled(bool Value) {
    TWidget::SetEnabled(Value);
    // The base call comes first because SetState reads Enabled and forces state 0 while it is
    // false.
    SetState(Enabled ? 1 : 0);
}

void TLedWidget::Activate() {
    TWidget::Activate();
    if (Control) Control->setEnabled(true);
    SetEnabled(true);
}

void TLedWidget::Deactivate() {
    TWidget::Deactivate();
    SetEnabled(true);
    if (Control) Control->setEnabled(false);
}

void TLedWidget::Update(TActor* Sender, TActorEvent Event) {
    auto* clock = dynamic_cast<TClock*>(Sender);
    // Clocks with another index are treated like any other sender and neither subscribed to nor
    // counted.
    if (clock && clock->Index != 0) clock = nullptr;
    if (clock && Event == evReset) clock->Subscribe(this, true);
    TWidget::Update(Sender, Event);
    if (!clock) return;
    if (Event == evReset) {
        const int32_t interval = std::max(clock->GetInterval(), 1);
        // Rounds up, so a flash is not cut short: HoldTime 200 with an interval of 55 gives 254 /
        // 55 = 4 ticks. The interval is at least 1 to avoid a division by zero.
        HoldTicks = (HoldTime + interval - 1) / interval;
    } else if (Event == clock->Kind && (FlashStates & (uint32_t{1} << State)) && Countdown > 0) {
        // FlashStates 20 has bits 2 and 4 set, so those states count down. With a Countdown of 4,
        // the fourth tick finds 1 and returns to state 1, which is not in the default mask and so
        // stays.
        if (Countdown-- == 1) SetState(1);
    }
}

void TCaptionWidget::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    Source = OwnerActor();
    // The field hides the function of the same name, hence the leading :: on the call.
    EventMask = ::EventMask({evReset, evChange, evUpdate, evSelect, evActive, evStatus, evRefresh});
}

void TCaptionWidget::Update(TActor* Sender, TActorEvent Event) {
    TWidget::Update(Sender, Event);
    // The null test matters when Source is null too, since the two would then compare equal.
    if (!Sender || Sender != Source || !InMask(EventMask, Event)) return;
    Name = Source->GetName();
    const QString caption = QString::fromStdString(Name);
    // An unchanged caption is not set again, which spares the control needless work.
    if (Control && ControlCaption(Control) != caption) SetControlCaption(Control, caption);
}

void TWidgetDecor::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    DefaultEvent = evDefault;
}

bool TWidgetDecor::IsShown() const {
    // Enabled and Inverted must differ: a disabled decor shows when inverted, an enabled one when
    // not. Neither shows while inactive.
    return (Enabled != Inverted) && Active;
}

// A decor that found no control of its own has the window: that one it never hides.
void TWidgetDecor::ApplyVisibility() {
    if (Active && Control && Control != DirectorForm() && Control != RootForm())
        Control->setVisible(IsShown());
    // Sent even when the control was left alone, because a decorator's member has no control and
    // reports its condition only through this signal.
    Signal(DefaultEvent, false);
}

void TWidgetDecor::SetInverted(bool Value) {
    Inverted = Value;
    ApplyVisibility();
}

void TWidgetDecor::Activate() {
    TWidget::Activate();
    ApplyVisibility();
}

void TWidgetDecor::Deactivate() {
    TWidget::Deactivate();
    ApplyVisibility();
}

void TWidgetDecor::SetEnabled(bool Value) {
    TWidget::SetEnabled(Value);
    ApplyVisibility();
}

void TDecorator::Create(TComponent* Owner, int32_t AIndex) {
    TWidgetDecor::Create(Owner, AIndex);
    // Enabled from the start, so its members decide until someone disables the decorator itself.
    SetEnabled(true);
}

void TDecorator::SetMember(int32_t I, TWidgetDecor* Member) {
    const auto count = static_cast<int32_t>(Members.size());
    if (!Member || I < 0 || I > count) return;
    // With two members, index 2 appends and index 3 is refused, so the list has no gaps.
    if (I == count)
        Members.push_back(Member);
    else
        Members[static_cast<size_t>(I)] = Member;
    Adopt(Member);
    // Without a control the member only signals, and the decorator alone shows or hides. Its event
    // becomes evUpdate because that is what Update waits for.
    Member->SetControl(nullptr);
    Member->Handler = this;
    Member->DefaultEvent = evUpdate;
    // A member freed on its own says so, and leaves the members.
    Member->AcceptMask |= EventBit(evDeath);
}

TWidgetDecor* TDecorator::GetMember(int32_t I) const {
    return I >= 0 && static_cast<size_t>(I) < Members.size() ? Members[static_cast<size_t>(I)]
                                                             : nullptr;
}

bool TDecorator::IsShown() const {
    auto shown = [](const TWidgetDecor* m) { return m->IsShown(); };
    // With no members, all_of is true and any_of is false, so an empty decorator can show only
    // when All is set. IsShown is virtual, so a member may itself be a decorator.
    const bool members = All ? std::all_of(Members.begin(), Members.end(), shown)
                             : std::any_of(Members.begin(), Members.end(), shown);
    return members && TWidgetDecor::IsShown();
}

void TDecorator::Update(TActor* Sender, TActorEvent Event) {
    TWidgetDecor::Update(Sender, Event);
    // The sender is matched by address, which needs no cast of a member that is announcing its
    // death.
    const auto member = std::find(Members.begin(), Members.end(), Sender);
    if (!Sender || member == Members.end()) return;
    if (Event == evDeath)
        Members.erase(member);
    else if (Event == evUpdate)
        ApplyVisibility();
}
