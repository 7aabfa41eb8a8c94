#pragma once
// The Trigger frame: trigger source, mode, type, level display and filter.

#include "widgets/Frame.h"

class TFrameTrigger : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTrigger(QWidget* Owner) : TFrame(Owner, 172, 224) {}
};
