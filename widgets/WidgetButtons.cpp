/*
 * Builds a column of buttons from one template and sizes the frame to the number wanted. The
 * constructor leaves the frame hidden, and SetButtonCount adds the clones that are lacking, sets
 * the height and shows it.
 */
#include "widgets/WidgetButtons.h"

#include <algorithm>

TFrameButtons::TFrameButtons(QWidget* Owner) : TFrame(Owner, 115, 24) {
    Build({
        {TLayoutRow::Panel, "Panel", "", 0, 0, 115, 24, "", "alClient"},
        {TLayoutRow::Button, "Buton", "Panel", 3, -2, 54, 22, "BUTTON", "disabled, group 57"},
    });
    Panel = Find<TPanel>("Panel");
    Buton = Find<TSpeedButton>("Buton");
    Buttons.push_back(Buton);
    Buton->SetAllowAllUp(true);
    Buton->SetGroupIndex(1);
    AllowFastClicks({Buton});
    // The layout row puts the template at -2; the row positions and the frame height below count
    // on it standing at Gap.
    Buton->move(Buton->x(), Gap);
    hide();
}

TSpeedButton* TFrameButtons::GetButton(int I) const {
    return I >= 0 && static_cast<size_t>(I) < Buttons.size() ? Buttons[static_cast<size_t>(I)]
                                                             : nullptr;
}

TSpeedButton* TFrameButtons::CloneTemplate() {
    auto* button = new TSpeedButton(Panel);
    button->setGeometry(Buton->geometry());
    if (Buton->testAttribute(Qt::WA_SetFont)) button->setFont(Buton->font());
    button->setText(Buton->text());
    button->setToolTip(Buton->toolTip());
    button->setIcon(Buton->icon());
    button->setArrowType(Buton->arrowType());
    // The button's own state is read, not isEnabled or isVisible, which would also reflect a
    // disabled or hidden parent.
    button->setEnabled(!Buton->testAttribute(Qt::WA_ForceDisabled));
    button->setVisible(!Buton->isHidden());
    button->NoDoubleClicks = Buton->NoDoubleClicks;
    return button;
}

void TFrameButtons::SetButtonCount(int N) {
    Count = std::max(N, 0);
    while (static_cast<int>(Buttons.size()) < Count) {
        const int i = static_cast<int>(Buttons.size());
        TSpeedButton* button = CloneTemplate();
        button->move(Buton->x(), Gap + i * (Buton->height() + Gap));
        button->SetAllowAllUp(true);
        // A group of its own, with all-up allowed, lets each button be pressed and released
        // independently.
        button->SetGroupIndex(i + 1);
        Buttons.push_back(button);
    }
    hide();
    // With height 22, three buttons need 3 * 24 + 2 + 10 = 84.
    SetFrameHeight(Count * (Buton->height() + Gap) + Buton->y() + BottomMargin);
    show();
}
