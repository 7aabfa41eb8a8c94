/*
 * Lays out a lamp and seven read-out panels from a table, then keeps a pointer to each so that
 * other code can reach them.
 */
#include "widgets/WidgetCapture.h"

TFrameCapture::TFrameCapture(QWidget* Owner) : TFrame(Owner, 172, 110) {
    // Positions are relative to the parent named in the third column. The two columns start at 7
    // and 88 and are 78 wide, which leaves a gap of 3.
    Build({
        {TLayoutRow::Panel, "Panel", "", 0, 0, 172, 110, "", "alRight"},
        {TLayoutRow::Shape, "Led", "Panel", 6, 8, 15, 15, "", "circle"},
        {TLayoutRow::Panel, "SampleRate", "Panel", 88, 31, 78, 22, "-", "colour 108"},
        {TLayoutRow::Panel, "CaptureDuration", "Panel", 7, 31, 78, 22, "-", "colour clNavy"},
        {TLayoutRow::Panel, "DataRecorder", "Panel", 7, 82, 78, 22, "-", "colour 6309217"},
        {TLayoutRow::Panel, "DataMode", "Panel", 88, 82, 78, 22, "-", "colour 6309217"},
        {TLayoutRow::Panel, "DisplayMode", "Panel", 88, 56, 78, 22, "-", "colour 6309217"},
        {TLayoutRow::Panel, "PhosphorMode", "Panel", 7, 56, 78, 22, "-", "colour 6309217"},
        {TLayoutRow::Panel, "ViewMode", "Panel", 26, 5, 140, 23, "-", "colour 6309217"},
    });
    // The lookups go by row name, so renaming a row means changing its string here too.
    Panel = Find<TPanel>("Panel");
    Led = Find<TShape>("Led");
    SampleRate = Find<TPanel>("SampleRate");
    CaptureDuration = Find<TPanel>("CaptureDuration");
    DataRecorder = Find<TPanel>("DataRecorder");
    DataMode = Find<TPanel>("DataMode");
    DisplayMode = Find<TPanel>("DisplayMode");
    PhosphorMode = Find<TPanel>("PhosphorMode");
    ViewMode = Find<TPanel>("ViewMode");
}
