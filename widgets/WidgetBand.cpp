#include "widgets/WidgetBand.h"

#include <QLabel>

// The bandwidth's Display sits between Prev and Next, as in the other range frames, so that it
// takes none of Prev's clicks.
TFrameBand::TFrameBand(QWidget* Owner) : TFrame(Owner, 172, 98) {
    Build({
        {TLayoutRow::Panel, "PanelBand", "", 0, 0, 172, 98, "", "alClient"},
        {TLayoutRow::Label, "TitleFrequency", "PanelBand", 35, 8, 126, 17, "FOCUS FREQUENCY", ""},
        {TLayoutRow::Label, "TitleBandWidth", "PanelBand", 25, 53, 145, 17, "ANALYSIS BANDWIDTH",
         ""},
        {TLayoutRow::Panel, "DisplayEdge", "PanelBand", 7, 25, 159, 21, "-", "colour 5921370"},
        {TLayoutRow::Range, "BandWidth", "PanelBand", 6, 69, 158, 21, "", ""},
        {TLayoutRow::Button, "Prev", "BandWidth", 0, 0, 22, 21, "", "glyph"},
        {TLayoutRow::Button, "Next", "BandWidth", 136, 0, 22, 21, "", "glyph"},
        {TLayoutRow::Panel, "Display", "BandWidth", 21, 0, 115, 21, "", ""},
    });
    PanelBand = Find<TPanel>("PanelBand");
    TitleFrequency = Find<QLabel>("TitleFrequency");
    TitleBandWidth = Find<QLabel>("TitleBandWidth");
    DisplayEdge = Find<TPanel>("DisplayEdge");
    BandWidth = Find<TFrameRange>("BandWidth");
}
