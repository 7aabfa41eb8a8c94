#pragma once
// The Capture frame: sample rate, duration, recorder, data, display and view modes.

#include "widgets/Frame.h"

class TFrameCapture : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCapture(QWidget* Owner);

    TPanel* Panel = nullptr;
    TShape* Led = nullptr;
    TPanel* SampleRate = nullptr;
    TPanel* CaptureDuration = nullptr;
    TPanel* DataRecorder = nullptr;
    TPanel* DataMode = nullptr;
    TPanel* DisplayMode = nullptr;
    TPanel* PhosphorMode = nullptr;
    TPanel* ViewMode = nullptr;
};
