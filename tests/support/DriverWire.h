#pragma once
// A driver on a link to the scripted fake device, over a pseudo-terminal or UDP: the test is
// the link's client.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrCapture.h"
#include "link/KyrLink.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "tests/support/FakeLink.h"
#include "tests/support/OwnedComponent.h"
#include "tests/support/TestAcquire.h"

#include <memory>

// The link opens on creation; the power-on registers go out first.
struct TWire : TFakeLink {
    TWire(TTransport Transport, uint8_t ModelIndex) : TFakeLink(Transport) {
        Driver = std::make_unique<TKorvane>(Link.get(), ModelIndex);
        // The power-on registers go out first; the device knows its peer from then on.
        if (Opened) {
            Driver->Action->SendUpdate();
            Settle();
        }
    }
    ~TWire() {
        Driver.reset();
        Link.reset();
    }

    // Waits until everything queued has been sent and echoed.
    void Settle() {
        std::string none;
        Link->Read(0, 2000, none);
    }
    TTestAcquire& Acquire() {
        if (!Shot) {
            Shot = MakeOwned<TTestAcquire>(Driver.get(), 0);
            Shot->Setup(Driver->Capture);
        }
        return *Shot;
    }
    TKyrRegister& Registers() { return *Driver->Capture->FRegisters; }
    int32_t Address(int32_t Register) const {
        return Driver->Model->Registers[static_cast<size_t>(Register)].Address;
    }

    std::unique_ptr<TKorvane> Driver;
    TOwned<TTestAcquire> Shot;
};
