/*
 * Turns the user's trigger settings into one entry of the model's table by intersecting sets of
 * entry numbers. A setter builds a Selection from the memories, and Reselect intersects the five
 * sets it names; a single common entry becomes State. The entry's own fields are then written back
 * to the memories, so the getters report what was chosen, not what was asked for. Selecting a
 * device loads its table first, which remakes the device triggers and memories, and then
 * re-selects.
 */
#include "scope/CaptureTrigger.h"

#include "acquisition/KyrTrigger.h"
#include "link/KyrLink.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"

#include <algorithm>

namespace {

// The set at Index, or none for an index the table does not have.
template <size_t N> TKyrEntrySet SetAt(const std::array<TKyrEntrySet, N>& Sets, int32_t Index) {
    // An empty set makes the whole intersection in Reselect empty, so a bad index ends in the
    // fallback entry instead of reading past the table.
    return Index >= 0 && static_cast<size_t>(Index) < N ? Sets[static_cast<size_t>(Index)]
                                                        : TKyrEntrySet{};
}

template <size_t N> void Restrict(std::array<TKyrEntrySet, N>& Sets, const TKyrEntrySet& InUse) {
    for (TKyrEntrySet& set : Sets)
        set &= InUse;
}

bool InRange(int32_t Value, int32_t Count) {
    return Value >= 0 && Value < Count;
}

// The first of Order whose set shares an entry with Both, or Old.
uint8_t FirstSharing(const std::array<TKyrEntrySet, 4>& Sets, std::initializer_list<uint8_t> Order,
                     const TKyrEntrySet& Both, uint8_t Old) {
    for (uint8_t value : Order)
        if ((Sets[value] & Both).any()) return value;
    return Old;
}

} // namespace

void TCaptureTrigger::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    // No model's table has identity 0, so the first load always copies.
    Table.Identity = 0;
    for (auto& sources : ModeMemory)
        for (auto& subSources : sources)
            subSources.fill(2);
    // SourceMemory is indexed by machine mode: mode 4 starts on source 4, the other modes on
    // source 0.
    SourceMemory[LogicPort] = LogicPort;
    // Indexed by source: sources 0 to 3 start on sub-source 1, the logic port on 0.
    SubSourceMemory = {1, 1, 1, 1, 0};
}

TTriggerEntry TCaptureTrigger::GetEntry() const {
    return InRange(State, Table.EntryCount) ? Table.Entries[static_cast<size_t>(State)]
                                            : TTriggerEntry{};
}

// The pointer holds only until the next LoadTable, which frees the objects. Both the entry number
// and its slot are checked before use.
TKyrTrigger* TCaptureTrigger::GetTrigger() const {
    if (!InRange(State, Table.EntryCount)) return nullptr;
    const uint8_t slot = Table.Entries[static_cast<size_t>(State)].DeviceTrigger;
    return slot < Triggers.size() ? Triggers[slot] : nullptr;
}

double TCaptureTrigger::GetLevel() const {
    const TKyrTrigger* trigger = GetTrigger();
    return trigger ? trigger->Level : 0.0;
}

// S, U and MachineMode index the memories unchecked, so callers check the range first. The
// initializer follows the struct's order, with the sub-source before the source.
TTriggerSelection TCaptureTrigger::Remembered(int32_t S, int32_t U) const {
    const auto s = static_cast<size_t>(S), u = static_cast<size_t>(U);
    return {TypeMemory[MachineMode][s][u], ModeMemory[MachineMode][s][u], U, S,
            Table.ClassMap[MachineMode]};
}

bool TCaptureTrigger::Select(const TTriggerSelection& Wanted) {
    // The wish is kept even when no entry matches, so a re-selection after a later table load
    // tries it again.
    Selection = Wanted;
    return Reselect();
}

bool TCaptureTrigger::SetMachineMode(int32_t M) {
    if (!InRange(M, MachineModeCount)) return false;
    // Must be set before the next line, because GetSource and Remembered read the memories of the
    // current machine mode. It stays set even if the entry does not change.
    MachineMode = static_cast<uint8_t>(M);
    return Select(Remembered(GetSource(), GetSubSource()));
}

bool TCaptureTrigger::SetSource(int32_t S) {
    if (!InRange(S, SourceCount)) return false;
    // Returns to the sub-source last used with S. SourceMemory is left to Reselect, so GetSource
    // keeps its old value when no entry is chosen.
    return Select(Remembered(S, SubSourceMemory[static_cast<size_t>(S)]));
}

bool TCaptureTrigger::SetSubSource(int32_t U) {
    if (!InRange(U, SubSourceCount)) return false;
    return Select(Remembered(GetSource(), U));
}

bool TCaptureTrigger::SetMode(int32_t D) {
    if (!InRange(D, 4)) return false;
    TTriggerSelection wanted = Remembered(GetSource(), GetSubSource());
    wanted.Mode = static_cast<uint8_t>(D);
    return Select(wanted);
}

bool TCaptureTrigger::SetType(int32_t T) {
    if (!InRange(T, 4)) return false;
    TTriggerSelection wanted = Remembered(GetSource(), GetSubSource());
    wanted.Type = static_cast<uint8_t>(T);
    return Select(wanted);
}

bool TCaptureTrigger::SetChannelValue(int32_t Channel, int32_t ASubSource,
                                      double TKyrTrigger::*Field, double Value) {
    if (!InRange(Channel, SourceCount) || !InRange(ASubSource, SubSourceCount)) return false;
    // Several slots can serve the same channel and sub-source. All of them get the value, not just
    // the chosen one, so a later choice among them already has the right range and offset.
    for (size_t i = 0; i < Triggers.size(); ++i) {
        const TKyrDeviceTrigger& d = Table.DeviceTriggers[i];
        if (Triggers[i] && d.Source == Channel && d.SubSource == ASubSource)
            Triggers[i]->*Field = Value;
    }
    const TTriggerEntry entry = GetEntry();
    TKyrTrigger* trigger = GetTrigger();
    if (!trigger || entry.Source != Channel || entry.SubSource != ASubSource) return false;
    // The level stays in volts: its fraction of full scale follows the new range or offset.
    trigger->SetLevel(GetLevel());
    return true;
}

bool TCaptureTrigger::SetChannelRange(int32_t Channel, int32_t ASubSource, double Range) {
    return SetChannelValue(Channel, ASubSource, &TKyrTrigger::Scale, Range);
}

bool TCaptureTrigger::SetChannelOffset(int32_t Channel, int32_t ASubSource, double Offset) {
    return SetChannelValue(Channel, ASubSource, &TKyrTrigger::LevelOffset, Offset);
}

bool TCaptureTrigger::LoadTable(TKyrModel* Model) {
    if (!Model || !Model->TriggerSetup || Model->TriggerSetup->Identity == Table.Identity)
        return false;
    Table = *Model->TriggerSetup;
    // Entries beyond the count are in no set, so that nothing below chooses them.
    Table.EntryCount = std::clamp(Table.EntryCount, 0, static_cast<int32_t>(Table.Entries.size()));
    // With an EntryCount of 3, bits 0 to 2 are set; a table set holding entries 1 and 5 is then
    // reduced to entry 1.
    TKyrEntrySet inUse;
    for (int32_t e = 0; e < Table.EntryCount; ++e)
        inUse.set(static_cast<size_t>(e));
    Restrict(Table.TypeSets, inUse);
    Restrict(Table.ModeSets, inUse);
    Restrict(Table.SubSourceSets, inUse);
    Restrict(Table.SourceSets, inUse);
    Restrict(Table.ClassSets, inUse);

    ++LoadCount;
    for (size_t i = 0; i < Triggers.size(); ++i) {
        if (Triggers[i]) TComponent::Free(Triggers[i]);
        Triggers[i] =
            CreateTrigger(this, TKyrTriggerClass::Any, Model, Table.DeviceTriggers[i].Kind);
    }

    SourceMemory.fill(0);
    SourceMemory[LogicPort] = LogicPort;
    // Prefers sub-source 1 where the source has an entry with it, otherwise 0.
    for (size_t s = 0; s < SourceCount; ++s)
        SubSourceMemory[s] = (Table.SourceSets[s] & Table.SubSourceSets[1]).any() ? 1 : 0;
    for (size_t m = 0; m < MachineModeCount; ++m)
        for (size_t s = 0; s < SourceCount; ++s)
            for (size_t u = 0; u < SubSourceCount; ++u) {
                const TKyrEntrySet both = Table.SourceSets[s] & Table.SubSourceSets[u];
                uint8_t& mode = ModeMemory[m][s][u];
                uint8_t& type = TypeMemory[m][s][u];
                // The order is the preference: if this source and sub-source have entries only in
                // modes 0 and 3, mode 2 fails and 0 is taken. With no entries at all the old value
                // stays.
                mode = FirstSharing(Table.ModeSets, {2, 0, 3, 1}, both, mode);
                type = FirstSharing(Table.TypeSets, {0, 2, 1, 3}, both, type);
            }
    return true;
}

// No common entry falls back to LastIndex, or to the table's default while LastIndex is -1.
// Exactly one is taken. Several are ambiguous: candidate stays -1 and the range check below
// returns false with nothing changed.
bool TCaptureTrigger::Reselect() {
    const TKyrEntrySet s =
        SetAt(Table.TypeSets, Selection.Type) & SetAt(Table.ModeSets, Selection.Mode) &
        SetAt(Table.SubSourceSets, Selection.SubSource) &
        SetAt(Table.SourceSets, Selection.Source) & SetAt(Table.ClassSets, Selection.ModeClass);
    int32_t candidate = -1;
    if (s.none()) {
        candidate = LastIndex == -1 ? Table.DefaultEntry : LastIndex;
    } else if (s.count() == 1) {
        for (int32_t e = 0; e < Table.EntryCount && candidate < 0; ++e)
            if (s.test(static_cast<size_t>(e))) candidate = e;
    }
    // A match on the current entry needs no work. A fallback goes on even when it equals State, so
    // that its fields are written to the memories of the current machine mode.
    if (!InRange(candidate, Table.EntryCount) || (candidate == State && s.any())) return false;
    const TTriggerEntry& entry = Table.Entries[static_cast<size_t>(candidate)];
    // These fields index the memories below, so a bad entry is refused before any state changes.
    if (!InRange(entry.Source, SourceCount) || !InRange(entry.SubSource, SubSourceCount) ||
        entry.Type > 3 || entry.Mode > 3)
        return false;
    // Only a real match moves LastIndex. From State 5, a match on 7 gives LastIndex 5 and State 7;
    // a following miss returns to 5, and further misses stay there because LastIndex is not
    // overwritten.
    if (s.any()) LastIndex = State;
    State = candidate;

    const auto source = static_cast<size_t>(entry.Source);
    const auto subSource = static_cast<size_t>(entry.SubSource);
    SourceMemory[MachineMode] = entry.Source;
    SubSourceMemory[source] = entry.SubSource;
    TypeMemory[MachineMode][source][subSource] = entry.Type;
    ModeMemory[MachineMode][source][subSource] = entry.Mode;
    if (TKyrTrigger* trigger = GetTrigger()) {
        trigger->SetSource(entry.Source);
        trigger->SetType(entry.Mode);
    }
    if (Flag) Signal(evState, true);
    return true;
}

void TCaptureTrigger::DeviceSelected(TKyrModel* Model, bool ServerLink) {
    const bool loaded = LoadTable(Model);
    if (ServerLink) {
        // Covers source 0, sub-source 1 in every machine mode. It has to follow LoadTable, which
        // would overwrite it with its own preference.
        for (auto& sources : ModeMemory)
            sources[0][1] = ModeFALL;
        // The re-selection writes its entry's mode back: it must not undo the rule.
        if (Selection.Source == 0 && Selection.SubSource == 1) Selection.Mode = ModeFALL;
    }
    const bool changed = Reselect();
    // A load has freed the device trigger objects that a holder of the last choice may keep, so
    // the choice is announced even when it stayed; Reselect has announced it already with Flag.
    if (changed ? !Flag : loaded) Signal(evState, true);
}

void TCaptureTrigger::Update(TActor* Sender, TActorEvent Event) {
    TRobot::Update(Sender, Event);
    auto* device = dynamic_cast<TCaptureDevice*>(Sender);
    // A device without a model leaves the held table and choice as they are.
    if (!device || Event != evSelect || device->Index != Index || !device->GetModel()) return;
    const TKyrLink* link = device->GetLink();
    DeviceSelected(device->GetModel(), link && link->IsServerHost());
}
