#pragma once
// The Time frame: time base, zoom and the repeat and trace buttons.

#include "widgets/Frame.h"

class TFrameTimeBase : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTimeBase(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};
