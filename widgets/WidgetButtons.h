#pragma once
// The button column of the main window: the scope mode buttons and the tool buttons.

#include "widgets/Frame.h"

class TFrameButtons : public TFrame {
    Q_OBJECT
public:
    explicit TFrameButtons(QWidget* Owner) : TFrame(Owner, 115, 24) {}
};
