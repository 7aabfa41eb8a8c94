#pragma once
// The capture trigger: chooses the one entry of a device's trigger table that matches the user's
// trigger settings, remembers the last choice per machine mode, source and sub-source, and owns
// the device trigger objects that the chosen entries name.

#include "display/Plot.h"
#include "kernel/Robot.h"
#include "models/KyrTriggerSetup.h"

#include <array>
#include <cstdint>

class TKyrModel;
class TKyrTrigger;

// The combination looked up in the table.
struct TTriggerSelection {
    uint8_t Type = 2;
    uint8_t Mode = 2;
    int32_t SubSource = 1;
    int32_t Source = 0;
    uint8_t ModeClass = 0;
};

// State: the index of the chosen entry.
class TCaptureTrigger : public TRobot, public TTriggerSource {
public:
    static constexpr int32_t MachineModeCount = 8;
    static constexpr int32_t SourceCount = 5;
    static constexpr int32_t LogicPort = 4;
    static constexpr int32_t SubSourceCount = 2;
    static constexpr uint8_t ModeFALL = 3;

    template <class T>
    using TMemory =
        std::array<std::array<std::array<T, SubSourceCount>, SourceCount>, MachineModeCount>;

    using TRobot::TRobot;

    TKyrTriggerTable Table;
    int32_t LastIndex = -1;
    TTriggerSelection Selection;
    std::array<TKyrTrigger*, TKyrTriggerTable::DeviceTriggerCount> Triggers{};
    // Counts the loads that freed and remade Triggers: a new object may reuse a freed one's
    // address, so holders tell stale pointers by the load, not by the address.
    uint32_t LoadCount = 0;
    TMemory<uint8_t> TypeMemory{};
    TMemory<uint8_t> ModeMemory{};
    std::array<int32_t, MachineModeCount> SourceMemory{};
    uint8_t MachineMode = 0;
    std::array<int32_t, SourceCount> SubSourceMemory{};

    TTriggerEntry GetEntry() const;
    // None when the entry names no device trigger object.
    TKyrTrigger* GetTrigger() const;
    // The chosen device trigger's level in volts; 0 without one.
    double GetLevel() const;
    int32_t GetSource() const { return SourceMemory[MachineMode]; }
    int32_t GetSubSource() const { return SubSourceMemory[static_cast<size_t>(GetSource())]; }
    uint8_t GetType() const { return TypeMemory[MachineMode][SourceSlot()][SubSourceSlot()]; }
    uint8_t GetMode() const { return ModeMemory[MachineMode][SourceSlot()][SubSourceSlot()]; }

    // Each setter fills the selection from the memories with its own value in place and
    // re-selects; a value out of range changes nothing and gives false.
    bool SetMachineMode(int32_t M);
    bool SetSource(int32_t S);
    bool SetSubSource(int32_t U);
    bool SetMode(int32_t D);
    bool SetType(int32_t T);
    // Store the channel's range (volts per full scale) or offset in the device triggers of that
    // channel and sub-source; true when the chosen one was among them and its level re-applied.
    bool SetChannelRange(int32_t Channel, int32_t SubSource, double Range);
    bool SetChannelOffset(int32_t Channel, int32_t SubSource, double Offset);

    // Copies the model's table unless its identity is the one held, and remakes the device
    // triggers; true when it did.
    bool LoadTable(TKyrModel* Model);
    // Whether the choice changed.
    bool Reselect();
    // The capture device of this trigger's index was selected: load its model's table, prefer
    // FALL on channel A's sub-source 1 over a built-in server link, re-select and announce.
    void DeviceSelected(TKyrModel* Model, bool ServerLink);

    // The source of the chosen entry.
    int32_t GetTriggerSource() const override { return GetEntry().Source; }

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    size_t SourceSlot() const { return static_cast<size_t>(GetSource()); }
    size_t SubSourceSlot() const { return static_cast<size_t>(GetSubSource()); }
    // The selection for source S and sub-source U from the memories of the current machine mode.
    TTriggerSelection Remembered(int32_t S, int32_t U) const;
    bool Select(const TTriggerSelection& Wanted);
    bool SetChannelValue(int32_t Channel, int32_t SubSource, double TKyrTrigger::*Field,
                         double Value);
};
