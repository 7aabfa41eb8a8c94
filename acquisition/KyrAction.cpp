/*
 * Turns pending register changes into commands and adds the letter that acts on them, so that the
 * settings reach the device ahead of the action. The start, stop and update methods funnel into
 * SendAction, which takes the registers from the driver's capture; Capture must therefore exist by
 * the first send. UploadTable sends the pending program first, then queues its data on the link
 * directly.
 */
#include "acquisition/KyrAction.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "link/KyrHex.h"
#include "link/KyrLink.h"
#include "link/KyrMachine.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>

const TKyrCmdStr ActionLetters = {"D", "L", "T", "A", "M", "W", "!", ""};

TKyrAction::TKyrAction(TKorvane& ADriver) : Driver(ADriver), Letters(ActionLetters) {}

void TKyrAction::SendAction(int32_t Index) {
    // Returning before Flush leaves the register changes pending.
    if (!Driver.Link) return;
    TKyrRegister& registers = *Driver.Capture->FRegisters;
    if (Driver.Link->Trace.load(std::memory_order_relaxed) & 0x40) {
        // The verbose form: every register written with its own address.
        registers.Map->Cache->Compact = false;
        registers.Map->Cache->AddressEach = true;
        registers.Reset();
    }
    std::string text = registers.Flush();
    if (Index >= 0 && Index < static_cast<int32_t>(Letters.size()))
        text += Letters[static_cast<size_t>(Index)];
    Driver.Link->Command(text, 0);
}

void TKyrAction::Abort() {
    if (Driver.Link) Driver.Link->Abort();
}

void TKyrAction::StartAcquisition(int32_t Index) {
    if (Driver.Model->Capabilities.test(0)) Driver.Capture->FRegisters->SetRegisterFlag(5, 1, true);
    SendAction(Index);
}

void TKyrAction::StartReadback(int32_t Index) {
    if (Driver.Model->Capabilities.test(0))
        Driver.Capture->FRegisters->SetRegisterFlag(5, 1, false);
    SendAction(Index);
}

void TKyrAction::PlayOff() {
    Driver.Capture->FRegisters->SetRegisterFlag(75, 0, false);
    SendUpdate();
}

void TKyrAction::UploadTable(int32_t RegisterValue, const std::vector<int32_t>& Values) {
    if (Values.empty() || !Driver.Link) return;
    TKyrLink& link = *Driver.Link;
    Driver.Capture->FRegisters->SetValue(10, RegisterValue);
    SendUpdate();
    const int32_t chunk = std::max(link.ChunkSize.load(), 1);
    std::string text;
    // No byte equals -1, so the first value writes its byte. The last byte is remembered across
    // commands, and a new chunk does not repeat it.
    int32_t last = -1;
    int32_t n = 0;
    for (const int32_t v : Values) {
        // Moves the signed sample into 0 .. 2^24 - 1 and keeps the top byte: 0 gives 128, so three
        // zeros become "[80]WWW".
        const int32_t w = std::clamp((int32_t{1} << 23) + v, 0, (1 << 24) - 1) >> 16;
        if (w != last) {
            text += '[';
            AppendHex(text, static_cast<uint32_t>(w));
            text += ']';
            n += 4;
            last = w;
        }
        text += 'W';
        n += 1;
        // As soon as a chunk is full: steps of 5 would jump over its multiples.
        if (n >= chunk) {
            link.Command(text, 0);
            std::string none;
            link.Read(0, 0, none);
            text.clear();
            n = 0;
        }
    }
    if (!text.empty()) link.Command(text, 0);
}

bool TKyrAction::TestFlag(uint32_t Value, int32_t Position) {
    // The range is tested first because shifting a 32-bit value by 32 or more is undefined.
    return Position >= 0 && Position <= 31 && ((Value >> Position) & 1u) != 0;
}
