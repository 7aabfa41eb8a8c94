#pragma once
// The frame: a panel designed once and placed several times in the main window, made at its
// designed size; its controls are laid out inside it.

#include "widgets/Controls.h"

class TFrame : public TPanel {
    Q_OBJECT
public:
    TFrame(QWidget* Owner, int Width, int Height);
};
