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

#include <cstdio>
#include <memory>
#include <string>

// A memory pattern that differs at every address of Frames.
inline std::string PatternImage(int32_t Frames) {
    std::string image;
    for (int32_t i = 0; i < Frames; ++i)
        image += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return image;
}

// The fake's sample memory holding Image (one byte a frame), read back through the model's
// position, frames and group registers.
inline TFakeProtocol::TSampleMemory SampleMemoryOf(const TKyrModel& Model,
                                                   const std::string& Image) {
    TFakeProtocol::TSampleMemory memory;
    memory.Image = Image;
    const auto field = [&Model](int32_t Register, int& Address, int& Width) {
        Address = Model.Registers[static_cast<size_t>(Register)].Address;
        Width = Model.Registers[static_cast<size_t>(Register)].Width;
    };
    field(0, memory.PositionAddress, memory.PositionWidth);
    field(Model.Capabilities.test(KyrNewerGeneration) ? 13 : 8, memory.FramesAddress,
          memory.FramesWidth);
    if (Model.Capabilities.test(30)) field(14, memory.GroupAddress, memory.GroupWidth);
    memory.GroupZero = Model.BlockLimit;
    return memory;
}

// What the device of Driver sends when a trace ends at EndAddress: the newer generation's
// final status, the older one's completion reply of its model's length.
inline std::string TraceCompletion(const TKorvane& Driver, uint32_t EndAddress) {
    char reply[32];
    if (Driver.Model->Capabilities.test(KyrNewerGeneration))
        std::snprintf(reply, sizeof reply, "00\r00000000\r%08x\r", EndAddress);
    else
        std::snprintf(reply, sizeof reply, "\r%0*x\r", Driver.Slots[0]->CompletionLength() - 2,
                      EndAddress);
    return reply;
}

// The link opens on creation; the power-on registers go out first.
struct TWire : TFakeLink {
    TWire(TTransport Transport, uint8_t ModelIndex, bool Plugged = false)
        : TFakeLink(Transport, Plugged) {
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
