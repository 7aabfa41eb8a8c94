/*
 * Lays out the trigger settings: edge and level buttons, two alternative rows of source buttons, a
 * level display with a column of bit buttons, and the condition and filter panels. The constructor
 * does all the work in order: it builds the table, looks up each control by its row name, gathers
 * the bit buttons into an array and finally sets the click behaviour of the speed buttons.
 * Behaviour beyond that is left to the users of the public pointers.
 */
#include "widgets/WidgetTrigger.h"

#include <QLabel>

#include <string>

TFrameTrigger::TFrameTrigger(QWidget* Owner) : TFrame(Owner, 172, 224) {
    // Each parent's row stands before those of its children. RISE and FALL share group 21 without
    // all-up, while STATE has a group of its own and can be released.
    Build({
        {TLayoutRow::Panel, "TriggerPanel", "", 0, 0, 172, 224, "", "alTop"},
        {TLayoutRow::Button, "TriggerModeRising", "TriggerPanel", 6, 200, 48, 18, "RISE",
         "disabled, group 21"},
        {TLayoutRow::Button, "TriggerModeLevel", "TriggerPanel", 118, 200, 48, 18, "STATE",
         "disabled, group 78, all up"},
        {TLayoutRow::Button, "TriggerModeFalling", "TriggerPanel", 62, 200, 48, 18, "FALL",
         "disabled, group 21"},
        {TLayoutRow::Button, "AutoButton", "TriggerPanel", 126, 5, 40, 17, "AUTO",
         "disabled, group 85, all up"},
        {TLayoutRow::Panel, "TriggerType", "TriggerPanel", 76, 5, 47, 18, "NORM", "colour clNavy"},
        {TLayoutRow::Shape, "TriggerLed", "TriggerPanel", 6, 6, 15, 15, "", "circle"},
        {TLayoutRow::Label, "TriggerLabel", "TriggerPanel", 25, 8, 53, 15, "TRIGGER", ""},
        {TLayoutRow::Panel, "Analog2Panel", "TriggerPanel", 6, 177, 160, 17, "", "hidden"},
        {TLayoutRow::Button, "AnalogTriggerChA2", "Analog2Panel", 0, 0, 48, 18, "CH A",
         "disabled, group 8"},
        {TLayoutRow::Button, "AnalogTriggerChB2", "Analog2Panel", 56, 0, 48, 18, "CH B",
         "disabled, group 8"},
        {TLayoutRow::Button, "DigitalTrigger2", "Analog2Panel", 112, 0, 48, 18, "LOGIC",
         "disabled, group 8"},
        {TLayoutRow::Panel, "Analog4Panel", "TriggerPanel", 6, 177, 160, 17, "", "hidden"},
        {TLayoutRow::Button, "AnalogTriggerChA4", "Analog4Panel", 0, 0, 20, 18, "A",
         "disabled, group 8"},
        {TLayoutRow::Button, "AnalogTriggerChC4", "Analog4Panel", 56, 0, 20, 18, "C",
         "disabled, group 8"},
        {TLayoutRow::Button, "AnalogTriggerChB4", "Analog4Panel", 28, 0, 20, 18, "B",
         "disabled, group 8"},
        {TLayoutRow::Button, "AnalogTriggerChD4", "Analog4Panel", 84, 0, 20, 18, "D",
         "disabled, group 8"},
        {TLayoutRow::Button, "DigitalTrigger4", "Analog4Panel", 112, 0, 48, 18, "LOGIC",
         "disabled, group 8"},
        {TLayoutRow::Panel, "TriggerConditionDisplay", "TriggerPanel", 6, 152, 77, 20, "-",
         "colour 26471"},
        {TLayoutRow::Panel, "Filter", "TriggerPanel", 90, 152, 76, 20, "FILTER", "disabled"},
        {TLayoutRow::Panel, "TriggerDisplayPanel", "TriggerPanel", 6, 25, 161, 123, "", "bevel 2"},
        {TLayoutRow::PaintBox, "TriggerDisplay", "TriggerDisplayPanel", 23, 2, 136, 119, "",
         "alClient"},
        {TLayoutRow::Panel, "TriggerBitPanel", "TriggerDisplayPanel", 2, 2, 21, 119, "",
         "alLeft, hidden"},
        {TLayoutRow::Button, "tr8", "TriggerBitPanel", 3, 3, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr7", "TriggerBitPanel", 3, 17, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr6", "TriggerBitPanel", 3, 31, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr5", "TriggerBitPanel", 3, 45, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr4", "TriggerBitPanel", 3, 59, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr3", "TriggerBitPanel", 3, 73, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr2", "TriggerBitPanel", 3, 87, 18, 14, "X", "disabled"},
        {TLayoutRow::Button, "tr1", "TriggerBitPanel", 3, 101, 18, 14, "X", "disabled"},
    });
    TriggerPanel = Find<TPanel>("TriggerPanel");
    TriggerModeRising = Find<TSpeedButton>("TriggerModeRising");
    TriggerModeLevel = Find<TSpeedButton>("TriggerModeLevel");
    TriggerModeFalling = Find<TSpeedButton>("TriggerModeFalling");
    AutoButton = Find<TSpeedButton>("AutoButton");
    TriggerType = Find<TPanel>("TriggerType");
    TriggerLed = Find<TShape>("TriggerLed");
    TriggerLabel = Find<QLabel>("TriggerLabel");
    // Analog2Panel and Analog4Panel occupy the same rectangle, 160 by 17 at 6, 177, and both start
    // hidden. Whoever shows one should keep the other hidden, or they cover each other.
    Analog2Panel = Find<TPanel>("Analog2Panel");
    AnalogTriggerChA2 = Find<TSpeedButton>("AnalogTriggerChA2");
    AnalogTriggerChB2 = Find<TSpeedButton>("AnalogTriggerChB2");
    DigitalTrigger2 = Find<TSpeedButton>("DigitalTrigger2");
    Analog4Panel = Find<TPanel>("Analog4Panel");
    // The table lists C before B, but the positions run A, B, C, D at 0, 28, 56 and 84. LOGIC
    // stands at 112 in both source panels.
    AnalogTriggerChA4 = Find<TSpeedButton>("AnalogTriggerChA4");
    AnalogTriggerChC4 = Find<TSpeedButton>("AnalogTriggerChC4");
    AnalogTriggerChB4 = Find<TSpeedButton>("AnalogTriggerChB4");
    AnalogTriggerChD4 = Find<TSpeedButton>("AnalogTriggerChD4");
    DigitalTrigger4 = Find<TSpeedButton>("DigitalTrigger4");
    TriggerConditionDisplay = Find<TPanel>("TriggerConditionDisplay");
    Filter = Find<TPanel>("Filter");
    TriggerDisplayPanel = Find<TPanel>("TriggerDisplayPanel");
    TriggerDisplay = Find<TPaintBox>("TriggerDisplay");
    // Starts hidden. It is 21 wide at 2, which is why the display's row begins at 23.
    TriggerBitPanel = Find<TPanel>("TriggerBitPanel");
    // The names count from 1 and the array from 0, so tr1 lands in entry 0 and tr8 in entry 7. In
    // the table tr8 is at the top, at 3, and each lower bit 14 further down, to 101 for tr1.
    // Renaming a tr row would break this composed lookup.
    for (int bit = 1; bit <= 8; ++bit)
        TriggerBits[static_cast<size_t>(bit - 1)] = Find<TSpeedButton>("tr" + std::to_string(bit));
    // findChildren searches recursively, so the buttons inside the source panels and the bit panel
    // are reached too, hidden or not. It has to run after Build; a button added later needs its
    // own AllowFastClicks call.
    for (TSpeedButton* button : TriggerPanel->findChildren<TSpeedButton*>())
        AllowFastClicks({button});
}
