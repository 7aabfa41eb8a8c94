#pragma once
// The range frame: a Prev button, a display panel and a Next button, nested in other frames.

#include "widgets/Frame.h"

class TFrameRange : public TFrame {
    Q_OBJECT
public:
    explicit TFrameRange(QWidget* Owner);

    TSpeedButton* Prev = nullptr;
    TSpeedButton* Next = nullptr;
    TPanel* Display = nullptr;

protected:
    // Qt keeps an explicitly disabled child disabled when its parent is enabled again: the frame
    // takes its three controls along whenever it is itself enabled or disabled.
    void changeEvent(QEvent* Event) override;

private:
    bool Built = false;
    bool OwnEnabled = false;
};
