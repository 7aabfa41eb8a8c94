#pragma once
// The display engine of the instrument's displays: the engine with the display and data modes,
// the grid and the column count that the data drawers read.

#include "display/Render.h"

#include <cstdint>

class TDisplayGrid;

class TDisplayEngine : public TEngine {
public:
    using TEngine::TEngine;

    static constexpr uint8_t DisplaySmooth = 0;
    static constexpr uint8_t DisplaySharp = 1;
    static constexpr uint8_t DisplayPoints = 2;

    static constexpr uint8_t DataEnhanced = 2;
    static constexpr uint8_t DataWideBand = 4;

    // 2 in SMOOTH, else 1.
    int32_t Divisor = 2;
    // 0 RAW DATA, 1 DECIMATED, 2 ENHANCED, 3 MIN MAX, 4 WIDE BAND.
    uint8_t DataMode = 0;
    // 0 SMOOTH, 1 SHARP, 2 POINTS.
    uint8_t DisplayMode = DisplaySmooth;
    // The graticule's settings; none until the cast gives it.
    TDisplayGrid* Grid = nullptr;
    // PixelWidth is not recomputed on resize.
    bool FixedWidth = false;
    int32_t Multiplier = 2;

    // Grid setting I, or its default without a grid; never below 1.
    int32_t GridDivisor(int32_t I) const;
    // The engine's resize, then PixelWidth := overlay width × Multiplier div Divisor unless
    // FixedWidth, then Size.
    void Resize(const TRect& Rect) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
