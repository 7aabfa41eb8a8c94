#pragma once
// The calibration text of a channel's offsets in device memory: one signed byte per calibration
// point of the model, scaled by a coefficient per kind and codec version.

#include "kernel/Component.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TKyrOffset;

class TKyrOffsetCodec : public TComponent {
public:
    static constexpr int KindCount = 5;

    explicit TKyrOffsetCodec(TComponent* Owner) : TComponent(Owner) {}

    int32_t GetVersion() const { return Version; }
    // Versions below 0 give 0, above 1 give 1.
    void SetVersion(int32_t V);
    // 0.0 for a kind outside 0..4.
    double GetCoefficient(int Kind) const;
    void Encode(const TKyrOffset& Offset, std::string& Text) const;
    // False, changing nothing, unless Text has one byte per calibration point.
    bool Decode(TKyrOffset& Offset, std::string_view Text) const;

private:
    static constexpr std::array<std::array<double, KindCount>, 2> Coefficients{{
        {1024.0, 1024.0, 2560.0, 2560.0, 2560.0},
        {1024.0, 1024.0, 853.3333333333334, 2560.0, 2560.0},
    }};
    int32_t Version = 0;
};
