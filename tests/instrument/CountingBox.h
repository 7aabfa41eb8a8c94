#pragma once
// A paint box that counts its paint events: one per window copy that reached the screen.

#include "widgets/Controls.h"

#include <QPaintEvent>

class TCountingBox : public TPaintBox {
public:
    using TPaintBox::TPaintBox;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* Event) override {
        ++Paints;
        TPaintBox::paintEvent(Event);
    }
};
