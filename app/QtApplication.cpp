/*
 * Turns Qt signals and an application-wide event filter into calls of the handlers that the kernel
 * has stored here. The filter counts delivered events in Activity, and AboutToBlock compares that
 * count with the values noted when the probe was armed and when the last idle pass ended. The
 * object installs itself as the application seam when constructed, so a QApplication must exist
 * before it and outlive it.
 */
#include "app/QtApplication.h"

#include "widgets/Controls.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

QElapsedTimer& Monotonic() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

class TQtTimer : public TApplicationTimer {
public:
    explicit TQtTimer(std::function<void()> OnTick) : Tick(std::move(OnTick)) {
        Timer.setInterval(1000);
        QObject::connect(&Timer, &QTimer::timeout, [this] { CallHook("timer", Tick, true); });
    }
    void SetEnabled(bool Value) override {
        // Starting a running QTimer would begin its interval afresh, so enabling it twice must not
        // reach start().
        if (Value == Timer.isActive()) return;
        if (Value)
            Timer.start();
        else
            Timer.stop();
    }
    bool GetEnabled() const override { return Timer.isActive(); }
    void SetInterval(int32_t Milliseconds) override { Timer.setInterval(Milliseconds); }
    int32_t GetInterval() const override { return Timer.interval(); }

private:
    // Declared before Timer so that it is destroyed after it: the timer's callback uses Tick.
    std::function<void()> Tick;
    QTimer Timer;
};

} // namespace

TQtApplication::TQtApplication(QWidget* AWindow) : Window(AWindow), Probe(new QTimer(this)) {
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // Ties the monotonic timer to the wall clock once, so later clock changes don't make the time
    // jump. With wall 5000000 and 2000 microseconds elapsed this is 4998000; at 5000 elapsed
    // NowMicroseconds gives 5003000.
    EpochAtStart = wall - Monotonic().nsecsElapsed() / 1000;
    Probe->setSingleShot(true);
    Probe->setInterval(0);
    connect(Probe, &QTimer::timeout, this, [this] {
        ProbeArmed = false;
        ProbeFired = true;
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { StateChanged(s); });
    qApp->installEventFilter(this);
    SetApplicationSeam(this);
}

TQtApplication::~TQtApplication() {
    // Another seam may have been installed since; that one is left in place.
    if (&ApplicationSeam() == this) SetApplicationSeam(nullptr);
    qApp->removeEventFilter(this);
}

void TQtApplication::SetIdleHandler(TIdleHandler Handler) {
    Idle = std::move(Handler);
    // The connection lasts as long as there is a handler; replacing one handler by another keeps
    // it.
    if (Idle && !IdleConnection) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            IdleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                     [this] { AboutToBlock(); });
    } else if (!Idle && IdleConnection) {
        disconnect(IdleConnection);
        IdleConnection = {};
    }
}

void TQtApplication::ArmProbe() {
    ActivityAtProbe = Activity;
    ProbeArmed = true;
    ProbeFired = false;
    Probe->start();
}

void TQtApplication::AboutToBlock() {
    // A modal dialog opened from inside the handler runs a nested loop: no idle pass inside it.
    if (InIdle || !Idle || ProbeArmed) return;
    // Say Activity is 10 and the last pass ended at 7: the first call arms the probe at 10. If
    // just the probe fires, the next call finds 10 again and runs the handler, then notes 10. The
    // call after that arms nothing, so the loop can block. An event in between makes it 11 and the
    // probe is armed anew.
    const bool quietRound = ProbeFired && Activity == ActivityAtProbe;
    ProbeFired = false;
    if (!quietRound) {
        if (Activity != ActivityAfterIdle) ArmProbe();
        return;
    }
    InIdle = true;
    // A handler that leaves this alone counts as finished.
    bool done = true;
    CallHook(
        "idle", [&] { Idle(done); }, true);
    InIdle = false;
    ActivityAfterIdle = Activity;
    // Not done: another pass once the loop has gone round quietly again.
    if (!done) ArmProbe();
}

void TQtApplication::SetApplicationHandlers(TApplicationHandlers AHandlers) {
    Handlers = std::move(AHandlers);
}

bool TQtApplication::IsApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TQtApplication::StateChanged(Qt::ApplicationState State) {
    // Inactive, hidden and suspended all count as deactivation, so OnDeactivate may be called more
    // than once in a row.
    const auto& handler =
        State == Qt::ApplicationActive ? Handlers.OnActivate : Handlers.OnDeactivate;
    if (handler) CallHook("activation", handler, true);
}

bool TQtApplication::eventFilter(QObject* Watched, QEvent* Event) {
    // Counting the probe's own timer event would make every probed round look busy, and no idle
    // pass would ever come.
    if (Watched != Probe && !InIdle) ++Activity;
    if (Watched == Window && Event->type() == QEvent::WindowStateChange) {
        const bool minimized = Window->isMinimized();
        // Qt sends this event for maximising too, so the handlers are called just when the
        // minimised state itself has changed.
        if (minimized != Minimized) {
            Minimized = minimized;
            const auto& handler = minimized ? Handlers.OnMinimize : Handlers.OnRestore;
            if (handler) CallHook("window state", handler, true);
        }
    }
    return QObject::eventFilter(Watched, Event);
}

std::unique_ptr<TApplicationTimer> TQtApplication::CreateTimer(std::function<void()> OnTick) {
    return std::make_unique<TQtTimer>(std::move(OnTick));
}

int64_t TQtApplication::NowMicroseconds() const {
    return EpochAtStart + Monotonic().nsecsElapsed() / 1000;
}
