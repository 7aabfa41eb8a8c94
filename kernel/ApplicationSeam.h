#pragma once
// The application's event loop as the kernel sees it: the idle hook, timers, a microsecond wall
// clock and the application's active and minimised state. The GUI implements it over its toolkit;
// TManualApplication runs it by hand with a fake clock.
//
// Handlers run on the GUI thread from the loop. They may throw; an implementation catches and
// reports, so that nothing leaves the event loop.

#include <cstdint>
#include <functional>
#include <memory>

// A repeating timer; it calls its tick handler every interval while enabled. Enabling it, or
// changing the interval while enabled, starts a new interval from now.
class TApplicationTimer {
public:
    virtual ~TApplicationTimer() = default;
    virtual void SetEnabled(bool Value) = 0;
    virtual bool GetEnabled() const = 0;
    virtual void SetInterval(int32_t Milliseconds) = 0;
    virtual int32_t GetInterval() const = 0;
};

// The application's activation and minimising events; empty handlers are not called.
struct TApplicationHandlers {
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;
};

class TApplicationSeam {
public:
    virtual ~TApplicationSeam() = default;

    // Called each time the loop is about to wait for events; Done false asks for another call at
    // once. One handler at a time: setting one replaces the last, an empty one clears it.
    using TIdleHandler = std::function<void(bool& Done)>;
    virtual void SetIdleHandler(TIdleHandler Handler) = 0;

    // One set at a time, as for the idle handler.
    virtual void SetApplicationHandlers(TApplicationHandlers Handlers) = 0;
    virtual bool IsApplicationActive() const = 0;

    // A new timer, disabled, with an interval of 1000 ms; it never ticks after it is destroyed.
    virtual std::unique_ptr<TApplicationTimer> CreateTimer(std::function<void()> OnTick) = 0;

    // Microseconds on a clock that never runs backwards (a steady clock serves).
    virtual int64_t NowMicroseconds() const = 0;
};

// The installed seam; until one is installed, a TManualApplication of the kernel's own.
TApplicationSeam& ApplicationSeam();
// Installs Seam (none: back to the kernel's own); the caller keeps it alive while installed.
void SetApplicationSeam(TApplicationSeam* Seam);
