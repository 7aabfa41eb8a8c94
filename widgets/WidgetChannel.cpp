/*
 * Builds the input settings of one channel around a nested range frame and rearranges them by
 * coupling mode. The constructor lays out the table and looks the controls up by name;
 * SetCouplingMode then changes only sizes, positions, one caption and one panel's visibility, so
 * it can be called repeatedly.
 */
#include "widgets/WidgetChannel.h"

TFrameChannel::TFrameChannel(QWidget* Owner) : TFrame(Owner, 136, 112) {
    // The rows under InputScale put Prev on the right and Next on the left, the reverse of the
    // range frame's own layout.
    Build({
        {TLayoutRow::Panel, "InputPanel", "", 0, 0, 136, 112, "", "alClient"},
        {TLayoutRow::Shape, "Light", "InputPanel", 6, 8, 15, 15, "", "circle"},
        {TLayoutRow::Button, "Enable", "InputPanel", 7, 84, 59, 21, "ON",
         "disabled, group 1, all up"},
        {TLayoutRow::Range, "InputScale", "InputPanel", 6, 55, 123, 25, "", ""},
        {TLayoutRow::Button, "Prev", "InputScale", 101, 0, 22, 25, "", "alRight, glyph"},
        {TLayoutRow::Button, "Next", "InputScale", 0, 0, 22, 25, "", "alLeft, glyph"},
        {TLayoutRow::Panel, "Display", "InputScale", 21, 0, 80, 25, "", ""},
        {TLayoutRow::Button, "Coupling", "InputPanel", 50, 84, 36, 21, "AC",
         "disabled, group 99, all up"},
        {TLayoutRow::Panel, "ProbeScale", "InputPanel", 94, 6, 35, 20, "", ""},
        {TLayoutRow::Panel, "BNCSource", "InputPanel", 60, 6, 32, 20, "", ""},
        {TLayoutRow::Panel, "InputOffset", "InputPanel", 70, 29, 59, 23, "", ""},
        {TLayoutRow::Panel, "Title", "InputPanel", 24, 6, 32, 20, "", ""},
        {TLayoutRow::Button, "Zero", "InputPanel", 70, 84, 59, 21, "ZERO",
         "disabled, group 99, all up"},
        {TLayoutRow::Panel, "InputRange", "InputPanel", 7, 29, 59, 23, "", ""},
    });
    InputPanel = Find<TPanel>("InputPanel");
    Light = Find<TShape>("Light");
    Enable = Find<TSpeedButton>("Enable");
    InputScale = Find<TFrameRange>("InputScale");
    Coupling = Find<TSpeedButton>("Coupling");
    ProbeScale = Find<TPanel>("ProbeScale");
    BNCSource = Find<TPanel>("BNCSource");
    InputOffset = Find<TPanel>("InputOffset");
    Title = Find<TPanel>("Title");
    Zero = Find<TSpeedButton>("Zero");
    InputRange = Find<TPanel>("InputRange");
    AllowFastClicks({Enable, Coupling});
}

void TFrameChannel::SetCouplingMode(int Mode) {
    const bool none = Mode == 2;
    // With a coupling, Enable spans 7 to 47, Coupling 50 to 86 and Zero 89 to 129. Without one,
    // Enable runs to 66 and Zero starts at 70.
    Enable->resize(none ? 59 : 40, Enable->height());
    Zero->setGeometry(none ? 70 : 89, Zero->y(), none ? 59 : 40, Zero->height());
    if (Mode >= 0 && Mode <= 2)
        SetControlCaption(Coupling, Mode == 0 ? "AC" : Mode == 1 ? "RF" : "-");
    // A wide Title ends at 66 and ProbeScale starts at 70, leaving no room for BNCSource at 60 to
    // 92, so it is hidden. A mode outside 0 to 2 gets the narrow layout of mode 0.
    const bool wide = Mode == 1 || Mode == 2;
    Title->resize(wide ? 42 : 34, Title->height());
    ProbeScale->setGeometry(wide ? 70 : 94, ProbeScale->y(), wide ? 59 : 35, ProbeScale->height());
    BNCSource->setVisible(!wide);
}
