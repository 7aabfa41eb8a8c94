/*
 * A Qt frame that exposes its panels, label and paint box as public pointers, which outside code
 * can read or reassign directly.
 */
#pragma once
// The wave frame: the waveform generator's display and settings.

#include "widgets/Frame.h"

class QLabel;

class TFrameWave : public TFrame {
    Q_OBJECT
public:
    explicit TFrameWave(QWidget* Owner);

    // These pointers are all null until assigned; the initializers run before the constructor
    // body.
    TPanel* WavePanel = nullptr;
    TShape* LedWave = nullptr;
    QLabel* LabelWave = nullptr;
    TPanel* BorderWaveDisplay = nullptr;
    TPaintBox* WaveDisplay = nullptr;
    TPanel* Frequency = nullptr;
    TPanel* Symmetry = nullptr;
    TPanel* Amplitude = nullptr;
    TPanel* Offset = nullptr;
    TPanel* Waveform = nullptr;
    TPanel* Output = nullptr;
};
