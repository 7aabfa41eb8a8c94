#pragma once
// The frame of one analog channel's input settings.

#include "widgets/Frame.h"

class TFrameChannel : public TFrame {
    Q_OBJECT
public:
    explicit TFrameChannel(QWidget* Owner) : TFrame(Owner, 136, 112) {}
};
