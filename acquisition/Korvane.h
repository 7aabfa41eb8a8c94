#pragma once
// The device driver proper: the driver thread of one identified device with its model, clock,
// acquisition slots, action issuer and capture object.

#include "link/KyrDriver.h"

#include <array>
#include <cstdint>
#include <memory>

class TKyrAcquire;
class TKyrAction;
class TKyrCapture;
class TKyrClock;
class TKyrGen;
class TKyrModel;
class TKyrRequest;

class TKorvane : public TKyrDriver {
public:
    static constexpr int32_t SlotCount = 24;
    // Rounds of Resync's drain against a device that keeps sending.
    static constexpr int32_t DrainRounds = 64;

    TKorvane(TKyrLink* Link, uint8_t ModelIndex);
    // Ends the thread first, then frees what it used.
    ~TKorvane() override;

    // Driver thread: the capture's step.
    void Service() override;

    // Copies the request into the capture; the channel cycle survives it.
    void SetRequest(const TKyrRequest& Request);
    // Stops the device ("!") and the acquisition; while a step is under way, aborts the link
    // instead, so that the thread stays the link's only client.
    void Stop();
    // After a failure: clears the capture, reopens a broken link and drains what the device
    // still sends with "!" until it is quiet.
    void Resync();
    void ReloadFlash();

    TKyrModel* Model = nullptr;
    std::unique_ptr<TKyrAction> Action;
    TKyrCapture* Capture = nullptr;
    TKyrGen* Generator = nullptr;
    std::array<TKyrAcquire*, SlotCount> Slots{};
    TKyrClock* Clock = nullptr;

private:
    void FreeParts();
    // A step was requested and the thread may still be on the link.
    bool StepUnderWay() const;
};

// The acquisition of trace-mode slot SlotIndex; none for a slot the model does not enable.
TKyrAcquire* CreateAcquisition(TKorvane* Driver, int32_t SlotIndex);
