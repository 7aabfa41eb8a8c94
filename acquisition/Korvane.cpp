#include "acquisition/Korvane.h"

#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTrace.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "models/KyrClock.h"
#include "models/KyrGen.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrTraceModes.h"

TKorvane::TKorvane(TKyrLink* Link, uint8_t ModelIndex) : TKyrDriver(Link) {
    try {
        Model = Make<TKyrModel>(nullptr, ModelIndex);
        Clock = Make<TKyrClock>(nullptr, 0, Model->Clocks);
        for (int32_t i = 0; i < SlotCount; ++i)
            Slots[static_cast<size_t>(i)] = CreateAcquisition(this, i);
        Action = std::make_unique<TKyrAction>(*this);
        Capture = CreateCapture(nullptr, this);
        if (Link) Link->CheckIdentOnReopen = Model->IdentCheck;
        // The calibration slot of each analog channel.
        if (Flash)
            for (int32_t j = 0; j < Model->InputSetup->Analog->Count; ++j)
                Flash->AddSlot(4 + j, Model->InputSetup->GetOffsetCount());
    } catch (...) {
        FreeParts();
        throw;
    }
}

TKorvane::~TKorvane() {
    TKyrDriver::Stop();
    FreeParts();
}

void TKorvane::FreeParts() {
    TComponent::Free(Generator);
    Generator = nullptr;
    TComponent::Free(Capture);
    Capture = nullptr;
    Action.reset();
    for (TKyrAcquire*& slot : Slots) {
        TComponent::Free(slot);
        slot = nullptr;
    }
    TComponent::Free(Clock);
    Clock = nullptr;
    TComponent::Free(Model);
    Model = nullptr;
}

void TKorvane::Service() {
    Capture->Serve();
}

bool TKorvane::StepUnderWay() const {
    return IsStarted() && !Done.IsSet();
}

void TKorvane::SetRequest(const TKyrRequest& Request) {
    const int32_t channel = Capture->GetChannel();
    Capture->Assign(&Request);
    Capture->SetChannel(channel);
}

void TKorvane::Stop() {
    if (StepUnderWay()) {
        Abort();
        return;
    }
    Action->SendStop();
    Capture->StopAcquisition();
}

void TKorvane::Resync() {
    if (StepUnderWay()) {
        Abort();
        return;
    }
    if (Generator) Generator->Reset();
    Capture->ClearData();
    if (!Link) return;
    if (GetState() == dsFailOther) Link->Reopen();
    for (int32_t round = 0; round < DrainRounds; ++round) {
        // Counted once the last "!" is out, so that what the device sent before it counts.
        std::string none;
        Link->ReadQuiet(0, 0, none);
        const int32_t waiting = Link->Available();
        if (waiting > 0) {
            std::string discarded;
            Link->ReadQuiet(waiting, 0, discarded);
        }
        Action->SendStop();
        if (waiting <= 0) break;
    }
}

void TKorvane::ReloadFlash() {
    if (Flash) Flash->RequestLoad();
}

TKyrAcquire* CreateAcquisition(TKorvane* Driver, int32_t SlotIndex) {
    if (!Driver->Model->TraceModes->IsEnabled(SlotIndex)) return nullptr;
    // Kind 2 (a stream) has no acquisition class yet; no other kind acquires.
    if (Driver->Model->TraceModes->GetMode(SlotIndex).Kind == 0)
        return CreateTrace(Driver, SlotIndex);
    return nullptr;
}
