/*
 * Caches slots of user memory so that clients work on Pending under Lock while Load and Save do
 * the device traffic. Three masks with one bit per slot steer this: dirty slots wait for Save,
 * known ones are answered from Pending, fresh ones were loaded and not yet read or written. A read
 * that misses only sets NeedsLoad, and the driver thread loads before it saves. The private
 * helpers take no lock and rely on the caller holding it.
 */
#include "link/KyrFlash.h"

#include "link/KyrLink.h"

namespace {
constexpr uint32_t Bit(int Index) {
    return 1u << Index;
}
constexpr uint32_t UserSlots = 0xFC; // slots 2 to 7
} // namespace

TKyrFlash::TKyrFlash(TKyrLink& Link_) : Link(Link_) {
    Slots[0] = Link.NameString.get();
    Slots[1] = Link.SignatureString.get();
    AddSlot(2, 1);
    AddSlot(3, 15);
}

void TKyrFlash::AddSlot(int Index, int32_t Size) {
    std::lock_guard guard(Lock);
    if (Size <= 0 || Index < 2 || Index >= SlotCount) return;
    const auto i = static_cast<size_t>(Index);
    // Slots are packed in the order they are added: slot 2 takes offset 0, slot 3 offsets 1 to 15,
    // and the next one starts at 16.
    Owned[i] = std::make_unique<TKyrLinkData>(Link.FlashAccess, Size, NextOffset);
    Slots[i] = Owned[i].get();
    NextOffset += Size;
    // Empty equals no text of Size bytes, so the first write is always a change.
    Pending[i].clear();
    KnownMask &= ~Bit(Index);
}

bool TKyrFlash::ReadSlot(int Index, std::string& Text) {
    std::lock_guard guard(Lock);
    if (!Valid(Index)) return false;
    FreshMask &= ~Bit(Index);
    if ((DirtyMask | KnownMask) & Bit(Index)) {
        Text = Pending[static_cast<size_t>(Index)];
        return true;
    }
    if (Slots[static_cast<size_t>(Index)]->ReadCached(Text)) return true;
    Text.clear();
    NeedsLoad.store(true, std::memory_order_release);
    return false;
}

void TKyrFlash::WriteSlot(int Index, const std::string& Text) {
    std::lock_guard guard(Lock);
    if (!Valid(Index)) return;
    const auto i = static_cast<size_t>(Index);
    if (static_cast<int32_t>(Text.size()) != Slots[i]->Size || Text == Pending[i]) return;
    Pending[i] = Text;
    DirtyMask |= Bit(Index);
    KnownMask |= Bit(Index);
    FreshMask &= ~Bit(Index);
}

uint8_t TKyrFlash::GetVersion() {
    std::string text;
    ReadSlot(2, text);
    // A first byte of 0xFF counts as version 0, as does an empty or missing value.
    return text.empty() || static_cast<uint8_t>(text[0]) == 0xFF ? 0
                                                                 : static_cast<uint8_t>(text[0]);
}

// WriteSlot takes Lock, which is not recursive, so it must not be held here.
void TKyrFlash::SetSignature(const std::string& Text) {
    WriteSlot(1, Text);
    if (Text == Signature) WriteSlot(2, std::string(1, '\x01'));
}

bool TKyrFlash::IsDirty() const {
    std::lock_guard guard(Lock);
    return DirtyMask != 0;
}

uint32_t TKyrFlash::GetDirtyMask() const {
    std::lock_guard guard(Lock);
    return DirtyMask;
}

uint32_t TKyrFlash::GetFreshMask() const {
    std::lock_guard guard(Lock);
    return FreshMask;
}

std::string TKyrFlash::CurrentSignature() {
    if ((DirtyMask | KnownMask) & Bit(1)) return Pending[1];
    std::string text;
    Slots[1]->Read(text);
    return text;
}

bool TKyrFlash::LoadSlot(int Index) {
    const auto i = static_cast<size_t>(Index);
    if (!Slots[i]) return true;
    Slots[i]->ClearCache();
    std::string text;
    Slots[i]->Read(text);
    if (Slots[i]->Failed) return false;
    // A value the client wrote since is newer than the device's and still to be saved.
    if (DirtyMask & Bit(Index)) return true;
    Pending[i] = text;
    KnownMask |= Bit(Index);
    if (!text.empty()) FreshMask |= Bit(Index);
    return true;
}

bool TKyrFlash::Load() {
    std::lock_guard guard(Lock);
    // A request made while this load runs asks for another one.
    NeedsLoad.store(false, std::memory_order_release);
    bool ok = LoadSlot(0) && LoadSlot(1);
    if (ok && CurrentSignature() == Signature) {
        for (int i = 2; ok && i < SlotCount; ++i)
            ok = LoadSlot(i);
    } else if (ok) {
        // Without the signature the slots hold nothing valid.
        for (int i = 2; i < SlotCount; ++i)
            if (Slots[static_cast<size_t>(i)] && !(DirtyMask & Bit(i))) {
                // Known with empty text makes ReadSlot answer true with nothing, rather than ask
                // for a load again.
                Pending[static_cast<size_t>(i)].clear();
                KnownMask |= Bit(i);
            }
    }
    // The request is raised again after a failure, so a later step retries.
    if (!ok) NeedsLoad.store(true, std::memory_order_release);
    return ok;
}

bool TKyrFlash::SaveSlot(int Index) {
    const auto i = static_cast<size_t>(Index);
    if (!Slots[i] || !(DirtyMask & Bit(Index))) return true;
    Slots[i]->Write(Pending[i]);
    // A failed write keeps the dirty bit, so the next Save repeats it.
    if (Slots[i]->Failed) return false;
    DirtyMask &= ~Bit(Index);
    return true;
}

bool TKyrFlash::Save() {
    std::lock_guard guard(Lock);
    bool ok = SaveSlot(0);
    if (ok && CurrentSignature() == Signature && (DirtyMask & UserSlots)) {
        // The signature goes last: while the slots are written the memory holds none.
        std::string present;
        Slots[1]->Read(present);
        if (Slots[1]->Failed) {
            ok = false;
        } else if (present == Signature) {
            // The signature is overwritten before any slot and made dirty, so SaveSlot(1) puts it
            // back at the end. If a slot fails in between, bit 1 stays set; the next Save still
            // finds Signature in Pending and carries on with the slots left dirty.
            Slots[1]->Write(std::string(4, '\xff'));
            Slots[1]->ClearCache();
            ok = !Slots[1]->Failed;
            Pending[1] = Signature;
            DirtyMask |= Bit(1);
        }
        for (int i = 2; ok && i < SlotCount; ++i)
            ok = SaveSlot(i);
        ok = ok && SaveSlot(1);
    } else if (ok) {
        // Reached without the signature or with no dirty user slot; in the first case slots 2 to 7
        // keep their dirty bits.
        ok = SaveSlot(1);
    }
    LastSaveFailed.store(!ok, std::memory_order_release);
    return ok;
}
