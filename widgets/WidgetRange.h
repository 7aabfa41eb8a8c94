#pragma once
// The range frame: a Prev button, a display panel and a Next button, nested in other frames.

#include "widgets/Frame.h"

class TFrameRange : public TFrame {
    Q_OBJECT
public:
    explicit TFrameRange(QWidget* Owner) : TFrame(Owner, 123, 22) {}
};
