#pragma once
// The driver's cache of the device's user memory: eight numbered slots that the GUI side reads
// and writes at any time and the driver thread loads from and saves to the device between steps.
// The signature "MCPL" in the memory vouches for the slots 2 to 7.

#include "link/KyrLinkData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TKyrLink;

class TKyrFlash {
public:
    static constexpr int SlotCount = 8;

    explicit TKyrFlash(TKyrLink& Link);

    // Adds the view of slot Index with Size bytes at the next free offset.
    void AddSlot(int Index, int32_t Size);
    // The slot's value from the cache; a value the cache does not hold is never fetched from
    // the device here (the driver thread owns the link): the next load is requested and the
    // result is false with empty Text. A slot without a view leaves Text unchanged.
    bool ReadSlot(int Index, std::string& Text);
    // Takes Text as the slot's value when it has the slot's size and differs from it.
    void WriteSlot(int Index, const std::string& Text);
    uint8_t GetVersion();
    bool ReadUser(int Index, std::string& Text) { return ReadSlot(Index + 4, Text); }
    void WriteUser(int Index, const std::string& Text) { WriteSlot(Index + 4, Text); }
    void SetSignature(const std::string& Text);
    bool IsDirty() const;
    // Driver thread: reads slots 0 and 1, and 2 to 7 when the signature is present. Slots the
    // client wrote meanwhile keep the client's value.
    bool Load();
    // Driver thread: writes the dirty slots; slots 2 to 7 only under the signature, which is
    // written after them, so that it never stands over half-written slots.
    bool Save();
    // True when the last save could not write a slot; cleared by a save that succeeds.
    bool SaveFailed() const { return LastSaveFailed.load(std::memory_order_acquire); }
    uint32_t GetDirtyMask() const;
    uint32_t GetFreshMask() const;
    void RequestLoad() { NeedsLoad.store(true, std::memory_order_release); }
    bool LoadRequested() const { return NeedsLoad.load(std::memory_order_acquire); }

    const std::string Signature = "MCPL";

private:
    bool LoadSlot(int Index);
    bool SaveSlot(int Index);
    // The signature the cache stands for: the client's pending one or the device's.
    std::string CurrentSignature();
    bool Valid(int Index) const {
        return Index >= 0 && Index < SlotCount && Slots[static_cast<size_t>(Index)];
    }

    mutable std::mutex Lock;
    TKyrLink& Link;
    std::array<std::string, SlotCount> Pending;
    std::array<TKyrLinkData*, SlotCount> Slots{};
    std::array<std::unique_ptr<TKyrLinkData>, SlotCount> Owned;
    uint32_t DirtyMask = 0;
    uint32_t FreshMask = 0;
    // Slots whose Pending text is the value (loaded, written or saved); empty text there means
    // the memory holds nothing valid.
    uint32_t KnownMask = 0;
    int32_t NextOffset = 0;
    std::atomic<bool> NeedsLoad{true};
    std::atomic<bool> LastSaveFailed{false};
};
