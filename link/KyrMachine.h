#pragma once
// Register language of the devices: the host's image of 256 byte registers, the map from logical
// register numbers to device addresses, the flush into a register program, and command tables.

#include "kernel/Component.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

struct TKyrVMREntry {
    int32_t Selector = 0;    // post string appended after a flush that wrote this register
    int32_t Width = 1;       // bytes, 1 to 4, lowest byte at Address
    int32_t Address = 0;     // 0: not mapped
    int32_t AlwaysWrite = 0; // non-zero: sent even when unchanged
};

using TKyrVMRTable = std::vector<TKyrVMREntry>;

class TKyrVMRCache : public TComponent {
public:
    explicit TKyrVMRCache(TComponent* Owner);

    void Fill(uint8_t Value);
    // Addresses beyond the 256-byte image are an error (std::out_of_range).
    void Put(int32_t Address, int32_t Width, int32_t Value);
    int32_t Get(int32_t Address, int32_t Width) const;
    std::string Flush();

    std::array<uint8_t, 256> Image{};
    std::bitset<256> Dirty;
    bool Compact = false;
    bool AddressEach = false;
    std::array<std::string, 3> Post{"", ">", "U"};
    uint32_t PostMask = 0;
};

class TKyrVMRMap : public TComponent {
public:
    // Uses Cache when given, else creates and owns one.
    TKyrVMRMap(TComponent* Owner, TKyrVMRCache* Cache, TKyrVMRTable Table);

    void Invalidate() { Valid.reset(); }
    // A register number outside the table is an error (std::out_of_range); an unmapped register
    // is ignored.
    void Set(int32_t Register, int32_t Value);
    int32_t Get(int32_t Register) const;
    void SetFlag(int32_t Register, int32_t Position, bool On);
    void SetField(int32_t Register, int32_t Shift, int32_t Value, int32_t Bits);
    std::string Flush() { return Cache->Flush(); }

    const TKyrVMREntry& Entry(int32_t Register) const;

    TKyrVMRCache* Cache;
    TKyrVMRTable Table;
    std::bitset<256> Valid;
};

using TKyrCmdTable = std::vector<std::string>;

class TKyrVMCmd : public TComponent {
public:
    TKyrVMCmd(TComponent* Owner, TKyrCmdTable ACommands)
        : TComponent(Owner), Commands(std::move(ACommands)) {}

    int32_t Count() const { return static_cast<int32_t>(Commands.size()); }
    bool IsValid(int32_t Index) const { return Index >= 0 && Index < Count(); }
    // Empty for an invalid index.
    std::string Get(int32_t Index) const;

    TKyrCmdTable Commands;
};

// One memory of a device for the memory writer: its number, its size in bytes and a value of
// the generator model's.
struct TKyrMemoryEntry {
    int32_t Id = 0;
    int32_t Size = 0;
    int32_t Extra = 0;
};

using TKyrMemoryTable = std::vector<TKyrMemoryEntry>;
