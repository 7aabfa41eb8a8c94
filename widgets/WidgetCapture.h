#pragma once
// The Capture frame: sample rate, duration, recorder, data, display and view modes.

#include "widgets/Frame.h"

class TFrameCapture : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCapture(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};
