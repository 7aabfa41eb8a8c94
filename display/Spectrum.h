#pragma once
// A channel's spectrum across the display: samples resampled to the display's column count,
// windowed and transformed; power (dB) and phase per bin, each array derived when first asked for
// after what it derives from has changed.

#include "display/ComplexFFT.h"
#include "kernel/Component.h"

#include <cstdint>
#include <span>
#include <vector>

class TSpectrum : public TComponent {
public:
    explicit TSpectrum(TComponent* Owner = nullptr);

    // 0 rectangular, 1 triangular, 2 Hamming (any other kind builds Hamming).
    void SetWindow(uint8_t Kind);
    // Held within 0..MaxFFTLength; a new size drops Input.
    void SetSize(int32_t N);
    // Empty Samples stand for none. Samples that are not finite count as 0.
    void SetData(std::span<const double> Samples);
    // Size values (Size/2 bins resampled), empty without Input: 10 log10(re^2 + im^2), -1000 for
    // an empty bin.
    std::vector<double> GetPower();
    // Likewise, radians in -pi/2..pi/2 (0 for an empty bin).
    std::vector<double> GetPhase();

    // Catmull-Rom resampling of V to Count points; V itself when it has Count points.
    static std::vector<double> Resample(int Count, std::span<const double> V);

    uint8_t WindowKind = 2;
    int32_t Size = 0;
    std::vector<double> Window;
    std::vector<double> Input;
    // The bins 0..Size/2 (the others mirror them: the input is real).
    std::vector<TComplex> Bins;
    std::vector<double> Power;
    std::vector<double> Phase;

private:
    void BuildWindow();
    void Compute();
    void BuildPower();
    void BuildPhase();
    bool HasBins() const;

    // Scratch of the transform, kept between frames.
    std::vector<float> Weighted;
    std::vector<TComplex> Work;
};
