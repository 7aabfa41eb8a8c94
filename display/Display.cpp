#include "display/Display.h"

#include "display/Graticule.h"

#include <algorithm>

void TDisplayEngine::Create(TComponent* Owner, int32_t AIndex) {
    TEngine::Create(Owner, AIndex);
    Rate = 1.0;
    PixelWidth = 2;
    Multiplier = 2;
    Divisor = 2;
}

int32_t TDisplayEngine::GridDivisor(int32_t I) const {
    if (Grid) return Grid->GetDivisor(I);
    if (I < 0 || static_cast<size_t>(I) >= GridDefaults.size()) return 1;
    return std::max(GridDefaults[static_cast<size_t>(I)], 1);
}

void TDisplayEngine::Resize(const TRect& Rect) {
    TEngine::Resize(Rect);
    if (!FixedWidth && Divisor > 0)
        PixelWidth = static_cast<int32_t>(int64_t{Overlay.Width()} * Multiplier / Divisor);
    Signal(evSize, true);
}
