#pragma once
// The Trigger frame: trigger source, mode, type, level display and filter. Every speed button of
// it counts each quick click.

#include "widgets/Frame.h"

#include <array>

class QLabel;

class TFrameTrigger : public TFrame {
    Q_OBJECT
public:
    explicit TFrameTrigger(QWidget* Owner);

    TPanel* TriggerPanel = nullptr;
    TSpeedButton* TriggerModeRising = nullptr;
    TSpeedButton* TriggerModeLevel = nullptr;
    TSpeedButton* TriggerModeFalling = nullptr;
    TSpeedButton* AutoButton = nullptr;
    TPanel* TriggerType = nullptr;
    TShape* TriggerLed = nullptr;
    QLabel* TriggerLabel = nullptr;
    TPanel* Analog2Panel = nullptr;
    TSpeedButton* AnalogTriggerChA2 = nullptr;
    TSpeedButton* AnalogTriggerChB2 = nullptr;
    TSpeedButton* DigitalTrigger2 = nullptr;
    TPanel* Analog4Panel = nullptr;
    TSpeedButton* AnalogTriggerChA4 = nullptr;
    TSpeedButton* AnalogTriggerChC4 = nullptr;
    TSpeedButton* AnalogTriggerChB4 = nullptr;
    TSpeedButton* AnalogTriggerChD4 = nullptr;
    TSpeedButton* DigitalTrigger4 = nullptr;
    TPanel* TriggerConditionDisplay = nullptr;
    TPanel* Filter = nullptr;
    TPanel* TriggerDisplayPanel = nullptr;
    TPaintBox* TriggerDisplay = nullptr;
    TPanel* TriggerBitPanel = nullptr;
    // tr1 to tr8 by bit, tr1 at the bottom.
    std::array<TSpeedButton*, 8> TriggerBits{};
};
