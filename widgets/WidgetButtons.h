#pragma once
// The button column of the main window: the scope mode buttons and the tool buttons, cloned from
// the template button as many as are wanted.

#include "widgets/Frame.h"

#include <vector>

class TFrameButtons : public TFrame {
    Q_OBJECT
public:
    explicit TFrameButtons(QWidget* Owner);

    TPanel* Panel = nullptr;
    TSpeedButton* Buton = nullptr;

    int Gap = 2;
    int BottomMargin = 10;
    int Count = 0;
    // Entry 0 is the template; the others are its clones.
    std::vector<TSpeedButton*> Buttons;

    // None outside the list.
    TSpeedButton* GetButton(int I) const;
    // Clones the template until there are N buttons (below 0 counts as 0) and sizes the frame
    // for N rows; buttons beyond N stay, for their groups to hide.
    void SetButtonCount(int N);

private:
    // A button like the template (size, font, caption, hint, glyph, enabled, visible, double-click
    // style), up and without a hook.
    TSpeedButton* CloneTemplate();
};
