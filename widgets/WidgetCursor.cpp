/*
 * Lays out the cursor read-outs and offers them by number as well as by name. The constructor
 * fills two lookup tables from the named pointers, and the getters check their indices before
 * reading them.
 */
#include "widgets/WidgetCursor.h"

TFrameCursor::TFrameCursor(QWidget* Owner) : TFrame(Owner, 172, 110) {
    Build({
        {TLayoutRow::Panel, "Panel", "", 0, 0, 172, 110, "", "alRight"},
        {TLayoutRow::Panel, "IDX", "Panel", 6, 82, 88, 22, "FREQUENCY", "disabled"},
        {TLayoutRow::Panel, "XD", "Panel", 6, 56, 88, 22, "PERIOD", "disabled"},
        {TLayoutRow::Panel, "XM", "Panel", 6, 31, 88, 22, "-", "colour clNavy"},
        {TLayoutRow::Panel, "XP", "Panel", 6, 6, 88, 22, "-", "colour clNavy"},
        {TLayoutRow::Panel, "YP", "Panel", 97, 6, 70, 22, "-", "colour clOlive"},
        {TLayoutRow::Panel, "YM", "Panel", 97, 31, 70, 22, "-", "colour clOlive"},
        {TLayoutRow::Panel, "YD", "Panel", 97, 56, 70, 22, "VOLTAGE", "disabled"},
        {TLayoutRow::Panel, "DYDX", "Panel", 97, 82, 70, 22, "DV / DT", "disabled"},
    });
    Panel = Find<TPanel>("Panel");
    IDX = Find<TPanel>("IDX");
    XD = Find<TPanel>("XD");
    XM = Find<TPanel>("XM");
    XP = Find<TPanel>("XP");
    YP = Find<TPanel>("YP");
    YM = Find<TPanel>("YM");
    YD = Find<TPanel>("YD");
    DYDX = Find<TPanel>("DYDX");
    // Filled after the lookups, since the tables copy the pointers. Columns 0 and 2 are the same
    // panel, so a text written for one replaces the other's.
    ValuePanels = {{{XM, XP, XM}, {YM, YP, YM}}};
    MeterPanels = {XD, YD, IDX, DYDX};
}

TPanel* TFrameCursor::GetCursorPanel(int Axis, int Column) const {
    // Tested while still signed: a negative index cast to size_t would become a huge one.
    if (Axis < 0 || Axis > 1 || Column < 0 || Column > 2) return nullptr;
    return ValuePanels[static_cast<size_t>(Axis)][static_cast<size_t>(Column)];
}

TPanel* TFrameCursor::GetMeterPanel(int I) const {
    return I >= 0 && I < 4 ? MeterPanels[static_cast<size_t>(I)] : nullptr;
}
