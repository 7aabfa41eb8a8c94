/*
 * Turns a control's mouse callbacks into stored fields plus pending State and Value events, and
 * derives a display's pointer shape from its cursors. In TMouseWidget, a press or release flushes
 * older pending events before it overwrites the fields, so receivers read the values that belong
 * to each event. In TMouseFocus, Update feeds Track, which keeps one bit per active cursor and
 * lets the highest raised flag decide the state.
 */
#include "widgets/Mouse.h"

#include <QWidget>

namespace {

TShiftState HeldBit(TMouseButton Button) {
    switch (Button) {
    case mbLeft:
        return ssLeft;
    case mbRight:
        return ssRight;
    case mbMiddle:
        return ssMiddle;
    default:
        return 0;
    }
}

} // namespace

void TMouseWidget::Activate() {
    if (Control) {
        TControlHooks& hooks = TControlHooks::Of(Control);
        hooks.OnMouseDown = [this](QWidget*, const TMouseInfo& m) { MouseDown(m); };
        hooks.SetOnMouseMove([this](QWidget*, const TMouseInfo& m) { MouseMove(m); });
        hooks.OnMouseUp = [this](QWidget*, const TMouseInfo& m) { MouseUp(m); };
    }
    TWidget::Activate();
}

void TMouseWidget::Deactivate() {
    TWidget::Deactivate();
    // Find may give null, for instance without a control, and then there is nothing to unhook.
    if (TControlHooks* hooks = TControlHooks::Find(Control)) {
        hooks->OnMouseDown = nullptr;
        hooks->SetOnMouseMove(nullptr);
        hooks->OnMouseUp = nullptr;
    }
}

bool TMouseWidget::DeliverPending() {
    // A receiver may free this widget during Notify, so self is checked before any member is
    // touched again, and callers must stop on false.
    const TActorWatch self(this);
    for (TActorEvent event : {evState, evValue}) {
        if (!InMask(Pending, event)) continue;
        // Taken off the pending set before sending, so the idle pass does not send it a second
        // time.
        SetPending(event, true);
        Notify(this, event);
        if (self.Gone()) return false;
    }
    return true;
}

void TMouseWidget::Store(const TMouseInfo& Info) {
    Shift = Info.Shift;
    Button = Info.Button;
    X = Info.X;
    Y = Info.Y;
}

void TMouseWidget::MouseDown(const TMouseInfo& Info) {
    if (!Enabled || !DeliverPending()) return;
    Store(Info);
    PressX = X;
    PressY = Y;
    Pressed = true;
    SetPending(evState, false);
}

void TMouseWidget::MouseMove(const TMouseInfo& Info) {
    if (!Enabled) return;
    const TShiftState held = HeldBit(Button);
    // Example: after a left press, a move whose Shift lacks ssLeft becomes a left release at the
    // move's position. Buttons without a held bit give 0 and skip this test.
    if (Pressed && held && !(Info.Shift & held)) {
        TMouseInfo release = Info;
        release.Button = Button;
        MouseUp(release);
        return;
    }
    X = Info.X;
    Y = Info.Y;
    SetPending(evValue, false);
}

void TMouseWidget::MouseUp(const TMouseInfo& Info) {
    if (!Enabled || !DeliverPending()) return;
    Store(Info);
    Pressed = false;
    SetPending(evState, false);
}

int16_t TMouseFocus::GetFocus() const {
    return State >= 0 && State < StateCount ? PointerShapes[static_cast<size_t>(State)] : 0;
}

void TMouseFocus::Track(int32_t Axis, int32_t Cursor, int32_t CursorState) {
    // Each axis has a 32-bit set, so a cursor index above 31 would shift out of range.
    if (Axis < 0 || Axis > 1 || Cursor < 0 || Cursor > 31) return;
    uint32_t& set = CursorSets[static_cast<size_t>(Axis)];
    const uint32_t bit = uint32_t{1} << Cursor;
    // Example: cursor 3 on axis 1 in state 2 sets bit 8 in CursorSets[1] and raises flag 3. Back
    // in state 1 it clears that bit, and the flag falls once both sets are empty.
    if (CursorState == 2 || CursorState == 3)
        set |= bit;
    else
        set &= ~bit;
    StateFlags[3] = CursorSets[0] != 0 || CursorSets[1] != 0;
    SelectTopState();
}

void TMouseFocus::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evReset && dynamic_cast<TFocusCursor*>(Sender)) Sender->Subscribe(this, true);
    TRobot::Update(Sender, Event);
    auto* cursor = IsClassMessage<TRobot>(EventBit(evState), true);
    // TFocusCursor is no base of TRobot, so this cast goes across to the object's other base; it
    // gives null for other robots and for a null cursor.
    if (auto* drawn = dynamic_cast<TFocusCursor*>(cursor))
        Track(drawn->GetAxis(), cursor->Index, cursor->State);
}

void TMouseFocus::SelectTopState() {
    int32_t top = 0;
    // Flags are searched from 4 down to 1; flag 0 is not read, since state 0 is the result when
    // none is raised.
    for (int32_t s = StateCount - 1; s >= 1 && top == 0; --s)
        if (StateFlags[static_cast<size_t>(s)]) top = s;
    SetState(top, false);
}
