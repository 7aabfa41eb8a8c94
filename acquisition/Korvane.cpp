/*
 * Builds the parts that serve one device on its driver thread and runs the operations that span
 * them. Construction goes from the model outward, since the clock and the slots read the model,
 * and the generator comes last because it needs the capture. Commands go out through Action, which
 * takes pending register changes from Capture, so changing a register has no effect on the device
 * until the next send. While a step is under way, Stop and Resync merely abort the link.
 */
#include "acquisition/Korvane.h"

#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrGenDWG.h"
#include "acquisition/KyrStream.h"
#include "acquisition/KyrTrace.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "link/KyrMachine.h"
#include "models/KyrClock.h"
#include "models/KyrGen.h"
#include "models/KyrGenModel.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrModelID.h"
#include "models/KyrRegister.h"
#include "models/KyrTraceModes.h"

TKorvane::TKorvane(TKyrLink* Link, uint8_t ModelIndex) : TKyrDriver(Link) {
    try {
        // The order matters: the clock is built from Model->Clocks, and an acquisition's
        // constructor reads both the model and the clock's rate.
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
        // Identify returns an empty ID for a level beyond ChainDepth, so at depth 0 AttachModules
        // would find no module and drop the generator members.
        if (ChainDepth == 0 && (Model->Capabilities.test(12) || Model->Capabilities.test(14)))
            ChainDepth = 1;
        AttachModules();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the parts made so
        // far are freed here.
        FreeParts();
        throw;
    }
}

TKorvane::~TKorvane() {
    // Qualified because TKorvane::Stop hides the base method and would send a stop or abort
    // instead.
    TKyrDriver::Stop();
    FreeParts();
}

void TKorvane::FreeParts() {
    // Reverse order of construction: the generator goes before the capture whose register cache it
    // may use.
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

void TKorvane::Identify(int32_t Level, std::string& ID) {
    ID.clear();
    if (Level > ChainDepth) return;
    if (Level <= 0) {
        TKyrDriver::Identify(0, ID);
        return;
    }
    TKyrDriver::Identify(Level, ID);
    if (!ID.empty() || Level != 1 || !IsIn(Model->Index, {7, 8})) return;
    // These models pass the chain on only with register 87 bit 3 set.
    TKyrRegister& registers = *Capture->FRegisters;
    registers.SetRegisterFlag(87, 3, true);
    Action->SendUpdate();
    TKyrDriver::Identify(Level, ID);
    if (!ID.empty()) return;
    // Still no answer: the bit is taken back, so it stays set just for a module that replied.
    registers.SetRegisterFlag(87, 3, false);
    Action->SendUpdate();
}

namespace {

// The generator model kind of a module's ID, or none.
int32_t ModuleKind(const std::string& ID) {
    if (ID == "QW041000") return 0;
    if (ID == "QW041001") return 1;
    if (ID == "QW042000") return 3;
    return -1;
}

} // namespace

int32_t TKorvane::AttachModules() {
    // Nothing may keep the manager or the model of the generator that goes.
    Capture->FGenerator = nullptr;
    Model->AttachGenerator(nullptr);
    TComponent::Free(Generator);
    Generator = nullptr;
    TKyrCapabilities& members = Model->Capabilities;
    if (!members.test(12) && !members.test(13) && !members.test(14)) return 0;
    TKyrGenRoot* root = nullptr;
    if (members.test(13)) {
        root = Make<TKyrGen_DS>(nullptr, this, Capture->FRegisters->Map->Cache, uint8_t{2});
    } else {
        std::string id;
        Identify(1, id);
        const int32_t kind = ModuleKind(id);
        if (kind >= 0) root = Make<TKyrGenDWG>(nullptr, this, static_cast<uint8_t>(kind));
    }
    Generator = root;
    // Neither a built-in generator nor a known module ID. With the members gone, a later call
    // returns 0 at the test above.
    if (!root) {
        members.reset(12);
        members.reset(13);
        members.reset(14);
        return 0;
    }
    Capture->Assign(root->Manager);
    Model->AttachGenerator(root->GenModel);
    return 1;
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
    // If 10 bytes are waiting and no more follow, round 0 discards them and sends "!", and round 1
    // finds none, sends a last "!" and ends the loop.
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
    // Runs during the driver's construction, when Model and Clock exist but Action and Capture are
    // still null.
    if (!Driver->Model->TraceModes->IsEnabled(SlotIndex)) return nullptr;
    // No kind but traces (0) and streams (2) acquires.
    switch (Driver->Model->TraceModes->GetMode(SlotIndex).Kind) {
    case 0:
        return CreateTrace(Driver, SlotIndex);
    case 2:
        return KyrStream::CreateStream(Driver, SlotIndex);
    default:
        return nullptr;
    }
}
