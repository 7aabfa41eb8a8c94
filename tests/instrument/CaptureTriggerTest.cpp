#include "scope/CaptureTrigger.h"
#include "acquisition/KyrTrigger.h"
#include "instrument/DirectorFixture.h"
#include "models/KyrModel.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using TSubSources = std::array<int32_t, 5>;

struct TriggerFixture : DirectorFixture {
    TComponent Models;
    TCaptureTrigger* T = Make<TCaptureTrigger>(D, 4);

    TriggerFixture() { Listen(T); }
    ~TriggerFixture() override { TComponent::Free(T); }

    TKyrModel* Model(int32_t Index) { return Make<TKyrModel>(&Models, Index); }
    size_t States() const { return Heard(evState); }
    // The device trigger slot a model's entry names.
    uint8_t SlotOf(int32_t Entry) const {
        return T->Table.Entries[static_cast<size_t>(Entry)].DeviceTrigger;
    }
};

// Everything a failed change must leave as it was.
struct TSnapshot {
    int32_t State, LastIndex;
    uint8_t Type, Mode, ModeClass, MachineMode;
    int32_t SubSource, Source;
    TCaptureTrigger::TMemory<uint8_t> Types, Modes;
    std::array<int32_t, 8> Sources;
    std::array<int32_t, 5> SubSources;

    explicit TSnapshot(const TCaptureTrigger& T)
        : State(T.State), LastIndex(T.LastIndex), Type(T.Selection.Type), Mode(T.Selection.Mode),
          ModeClass(T.Selection.ModeClass), MachineMode(T.MachineMode),
          SubSource(T.Selection.SubSource), Source(T.Selection.Source), Types(T.TypeMemory),
          Modes(T.ModeMemory), Sources(T.SourceMemory), SubSources(T.SubSourceMemory) {}
    bool operator==(const TSnapshot&) const = default;
};

} // namespace

TEST_F(TriggerFixture, CreationValues) {
    EXPECT_EQ(T->LastIndex, -1);
    EXPECT_EQ(T->Table.Identity, 0u);
    EXPECT_EQ(T->Selection.Type, 2);
    EXPECT_EQ(T->Selection.Mode, 2);
    EXPECT_EQ(T->Selection.SubSource, 1);
    EXPECT_EQ(T->Selection.Source, 0);
    EXPECT_EQ(T->SourceMemory, (std::array<int32_t, 8>{0, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(T->SubSourceMemory, (TSubSources{1, 1, 1, 1, 0}));
    EXPECT_EQ(T->ModeMemory[7][4][1], 2);
    EXPECT_EQ(T->TypeMemory[7][4][1], 0);
    // Nothing loaded: no device trigger to dereference.
    EXPECT_EQ(T->GetTrigger(), nullptr);
    EXPECT_EQ(T->GetLevel(), 0.0);
}

TEST_F(TriggerFixture, LoadRemembersPerModel) {
    struct Case {
        int32_t Model;
        TSubSources SubSources;
        // Type memory at sub-source 0 and 1 of channels A and B, and at the logic port.
        std::array<uint8_t, 5> Types; // A0, A1, B0, B1, port
        TKyrTriggerClass Analog;
    };
    constexpr auto Legacy = TKyrTriggerClass::AnalogLegacy, Newer = TKyrTriggerClass::Analog10;
    // Sources without any entry keep MASK and RISE; an analog channel without sub-source 1
    // entries remembers sub-source 0.
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0, 0}, {2, 0, 2, 0, 0}, Newer},
        {4, {0, 0, 0, 0, 0}, {2, 0, 2, 0, 0}, Newer},
        {99, {0, 0, 0, 0, 0}, {2, 0, 2, 0, 0}, Newer}, // an unknown model ID: model 0
        {6, {1, 0, 0, 0, 0}, {2, 2, 2, 0, 0}, Legacy},
        {7, {1, 1, 0, 0, 0}, {2, 2, 2, 2, 0}, Legacy},
        {9, {1, 1, 0, 0, 0}, {1, 1, 1, 1, 0}, Legacy},
        {18, {1, 1, 1, 1, 0}, {2, 2, 2, 2, 0}, Legacy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.Model));
        TCaptureTrigger* t = Make<TCaptureTrigger>(D, 5);
        TKyrModel* model = Model(c.Model);
        ASSERT_TRUE(t->LoadTable(model));
        EXPECT_EQ(t->Table.EntryCount, model->TriggerSetup->EntryCount);
        EXPECT_EQ(t->SourceMemory, (std::array<int32_t, 8>{0, 0, 0, 0, 4, 0, 0, 0}));
        EXPECT_EQ(t->SubSourceMemory, c.SubSources);
        for (size_t m = 0; m < 8; ++m) {
            const auto& types = t->TypeMemory[m];
            EXPECT_EQ((std::array<uint8_t, 5>{types[0][0], types[0][1], types[1][0], types[1][1],
                                              types[4][0]}),
                      c.Types);
            for (const auto& sub : t->ModeMemory[m])
                EXPECT_EQ(sub, (std::array<uint8_t, 2>{2, 2}));
        }
        for (size_t i = 0; i < 25; ++i) {
            const TKyrTrigger* trigger = t->Triggers[i];
            ASSERT_NE(trigger, nullptr);
            const uint8_t kind = t->Table.DeviceTriggers[i].Kind;
            EXPECT_EQ(trigger->Kind, kind);
            EXPECT_EQ(trigger->Model, model);
            EXPECT_EQ(trigger->GetClass(), kind <= 1 ? TKyrTriggerClass::Logic : c.Analog) << i;
        }
        TComponent::Free(t);
    }
}

TEST_F(TriggerFixture, ModeAndTypeFollowTheirOrders) {
    // Channel B loses its RISE and HIGH entries and its COMP entries: FALL and BAND come next.
    TKyrModel* model = Model(7);
    TKyrTriggerSetup& setup = *model->TriggerSetup;
    for (size_t set : {2, 0})
        setup.ModeSets[set] &= ~setup.SourceSets[1];
    setup.TypeSets[2] &= ~setup.SourceSets[1];
    ASSERT_TRUE(T->LoadTable(model));
    EXPECT_EQ(T->ModeMemory[3][1][0], 3);
    EXPECT_EQ(T->TypeMemory[3][1][1], 1);
    EXPECT_EQ(T->ModeMemory[3][0][0], 2);
    EXPECT_EQ(T->TypeMemory[3][0][0], 2);
}

TEST_F(TriggerFixture, SameIdentityCopiesNothing) {
    TKyrModel* first = Model(7);
    T->DeviceSelected(first, false);
    ASSERT_TRUE(T->SetMachineMode(0));
    ASSERT_TRUE(T->SetMode(3));
    const auto objects = T->Triggers;
    const TSnapshot before(*T);
    // Every model's table has the same identity: another model's table is not taken either.
    EXPECT_FALSE(T->LoadTable(first));
    EXPECT_FALSE(T->LoadTable(Model(0)));
    EXPECT_FALSE(T->LoadTable(nullptr));
    EXPECT_EQ(T->Triggers, objects);
    EXPECT_EQ(TSnapshot(*T), before);
    EXPECT_EQ(T->Table.EntryCount, 68);

    TKyrModel* second = Model(0);
    second->TriggerSetup->Identity = 7;
    EXPECT_TRUE(T->LoadTable(second));
    EXPECT_EQ(T->Table.EntryCount, 40);
    EXPECT_EQ(T->Triggers[0]->Model, second);
}

TEST_F(TriggerFixture, ReselectFallsBackAndRemembers) {
    TKyrModel* model = Model(7);
    T->SetFlag(true);
    T->DeviceSelected(model, false);
    // Class 0, COMP, RISE, A, sub-source 1: entry 2, the first change from the creation state 0.
    EXPECT_EQ(T->State, 2);
    EXPECT_EQ(T->LastIndex, 0);
    EXPECT_EQ(States(), 1u);

    // Machine mode 0 is of class 2: the same combination is entry 38.
    EXPECT_TRUE(T->SetMachineMode(0));
    EXPECT_EQ(T->State, 38);
    EXPECT_EQ(T->Selection.ModeClass, 2);
    EXPECT_TRUE(T->SetMode(3));
    EXPECT_EQ(T->State, 39);
    EXPECT_EQ(T->LastIndex, 38);
    EXPECT_EQ(T->GetMode(), 3);
    EXPECT_EQ(States(), 3u);

    // Model 7 has no SALT: back to the entry before the last change, memories with it.
    EXPECT_TRUE(T->SetType(3));
    EXPECT_EQ(T->State, 38);
    EXPECT_EQ(T->GetMode(), 2);
    EXPECT_EQ(T->GetType(), 2);
    EXPECT_EQ(T->LastIndex, 38);
    EXPECT_EQ(States(), 4u);
    // Still unsupported: the same entry is chosen again and announced, so that controls show it.
    EXPECT_TRUE(T->SetType(3));
    EXPECT_EQ(T->State, 38);
    EXPECT_EQ(States(), 5u);

    // The entry already chosen: nothing changes, nothing is signalled.
    EXPECT_FALSE(T->SetMode(2));
    EXPECT_EQ(T->LastIndex, 38);
    EXPECT_EQ(States(), 5u);

    // Without Flag the choice changes silently.
    T->SetFlag(false);
    EXPECT_TRUE(T->SetMode(1));
    EXPECT_EQ(T->State, 37);
    EXPECT_EQ(States(), 5u);
}

TEST_F(TriggerFixture, FallbackTheFirstTimeIsTheDefaultEntry) {
    // Models 0 to 5 have no sub-source 1: the starting selection matches nothing.
    T->DeviceSelected(Model(0), false);
    EXPECT_EQ(T->State, 2);
    EXPECT_EQ(T->LastIndex, -1);
    const TTriggerEntry entry = T->GetEntry();
    EXPECT_EQ(entry.Type, 2);
    EXPECT_EQ(entry.Mode, 2);
    EXPECT_EQ(entry.Class, 2);
    EXPECT_EQ(T->GetSource(), 0);
    EXPECT_EQ(T->GetSubSource(), 0);
}

TEST_F(TriggerFixture, UniqueEntryGivesItsTriggerSourceAndMode) {
    T->DeviceSelected(Model(7), false);
    ASSERT_TRUE(T->SetMachineMode(0));
    struct Case {
        bool (*Set)(TCaptureTrigger&, int32_t);
        int32_t Value;
        int32_t Entry, Source;
        uint8_t Mode;
    };
    // Each machine mode remembers its source; the logic port is the MASK trigger of class 0.
    const std::vector<Case> cases = {
        {[](TCaptureTrigger& t, int32_t v) { return t.SetSource(v); }, 1, 42, 1, 2},
        {[](TCaptureTrigger& t, int32_t v) { return t.SetMode(v); }, 0, 40, 1, 0},
        {[](TCaptureTrigger& t, int32_t v) { return t.SetSubSource(v); }, 0, 58, 1, 2},
        {[](TCaptureTrigger& t, int32_t v) { return t.SetMachineMode(v); }, 3, 2, 0, 2},
        {[](TCaptureTrigger& t, int32_t v) { return t.SetSource(v); }, 4, 34, 4, 2},
        // Machine mode 0 remembers channel B on sub-source 0, and HIGH on its sub-source 1.
        {[](TCaptureTrigger& t, int32_t v) { return t.SetMachineMode(v); }, 0, 58, 1, 2},
        {[](TCaptureTrigger& t, int32_t v) { return t.SetSubSource(v); }, 1, 40, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        EXPECT_TRUE(c.Set(*T, c.Value));
        EXPECT_EQ(T->State, c.Entry);
        TKyrTrigger* trigger = T->GetTrigger();
        ASSERT_EQ(trigger, T->Triggers[SlotOf(c.Entry)]);
        EXPECT_EQ(trigger->Source, c.Source);
        EXPECT_EQ(trigger->TriggerType, c.Mode);
        EXPECT_EQ(T->GetSource(), c.Source);
    }
}

TEST_F(TriggerFixture, TwoMatchingEntriesSelectNeither) {
    TKyrModel* model = Model(7);
    // Entry 2 (class 0) also claims class 2, where entry 38 has the same combination.
    model->TriggerSetup->ClassSets[2].set(2);
    T->DeviceSelected(model, false);
    ASSERT_EQ(T->State, 2);
    T->SetFlag(true);
    const size_t heard = States();
    EXPECT_FALSE(T->SetMachineMode(0));
    EXPECT_EQ(T->State, 2);
    EXPECT_EQ(T->LastIndex, 0);
    EXPECT_EQ(States(), heard);
}

TEST_F(TriggerFixture, ChannelRangeAndOffsetReapplyTheLevel) {
    T->DeviceSelected(Model(7), false);
    ASSERT_TRUE(T->SetMachineMode(0));
    auto* chosen = dynamic_cast<TKyrTriggerAnalog*>(T->GetTrigger());
    ASSERT_NE(chosen, nullptr);
    chosen->SetLevel(0.5);
    EXPECT_DOUBLE_EQ(T->GetLevel(), 0.5);

    EXPECT_TRUE(T->SetChannelRange(0, 1, 2.0));
    EXPECT_DOUBLE_EQ(chosen->NormalLevel, 0.25);
    EXPECT_TRUE(T->SetChannelOffset(0, 1, 0.5));
    EXPECT_DOUBLE_EQ(chosen->NormalLevel, 0.5);
    EXPECT_DOUBLE_EQ(T->GetLevel(), 0.5);

    struct Case {
        int32_t Channel, SubSource;
    };
    // Another channel, or channel A's other sub-source: only the stored values change.
    for (const Case& c : std::vector<Case>{{1, 1}, {0, 0}}) {
        SCOPED_TRACE(c.Channel * 10 + c.SubSource);
        EXPECT_FALSE(T->SetChannelRange(c.Channel, c.SubSource, 4.0));
        EXPECT_FALSE(T->SetChannelOffset(c.Channel, c.SubSource, 1.0));
        EXPECT_DOUBLE_EQ(chosen->NormalLevel, 0.5);
        for (size_t i = 0; i < 25; ++i) {
            const TKyrDeviceTrigger& d = T->Table.DeviceTriggers[i];
            if (d.Source != c.Channel || d.SubSource != c.SubSource) continue;
            EXPECT_EQ(T->Triggers[i]->Scale, 4.0) << i;
            EXPECT_EQ(T->Triggers[i]->LevelOffset, 1.0) << i;
        }
    }
    EXPECT_EQ(chosen->Scale, 2.0);
}

TEST_F(TriggerFixture, ServerLinkPrefersFallOnChannelA) {
    for (const int32_t index : {7, 18, 0}) {
        for (const bool server : {false, true}) {
            SCOPED_TRACE(std::to_string(index) + (server ? " server" : ""));
            TCaptureTrigger* t = Make<TCaptureTrigger>(D, 5);
            t->DeviceSelected(Model(index), server);
            for (size_t m = 0; m < 8; ++m) {
                EXPECT_EQ(t->ModeMemory[m][0][1], server ? 3 : 2);
                EXPECT_EQ(t->ModeMemory[m][0][0], 2);
                EXPECT_EQ(t->ModeMemory[m][1][1], 2);
            }
            // Where channel A has sub-source 1, its FALL entry is chosen in every machine mode.
            EXPECT_EQ(t->GetEntry().Mode, server && index != 0 ? 3 : 2);
            t->SetMachineMode(0);
            EXPECT_EQ(t->GetEntry().Mode, server && index != 0 ? 3 : 2);
            TComponent::Free(t);
        }
    }
}

TEST_F(TriggerFixture, SelectAnnouncesEveryLoad) {
    struct Case {
        std::string Name;
        bool Flag;
        bool NewIdentity; // the second select brings a table of another identity
        size_t States;
    };
    // A load frees the triggers a holder of the choice may keep: announced even unchanged.
    const std::vector<Case> cases = {
        {"same table again", false, false, 1},
        {"same table again, Flag set", true, false, 1},
        {"new table, same entry", false, true, 2},
        {"new table, same entry, Flag set", true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCaptureTrigger* t = Make<TCaptureTrigger>(D, 5);
        TEventLog* log = Make<TEventLog>(D, 0);
        log->Source = t;
        log->Activate();
        t->Activate();
        t->SetFlag(c.Flag);
        TKyrModel* first = Model(7);
        t->DeviceSelected(first, false);
        ASSERT_EQ(t->State, 2);
        TKyrModel* second = Model(7);
        if (c.NewIdentity) second->TriggerSetup->Identity = 9;
        t->DeviceSelected(second, false);
        EXPECT_EQ(t->State, 2);
        EXPECT_EQ(static_cast<size_t>(std::count(log->Heard.begin(), log->Heard.end(), evState)),
                  c.States);
        EXPECT_EQ(t->GetTrigger()->Model, c.NewIdentity ? second : first);
        TComponent::Free(log);
        TComponent::Free(t);
    }
}

TEST_F(TriggerFixture, OutOfRangeChangesNothing) {
    T->DeviceSelected(Model(7), false);
    ASSERT_TRUE(T->SetMachineMode(0));
    const TSnapshot before(*T);
    const double scale = T->Triggers[1]->Scale;
    EXPECT_FALSE(T->SetMachineMode(8));
    EXPECT_FALSE(T->SetMachineMode(-1));
    EXPECT_FALSE(T->SetSource(5));
    EXPECT_FALSE(T->SetSource(-1));
    EXPECT_FALSE(T->SetSubSource(2));
    EXPECT_FALSE(T->SetMode(4));
    EXPECT_FALSE(T->SetType(-1));
    EXPECT_FALSE(T->SetChannelRange(5, 1, 3.0));
    EXPECT_FALSE(T->SetChannelRange(0, 2, 3.0));
    EXPECT_FALSE(T->SetChannelOffset(-1, 0, 3.0));
    EXPECT_EQ(TSnapshot(*T), before);
    EXPECT_EQ(T->Triggers[1]->Scale, scale);
}

TEST_F(TriggerFixture, BadTableEntriesAreNeverUsed) {
    struct Case {
        std::string Name;
        void (*Spoil)(TKyrTriggerSetup&);
        int32_t State;
        bool Trigger;
    };
    // Model 0's starting choice is its default entry 2, served by device trigger 17; a refused
    // default leaves the trigger in its creation state 0.
    const std::vector<Case> cases = {
        {"entry names device trigger 30",
         [](TKyrTriggerSetup& s) { s.Entries[2].DeviceTrigger = 30; }, 2, false},
        {"device trigger of an unknown kind",
         [](TKyrTriggerSetup& s) { s.DeviceTriggers[s.Entries[2].DeviceTrigger].Kind = 9; }, 2,
         false},
        {"default entry beyond the count", [](TKyrTriggerSetup& s) { s.DefaultEntry = 40; }, 0,
         true},
        {"default entry with source 7", [](TKyrTriggerSetup& s) { s.Entries[2].Source = 7; }, 0,
         true},
        {"entry count above 256", [](TKyrTriggerSetup& s) { s.EntryCount = 1000; }, 2, true},
        {"mode class beyond the sets", [](TKyrTriggerSetup& s) { s.ClassMap.fill(5); }, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCaptureTrigger* t = Make<TCaptureTrigger>(D, 5);
        TKyrModel* model = Model(0);
        c.Spoil(*model->TriggerSetup);
        t->DeviceSelected(model, false);
        EXPECT_LE(t->Table.EntryCount, 256);
        EXPECT_EQ(t->State, c.State);
        EXPECT_EQ(t->GetTrigger() != nullptr, c.Trigger);
        if (!c.Trigger) {
            EXPECT_EQ(t->GetLevel(), 0.0);
            EXPECT_FALSE(t->SetChannelRange(0, 0, 2.0));
        }
        // The setters stay safe on the spoilt table.
        for (int32_t m = 0; m < 8; ++m)
            t->SetMachineMode(m);
        TComponent::Free(t);
    }
}
