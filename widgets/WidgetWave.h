#pragma once
// The wave frame: the waveform generator's display and settings.

#include "widgets/Frame.h"

class TFrameWave : public TFrame {
    Q_OBJECT
public:
    explicit TFrameWave(QWidget* Owner) : TFrame(Owner, 174, 224) {}
};
