/*
 * Lays out the function generator's lamp, title, waveform display and six value panels, and keeps
 * a pointer to each for the code that fills them.
 */
#include "widgets/WidgetWave.h"

#include <QLabel>

TFrameWave::TFrameWave(QWidget* Owner) : TFrame(Owner, 174, 224) {
    // WaveDisplay is inset by 2 on each side, 2 + 157 + 2 = 161, so that it does not paint over
    // the bevel of its border panel. The value panels stand in rows 24 apart, at 150, 174 and 198.
    Build({
        {TLayoutRow::Panel, "WavePanel", "", 0, 0, 174, 224, "", "alClient"},
        {TLayoutRow::Shape, "LedWave", "WavePanel", 7, 6, 15, 15, "", "circle"},
        {TLayoutRow::Label, "LabelWave", "WavePanel", 34, 8, 138, 15, "FUNCTION GENERATOR", ""},
        {TLayoutRow::Panel, "BorderWaveDisplay", "WavePanel", 6, 25, 161, 123, "", "bevel 2"},
        {TLayoutRow::PaintBox, "WaveDisplay", "BorderWaveDisplay", 2, 2, 157, 119, "", ""},
        {TLayoutRow::Panel, "Frequency", "WavePanel", 6, 174, 88, 20, "-", "colour clSilver"},
        {TLayoutRow::Panel, "Symmetry", "WavePanel", 97, 174, 70, 20, "-", "colour clSilver"},
        {TLayoutRow::Panel, "Amplitude", "WavePanel", 6, 198, 88, 20, "-", "colour clSilver"},
        {TLayoutRow::Panel, "Offset", "WavePanel", 97, 198, 70, 20, "-", "colour clSilver"},
        {TLayoutRow::Panel, "Waveform", "WavePanel", 6, 150, 88, 20, "-", "colour clSilver"},
        {TLayoutRow::Panel, "Output", "WavePanel", 97, 150, 70, 20, "-", "colour clSilver"},
    });
    // Done after Build, which creates the controls; each string has to match its row's name.
    WavePanel = Find<TPanel>("WavePanel");
    LedWave = Find<TShape>("LedWave");
    LabelWave = Find<QLabel>("LabelWave");
    BorderWaveDisplay = Find<TPanel>("BorderWaveDisplay");
    WaveDisplay = Find<TPaintBox>("WaveDisplay");
    Frequency = Find<TPanel>("Frequency");
    Symmetry = Find<TPanel>("Symmetry");
    Amplitude = Find<TPanel>("Amplitude");
    Offset = Find<TPanel>("Offset");
    Waveform = Find<TPanel>("Waveform");
    Output = Find<TPanel>("Output");
}
