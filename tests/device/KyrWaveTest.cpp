/*
 * Builds one period of a waveform from a parameter block and checks the stored table, its
 * resampled and scaled readings, and the change mask. BuildShape compares the new parameters with
 * the stored ones, rebuilds the table if the shape needs it and returns whether it did. Resample
 * and Scaled then read that table at another rate, and Assign and AssignTo pass it on to other
 * waves or data vectors. Most tests use a period of 8 samples, short enough to list the expected
 * values by hand.
 */
#include "models/KyrWave.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

TKyrWaveParams Shape(uint8_t Func, double Symmetry, double Phase = 0, int32_t Count = 8) {
    TKyrWaveParams p;
    p.Func = Func;
    // The table's rate is D[0] times the count: 1000 * 8 gives the 8000 that the tests below
    // resample from.
    p.D[0] = 1000;
    p.D[1] = Symmetry;
    p.D[2] = Phase;
    p.Count = Count;
    return p;
}

void ExpectTable(const std::vector<double>& Actual, const std::vector<double>& Expected) {
    // A size mismatch returns from this helper before the loop, which would otherwise index past
    // the shorter vector. The calling test carries on.
    ASSERT_EQ(Actual.size(), Expected.size());
    for (size_t i = 0; i < Actual.size(); ++i)
        EXPECT_NEAR(Actual[i], Expected[i], 1e-12) << "at " << i;
}

const double r = std::sqrt(0.5);

} // namespace

TEST(KyrWave, ShapesAtTheirSymmetryExtremes) {
    // At symmetry 0 or 1 a single half-wave stretches over all 8 samples, so the angle advances by
    // pi / 8: cos(i * pi / 8) runs 1, c8, r, s8, 0 and on to -c8.
    const double s8 = std::sin(std::numbers::pi / 8), c8 = std::cos(std::numbers::pi / 8);
    struct {
        uint8_t func;
        double symmetry;
        std::vector<double> table;
    } const cases[] = {
        {1, 0.5, {1, 1, 1, 1, -1, -1, -1, -1}},
        {1, 0.0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {1, 1.0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {2, 0.5, {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5}},
        {2, 0.0, {1, 0.75, 0.5, 0.25, 0, -0.25, -0.5, -0.75}},
        {2, 1.0, {0, 0.25, 0.5, 0.75, -1, -0.75, -0.5, -0.25}},
        {0, 0.5, {0, r, 1, r, 0, -r, -1, -r}},
        // Falling half-wave only, then rising half-wave only.
        {0, 0.0, {1, c8, r, s8, 0, -s8, -r, -c8}},
        {0, 1.0, {0, s8, r, c8, -1, -c8, -r, -s8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << int(c.func) << " symmetry " << c.symmetry);
        auto wave = MakeOwned<TKyrWaveTable>();
        EXPECT_TRUE(wave->BuildShape(Shape(c.func, c.symmetry)));
        ExpectTable(wave->GetTable(), c.table);
        EXPECT_TRUE(wave->IsValid());
        EXPECT_DOUBLE_EQ(wave->GetRate(), 8000);
    }
    auto noise = MakeOwned<TKyrWaveTable>();
    // Function 4 has no table to build, so the result is false and the table stays empty.
    EXPECT_FALSE(noise->BuildShape(Shape(4, 0.5)));
    EXPECT_TRUE(noise->GetTable().empty());
}

TEST(KyrWave, PhaseRotatesTheStoredPeriod) {
    auto built = [](double Phase) {
        auto wave = MakeOwned<TKyrWaveTable>();
        EXPECT_TRUE(wave->BuildShape(Shape(1, 0.5, Phase)));
        return wave;
    };
    // A phase of 0.25 moves the period by 0.25 * 8 = 2 samples to the right, so the last two
    // values, -1 and -1, come round to the front.
    auto wave = built(0.25);
    ExpectTable(wave->GetTable(), {-1, -1, 1, 1, 1, 1, -1, -1});
    EXPECT_TRUE(wave->GetTableChanged());
    // A negative phase rotates the other way.
    ExpectTable(built(-0.25)->GetTable(), {1, 1, -1, -1, -1, -1, 1, 1});
    // The phase alone does not rebuild the table.
    EXPECT_FALSE(wave->BuildShape(Shape(1, 0.5, 0.5)));

    // Unresampled copies keep the rotation; resampled periods start at the shape's beginning.
    wave = built(0.25);
    ExpectTable(wave->Resample(8, 8000), wave->GetTable());
    // Half the rate steps through the table by 2 and undoes the rotation: shape samples 0, 2, 4
    // and 6 are 1, 1, -1, -1. At 16000 the step is 0.5, so 8 outputs cover just the high half.
    ExpectTable(wave->Resample(4, 4000), {1, 1, -1, -1});
    ExpectTable(wave->Resample(8, 16000), {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_TRUE(wave->Resample(0, 8000).empty());
    EXPECT_TRUE(wave->Resample(8, 0).empty());

    // Indexes wrap at the count, also when the table is longer: a count cut to 4 plays the
    // first four samples only, and a count above the table length wraps at the table.
    wave = built(0);
    wave->SetCount(4);
    // The step is 8000 / 2000 = 4, so the indexes are 0, 4, 8 and 12. Wrapped at 4 they all hit
    // sample 0; wrapped at the table length of 8 they alternate between samples 0 and 4.
    ExpectTable(wave->Resample(4, 2000), {1, 1, 1, 1});
    wave->SetCount(16);
    ExpectTable(wave->Resample(4, 2000), {1, -1, 1, -1});

    // A phase too large for 32 bits saturates instead of wrapping.
    wave = built(1e30);
    EXPECT_EQ(wave->PhaseOffset(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(wave->GetTable().size(), 8u);
    EXPECT_EQ(wave->Resample(4, 4000).size(), 4u);
}

TEST(KyrWave, EmptyTableIsNeverIndexed) {
    auto wave = MakeOwned<TKyrWaveTable>();
    // Count and rate are set but no shape was built, so readers must check the table itself and
    // return an empty result.
    wave->SetCount(8);
    wave->SetRate(8000);
    EXPECT_FALSE(wave->IsValid());
    EXPECT_TRUE(wave->Resample(4, 4000).empty());
    EXPECT_TRUE(wave->Scaled(4, 4000).empty());
    // A wave of no samples builds no table.
    auto none = MakeOwned<TKyrWaveTable>();
    EXPECT_FALSE(none->BuildShape(Shape(1, 0.5, 0, 0)));
    EXPECT_TRUE(none->GetTable().empty());
}

TEST(KyrWave, ChangeMask) {
    auto wave = MakeOwned<TKyrWaveTable>();
    TKyrWaveParams p = Shape(0, 0.5);
    ASSERT_TRUE(wave->BuildShape(p));
    EXPECT_FALSE(wave->Compare(p));
    EXPECT_EQ(wave->GetChanges(), 0u);

    struct {
        void (*change)(TKyrWaveParams&);
        uint32_t mask;
    } const cases[] = {
        {[](TKyrWaveParams& q) { q.D[6] = 3; }, wcValue | wcLevels},
        {[](TKyrWaveParams& q) { q.D[0] = 5; }, wcValue | wcPeriod},
        {[](TKyrWaveParams& q) { q.D[1] = 0.3; }, wcValue | wcShape | wcPeriod},
        {[](TKyrWaveParams& q) { q.Func = 1; }, wcShape | wcPeriod},
        {[](TKyrWaveParams& q) { q.Count = 16; }, wcShape | wcPeriod},
        {[](TKyrWaveParams& q) { q.Flags = 1; }, wcOutput},
        {[](TKyrWaveParams& q) { q.Flags = 0x20; }, wcOptions},
        {[](TKyrWaveParams& q) { q.D[12] = std::nan(""); }, 0},
    };
    for (const auto& c : cases) {
        // Compare replaces the mask and leaves the stored parameters alone, so each case is
        // measured against p and not against the case before it.
        TKyrWaveParams q = p;
        c.change(q);
        EXPECT_EQ(wave->Compare(q), c.mask != 0);
        EXPECT_EQ(wave->GetChanges(), c.mask);
    }
    // A level change alone does not rebuild the table.
    TKyrWaveParams level = p;
    level.D[6] = 3;
    // The return value tells only about the rebuild: the new level is still stored and its change
    // bits stay set. MarkChanged then adds its own bit to them.
    EXPECT_FALSE(wave->BuildShape(level));
    EXPECT_EQ(wave->GetChanges(), wcValue | wcLevels);
    EXPECT_EQ(wave->GetParams().D[6], 3);
    wave->MarkChanged();
    EXPECT_EQ(wave->GetChanges(), wcValue | wcLevels | wcForced);
}

TEST(KyrWave, ScaledAssignAndAssignTo) {
    auto wave = MakeOwned<TKyrWaveTable>();
    TKyrWaveParams p = Shape(1, 0.5);
    p.D[6] = 2;
    p.D[7] = 0.5;
    p.Flags = 1;
    ASSERT_TRUE(wave->BuildShape(p));
    EXPECT_TRUE(wave->IsTable());
    // The level in D[6] is peak to peak and D[7] is the offset, so 1 becomes 1 * 2 / 2 + 0.5 = 1.5
    // and -1 becomes -0.5.
    ExpectTable(wave->Scaled(8, 8000), {1.5, 1.5, 1.5, 1.5, -0.5, -0.5, -0.5, -0.5});
    EXPECT_FALSE(wave->GetTableChanged());

    auto data = MakeOwned<TKyrData>(0);
    data->SetRate(4000);
    data->SetCount(4);
    wave->AssignTo(data.get());
    ExpectTable(data->GetValues(), {1.5, 1.5, -0.5, -0.5});

    // A table of 4 samples takes the source table resampled to its own count.
    auto copy = MakeOwned<TKyrWaveTable>();
    copy->SetCount(4);
    // The period stays the same while the count drops to 4, hence the rate of 4 * 1000 = 4000. The
    // table is copied without level and offset.
    copy->Assign(wave.get());
    EXPECT_EQ(copy->GetCount(), 4);
    EXPECT_DOUBLE_EQ(copy->GetRate(), 4000);
    ExpectTable(copy->GetTable(), {1, 1, -1, -1});
    EXPECT_TRUE(copy->IsValid());

    // From a plain wave the table is built from the parameters.
    auto plain = MakeOwned<TKyrWave>();
    TKyrWaveParams tri = Shape(2, 0.5);
    plain->SetParams(tri);
    plain->MarkChanged();
    auto built = MakeOwned<TKyrWaveTable>();
    built->Assign(plain.get());
    EXPECT_NE(built->GetChanges() & wcForced, 0u);
    ExpectTable(built->GetTable(), {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5});
}
