#pragma once
// The time base: the model of the horizontal axis (seconds per division, samples across the
// display, the derived sample rate, zoom, capture size and the clock table that turns a wanted
// rate into one the device runs), and the time control that builds the time actors.

#include "display/Scope.h"
#include "display/ScopeWidget.h"
#include "kernel/Actor.h"
#include "models/KyrCapabilities.h"

#include <cstdint>

class TSampleClockTable;
class TSIVarTable;

// Builds and owns the time actors; relays the switch's mode changes as Source.
class TTimeControl : public TActor {
public:
    using TActor::TActor;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Hidden in BAND: the Time frame's Zoom panel.
class TTimeZoomDecor : public TModeDecor {
public:
    using TModeDecor::TModeDecor;

    void Bind() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TTimeBase : public TActor {
public:
    using TActor::TActor;

    // 1 frequency axis (BAND), 0 time axis.
    uint8_t TimeBaseMode = 0;
    int32_t TimeGroup = 0;
    double SecondsPerDiv = 0.0005;
    double SampleRate = 1000000.0;
    // Owned, index 0.
    TSampleClockTable* Clock = nullptr;
    int32_t CaptureSize = 0;
    int32_t SampleCount = 1000;
    int32_t Divisions = 10;
    // The capture buffer holds SampleCount * Factor samples.
    int32_t Factor = 2;
    double Zoom = 1.0;
    int32_t BandDivider = 0;

    double GetSampleRate() const { return SampleRate; }
    int32_t GetSampleCount() const { return SampleCount; }
    int32_t GetBufferCount() const;
    double GetZoom() const { return Zoom; }
    double GetSecondsPerDiv() const { return SecondsPerDiv; }
    int32_t GetDivisions() const { return Divisions; }
    double GetClockRate() const;

    // The capture size from its widget, whose table has EntryCount entries; signals Update when
    // it changed.
    void SetCaptureSize(double Value, int32_t EntryCount);
    // The preferred clock from the capture-rate widget; signals Update when it changed.
    void SetCapturePreferred(int32_t I);
    // The decimation that the spectrum band width of index I asks for; signals Update.
    void SetBandDivider(int32_t I);

    // The sample rate from the axis, and in BAND the rate the clock table can run.
    void Refresh() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    // The clock table's decimation limit for Size samples over Divisor (kept when not finite).
    void LimitDecimation(double Size, double Divisor);
};

// The seconds-per-division table of a widget kind (the mode's time widget kind): a 1-2-5 table
// in "s/Div", with the entry selected after building and the one the default action toggles to.
struct TTimeBaseTable {
    int Prefix;
    int Phase;
    int Count;
    int32_t Start;
    int32_t Toggle;
};
TTimeBaseTable TimeBaseTableOf(int32_t Kind, const TKyrCapabilities& Capabilities);

// The seconds per division of one time group, on the Time frame's Value range frame; its Key is
// its kind. Suspended while the spectrum band width governs the rate.
class TTimeBaseWidget : public TClickRangeWidget {
public:
    using TClickRangeWidget::TClickRangeWidget;

    int32_t Group = 0;
    bool Suspended = false;

    static TTimeBaseWidget* Create(TComponent* Owner, int32_t AGroup, int32_t Kind, int32_t AIndex);

    // The table of its kind for a device of these capabilities, at its start entry.
    void BuildTable(const TKyrCapabilities& Capabilities);
    // The band width governs the rate now.
    void Suspend();

    void Bind() override;
    bool GetEnabled() const override { return Enabled && !Suspended; }
    void Update(TActor* Sender, TActorEvent Event) override;
};

// Shows on the Value display whether the active seconds-per-division widget is in effect.
class TTimeBasePalette : public TBinaryPalette {
public:
    using TBinaryPalette::TBinaryPalette;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// Member m is the widget of mode m's time group: modes of one group share a widget.
class TTimeBaseGroup : public TContextGroup {
public:
    using TContextGroup::TContextGroup;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The zoom table's entry count for a trace buffer of BufferSize samples and a reference count:
// round(3 * log10(BufferSize / Reference)) + 1, at least 1.
int32_t ZoomStepCount(int32_t BufferSize, int32_t Reference);
// The zoom table's entries for a key (the mode's time value kind) with C steps.
int32_t ZoomEntryCount(int32_t Key, int32_t C, const TKyrCapabilities& Capabilities);

// The zoom of one scope mode on the Scale panel: 0.5, 1, 2, 5, ... shown as ratios, "ZOOM" at
// the zoom's default.
class TTimeZoomWidget : public TTableWidget {
public:
    using TTableWidget::TTableWidget;

    int32_t ReferenceCount = 500;

    // The table of its key for a trace buffer of BufferSize samples, at its start entry.
    void BuildTable(int32_t BufferSize, const TKyrCapabilities& Capabilities);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// One value widget per scope mode, under the zoom.
class TTimeValueGroup : public TContextGroup {
public:
    using TContextGroup::TContextGroup;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// The zoom as a value on the Time frame's Scale panel, taken from the current mode's widget.
class TTimeZoom : public TRealWidget {
public:
    using TRealWidget::TRealWidget;

    TTimeValueGroup* Group = nullptr;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
