#pragma once
// Data managers and trace drawers. Per channel and display a manager follows the channel's data
// view, keeps the vertical scale and offset and copies the frame; its drawers turn the copies
// into point lists on the panes of their kind: single trace, envelope, XY plot, power and phase
// spectra, logic traces. A frame may hold far more samples than the pane has columns, so the
// traces keep per pixel column only the points that decide what is drawn.

#include "display/Display.h"
#include "display/Spectrum.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TDataView;
class TDrawData;

// What a data manager reads of the capture trigger: the Source of the current trigger entry
// (0..3 analog channels, 4 logic). The capture trigger signals Update when it changes.
class TTriggerSource {
public:
    virtual ~TTriggerSource() = default;
    virtual int32_t GetTriggerSource() const = 0;
};

// Index: the channel, 0..3 analog (A to D), 4..11 logic.
class TDataMan : public TManager {
public:
    using TManager::TManager;

    TDataView* View = nullptr;
    double YScale = 1.0;
    double YOffset = 0;
    bool Span = false;
    // The view's values, minimum and maximum of the last fetch; empty with one sample or none.
    std::vector<double> Values;
    std::vector<double> MinValues;
    std::vector<double> MaxValues;

    // Copies the view's arrays; true when more than one sample is there.
    virtual bool Fetch();

    void Assign(TDataView* AView) { View = AView; }
    // The view's sample count, lead and trail; 0 without a view.
    int32_t GetCount() const;
    int32_t GetLead() const;
    int32_t GetTrail() const;
    // The channel's device is busy.
    bool IsBusy() const;
    TDisplayEngine* Display() const;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    // While enabled with a view: fetch, invalidate the drawers and signal Update.
    void Refetch();
};

class TAnalogMan : public TDataMan {
public:
    using TDataMan::TDataMan;

    // Owned; none on the trigger display.
    TSpectrum* Spectrum = nullptr;
    // Data mode ENHANCED or WIDE BAND.
    bool EnvelopeMode = false;
    bool DisplayModeSeen = false;

    bool Fetch() override;
    virtual bool HasEnvelope() const { return EnvelopeMode && DisplayModeSeen; }
    // Lead zeros, YScale × value + YOffset per sample, trail zeros; lead and trail at most the
    // sample count. Empty without samples.
    std::vector<double> SpectrumInput() const;

    // Volts per division: YScale := 1 / (vertical divisions × Volts), then the default event.
    // A product that is 0 or not finite keeps the scale.
    void SetVoltScale(double Volts);
    // The trigger display's scale: YScale := 1 / (Range × 2.0), with the same guard.
    void SetVoltRange(double Range);
    // 0 RAW DATA .. 4 WIDE BAND.
    void SetDataMode(uint8_t Mode);
    void SetDisplayModeSeen();

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    // Spectrum (unless on the trigger display), phase, power, XY plot, envelope, then trace.
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void TakeScale(double Product);
};

class TLogicMan : public TDataMan {
public:
    using TDataMan::TDataMan;

protected:
    // Span, minimum, maximum, then the trace.
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// A point before rounding: x already truncated, y still a double.
struct TPathPoint {
    int32_t X;
    double Y;
};

// Builds the drawn list of a path. Consecutive points in one pixel column form a run; of each run
// it keeps the first, lowest, highest and last point in path order, which draw the same pixels as
// the whole run, as a polyline and as an outline filled by non-zero winding. The last run of a
// stretch keeps one more point, since no later segment draws its last pixel. For pixels every
// distinct pixel is kept. y is rounded (ties to even) and clamped to ±32767.
class TColumnPath {
public:
    TColumnPath(TVectors& AOut, bool APixels) : Out(AOut), Pixels(APixels) {}

    void Add(int32_t X, double Y);
    // A whole run at once: y = Values[i] × Scale + Offset. Values must outlive the next call.
    void AddRun(int32_t X, std::span<const double> Values, double Scale, double Offset);
    // Ends the stretch: the next point starts a new list.
    void Break();

private:
    void Flush(bool Last);
    template <class F> void Emit(size_t N, F Y, bool Last);

    TVectors& Out;
    bool Pixels;
    int32_t RunX = 0;
    // The pending run: points added one by one, or a span given whole.
    std::vector<double> Run;
    std::span<const double> Span;
    double SpanScale = 0;
    double SpanOffset = 0;
    std::vector<int32_t> Rounded;
    TVector Current;
};

// y rounded and clamped to ±32767.
int32_t PlotY(double Y);

// Pass 0, on the panes whose style is Kind; follows its manager's Enable; draws the cache built
// from the manager's copies.
class TDrawData : public TArtisan {
public:
    using TArtisan::TArtisan;

    static constexpr uint8_t StylePixels = 0;
    static constexpr uint8_t StylePolyline = 1;
    static constexpr uint8_t StyleFilled = 2;

    // 0 analog, 1 power, 2 phase, 3 logic, 4 XY.
    uint8_t Kind = 0;
    uint8_t Style = StylePolyline;
    bool Dirty = true;
    // One list per stretch of finite samples.
    TVectors Cache;
    // [pixels, polyline, filled] × [idle, busy].
    std::array<std::array<uint32_t, 2>, 3> Colours{};
    // The owner.
    TDataMan* Manager = nullptr;

    virtual double GetYScale() const;
    virtual double GetYOffset() const;
    // On the current pane; N = 0 stands for the view's lead + count + trail. False (no points)
    // when N < 1.
    virtual bool GetXTransform(double& X0, double& DX, int32_t N) const;
    virtual void GetYTransform(double& Scale, double& Offset) const;
    // Dirty, cache emptied.
    virtual void Invalidate();

    // Style 3: the drawer's own.
    bool Draw(uint8_t AStyle) override;
    void Update(TActor* Sender, TActorEvent Event) override;

    // The colours of base entry Base from Map, scaled by 0.8 unless the style is polyline.
    void TakeColours(const TColourMap& Map);
    // Colour Which (0 pixels, 1 polyline, 2 filled) of the current column, idle or busy.
    uint32_t GetDrawColour(int32_t Which) const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    // The cache for drawing with AStyle (pixels want the pixel list).
    virtual void Build(uint8_t AStyle) = 0;
    // Draws the cache; the base draws it with AStyle.
    virtual void Paint(TCanvas& Canvas, uint8_t AStyle);
    // Whether the cache fits AStyle.
    virtual bool CacheFits(uint8_t AStyle) const { return (AStyle == StylePixels) == CachedPixels; }
    virtual void FollowManager() { SetEnabled(Manager && Manager->Enabled); }
    // The pane rectangle of the current pass.
    TRect PaneRect() const;
    void DrawList(TCanvas& Canvas, const TVectors& Lists, uint8_t AStyle, int32_t Which) const;
    // The engine as a display engine, else none.
    TDisplayEngine* Display() const;
    uint8_t DisplayMode() const;
    uint8_t DataMode() const;

    bool CachedPixels = false;
};

class TDrawAnalog : public TDrawData {
public:
    using TDrawData::TDrawData;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    // Style 1 in SMOOTH, else 0; the envelope keeps its own.
    virtual void StyleFromDisplayMode();
};

class TDrawWave : public TDrawAnalog {
public:
    using TDrawAnalog::TDrawAnalog;

protected:
    void Build(uint8_t AStyle) override;
};

class TDrawWaveSpan : public TDrawWave {
public:
    using TDrawWave::TDrawWave;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
    void Paint(TCanvas& Canvas, uint8_t AStyle) override;
    void StyleFromDisplayMode() override {}
    void FollowManager() override;
};

class TDrawPlot : public TDrawAnalog {
public:
    using TDrawAnalog::TDrawAnalog;

    double XGain = 0.8;
    // Its own manager until another channel's takes over.
    TDataMan* XSource = nullptr;
    // The analog managers heard from, by channel.
    std::array<TDataMan*, 4> Managers{};

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
    void Paint(TCanvas& Canvas, uint8_t AStyle) override;
    bool CacheFits(uint8_t) const override { return true; }
    bool Draw(uint8_t AStyle) override;
};

class TDrawSpectrum : public TDrawAnalog {
public:
    using TDrawAnalog::TDrawAnalog;

    bool GetXTransform(double& X0, double& DX, int32_t N) const override;

protected:
    bool CacheFits(uint8_t) const override { return true; }
    // Points from one of the spectrum's arrays, both coordinates truncated.
    TVector SpectrumPoints(const std::vector<double>& Values) const;
    TSpectrum* Spectrum() const;
};

class TDrawPower : public TDrawSpectrum {
public:
    using TDrawSpectrum::TDrawSpectrum;

    // The curve closed along the pane's bottom.
    TVector Area;

    void Invalidate() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
    void Paint(TCanvas& Canvas, uint8_t AStyle) override;
};

class TDrawPhase : public TDrawSpectrum {
public:
    using TDrawSpectrum::TDrawSpectrum;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
    void Paint(TCanvas& Canvas, uint8_t AStyle) override;
};

class TDrawLogic : public TDrawData {
public:
    using TDrawData::TDrawData;

    // The levels drawn: the values.
    virtual const std::vector<double>& GetLevels() const;
    // The points of Levels with a step before each change when DX is below 2.0; empty without
    // samples.
    std::vector<TPathPoint> BuildLevels(const std::vector<double>& Levels) const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
};

class TDrawLogicMin : public TDrawLogic {
public:
    using TDrawLogic::TDrawLogic;
    const std::vector<double>& GetLevels() const override;
};

class TDrawLogicMax : public TDrawLogic {
public:
    using TDrawLogic::TDrawLogic;
    const std::vector<double>& GetLevels() const override;
};

// The maximum trace and the minimum trace back, one outline drawn filled.
class TDrawLogicSpan : public TDrawLogic {
public:
    using TDrawLogic::TDrawLogic;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Build(uint8_t AStyle) override;
};
