#pragma once
// The cursor read-out frame: cursor values and meters.

#include "widgets/Frame.h"

class TFrameCursor : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCursor(QWidget* Owner) : TFrame(Owner, 172, 110) {}
};
