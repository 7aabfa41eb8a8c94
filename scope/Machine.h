#pragma once
// Run control: TRACE and REPEAT, the one frame clock that paces every capture and redraw, the
// frame-rate control beside it with the monitor of the rate frames really arrive at, the machine
// mode set by the recorder, and the frame buffer that follows both.

#include "kernel/Clock.h"
#include "kernel/Robot.h"
#include "scope/BufferDevice.h"
#include "widgets/Acton.h"
#include "widgets/SimpleWidgets.h"

#include <array>
#include <cstdint>
#include <string>

class TBinaryPalette;
class TCaptionWidget;
class TClockWidget;
class TColorWidget;
class TFrameRateMonitor;
class TRepeatButton;
class TTraceButton;

// State 0 live, 1 recording, 2 replaying.
class TMachineMode : public TRobot {
public:
    using TRobot::TRobot;
};

// Ticks every 5 ms after an idle pass; every Divider-th tick is a cycle, at the rate of its
// frame-rate widget.
class TFrameClock : public TIdleClock {
public:
    using TIdleClock::TIdleClock;

    TClockWidget* RateWidget = nullptr;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void ApplyRate();
};

// The frame rate, 1 to 100 Hz, on the time frame's Frame panel, whose caption shows the
// measured rate.
class TClockWidget : public TTableWidget {
public:
    using TTableWidget::TTableWidget;

    // The simulated device takes no more than this entry (20 Hz).
    static constexpr int32_t SimulatedLimit = 4;

    TFrameRateMonitor* Monitor = nullptr;
    TCaptionWidget* Caption = nullptr;
    TBinaryPalette* Palette = nullptr;
    TColorWidget* Colour = nullptr;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Measures the frame rate: record 1 holds the nominal rate of the clock, records 2 to 4 the
// measured rate of live, recorded and replayed frames.
class TFrameRateMonitor : public TActor {
public:
    using TActor::TActor;

    struct TRateRecord {
        double Rate = 0;
        double Shown = 0;
        int64_t Last = 0;
    };

    static constexpr int RecordCount = 4;

    std::array<TRateRecord, RecordCount> Records{};
    int32_t MachineMode = 0;

    // Records are numbered 1 to RecordCount.
    TRateRecord& Record(int K) { return Records[static_cast<size_t>(K - 1)]; }
    const TRateRecord& Record(int K) const { return Records[static_cast<size_t>(K - 1)]; }
    // 1 while stopped; while running 2, 3 or 4 for machine mode 0, 1 or 2.
    int CurrentRecord() const;
    // A frame arrived now; true when the smoothed rate moved by more than 1 % since last shown.
    bool Measure(int K);

    // "50 Hz": the current record's rate, truncated.
    std::string GetName() const override;
    void Update(TActor* Sender, TActorEvent Event) override;
};

// TRACE: down while a run is wanted; REPEAT pushes it down, the run control's stop lets it up.
class TTraceButton : public TButtonWidget {
public:
    using TButtonWidget::TButtonWidget;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// REPEAT, down at creation.
class TRepeatButton : public TButtonWidget {
public:
    using TButtonWidget::TButtonWidget;

    void Bind() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// State 0 stopped, 1 running. Counts the frames of the device it follows and stops after one
// frame, or after the device's repeat limit with REPEAT.
class TMachineControl : public TRobot {
public:
    using TRobot::TRobot;

    int32_t RepeatCount = 0;
    int32_t FrameCount = 0;
    int32_t FollowedIndex = 4;
    int32_t Remaining = 0;
    bool RepeatOn = false;
    // The source device selected last, followed again when the machine mode leaves replay.
    int32_t SelectedIndex = 4;

    TFrameClock* Clock = nullptr;
    TTraceButton* TraceButton = nullptr;
    TRepeatButton* RepeatButton = nullptr;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    // One frame of the followed device, whose repeat limit is RepeatLimit.
    void FrameTaken(int32_t RepeatLimit);
};

// The frame buffer: records while the machine mode records, replays while it replays, and is
// enabled exactly while its run control runs.
class TFrameBuffer : public TBufferDevice {
public:
    using TBufferDevice::TBufferDevice;

    int32_t ControlIndex = 0;

    static TFrameBuffer* CreateFollowing(TComponent* Owner, int32_t AIndex, int32_t AControlIndex);

    void Update(TActor* Sender, TActorEvent Event) override;
};
