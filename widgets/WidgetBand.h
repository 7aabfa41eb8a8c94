#pragma once
// The Band frame: the spectrum mode's focus frequency and analysis bandwidth.

#include "widgets/Frame.h"

class TFrameBand : public TFrame {
    Q_OBJECT
public:
    explicit TFrameBand(QWidget* Owner) : TFrame(Owner, 172, 98) {}
};
