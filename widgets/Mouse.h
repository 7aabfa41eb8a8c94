#pragma once
// Mouse widgets: one that turns its control's mouse events into pending actor events (State for a
// press or a release, Value for a move), and the mouse-focus robot that picks a display's pointer
// while a cursor on it is hovered or dragged.

#include "kernel/Robot.h"
#include "widgets/Controls.h"
#include "widgets/Widget.h"

#include <array>
#include <cstdint>

// Events go out at the director's next idle pass, so moves coalesce into one Value; but a press
// or a release first delivers what is still pending (State, then Value), so that no press,
// release or drag step is lost between two idle passes.
class TMouseWidget : public TWidget {
public:
    using TWidget::TWidget;

    bool Pressed = false;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t PressX = 0;
    int32_t PressY = 0;
    TMouseButton Button = mbLeft;
    TShiftState Shift = 0;

    void MouseDown(const TMouseInfo& Info);
    // A move without the pressed button held is the release the control never reported.
    void MouseMove(const TMouseInfo& Info);
    void MouseUp(const TMouseInfo& Info);

    void Activate() override;
    void Deactivate() override;

private:
    // False when a receiver freed this widget.
    bool DeliverPending();
    void Store(const TMouseInfo& Info);
};

// What the mouse focus reads of a cursor drawn on a display (the display's cursor drawings
// implement it; they are robots whose Index is the cursor index): the axis it lies on.
class TFocusCursor {
public:
    // 0 horizontal, 1 vertical.
    virtual int32_t GetAxis() const = 0;

protected:
    ~TFocusCursor() = default;
};

// Cursor states of a drawn cursor: 0 hidden, 1 normal, 2 hovered, 3 captured. It subscribes to
// each drawn cursor that announces itself and tracks its State.
class TMouseFocus : public TRobot {
public:
    using TRobot::TRobot;

    static constexpr int StateCount = 5;

    std::array<int16_t, StateCount> PointerShapes{0, 0, 0, -3, 0};
    std::array<bool, StateCount> StateFlags{};
    // Per cursor axis (0 horizontal, 1 vertical), the hovered or captured cursor indexes.
    std::array<uint32_t, 2> CursorSets{};

    // The pointer code of the current state.
    int16_t GetFocus() const;
    // A cursor of Axis with index Cursor (0 to 31) is now in CursorState; others are ignored.
    void Track(int32_t Axis, int32_t Cursor, int32_t CursorState);

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    void SelectTopState();
};
