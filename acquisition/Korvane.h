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
    // The model ID Level hops down the chain; empty below the chain's depth. A module behind a
    // model 7 or 8 that does not answer is asked again with register 87 bit 3 set.
    void Identify(int32_t Level, std::string& ID) override;
    // Replaces the generator: the built-in one, or the module the chain identifies. Without a
    // generator, the model loses its generator members 12 to 14. The number attached.
    int32_t AttachModules() override;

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
