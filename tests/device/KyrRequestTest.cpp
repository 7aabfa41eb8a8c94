/*
 * Checks the limits a request's setters keep, its link to an engine's front ends and trigger, and
 * how Assign carries all this into another request or a result. A plain request only points to the
 * engine's objects, whereas a result holds copies it owns and remakes one when the source's class
 * changes. Sample data lies in slots whose storage is shared until a holder calls Edit. Objects
 * are created under a root component that owns them, so the tests delete nothing themselves.
 */
#include "acquisition/KyrRequest.h"

#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrTrigger.h"
#include "models/KyrModel.h"
#include "models/KyrWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Ordered comparisons with NaN are false, so a clamp can let it through by accident. The setters
// tested with it must store 0.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Counts the mode changes that reach the override.
class TCountingResult : public TKyrResultData {
public:
    using TKyrResultData::TKyrResultData;
    void SetMode(uint8_t Mode) override {
        ++ModeCalls;
        TKyrResultData::SetMode(Mode);
    }
    int ModeCalls = 0;
};

// Counts direct components only. The dynamic_cast also accepts derived classes, so asking for
// TKyrInput finds both the analog and the logic copy.
template <typename T> int CountOwned(const TComponent& Owner) {
    return static_cast<int>(
        std::count_if(Owner.GetComponents().begin(), Owner.GetComponents().end(),
                      [](const TComponent* c) { return dynamic_cast<const T*>(c) != nullptr; }));
}

// The engine's side of a request: a model with its front ends and trigger.
struct TEngineSide {
    explicit TEngineSide(int32_t ModelIndex)
        : Model(Make<TKyrModel>(&Root, ModelIndex)), Analog(CreateAnalogInput(&Root, Model)),
          Logic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Root, Model))),
          Trigger(CreateTrigger(&Root, TKyrTriggerClass::Any, Model, 0)),
          Request(Make<TKyrRequest>(&Root, 0)) {
        Request->SetAnalog(Analog);
        Request->SetLogic(Logic);
        Request->SetTrigger(Trigger);
    }

    // Members are initialised in the order declared: Root must come before everything created
    // under it, and Model before the front ends and trigger built from it.
    TComponent Root;
    TKyrModel* Model;
    TKyrAnalog* Analog;
    TKyrLogic* Logic;
    TKyrTrigger* Trigger;
    TKyrRequest* Request;
};

} // namespace

TEST(KyrRequest, Creation) {
    TComponent root;
    auto* r = Make<TKyrRequest>(&root, 5);
    EXPECT_EQ(r->FMode, 5);
    EXPECT_EQ(r->FCount, 1);
    EXPECT_EQ(r->FSize, 1);
    EXPECT_EQ(r->FSumCount, 1);
    EXPECT_EQ(r->FZoom, 1.0);
    EXPECT_EQ(r->FRate, 0.0);
    EXPECT_EQ(r->FWave, nullptr);
    EXPECT_TRUE(r->SharesOffsets());
    // Unlike the plain request above, a result makes its own wave and time objects. The Assign
    // tests rely on this: only a request with a table can receive wave values.
    auto* result = Make<TKyrResult>(&root, 3);
    ASSERT_NE(result->FWave, nullptr);
    ASSERT_NE(result->FTime, nullptr);
    EXPECT_EQ(result->FFactor, 1.0);
    EXPECT_EQ(result->FWave->GetOwner(), result);
    EXPECT_EQ(result->FTime->GetOwner(), result);
}

TEST(KyrRequest, SizeAndCount) {
    TComponent root;
    auto* r = Make<TKyrRequest>(&root, 0);
    r->SetSize(4);
    // A count above the size raises the size with it, here from 4 to 10.
    r->SetCount(10);
    EXPECT_EQ(r->FSize, 10);
    EXPECT_EQ(r->FCount, 10);
    // In the other direction a smaller size pulls the count down, so the count never exceeds the
    // size here.
    r->SetSize(4);
    EXPECT_EQ(r->FSize, 4);
    EXPECT_EQ(r->FCount, 4);
    r->SetCount(-3);
    EXPECT_EQ(r->FCount, 0);
    EXPECT_EQ(r->FSize, 4);
    r->SetSize(-1);
    EXPECT_EQ(r->FSize, 0);
    EXPECT_EQ(r->FCount, 0);
}

TEST(KyrRequest, ClampedSetters) {
    TComponent root;
    auto* r = Make<TKyrRequest>(&root, 0);
    struct {
        double given, stored;
    } const rates[] = {{2e10, 1e10},
                       {-1, 0},
                       {5e6, 5e6},
                       {NaN, 0},
                       {std::numeric_limits<double>::infinity(), 1e10}};
    for (const auto& c : rates) {
        r->SetRate(c.given);
        EXPECT_EQ(r->FRate, c.stored) << c.given;
    }
    const double delays[][2] = {{-1, 0}, {2e-3, 2e-3}, {NaN, 0}};
    for (const auto& d : delays) {
        r->SetDelay(d[0]);
        EXPECT_EQ(r->GetDelay(), d[1]) << d[0];
    }
    // Pre-trigger time within size / rate; no bound at rate 0.
    struct {
        // 1000 samples at 1e6 last 1e-3, so 5e-3 is cut to 1e-3 while 5e-4 passes.
        int32_t size;
        double rate, given, stored;
    } const pre[] = {{1000, 1e6, 5e-3, 1e-3}, {1000, 1e6, 5e-4, 5e-4}, {1000, 1e6, -1, 0},
                     {1000, 0, 5.0, 5.0},     {0, 0, 5.0, 5.0},        {1000, 1e6, NaN, 0}};
    for (const auto& p : pre) {
        // Size and rate go first because the limit for the pre-trigger time is worked out from
        // them.
        r->SetSize(p.size);
        r->SetRate(p.rate);
        r->SetPreTrigger(p.given);
        EXPECT_EQ(r->FPreTrigger, p.stored) << p.size << " " << p.rate << " " << p.given;
    }
    // The index is either 0 or 1, and anything that is not 0 becomes 1, even -2.
    const int32_t buffers[][2] = {{7, 1}, {0, 0}, {-2, 1}, {1, 1}};
    for (const auto& b : buffers) {
        r->SetBufferIndex(b[0]);
        EXPECT_EQ(r->FBufferIndex, b[1]) << b[0];
    }
    const int32_t steps[][2] = {{-3, 0}, {12, 12}};
    for (const auto& s : steps) {
        r->SetTimeSteps(s[0]);
        EXPECT_EQ(r->FTimeSteps, s[1]) << s[0];
    }
    r->SetSumCount(256);
    // Zoom is not clamped, so a negative value is kept as given.
    r->SetZoom(-2.5);
    EXPECT_EQ(r->FSumCount, 256);
    EXPECT_EQ(r->FZoom, -2.5);
}

TEST(KyrRequest, ChannelThroughTheFrontEnd) {
    TEngineSide e(20);
    TKyrRequest& r = *e.Request;
    e.Analog->SetEnabled(1, true);
    e.Analog->SetEnabled(2, false);
    struct {
        int32_t given, stored;
    } const cases[] = {
        {1, 1},  // enabled: selected
        {2, 1},  // disabled: the front end keeps its selection
        {-4, 1}, // no channel
        {5, 5},  // pair modes pass unchanged
        {4, 4},
    };
    for (const auto& c : cases) {
        r.SetChannel(c.given);
        EXPECT_EQ(r.FChannel, c.stored) << c.given;
    }
    // FChannel still holds 4 from the last case. GetChannel depends on the mode: mode 2 reports 0
    // whatever is stored, mode 1 reports the stored value.
    r.FMode = 2;
    EXPECT_EQ(r.GetChannel(), 0);
    r.FMode = 1;
    EXPECT_EQ(r.GetChannel(), 4);
    TComponent root;
    auto* plain = Make<TKyrRequest>(&root, 0);
    // With no front end to ask, the channel is stored as given.
    plain->SetChannel(3);
    EXPECT_EQ(plain->FChannel, 3);
}

TEST(KyrRequest, AssignCopiesEveryField) {
    TEngineSide e(20);
    TKyrRequest& s = *e.Request;
    s.FMode = 6;
    s.SetRate(2e6);
    s.SetSize(5000);
    s.SetCount(3000);
    s.FOffset = -17;
    // The value survives unclamped only because rate and size are already set: 5000 / 2e6 allows
    // up to 2.5e-3.
    s.SetPreTrigger(1e-3);
    s.SetDelay(4e-6);
    s.SetBufferIndex(1);
    s.FChannel = 3;
    s.SetSumCount(256);
    s.SetTimeSteps(9);
    s.SetZoom(2.5);
    s.FAltFlag = 1;
    s.FDepth = 65536;
    s.FSpan = 0.125;
    s.FAlternate = 1;
    auto* wave = Make<TKyrWaveTable>(&e.Root);
    TKyrWaveParams params;
    params.Func = 2;
    params.D[0] = 1234.0;
    wave->SetParams(params);
    s.FWave = wave;

    TComponent root;
    // It starts in mode 6 like the source, so the first Assign has no reason to call SetMode.
    auto* d = Make<TCountingResult>(&root, 6);
    d->Assign(&s);
    EXPECT_EQ(d->ModeCalls, 0); // same mode: no call
    EXPECT_EQ(d->FMode, 6);
    EXPECT_EQ(d->FRate, 2e6);
    EXPECT_EQ(d->FSize, 5000);
    EXPECT_EQ(d->FCount, 3000);
    EXPECT_EQ(d->FOffset, -17);
    EXPECT_EQ(d->FPreTrigger, 1e-3);
    EXPECT_EQ(d->FDelay, 4e-6);
    EXPECT_EQ(d->FBufferIndex, 1);
    EXPECT_EQ(d->FChannel, 3);
    EXPECT_EQ(d->FSumCount, 256);
    EXPECT_EQ(d->FTimeSteps, 9);
    EXPECT_EQ(d->FZoom, 2.5);
    EXPECT_EQ(d->FAltFlag, 1);
    EXPECT_EQ(d->FDepth, 65536);
    EXPECT_EQ(d->FSpan, 0.125);
    EXPECT_EQ(d->FAlternate, 1);
    EXPECT_EQ(d->FWave->GetParams().D[0], 1234.0);
    EXPECT_EQ(d->FWave->GetParams().Func, 2);
    // The values went into the result's own table; the pointer was not taken over.
    EXPECT_NE(d->FWave, wave);

    // One call for the change from 6 to 2, and none when the same mode is assigned again.
    s.FMode = 2;
    d->Assign(&s);
    EXPECT_EQ(d->ModeCalls, 1);
    EXPECT_EQ(d->FMode, 2);
    d->Assign(&s);
    EXPECT_EQ(d->ModeCalls, 1);

    // A plain request without a table of its own skips the wave.
    auto* plain = Make<TKyrRequest>(&root, 0);
    EXPECT_NO_THROW(plain->Assign(&s));
    EXPECT_EQ(plain->FWave, nullptr);
    EXPECT_EQ(plain->FCount, 3000);
    EXPECT_EQ(plain->FAnalog, e.Analog); // a plain request refers to the engine's objects
    // And a request without a table leaves the result's alone.
    s.FWave = nullptr;
    EXPECT_NO_THROW(d->Assign(&s));
    EXPECT_EQ(d->FWave->GetParams().D[0], 1234.0);
    // A model is no source for a request, so Assign throws instead of ignoring it.
    EXPECT_THROW(d->Assign(e.Model), EKyrAssign);
}

TEST(KyrResult, KeepsCopiesOfItsOwn) {
    TEngineSide older(6), newer(3);
    // The two models must give different analog classes, or the second Assign below would not have
    // to remake the copy.
    ASSERT_EQ(typeid(*older.Analog), typeid(TKyrAnalog50));
    ASSERT_EQ(typeid(*newer.Analog), typeid(TKyrAnalog10));
    TComponent root;
    auto* result = Make<TKyrResult>(&root, 0);

    older.Analog->SetRangeIndex(1, 2);
    result->Assign(older.Request);
    ASSERT_NE(result->FAnalog, nullptr);
    EXPECT_EQ(typeid(*result->FAnalog), typeid(TKyrAnalog50));
    EXPECT_NE(result->FAnalog, older.Analog);
    EXPECT_EQ(result->FAnalog->GetOwner(), result);
    EXPECT_EQ(result->FAnalog->GetModel(), older.Model);
    EXPECT_EQ(result->FAnalog->GetRangeIndex(1), 2);
    // A plain result shares the front end's offset objects.
    EXPECT_EQ(result->FAnalog->GetOffsetObject(0), older.Analog->GetOffsetObject(0));

    result->Assign(newer.Request);
    EXPECT_EQ(typeid(*result->FAnalog), typeid(TKyrAnalog10));
    EXPECT_EQ(result->FAnalog->GetModel(), newer.Model);
    EXPECT_EQ(CountOwned<TKyrAnalog>(*result), 1); // the first copy is freed
    // The analog and the logic copy; a third would mean that an old one was left behind.
    EXPECT_EQ(CountOwned<TKyrInput>(*result), 2);
    EXPECT_EQ(CountOwned<TKyrTrigger>(*result), 1);

    // Logic input and trigger: copies, never the request's objects.
    EXPECT_NE(result->FLogic, newer.Logic);
    EXPECT_EQ(result->FLogic->GetModel(), newer.Model);
    EXPECT_NE(result->FTrigger, newer.Trigger);
    EXPECT_EQ(result->FTrigger->Model, newer.Model);

    // A copy of the given trigger's class and content, remade when the class changes.
    newer.Trigger->SetPattern(2, 0);
    // The class is the same as before, so this checks that changed content reaches the copy.
    result->Assign(newer.Request);
    EXPECT_EQ(result->FTrigger->GetPattern(2), 0);
    // This trigger has another class than the one copied so far, so the result cannot just update
    // its copy: it must replace it and free the old one.
    auto* analogTrigger = CreateTrigger(&newer.Root, TKyrTriggerClass::Any, newer.Model, 2);
    analogTrigger->SetNormalLevel(-0.5);
    newer.Request->SetTrigger(analogTrigger);
    result->Assign(newer.Request);
    EXPECT_EQ(typeid(*result->FTrigger), typeid(TKyrTriggerAnalog10));
    EXPECT_EQ(result->FTrigger->GetLevel(), -0.5);
    EXPECT_EQ(CountOwned<TKyrTrigger>(*result), 1);

    // None given changes nothing.
    TKyrAnalog* kept = result->FAnalog;
    TKyrTrigger* keptTrigger = result->FTrigger;
    TKyrLogic* keptLogic = result->FLogic;
    // Its analog, logic and trigger pointers are null, and the result must then keep the very
    // objects it has.
    auto* empty = Make<TKyrRequest>(&root, 0);
    result->Assign(empty);
    EXPECT_EQ(result->FAnalog, kept);
    EXPECT_EQ(result->FTrigger, keptTrigger);
    EXPECT_EQ(result->FLogic, keptLogic);
}

TEST(KyrResultData, SlotsAreSharedUntilWritten) {
    TComponent root;
    auto* r = Make<TKyrResultData>(&root, 0);
    r->FData[3] = TKyrSlotData({1, -2, 3});
    TKyrSlotData copy = r->GetData(3);
    EXPECT_TRUE(copy.SharesWith(r->FData[3]));
    // Edit gives this holder its own storage before the write, so the 99 never reaches the slot,
    // which still starts with 1.
    copy.Edit()[0] = 99;
    EXPECT_FALSE(copy.SharesWith(r->FData[3]));
    EXPECT_EQ(r->GetData(3)[0], 1);
    EXPECT_EQ(copy[0], 99);
    // A sole holder writes in place.
    const int32_t* before = r->FData[3].data();
    // The copy has moved to its own storage, leaving the slot as sole holder, so Edit has nothing
    // to duplicate and the address stays.
    r->FData[3].Edit()[1] = 5;
    EXPECT_EQ(r->FData[3].data(), before);

    // Valid slots run from 0 to 10. Other indexes give an empty slot instead of an error.
    for (int32_t index : {-1, 11, 1000})
        EXPECT_TRUE(r->GetData(index).empty()) << index;
    EXPECT_TRUE(r->GetData(0).empty());

    r->FSkip = 4;
    r->FOverrange = 1;
    r->FStreamFlag = 1;
    r->FData[10] = TKyrSlotData({7});
    // Clearing resets the flags and the skip count along with all slots.
    r->ClearData();
    EXPECT_EQ(r->FSkip, 0);
    EXPECT_EQ(r->FOverrange, 0);
    EXPECT_EQ(r->FStreamFlag, 0);
    for (int32_t i = 0; i < TKyrResultData::SlotCount; ++i)
        EXPECT_TRUE(r->GetData(i).empty()) << i;
    EXPECT_EQ(copy.size(), 3u); // a holder keeps what it was given
}
