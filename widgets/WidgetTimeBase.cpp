/*
 * Builds the time base controls and switches the frame between two heights. The constructor
 * measures both heights from the finished layout, and SelectHeight moves the lower controls, shows
 * or hides the Zoom panel and resizes the frame.
 */
#include "widgets/WidgetTimeBase.h"

TFrameTimeBase::TFrameTimeBase(QWidget* Owner) : TFrame(Owner, 172, 110) {
    Build({
        {TLayoutRow::Panel, "TimebasePanel", "", 0, 0, 172, 110, "", "alClient"},
        {TLayoutRow::Button, "RepeatButton", "TimebasePanel", 7, 84, 76, 21, "REPEAT",
         "disabled, group 142, all up"},
        {TLayoutRow::Button, "TraceButton", "TimebasePanel", 89, 84, 76, 21, "TRACE",
         "disabled, group 143, all up"},
        {TLayoutRow::Range, "Value", "TimebasePanel", 7, 55, 158, 25, "", ""},
        {TLayoutRow::Button, "Prev", "Value", 136, 0, 22, 25, "", "alRight, glyph"},
        {TLayoutRow::Button, "Next", "Value", 0, 0, 22, 25, "", "alLeft, glyph"},
        {TLayoutRow::Panel, "Display", "Value", 21, 0, 115, 25, "", ""},
        {TLayoutRow::Panel, "Zoom", "TimebasePanel", 2, 2, 165, 52, "", ""},
        {TLayoutRow::Shape, "Led", "Zoom", 4, 6, 15, 15, "", "circle"},
        {TLayoutRow::Panel, "Offset", "Zoom", 5, 27, 159, 23, "OFFSET", "disabled"},
        {TLayoutRow::Panel, "Scale", "Zoom", 119, 4, 45, 20, "", ""},
        {TLayoutRow::Panel, "Intro", "Zoom", 71, 4, 45, 20, "", ""},
        {TLayoutRow::Panel, "Frame", "Zoom", 24, 4, 44, 20, "LIVE", "disabled"},
    });
    TimebasePanel = Find<TPanel>("TimebasePanel");
    RepeatButton = Find<TSpeedButton>("RepeatButton");
    TraceButton = Find<TSpeedButton>("TraceButton");
    Value = Find<TFrameRange>("Value");
    Zoom = Find<TPanel>("Zoom");
    Led = Find<TShape>("Led");
    Offset = Find<TPanel>("Offset");
    Scale = Find<TPanel>("Scale");
    Intro = Find<TPanel>("Intro");
    Frame = Find<TPanel>("Frame");
    AllowFastClicks({RepeatButton, TraceButton});
    // Must follow Build, as it measures the laid-out Zoom panel: 110 and 110 - 52 = 58.
    Heights = {height(), height() - Zoom->height()};
}

void TFrameTimeBase::SelectHeight(int I) {
    // Checked before the narrowing to uint8_t, which would turn 256 into 0.
    if (I < 0 || I > 1) return;
    const bool changed = I != SelectedHeight;
    SelectedHeight = static_cast<uint8_t>(I);
    // Taken from the current height, so it has to come before SetFrameHeight. Going from 110 to 58
    // gives 52 and moves Value from 55 to 3 and the buttons from 84 to 32; going back gives -52
    // and restores them. Selecting the same height again gives 0.
    const int shift = height() - Heights[SelectedHeight];
    for (QWidget* control : {static_cast<QWidget*>(Value), static_cast<QWidget*>(RepeatButton),
                             static_cast<QWidget*>(TraceButton)})
        control->move(control->x(), control->y() - shift);
    if (changed) Zoom->setVisible(SelectedHeight == 0);
    SetFrameHeight(Heights[SelectedHeight]);
}
