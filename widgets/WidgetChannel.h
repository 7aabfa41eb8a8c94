#pragma once
// The frame of one analog channel's input settings.

#include "widgets/WidgetRange.h"

class QLabel;

class TFrameChannel : public TFrame {
    Q_OBJECT
public:
    explicit TFrameChannel(QWidget* Owner);

    TPanel* InputPanel = nullptr;
    TShape* Light = nullptr;
    TSpeedButton* Enable = nullptr;
    TFrameRange* InputScale = nullptr;
    TSpeedButton* Coupling = nullptr;
    TPanel* ProbeScale = nullptr;
    TPanel* BNCSource = nullptr;
    TPanel* InputOffset = nullptr;
    TPanel* Title = nullptr;
    TSpeedButton* Zero = nullptr;
    TPanel* InputRange = nullptr;

    // 0 AC, 1 RF, 2 no coupling; another mode keeps the coupling caption.
    void SetCouplingMode(int Mode);
};
