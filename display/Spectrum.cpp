/*
 * Turns samples into power and phase curves on demand. SetData resamples them to Size and drops
 * the derived arrays; the first GetPower or GetPhase then windows and transforms the input, and
 * both share the resulting Bins. Each getter stretches its half-length array back to display width
 * on every call. SetSize goes before SetData, since a new size drops the input and leaves the
 * getters empty.
 */
#include "display/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One NaN or infinity in the input would spread through the transform to the other bins.
double Finite(double X) {
    return std::isfinite(X) ? X : 0.0;
}

} // namespace

TSpectrum::TSpectrum(TComponent* Owner) : TComponent(Owner) {
    SetWindow(2);
    SetData({});
}

void TSpectrum::SetWindow(uint8_t Kind) {
    Window.clear();
    WindowKind = Kind;
}

void TSpectrum::SetSize(int32_t N) {
    N = std::clamp(N, 0, MaxFFTLength);
    if (N == Size) return;
    // Compute indexes Input up to Size, so an input of the old length must not survive.
    Input.clear();
    Size = N;
}

void TSpectrum::SetData(std::span<const double> Samples) {
    if (Samples.empty())
        Input.clear();
    else
        Input = Resample(Size, Samples);
    Bins.clear();
    Power.clear();
    Phase.clear();
}

std::vector<double> TSpectrum::GetPower() {
    if (Input.empty()) return {};
    if (Power.empty()) BuildPower();
    return Resample(2 * static_cast<int>(Power.size()), Power);
}

std::vector<double> TSpectrum::GetPhase() {
    if (Input.empty()) return {};
    if (Phase.empty()) BuildPhase();
    return Resample(2 * static_cast<int>(Phase.size()), Phase);
}

std::vector<double> TSpectrum::Resample(int Count, std::span<const double> V) {
    const int L = static_cast<int>(V.size());
    std::vector<double> result;
    if (Count < 1 || L == 0) return result;
    result.resize(static_cast<size_t>(Count));
    if (L == Count) {
        std::transform(V.begin(), V.end(), result.begin(), Finite);
        return result;
    }
    // The cubic reads one point before and two after g, so the ends are repeated: {0, 10} becomes
    // {0, 0, 10, 10, 10}. With Count 4 the step is 0.5 and the result 0, 5, 10, 10.625, past the
    // largest sample.
    std::vector<double> d(static_cast<size_t>(L) + 3);
    std::transform(V.begin(), V.end(), d.begin() + 1, Finite);
    d[0] = d[1];
    d[L + 1] = d[L + 2] = d[L];
    const double step = static_cast<double>(L) / Count;
    double t = 1;
    for (int k = 0; k < Count; ++k, t += step) {
        // Accumulated, t may round past L + 1 at the end; g stays within 1..L.
        const int g = std::clamp(static_cast<int>(t), 1, L);
        const double f = std::min(t - g, 1.0);
        const double a = (3 * (d[g] - d[g + 1]) + d[g + 2] - d[g - 1]) / 2;
        const double b = (2 * d[g - 1] + 4 * d[g + 1] - 5 * d[g] - d[g + 2]) / 2;
        const double c = (d[g + 1] - d[g - 1]) / 2;
        result[k] = ((a * f + b) * f + c) * f + d[g];
    }
    return result;
}

void TSpectrum::BuildWindow() {
    const int n = Size;
    Window.assign(static_cast<size_t>(std::max(n, 0)), 1.0);
    if (n <= 0 || WindowKind == 0) return;
    if (WindowKind == 1) {
        const int h = n / 2;
        if (h == 0) return; // one point: the peak
        // For n = 8 the weights are 0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25.
        const double s = 1.0 / h;
        for (int i = 0; i < n; ++i)
            Window[i] = i < h ? i * s : 1 - (i - h) * s;
        return;
    }
    // For even n the weight is 0.08 at i = 0 and peaks at 1 where i = n / 2.
    const double half = n / 2.0;
    for (int i = 0; i < n; ++i)
        Window[i] = 0.54 + 0.46 * std::cos(2 * std::numbers::pi * (i - half) / n);
}

bool TSpectrum::HasBins() const {
    return !Bins.empty() && static_cast<int>(Bins.size()) == Size / 2 + 1;
}

// The input is real, so the half-length transform and the split give the non-redundant bins.
void TSpectrum::Compute() {
    // SetWindow empties Window, so a new kind is rebuilt here just as a new size is.
    if (static_cast<int>(Window.size()) != Size) BuildWindow();
    Weighted.resize(static_cast<size_t>(Size));
    for (int i = 0; i < Size; ++i)
        Weighted[i] = static_cast<float>(Window[i] * Input[i]);
    Bins.resize(static_cast<size_t>(Size));
    Work.resize(static_cast<size_t>(Size));
    RealFFT(Weighted.data(), Bins.data(), Work.data(), Size);
    // Trimmed to the length HasBins tests for: 5 bins for Size 8.
    Bins.resize(static_cast<size_t>(Size / 2 + 1));
}

void TSpectrum::BuildPower() {
    if (!HasBins()) Compute();
    Power.resize(static_cast<size_t>(Size / 2));
    for (size_t i = 0; i < Power.size(); ++i) {
        const double re = Bins[i].re, im = Bins[i].im;
        const double p = re * re + im * im;
        // log10(0) is minus infinity, which Resample would turn into 0 dB; the floor keeps an
        // empty bin at the bottom.
        Power[i] = p != 0 ? 10 * std::log10(p) : -1000.0;
    }
}

// atan2 folded into -pi/2..pi/2: arctan(im / re) where that is defined, +-pi/2 where re = 0.
void TSpectrum::BuildPhase() {
    if (!HasBins()) Compute();
    Phase.resize(static_cast<size_t>(Size / 2));
    for (size_t i = 0; i < Phase.size(); ++i) {
        double phi = std::atan2(static_cast<double>(Bins[i].im), static_cast<double>(Bins[i].re));
        // For re = -1 and im = 1, 3pi/4 becomes -pi/4.
        if (phi > std::numbers::pi / 2)
            phi -= std::numbers::pi;
        else if (phi < -std::numbers::pi / 2)
            phi += std::numbers::pi;
        Phase[i] = phi;
    }
}
