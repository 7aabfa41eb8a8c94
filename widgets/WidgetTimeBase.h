#pragma once
// The Time frame: time base, zoom and the repeat and trace buttons, in its designed height or
// reduced by the Zoom panel.

#include "widgets/WidgetRange.h"

#include <array>

class TFrameTimeBase : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTimeBase(QWidget* Owner);

    TPanel* TimebasePanel = nullptr;
    TSpeedButton* RepeatButton = nullptr;
    TSpeedButton* TraceButton = nullptr;
    TFrameRange* Value = nullptr;
    TPanel* Zoom = nullptr;
    TShape* Led = nullptr;
    TPanel* Offset = nullptr;
    TPanel* Scale = nullptr;
    TPanel* Intro = nullptr;
    TPanel* Frame = nullptr;

    uint8_t SelectedHeight = 0;
    // 0 the designed height, 1 that less the Zoom panel's.
    std::array<int, 2> Heights{};

    // Outside 0..1 nothing changes. In the reduced height the Zoom panel goes and the Value frame
    // and the buttons below it keep their distance to the frame's bottom.
    void SelectHeight(int I);
};
