/*
 * Builds two buttons around a display and passes the frame's own enabled state on to them.
 */
#include "widgets/WidgetRange.h"

#include <QEvent>

TFrameRange::TFrameRange(QWidget* Owner) : TFrame(Owner, 123, 22) {
    Build({
        {TLayoutRow::Button, "Prev", "", 0, 0, 22, 22, "", "alLeft, disabled, glyph"},
        {TLayoutRow::Button, "Next", "", 101, 0, 22, 22, "", "alRight, disabled, glyph"},
        {TLayoutRow::Panel, "Display", "", 22, 0, 79, 22, "", "disabled"},
    });
    Prev = Find<TSpeedButton>("Prev");
    Next = Find<TSpeedButton>("Next");
    Display = Find<TPanel>("Display");
    AllowFastClicks({Prev, Next});
    setEnabled(false);
    // Matches the disabled state just set, whose event was ignored because Built was still false.
    OwnEnabled = false;
    Built = true;
}

void TFrameRange::changeEvent(QEvent* Event) {
    TFrame::changeEvent(Event);
    if (!Built || Event->type() != QEvent::EnabledChange) return;
    // True only for the frame's own setting: a disabled parent alone does not set this attribute,
    // so the children's explicit state stays untouched then.
    const bool own = !testAttribute(Qt::WA_ForceDisabled);
    if (own == OwnEnabled) return;
    OwnEnabled = own;
    for (QWidget* control :
         {static_cast<QWidget*>(Prev), static_cast<QWidget*>(Next), static_cast<QWidget*>(Display)})
        control->setEnabled(own);
}
