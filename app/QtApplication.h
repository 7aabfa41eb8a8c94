#pragma once
// The kernel's application seam on Qt: idle passes when the event loop has nothing left to do,
// timers on QTimer, the application's active state and the main window's minimised state.
//
// The dispatcher's aboutToBlock alone is no idle pass: the GLib dispatcher emits it on every
// round of the loop, also while timers or posted events keep it busy. So at aboutToBlock, after
// some work, a zero-time probe is armed; when the loop then goes a whole round delivering nothing
// but the probe, the next aboutToBlock is an idle pass. After a pass the loop may block until new
// work arrives.

#include "kernel/ApplicationSeam.h"

#include <QObject>

#include <cstdint>

class QTimer;
class QWidget;

class TQtApplication : public QObject, public TApplicationSeam {
    Q_OBJECT
public:
    // Window: the window whose minimising is reported.
    explicit TQtApplication(QWidget* Window);
    ~TQtApplication() override;

    void SetIdleHandler(TIdleHandler Handler) override;
    void SetApplicationHandlers(TApplicationHandlers Handlers) override;
    bool IsApplicationActive() const override;
    std::unique_ptr<TApplicationTimer> CreateTimer(std::function<void()> OnTick) override;
    int64_t NowMicroseconds() const override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AboutToBlock();
    void ArmProbe();
    void StateChanged(Qt::ApplicationState State);

    QWidget* Window;
    TIdleHandler Idle;
    TApplicationHandlers Handlers;
    bool InIdle = false;
    bool Minimized = false;
    int64_t EpochAtStart;
    QMetaObject::Connection IdleConnection;
    // Events delivered in this thread, other than the probe's and those of the idle handler.
    uint64_t Activity = 0;
    uint64_t ActivityAtProbe = 0;
    // The activity when the last idle pass ended; none before the first.
    uint64_t ActivityAfterIdle = ~uint64_t{0};
    QTimer* Probe;
    bool ProbeArmed = false;
    bool ProbeFired = false;
};
