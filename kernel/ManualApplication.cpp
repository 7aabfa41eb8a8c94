/*
 * Simulates an event loop on a microsecond counter that moves only in Run and Stall. Timers enter
 * themselves in Timers, and both methods let NextDue pick the earliest enabled one and fire it:
 * Run at its due time, Stall after the whole delay. ApplicationSeam hands out a simulation of its
 * own until another seam is installed.
 */
#include "kernel/ManualApplication.h"

#include <algorithm>

namespace {

// Not owned: a seam must be uninstalled with nullptr before it is destroyed.
TApplicationSeam* installed = nullptr;

// Through a copy: a handler may replace the handlers.
void Call(const std::function<void()>& Handler) {
    if (std::function<void()> handler = Handler) handler();
}

} // namespace

TApplicationSeam& ApplicationSeam() {
    static TManualApplication own;
    return installed ? *installed : own;
}

void SetApplicationSeam(TApplicationSeam* Seam) {
    installed = Seam;
}

class TManualApplication::TManualTimer : public TApplicationTimer {
public:
    TManualTimer(TManualApplication* AApplication, std::function<void()> AOnTick)
        : Application(AApplication), OnTick(std::move(AOnTick)) {
        Application->Timers.push_back(this);
    }
    ~TManualTimer() override {
        // Timer and application may die in either order: the timer leaves the list here, and the
        // application's destructor clears Application in the timers that outlive it.
        if (Application) std::erase(Application->Timers, this);
    }
    void SetEnabled(bool Value) override {
        // Enabling a running timer again does not postpone its tick. The 64-bit factor matters:
        // 3,000,000 ms is 3,000,000,000 microseconds, too many for 32 bits.
        if (Value && !Enabled && Application) Due = Application->Now + Interval * int64_t{1000};
        Enabled = Value;
    }
    bool GetEnabled() const override { return Enabled; }
    void SetInterval(int32_t Milliseconds) override {
        // With an interval of 0 a timer would be due again at once, and the loops in Run and Stall
        // would not end.
        Interval = std::max<int32_t>(Milliseconds, 1);
        if (Enabled && Application) Due = Application->Now + Interval * int64_t{1000};
    }
    int32_t GetInterval() const override { return Interval; }

    void Fire() {
        // Moved on before the callback, so that a nested Run or Stall does not find this tick
        // still due. Counting from Now drops missed ticks: a 10 ms timer stalled until 35 ms ticks
        // once and is next due at 45 ms.
        Due = Application->Now + Interval * int64_t{1000};
        if (OnTick) OnTick();
    }

    TManualApplication* Application;
    std::function<void()> OnTick;
    bool Enabled = false;
    int32_t Interval = 1000;
    int64_t Due = 0;
};

TManualApplication::~TManualApplication() {
    for (TManualTimer* timer : Timers)
        timer->Application = nullptr;
}

std::unique_ptr<TApplicationTimer> TManualApplication::CreateTimer(std::function<void()> OnTick) {
    return std::make_unique<TManualTimer>(this, std::move(OnTick));
}

TManualApplication::TManualTimer* TManualApplication::NextDue(int64_t Limit) const {
    TManualTimer* next = nullptr;
    // The strict comparison lets the timer created first win when two are due together.
    for (TManualTimer* timer : Timers)
        if (timer->Enabled && timer->Due <= Limit && (!next || timer->Due < next->Due))
            next = timer;
    return next;
}

void TManualApplication::Run(int64_t Microseconds, bool GoIdle) {
    const int64_t end = Now + Microseconds;
    while (TManualTimer* timer = NextDue(end)) {
        // An overdue timer must not turn the clock back.
        Now = std::max(Now, timer->Due);
        timer->Fire();
        if (GoIdle) Idle();
    }
    Now = end;
}

void TManualApplication::Stall(int64_t Microseconds) {
    Now += Microseconds;
    // A tick moves the timer's due time past now, so each due timer ticks once.
    while (TManualTimer* timer = NextDue(Now))
        timer->Fire();
}

bool TManualApplication::Idle() {
    bool done = true;
    if (IdleHandler) {
        // A copy: the handler may replace itself.
        TIdleHandler handler = IdleHandler;
        handler(done);
    }
    return done;
}

void TManualApplication::SetApplicationActive(bool Value) {
    ApplicationActive = Value;
    Call(Value ? AppHandlers.OnActivate : AppHandlers.OnDeactivate);
}

void TManualApplication::SetMinimized(bool Value) {
    Call(Value ? AppHandlers.OnMinimize : AppHandlers.OnRestore);
}
