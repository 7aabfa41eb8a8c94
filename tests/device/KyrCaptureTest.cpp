/*
 * Checks the capture object of a driver that has no link, so the logic runs against fields set by
 * hand instead of a device. A request carries front ends, trigger and plan into the capture
 * through Assign, the mode picks slots and their sources, GetData builds slot data from dump
 * objects, and a result object finally takes a scaled copy. The tests follow that path and then
 * cover the step hand-over between the calling thread and the driver thread. Each test builds its
 * own bench, so no state passes between tests, but within a test the order of field writes and
 * calls matters.
 */
#include "acquisition/KyrCapture.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrOffset.h"
#include "acquisition/KyrTrigger.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrWave.h"
#include "tests/support/OwnedComponent.h"
#include "tests/support/TestAcquire.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// A driver without a link, its capture, and the engine's side of a request.
struct TCaptureBench {
    // Members are initialised in the order they are declared below, not in the order of this list.
    // Engine is therefore already constructed when its address is handed out as owner, although
    // the list does not mention it.
    explicit TCaptureBench(uint8_t ModelIndex)
        : Driver(nullptr, ModelIndex), Capture(*Driver.Capture),
          Analog(CreateAnalogInput(&Engine, Driver.Model)),
          Logic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Engine, Driver.Model))),
          Trigger(CreateTrigger(&Engine, TKyrTriggerClass::Any, Driver.Model, 2)),
          Request(Make<TKyrRequest>(&Engine, 0)) {
        Request->SetAnalog(Analog);
        Request->SetLogic(Logic);
        Request->SetTrigger(Trigger);
    }

    // Dump object k of the capture, with Samples.
    TTestDump* AddDump(int32_t K, std::vector<int32_t> Samples = {}, int32_t Channels = 1) {
        // The capture owns the new dump. The object it displaces in FDumps is not deleted here;
        // CreationByGeneration shows that such objects have the capture as owner too.
        auto* dump = Make<TTestDump>(&Capture, &Driver, 0, 3);
        dump->Samples = std::move(Samples);
        dump->Channels = Channels;
        Capture.FDumps[static_cast<size_t>(K)] = dump;
        return dump;
    }
    // A trace acquisition as the capture's current one.
    TTestAcquire* AddTrace() {
        auto* trace = Make<TTestAcquire>(&Capture, &Driver, 0);
        trace->TraceMode.Kind = 0;
        Capture.FAcquisition = trace;
        return trace;
    }
    // Clears all channels first, so an empty list leaves none enabled. SetAnalog comes last so
    // that the capture receives the finished set and not an intermediate one.
    void EnableOnly(std::initializer_list<int32_t> Channels) {
        for (int32_t c = 0; c < Analog->GetCount(); ++c)
            Analog->SetEnabled(c, false);
        for (int32_t c : Channels)
            Analog->SetEnabled(c, true);
        Capture.SetAnalog(Analog);
    }

    // Keep Driver first, since Capture is bound to an object reached through it, and keep Engine
    // ahead of the pointers that are created with it as owner.
    TKorvane Driver;
    TKyrCapture& Capture;
    TComponent Engine;
    TKyrAnalog* Analog;
    TKyrLogic* Logic;
    TKyrTrigger* Trigger;
    TKyrRequest* Request;
};

// Bits({0, 2}) gives 1 + 4 = 5. Bit numbers must lie within 0 to 31, because a larger shift of a
// 32-bit value is undefined; a repeated number changes nothing.
uint32_t Bits(std::initializer_list<int> List) {
    uint32_t mask = 0;
    for (int b : List)
        mask |= 1u << b;
    return mask;
}

} // namespace

// The model index given to the driver decides which concrete capture is built: 3 stands for the
// newer generation here and 9 for the older. typeid on the base reference yields the dynamic
// class, and the ASSERT keeps the reference cast after it from throwing.
TEST(KyrCapture, CreationByGeneration) {
    TCaptureBench newer(3), older(9);
    EXPECT_EQ(typeid(newer.Capture), typeid(TKyrCaptureMachine));
    ASSERT_EQ(typeid(older.Capture), typeid(TKyrCaptureLegacy));
    auto& legacy = dynamic_cast<TKyrCaptureLegacy&>(older.Capture);
    ASSERT_NE(legacy.FSRAM, nullptr);
    EXPECT_EQ(legacy.FSRAM->GetOwner(), &legacy);
    EXPECT_TRUE(legacy.FSRAM->Prepare());
    for (TCaptureBench* b : {&newer, &older}) {
        EXPECT_EQ(b->Capture.FModel, b->Driver.Model);
        EXPECT_EQ(b->Capture.FDriver, &b->Driver);
        EXPECT_EQ(b->Capture.FReadMode, 2);
        EXPECT_EQ(b->Capture.FRegisters->GetOwner(), &b->Capture);
        EXPECT_FALSE(b->Capture.SharesOffsets());
    }
    // The dump objects and the detector of each generation.
    for (TKyrDump* dump : newer.Capture.FDumps) {
        ASSERT_NE(dump, nullptr);
        EXPECT_EQ(typeid(*dump), typeid(TKyrDumpDS));
        EXPECT_EQ(dump->ActionIndex, 3);
        EXPECT_EQ(dump->GetOwner(), &newer.Capture);
    }
    // In the newer generation the class is the same for all eight objects, so only DumpType, equal
    // to the index, tells them apart.
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(newer.Capture.FDumps[static_cast<size_t>(k)]->DumpType, k);
    // This table and olderTypes are both indexed by dump number and must be changed together.
    // Objects 1, 3 and 4 share a class and differ only in type, which is why the loop checks both.
    const std::type_info* olderDumps[] = {&typeid(TKyrDumpLegacy),   &typeid(TKyrDumpBurst),
                                          &typeid(TKyrDumpBurstSum), &typeid(TKyrDumpBurst),
                                          &typeid(TKyrDumpBurst),    &typeid(TKyrDumpLegacy),
                                          &typeid(TKyrDumpLegacy),   &typeid(TKyrDumpLegacy)};
    const uint8_t olderTypes[] = {0, 1, 2, 3, 4, 0, 0, 0};
    for (size_t k = 0; k < 8; ++k) {
        TKyrDump* dump = older.Capture.FDumps[k];
        ASSERT_NE(dump, nullptr);
        EXPECT_EQ(typeid(*dump), *olderDumps[k]) << k;
        EXPECT_EQ(dump->DumpType, olderTypes[k]) << k;
    }
    ASSERT_NE(newer.Capture.FDetector, nullptr);
    EXPECT_EQ(typeid(*newer.Capture.FDetector), typeid(TKyrDetectorDS));
    EXPECT_EQ(newer.Capture.FDetector->ActionIndex, 3);
    ASSERT_NE(older.Capture.FDetector, nullptr);
    EXPECT_EQ(typeid(*older.Capture.FDetector), typeid(TKyrDetectorLegacy));
    EXPECT_EQ(older.Capture.FDetector->ActionIndex, 4);
    EXPECT_EQ(older.Capture.FDetector->GetCount(), 128);
    // Mode 0 reached the override at creation.
    EXPECT_EQ(newer.Capture.FModeMask, Bits({0, 2, 14, 20}));
}

TEST(KyrCapture, ModeTablesOfBothGenerations) {
    struct {
        uint8_t model, mode;
        uint32_t mask; // the table's slots within the model's enabled trace modes
    } const cases[] = {
        {3, 0, Bits({0, 2, 14, 20})},
        {3, 1, Bits({1, 3, 16, 21})},
        {3, 2, 0},
        {3, 3, Bits({4, 5, 6, 7, 13, 15, 17})},
        {3, 4, Bits({8, 9, 13, 22})},
        {3, 5, Bits({10, 11, 12, 18, 19})},
        {3, 6, 0},
        {3, 7, 0},
        {4, 0, Bits({0, 2})},
        {4, 3, Bits({4, 6})},
        {4, 4, Bits({8, 9})},
        {4, 5, 0},
        {6, 0, Bits({0, 1, 2, 4})},
        {6, 1, Bits({3, 5})},
        {6, 2, 0},
        {6, 7, Bits({0, 1, 4})},
        {7, 0, Bits({0})},
        {7, 1, 0},
        {7, 5, Bits({10, 11, 12})},
        {7, 7, Bits({0})},
        {9, 0, Bits({0, 1, 4})},
        {9, 2, Bits({8, 9})},
        {9, 3, Bits({0, 1, 4})},
        {9, 6, 0},
        {15, 0, Bits({0})},
        {15, 1, Bits({0})},
        {15, 5, Bits({10, 11, 12})},
        {15, 200, 0},
    };
    // Each row gets a fresh driver, so a mask cannot be left over from an earlier mode. The mask
    // depends on model as well as mode: in mode 3, model 3 keeps seven slots while model 4 keeps
    // only 4 and 6.
    for (const auto& c : cases) {
        TCaptureBench b(c.model);
        b.Capture.SetMode(c.mode);
        // The mode is stored as given even when it selects nothing: mode 200 on model 15 leaves
        // FMode at 200 and the mask at 0.
        EXPECT_EQ(b.Capture.FMode, c.mode);
        EXPECT_EQ(b.Capture.FModeMask, c.mask) << int(c.model) << " " << int(c.mode);
    }
    // Dump object 0 reads mode 3 with "M" on an older model without member 15; the source map
    // follows: slots 0 and 1 from dump 0 of plane 1.
    struct {
        uint8_t model, mode;
        uint8_t action, slot1;
        int32_t plane0;
    } const actions[] = {{9, 3, 4, 0, 1}, {9, 0, 3, 1, 0}, {6, 3, 3, 1, 0}, {3, 3, 3, 1, 0}};
    for (const auto& a : actions) {
        TCaptureBench b(a.model);
        // The dump must be in place before SetMode, which writes the action index into the object
        // it finds at position 0.
        TTestDump* dump = b.AddDump(0);
        b.Capture.SetMode(a.mode);
        EXPECT_EQ(dump->ActionIndex, a.action) << int(a.model) << " " << int(a.mode);
        EXPECT_EQ(b.Capture.FSourceMap[1].Normal, a.slot1);
        // For slot 1 the alternate source lies five dump objects above the normal one. Model 9 in
        // mode 3 gives 0 and 5, in mode 0 it gives 1 and 6.
        EXPECT_EQ(b.Capture.FSourceMap[1].Alternate, a.slot1 + 5);
        EXPECT_EQ(b.Capture.FSourceMap[0].Plane, a.plane0);
        EXPECT_EQ(b.Capture.FSourceMap[3].Plane, 1);
        EXPECT_EQ(b.Capture.FSourceMap[9].FromDetector, 1);
    }
    // An older play uploads its table again.
    TCaptureBench play(9);
    EXPECT_FALSE(play.Capture.FWave->GetTableChanged());
    play.Capture.SetMode(7);
    EXPECT_TRUE(play.Capture.FWave->GetTableChanged());
}

// In mode 3, model 3 starts with slots 4, 5, 6, 7, 13, 15 and 17. One enabled channel leaves 4, 6,
// 13 and 15, two leave 5, 7, 13 and 17, and a pre-trigger time then removes 13 and 17 as well. The
// alternate flag keeps a single slot, even together with a pre-trigger time, as the last row
// shows.
TEST(KyrCapture, NewerGenerationNarrowsTheModeMask) {
    struct {
        uint8_t mode;
        std::initializer_list<int32_t> enabled;
        uint8_t alternate;
        double preTrigger;
        uint32_t mask;
    } const cases[] = {
        {3, {0}, 0, 0, Bits({4, 6, 13, 15})}, {3, {0, 1}, 0, 0, Bits({5, 7, 13, 17})},
        {3, {0, 1}, 0, 1e-6, Bits({5, 7})},   {0, {0}, 1, 0, Bits({20})},
        {0, {0}, 0, 0, Bits({0, 2, 14})},     {0, {0}, 0, 1e-6, Bits({0, 2})},
        {1, {}, 1, 1e-6, Bits({21})},
    };
    for (const auto& c : cases) {
        TCaptureBench b(3);
        b.EnableOnly(c.enabled);
        b.Capture.SetMode(c.mode);
        // These fields are written after SetMode and still take effect, because GetModeMask
        // narrows at the time of the call and FModeMask keeps the full set.
        b.Capture.FAlternate = c.alternate;
        b.Capture.FPreTrigger = c.preTrigger;
        EXPECT_EQ(b.Capture.GetModeMask(), c.mask) << int(c.mode) << " " << c.enabled.size();
    }
    // Nothing left: the whole mask.
    TCaptureBench four(4);
    // Two channels would keep 5, 7, 13 and 17, but model 4 has only 4 and 6 in this mode. The
    // intersection is empty, and an empty mask would leave no slot to choose.
    four.EnableOnly({0, 1});
    four.Capture.SetMode(3);
    EXPECT_EQ(four.Capture.GetModeMask(), Bits({4, 6}));
    // The older generation does not narrow; no front end is no channel.
    TCaptureBench older(9);
    older.Capture.FAlternate = 1;
    EXPECT_EQ(older.Capture.GetModeMask(), older.Capture.FModeMask);
    TCaptureBench bare(3);
    // EnableOnly is not called here, so the capture has not been given the bench's front end. The
    // outcome equals that of a single enabled channel.
    bare.Capture.SetMode(3);
    EXPECT_EQ(bare.Capture.GetModeMask(), Bits({4, 6, 13, 15}));
}

TEST(KyrCapture, SourcesOfTheDataSlots) {
    TCaptureBench b(3);
    for (int32_t k = 0; k < 8; ++k)
        b.AddDump(k);
    // Old data is planted in slot 2 to show that a new selection empties what was built from the
    // previous sources.
    b.Capture.FData[2] = TKyrSlotData({1, 2, 3});
    b.Capture.FAlternate = 1;
    b.Capture.FDetector = nullptr;
    // 0x7FF selects slots 0 to 10, the dump slots together with the two detector slots 9 and 10.
    b.Capture.SelectSources(0x7FF);
    EXPECT_EQ(b.Capture.FSources[0], b.Capture.FDumps[5]);
    EXPECT_EQ(b.Capture.FSources[9], nullptr); // no detector: no source
    EXPECT_EQ(b.Capture.FDetectorUsed, 0);
    EXPECT_TRUE(b.Capture.FData[2].empty());
    // Alternate indices of slots 0 to 8: 5, 6, 6, 7, 7, 0, 1, 4, 4.
    EXPECT_EQ(b.Capture.FReadMask, Bits({0, 1, 4, 5, 6, 7}));

    auto* detector = Make<TTestDump>(&b.Capture, &b.Driver, 0, 3);
    b.Capture.FDetector = detector;
    b.Capture.SelectSources(Bits({0, 9, 10}));
    EXPECT_EQ(b.Capture.FSources[0], b.Capture.FDumps[5]);
    EXPECT_EQ(b.Capture.FSources[9], detector);
    EXPECT_EQ(b.Capture.FSources[10], detector);
    EXPECT_EQ(b.Capture.FSources[1], nullptr);
    EXPECT_EQ(b.Capture.FDetectorUsed, 1);
    // The detector's slots add no bit, since the detector is not one of the dump objects; only
    // dump 5 behind slot 0 remains.
    EXPECT_EQ(b.Capture.FReadMask, Bits({5}));
    // The detector's slots are fresh only while channels are pending.
    EXPECT_EQ(b.Capture.GetFreshMask(), Bits({0}));
    b.Capture.FPending = 1;
    EXPECT_EQ(b.Capture.GetFreshMask(), Bits({0, 9, 10}));

    // Normal sources; a missing dump object gives the slot none.
    b.Capture.FAlternate = 0;
    // Slot 2 normally reads dump 2. With that entry null the slot gets no source and the read mask
    // no bit, while slots 0 and 3 are unaffected.
    b.Capture.FDumps[2] = nullptr;
    b.Capture.SelectSources(Bits({0, 2, 3}));
    EXPECT_EQ(b.Capture.FSources[0], b.Capture.FDumps[0]);
    EXPECT_EQ(b.Capture.FSources[2], nullptr);
    EXPECT_EQ(b.Capture.FReadMask, Bits({0, 3}));
}

TEST(KyrCapture, DataBuiltFromTheSourceOnFirstUse) {
    TCaptureBench b(3);
    // Slots 3 and 4 both read dump 3 but different planes of it, hence the two channels.
    TTestDump* dump = b.AddDump(3, {10, 20, 30}, 2);
    b.Capture.SelectSources(Bits({3, 4}));
    // Index 0 is a valid slot without a selected source, the others are outside the slot range.
    // All four end in the same error code, so a caller cannot tell the two situations apart.
    for (int32_t index : {0, -1, 11, 99}) {
        try {
            b.Capture.GetData(index);
            FAIL() << index;
        } catch (const EKyrDevice& e) {
            EXPECT_EQ(e.Code, 3);
            EXPECT_STREQ(e.what(), "Error 3");
        }
    }
    // The empty answer given without an acquisition is not kept as the slot's data: the same call
    // builds the samples once AddTrace has run.
    EXPECT_TRUE(b.Capture.GetData(3).empty()); // nothing acquired yet
    b.AddTrace();
    const TKyrSlotData slot3 = b.Capture.GetData(3);
    ASSERT_EQ(slot3.size(), 3u);
    // The test dump marks its planes by value: sample 30 read from plane 1 comes back as 1000000 +
    // 30.
    EXPECT_EQ(slot3[2], 1000030); // slot 3 reads plane 1
    EXPECT_TRUE(slot3.SharesWith(b.Capture.GetData(3)));
    // The source is changed after slot 3 was built but before slot 4 was. Slot 3 keeps its old
    // samples and slot 4 sees the 7, so building happens per slot and not per dump.
    dump->Samples = {7};
    EXPECT_EQ(b.Capture.GetData(3)[0], 1000010); // built once
    EXPECT_EQ(b.Capture.GetData(4)[0], 7);       // slot 4 plane 0
}

TEST(KyrCapture, ChannelCycle) {
    struct {
        uint8_t model, mode;
        std::initializer_list<int32_t> enabled;
        int32_t channel;
        bool result;
        int32_t after;
        uint8_t cycle;
    } const cases[] = {
        {13, 0, {1}, 1, false, 1, 1},    // only B: nowhere to go
        {13, 0, {0, 1}, 0, true, 1, 0},  // A to B
        {13, 0, {0, 1}, 1, false, 0, 1}, // wrapped
        {13, 3, {1}, 1, true, 4, 0},     // member 15: on to the logic channels
        {9, 3, {1}, 1, false, 1, 1},     // without member 15
        {13, 0, {1}, 5, false, 1, 1},    // a pair: back to the front end's channel
        {13, 4, {1}, 5, false, 5, 1},    // mode 4 keeps the pair
        {13, 2, {0, 1}, 0, false, 0, 1}, // mode 2 does not cycle
    };
    for (const auto& c : cases) {
        TCaptureBench b(c.model);
        b.EnableOnly(c.enabled);
        b.Capture.SetMode(c.mode);
        // A value of 4 or more is no channel of the front end, so the front end is set to channel
        // 1 and the field alone then takes the case's value. That is why the row starting at 5 in
        // mode 0 comes back to 1.
        b.Capture.SetChannel(c.channel < 4 ? c.channel : 1);
        b.Capture.FChannel = c.channel;
        // Cleared so that a 1 afterwards comes from NextChannel. In these rows the flag is the
        // opposite of the result: it is set exactly when there is no further channel in this
        // round.
        b.Capture.FCycle = 0;
        const auto what = ::testing::Message()
                          << int(c.model) << " " << int(c.mode) << " " << c.channel;
        EXPECT_EQ(b.Capture.NextChannel(), c.result) << what;
        EXPECT_EQ(b.Capture.FChannel, c.after) << what;
        EXPECT_EQ(b.Capture.FCycle, c.cycle) << what;
    }
}

TEST(KyrCapture, WithoutAcquisitionOrFrontEnd) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    EXPECT_NO_THROW(c.StopAcquisition());
    EXPECT_EQ(c.FCycle, 1);
    // FCycle is reset before each further call, otherwise the 1 left by StopAcquisition would
    // satisfy the later checks.
    c.FCycle = 0;
    c.FData[0] = TKyrSlotData({1});
    c.FOverrange = 1;
    EXPECT_NO_THROW(c.ClearData());
    EXPECT_TRUE(c.FData[0].empty());
    EXPECT_EQ(c.FOverrange, 0);
    EXPECT_EQ(c.FCycle, 1);
    c.FCycle = 0;
    EXPECT_FALSE(c.NextChannel());
    EXPECT_EQ(c.FCycle, 1);
    c.SetMode(3);
    EXPECT_EQ(c.GetModeMask(), Bits({4, 6, 13, 15}));
    // A logic front end is made for the model even when none is given.
    c.SetLogic(nullptr);
    ASSERT_NE(c.FLogic, nullptr);
    EXPECT_EQ(c.FLogic->GetModel(), b.Driver.Model);
}

TEST(KyrCapture, RequestCopyMarksPlanChanges) {
    TCaptureBench b(3);
    TKyrRequest& r = *b.Request;
    TKyrCapture& c = b.Capture;
    // Rate and size must both be non-zero here, because a zero in either forces a new plan each
    // time and would hide the unchanged case below.
    r.SetRate(1e6);
    r.SetSize(1000);
    b.Analog->SetEnabled(0, true);
    c.Assign(&r);
    EXPECT_EQ(c.FChanged, 1);
    // Same plan: nothing changes, however often.
    c.FChanged = 0;
    c.Assign(&r);
    EXPECT_EQ(c.FChanged, 0);
    // A trigger level is no part of the plan, but the copy takes it.
    b.Trigger->SetNormalLevel(0.5);
    c.Assign(&r);
    EXPECT_EQ(c.FChanged, 0);
    EXPECT_EQ(c.FTrigger->GetLevel(), 0.5);
    // The capture works on a trigger of its own, so a level changed on the request's trigger
    // reaches it only through another Assign.
    EXPECT_NE(c.FTrigger, b.Trigger);

    struct {
        const char* what;
        std::function<void()> change;
    } const changes[] = {
        {"rate", [&] { r.SetRate(2e6); }},
        {"size", [&] { r.SetSize(2000); }},
        {"depth", [&] { r.FDepth = 4096; }},
        {"span", [&] { r.FSpan = 0.5; }},
        {"mode", [&] { r.FMode = 1; }},
        {"delay", [&] { r.SetDelay(1e-6); }},
        {"channels", [&] { b.Analog->SetEnabled(1, true); }},
        {"logic", [&] { b.Logic->SetEnabled(3, false); }},
        {"alternate", [&] { r.FAlternate = 1; }},
    };
    // The changes pile up. Each Assign brings the capture level with the request, so in the next
    // round only the newly named item differs and the mark can be put down to it.
    for (const auto& ch : changes) {
        ch.change();
        c.FChanged = 0;
        c.Assign(&r);
        EXPECT_EQ(c.FChanged, 1) << ch.what;
    }
    // A new pre-trigger time moves the trigger position by the difference.
    c.FPosition = 1.0;
    r.SetPreTrigger(2e-4);
    c.FChanged = 0;
    c.Assign(&r);
    EXPECT_EQ(c.FChanged, 1);
    // The pre-trigger time goes from 0 to 2e-4, so a position of 1.0 becomes 1.0002 instead of
    // being replaced.
    EXPECT_DOUBLE_EQ(c.FPosition, 1.0 + 2e-4);
    // A zero rate or size always replans.
    r.SetRate(0);
    // This first Assign takes over the changed rate. The second one then compares equal values, so
    // its mark can come only from the rate being zero.
    c.Assign(&r);
    c.FChanged = 0;
    c.Assign(&r);
    EXPECT_EQ(c.FChanged, 1);

    // The request's table is taken; its change mark is cleared.
    auto* wave = Make<TKyrWaveTable>(&b.Engine);
    wave->SetTableChanged(true);
    r.FWave = wave;
    c.Assign(&r);
    EXPECT_FALSE(wave->GetTableChanged());
}

TEST(KyrCapture, FrontEndCopiesKeepOffsetsOfTheirOwn) {
    TCaptureBench b(3);
    b.Analog->GetOffsetObject(0)->Ground = 0.25;
    b.Capture.Assign(b.Request);
    ASSERT_NE(b.Capture.FAnalog, nullptr);
    TKyrOffset* own = b.Capture.FAnalog->GetOffsetObject(0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, b.Analog->GetOffsetObject(0));
    // The copied offset belongs to the capture's front end, so its lifetime is not tied to the
    // request's front end; only the value 0.25 is carried over.
    EXPECT_EQ(own->GetOwner(), b.Capture.FAnalog);
    EXPECT_EQ(own->Ground, 0.25);
}

TEST(KyrCapture, DelayHeldWhileReadingBack) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    c.FAcquire = 1;
    c.SetDelay(2e-6);
    EXPECT_EQ(c.GetDelay(), 2e-6);
    // With FAcquire at 0 the capture reads back existing data, so GetDelay goes on reporting 2e-6
    // although 5e-6 has been asked for.
    c.FAcquire = 0;
    c.SetDelay(5e-6);
    EXPECT_EQ(c.GetDelay(), 2e-6); // the data held were taken with this one
    // A negative delay ends as zero in FDelay and raises no error.
    c.SetDelay(-1);
    EXPECT_EQ(c.FDelay, 0.0);
}

TEST(KyrCapture, GuiHalfOfTheStep) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    // Only from dsReady.
    try {
        // Step has three outcomes: it throws code 4 from a state such as the initial one, returns
        // false when it has started something, and returns true when a step is already under way.
        c.Step(false, false);
        FAIL();
    } catch (const EKyrDevice& e) {
        EXPECT_EQ(e.Code, 4);
    }
    struct {
        bool skip;
        uint8_t acquire;
        uint8_t state;
    } const cases[] = {{true, 1, dsSkip}, {false, 1, dsAcquire}, {false, 0, dsRead}};
    // Skip takes precedence over FAcquire; without it FAcquire chooses between acquiring and
    // reading back.
    for (const auto& s : cases) {
        // The previous row leaves the driver busy, so it is put back to dsReady by hand.
        b.Driver.SetStateAny(dsReady);
        c.FAcquire = s.acquire;
        // Waiting on a thread never resumed returns at once.
        EXPECT_FALSE(c.Step(true, s.skip));
        EXPECT_EQ(b.Driver.GetState(), s.state);
        // Work is what wakes the driver thread. As that thread is not running here, nothing
        // consumes the signal or moves the state on, and both can be checked at leisure.
        EXPECT_TRUE(b.Driver.Work.IsSet());
        // Busy: nothing starts.
        EXPECT_TRUE(c.Step(false, false));
        EXPECT_EQ(b.Driver.GetState(), s.state);
    }
}

TEST(KyrCapture, DriverThreadSteps) {
    struct {
        bool skip;
        uint8_t acquire;
        uint8_t state;
        uint8_t kind;
    } const cases[] = {
        {true, 1, dsDone, 0},       // Skip: done without a word to the device
        {false, 1, dsFailOther, 4}, // nothing planned to run: the end state is refused
    };
    for (const auto& s : cases) {
        TCaptureBench b(9);
        // Here the thread does run. Step is called with waiting on, so the state read afterwards
        // is the final one and not dsSkip or dsAcquire.
        b.Driver.Resume();
        b.Driver.SetStateAny(dsReady);
        b.Capture.FAcquire = s.acquire;
        b.Capture.Step(true, s.skip);
        EXPECT_EQ(b.Driver.GetState(), s.state);
        // A kind of 0 in the table means that the row expects no failure and the last error is not
        // looked at.
        if (s.kind) {
            EXPECT_EQ(b.Driver.GetLastError().Kind, s.kind);
        }
    }
    // The state guard refuses a step that was not started.
    TCaptureBench b(3);
    try {
        b.Capture.Serve();
        FAIL();
    } catch (const EKyrDevice& e) {
        EXPECT_EQ(e.Code, 4);
    }
    // The refused call leaves the state as it was; it does not turn into a failure state.
    EXPECT_EQ(b.Driver.GetState(), dsIdle);
}

TEST(KyrResultCopy, ScaledByTheFactorAndSkipped) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    TTestAcquire* trace = b.AddTrace();
    trace->Decimation = 2;
    // Assign comes before the setters, since it copies the request's rate and size over the
    // capture's.
    c.Assign(b.Request);
    c.SetRate(1e6);
    c.SetSize(1500);
    c.SetCount(1000);
    c.FOffset = 3;
    c.FFactor = 2.0;
    c.FTolerate = 1;
    c.FPending = 0x13;
    c.FDevicePreTrigger = 1;
    c.FPosition = 4e-4;
    TComponent root;
    auto* r = Make<TKyrResultData>(&root, 0);
    r->Assign(&c);
    EXPECT_EQ(r->FModel, b.Driver.Model);
    // Count, size, offset and rate are all multiplied by the factor 2.0: 1000 becomes 2000, 1500
    // becomes 3000, 3 becomes 6 and 1 MHz becomes 2 MHz. Position and decimation are taken over
    // unscaled.
    EXPECT_EQ(r->FCount, 2000);
    EXPECT_EQ(r->FSize, 3000);
    EXPECT_EQ(r->FOffset, 6);
    EXPECT_EQ(r->FRate, 2e6);
    EXPECT_EQ(r->FFactor, 2.0);
    // The acquisition is shared by pointer, whereas the front end checked below is a separate
    // copy.
    EXPECT_EQ(r->FAcquisition, trace);
    EXPECT_EQ(r->FDecimation, 2);
    EXPECT_EQ(r->FTolerate, 1);
    EXPECT_EQ(r->FDevicePreTrigger, 1);
    EXPECT_EQ(r->FPosition, 4e-4);
    EXPECT_EQ(r->FPending, 0x13u);
    EXPECT_NE(r->FAnalog, c.FAnalog);
    EXPECT_EQ(r->FSkip, 0); // no delay

    // The input's delay constant (3 samples here) over the decimation passes the first samples;
    // rint(1.5) + 1 and rint(0.5) + 1 round ties to even.
    struct {
        int32_t decimation, offset, skip;
    } const skips[] = {{1, 0, 4}, {2, 0, 3}, {0, 0, 4}, {1, 5, 0}, {2, 1, 1}};
    // FAcquire has to be 1 before SetDelay, otherwise GetDelay would keep reporting the earlier
    // delay of zero and nothing would be skipped.
    c.FAcquire = 1;
    c.SetDelay(1e-6);
    // The offset is subtracted before rounding: decimation 2 and offset 1 give 3 / 2 - 1 = 0.5,
    // which rounds to 0, plus 1 is 1. A decimation of 0 counts as 1, and an offset of 5 would make
    // the skip negative, so it becomes 0.
    for (const auto& s : skips) {
        trace->Decimation = s.decimation;
        c.FOffset = s.offset;
        // The factor of 2.0 set earlier would double the result's offset and rate and spoil the
        // figures in the table.
        c.FFactor = 1.0;
        r->Assign(&c);
        EXPECT_EQ(r->FSkip, s.skip) << s.decimation << " " << s.offset;
    }
}

TEST(KyrResultCopy, PairTriggerOfKind3SkipsThePreTrigger) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    auto* kind3 = CreateTrigger(&b.Engine, TKyrTriggerClass::Any, b.Driver.Model, 3);
    b.Request->SetTrigger(kind3);
    b.Analog->SetEnabled(0, true);
    b.Analog->SetEnabled(1, true);
    b.Analog->SetMode(2);
    // Triggering on channel 1 while channel 0 is selected makes the primary and the selected
    // channel differ, which is the condition for the pair.
    b.Analog->SetTriggerChannel(1);
    b.Analog->SelectChannel(0);
    ASSERT_NE(b.Analog->GetPrimary(), b.Analog->GetSelected());
    b.Request->SetRate(1e6);
    b.Request->SetSize(1000);
    b.Request->SetPreTrigger(1e-4);
    c.Assign(b.Request);
    TComponent root;
    auto* r = Make<TKyrResultData>(&root, 0);
    r->Assign(&c);
    EXPECT_EQ(r->FSkip, 101); // 1e-4 s at 1 MHz, less the offset, plus 1
    // 100 samples of pre-trigger less an offset of 500 is negative, so the skip stops at 0.
    c.FOffset = 500;
    r->Assign(&c);
    EXPECT_EQ(r->FSkip, 0);
    // One channel selected twice is no pair.
    b.Analog->SetTriggerChannel(0);
    c.Assign(b.Request);
    // The offset goes back to 0 so that the skip of 0 comes from the missing pair and not from the
    // 500 above. The channel change itself reaches the capture through the Assign before it.
    c.FOffset = 0;
    r->Assign(&c);
    EXPECT_EQ(r->FSkip, 0);
}

TEST(KyrResultCopy, FreshSlotsSharedAndTestedForOverrange) {
    constexpr int32_t limit = TKyrResultData::OverrangeLimit;
    ASSERT_EQ(limit, 8323072);
    struct {
        int32_t slot, sample, at;
        bool delayed; // the input's delay makes the skip 4, else it is 0
        uint8_t overrange;
    } const cases[] = {
        {3, -limit, 5, false, 1},    {3, -limit, 4, true, 0}, {3, -limit, 5, true, 1},
        {0, limit - 1, 5, false, 0}, {0, limit, 1, false, 1}, {0, limit, 0, false, 0},
        {4, INT32_MIN, 9, false, 1}, {5, limit, 5, false, 0}, {2, -limit + 1, 5, false, 0},
    };
    // The limit counts as overrange itself, in both signs; one step inside it does not. Testing
    // begins after the index given by the skip: with a skip of 4, index 4 is ignored and 5 is
    // tested, and with 0, index 0 is ignored too. INT32_MIN has no positive counterpart in 32
    // bits, so plain negation cannot be used to test it. Slot 5 does not raise the flag even at
    // the limit.
    for (const auto& t : cases) {
        TCaptureBench b(3);
        TKyrCapture& c = b.Capture;
        b.AddTrace();
        for (int32_t k = 0; k < 8; ++k)
            b.AddDump(k, std::vector<int32_t>(10, 0), 2);
        c.SelectSources(0x1FF);
        // The slots are built first, because the sample is planted in built data. SelectSources
        // must come earlier still, as it empties the slots.
        for (int32_t i = 0; i < 9; ++i)
            c.GetData(i);
        c.FData[static_cast<size_t>(t.slot)].Edit()[static_cast<size_t>(t.at)] = t.sample;
        if (t.delayed) {
            c.FAcquire = 1;
            c.SetDelay(1e-6);
        }
        TComponent root;
        auto* r = Make<TKyrResultData>(&root, 0);
        r->Assign(&c);
        EXPECT_EQ(r->FSkip, t.delayed ? 4 : 0);
        EXPECT_EQ(r->FOverrange, t.overrange) << t.slot << " " << t.at << " " << t.delayed;
    }
}

TEST(KyrResultCopy, OnlyFreshSlotsAndThePendingChannel) {
    TCaptureBench b(3);
    TKyrCapture& c = b.Capture;
    b.AddTrace();
    for (int32_t k = 0; k < 8; ++k)
        b.AddDump(k, {1, 2, 3});
    // All three slots come from dump objects, so they are fresh whatever FPending holds.
    c.SelectSources(Bits({0, 3, 7}));
    c.FStreamFlag = 1;
    c.FPending = Bits({0, 1, 5});
    c.SetChannel(1);
    c.FChannel = 1;
    TComponent root;
    auto* r = Make<TKyrResultData>(&root, 0);
    // Data left from an earlier result, which must not survive a copy in which slot 5 is not
    // fresh.
    r->FData[5] = TKyrSlotData({9});
    r->Assign(&c);
    for (int32_t i : {0, 3, 7}) {
        EXPECT_EQ(r->GetData(i).size(), 3u) << i;
        // Nothing has called GetData on the capture yet, so Assign itself gets the slots built and
        // then shares them without copying samples.
        EXPECT_TRUE(r->FData[static_cast<size_t>(i)].SharesWith(c.FData[static_cast<size_t>(i)]))
            << i;
    }
    EXPECT_TRUE(r->GetData(5).empty()); // not fresh: emptied
    EXPECT_EQ(r->FStreamFlag, 1);
    EXPECT_EQ(r->FPending, Bits({0, 1, 5})); // the result has the channels as they were
    // The result's mask is taken before the capture drops its current channel: both start from
    // channels 0, 1 and 5, and only the capture loses 1.
    EXPECT_EQ(c.FPending, Bits({0, 5}));     // the capture has taken channel 1
    // A channel outside the set takes nothing.
    c.FChannel = 40;
    EXPECT_NO_THROW(r->Assign(&c));
    EXPECT_EQ(c.FPending, Bits({0, 5}));
}
