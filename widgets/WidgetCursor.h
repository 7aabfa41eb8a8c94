#pragma once
// The cursor read-out frame: cursor values and meters.

#include "widgets/Frame.h"

#include <array>

class TFrameCursor : public TFrame {
    Q_OBJECT
public:
    explicit TFrameCursor(QWidget* Owner);

    TPanel* Panel = nullptr;
    TPanel* IDX = nullptr;
    TPanel* XD = nullptr;
    TPanel* XM = nullptr;
    TPanel* XP = nullptr;
    TPanel* YP = nullptr;
    TPanel* YM = nullptr;
    TPanel* YD = nullptr;
    TPanel* DYDX = nullptr;

    // Row 0 the time axis (XM, XP, XM), row 1 the voltage axis (YM, YP, YM); none outside.
    TPanel* GetCursorPanel(int Axis, int Column) const;
    // 0 XD, 1 YD, 2 IDX, 3 DYDX; none outside.
    TPanel* GetMeterPanel(int I) const;

private:
    std::array<std::array<TPanel*, 3>, 2> ValuePanels{};
    std::array<TPanel*, 4> MeterPanels{};
};
