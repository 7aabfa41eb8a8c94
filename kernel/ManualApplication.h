#pragma once
// The application seam run by hand: a fake microsecond clock, timers that fire as the clock is
// moved on, and idle passes and activation changes on request. For tests and tools without a GUI.

#include "kernel/ApplicationSeam.h"

#include <vector>

class TManualApplication : public TApplicationSeam {
public:
    TManualApplication() = default;
    TManualApplication(const TManualApplication&) = delete;
    TManualApplication& operator=(const TManualApplication&) = delete;
    ~TManualApplication() override;

    void SetIdleHandler(TIdleHandler Handler) override { IdleHandler = std::move(Handler); }
    void SetApplicationHandlers(TApplicationHandlers Handlers) override {
        AppHandlers = std::move(Handlers);
    }
    bool IsApplicationActive() const override { return ApplicationActive; }
    std::unique_ptr<TApplicationTimer> CreateTimer(std::function<void()> OnTick) override;
    int64_t NowMicroseconds() const override { return Now; }

    // The loop runs on time for Microseconds: every timer ticks when it is due, and with GoIdle
    // the loop goes idle after each tick.
    void Run(int64_t Microseconds, bool GoIdle);
    // The loop is blocked for Microseconds; then every timer that fell due ticks once.
    void Stall(int64_t Microseconds);
    // One idle pass; returns the handler's Done (true without a handler).
    bool Idle();

    void SetApplicationActive(bool Value);
    void SetMinimized(bool Value);
    bool HasIdleHandler() const { return static_cast<bool>(IdleHandler); }
    int TimerCount() const { return static_cast<int>(Timers.size()); }

private:
    class TManualTimer;
    friend class TManualTimer;
    TManualTimer* NextDue(int64_t Limit) const;

    int64_t Now = 0;
    bool ApplicationActive = true;
    TIdleHandler IdleHandler;
    TApplicationHandlers AppHandlers;
    std::vector<TManualTimer*> Timers;
};
