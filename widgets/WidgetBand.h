#pragma once
// The Band frame: the spectrum mode's focus frequency and analysis bandwidth.

#include "widgets/WidgetRange.h"

class QLabel;

class TFrameBand : public TFrame {
    Q_OBJECT
public:
    explicit TFrameBand(QWidget* Owner);

    TPanel* PanelBand = nullptr;
    QLabel* TitleFrequency = nullptr;
    QLabel* TitleBandWidth = nullptr;
    TPanel* DisplayEdge = nullptr;
    TFrameRange* BandWidth = nullptr;
};
