#pragma once
// Register language of the devices: the host's image of 256 byte registers, the map from logical
// register numbers to device addresses, the flush into a register program, command tables, and
// the register machine that sends programs and commands on its driver's link.

#include "acquisition/KyrActor.h"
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

class TKyrDriver;
class TKyrMachineMemory;

// A register machine: register values and commands sent through its driver's link. A tree of
// machines (a root owning sub-machines) shares the root's map, commands, driver and state.
class TKyrMachine : public TComponent {
public:
    explicit TKyrMachine(TComponent* Owner);

    virtual void SetRegister1Value(int32_t V) { Register1Value = V; }
    virtual void SetRegister0Value(int32_t V) { Register0Value = V; }
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool Flag) { Enabled = Flag; }
    virtual void Reset();
    virtual int32_t Prepare();
    virtual void Program();

    // Copies the references (map, commands, driver, memory) and values, not state or Enabled.
    void Assign(const TKyrMachine& Source);
    int32_t GetMachineState() const;
    void SetMachineState(int32_t S);
    void Command(int32_t Index);
    // Byte as two hexadecimal digits in front of the command: the command's argument.
    void CommandHex(int32_t Index, uint8_t Byte);
    // Sends the pending register changes followed by Text; nothing without a driver.
    void SendText(const std::string& Text);
    // Count reply bytes; with Count 0 only waits until every queued command has been echoed.
    void ReadReply(int32_t Count, std::string& Text);
    // The chunk size of the driver's link (255 without one).
    int32_t ChunkSize() const;

    int32_t Register1Value = 0;
    int32_t MachineState = 0;
    TKyrVMRMap* RegMap = nullptr;
    TKyrVMCmd* Commands = nullptr;
    int32_t ChainLevel = 0;
    TKyrDriver* Driver = nullptr;
    int32_t Register0Value = 0;
    TKyrMachineMemory* Memory = nullptr;
    bool Enabled = false;

private:
    TKyrMachine* OwnerMachine() const;
};

// A part of a machine that computes register values (Prepare) and writes them (Program). Its
// machine is its owner.
class TKyrMachineProperty : public TKyrActor {
public:
    TKyrMachineProperty(TComponent* Owner, int32_t AIndex) : TKyrActor(Owner, AIndex) {}

    virtual bool Prepare() { return true; }
    virtual void Program() {}
    // The owning machine, or none.
    TKyrMachine* Machine() const;
};

struct TKyrMemoryEntry {
    int32_t Id = 0;    // device memory number, written to register 1
    int32_t Size = 0;  // bytes
    int32_t Extra = 0; // set by the generator model
};

using TKyrMemoryTable = std::vector<TKyrMemoryEntry>;

// Fills and writes one of the device's memories through registers 0, 1, 3 and 5 and command 3.
class TKyrMachineMemory : public TKyrMachineProperty {
public:
    TKyrMachineMemory(TComponent* Owner, int32_t AIndex) : TKyrMachineProperty(Owner, AIndex) {}

    void SetTable(const TKyrMemoryTable& ATable);
    void Select(int32_t AIndex);
    // Sets the offset when it lies inside the selected memory; returns that memory's size.
    int32_t SetOffset(int32_t AOffset);
    void Fill(int32_t Count, uint8_t Value);
    // Writes Values from the offset, run-length coded; returns how many were written.
    int32_t Write(const std::vector<uint8_t>& Values);

    TKyrMemoryTable Table;
    int32_t Selected = 0;
    int32_t Offset = 0;
    int32_t Register0Value = 0;

private:
    int32_t SelectedSize() const;
};
