/*
 * Checks two kinds of rate lists and the clocks that select from them. A clocks object holds the
 * rates for a model index: the modal kind divides a base clock by the divisor of a position, the
 * table kind divides an oscillator by a factor. A clock has its own mode, position and factor, and
 * asks the clocks object it was made with, which several clocks may share. The last test passes a
 * clock's selection to a register writer and compares the resulting text.
 */
#include "models/KyrClock.h"
#include "models/KyrClocksModal.h"
#include "models/KyrClocksTable.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

class KyrClocks : public ::testing::Test {
protected:
    // Two clocks may be given the same clocks object, which is how the sharing tests get their
    // common state.
    TKyrClock* NewClock(TKyrClocks* Clocks, int32_t Mode = 0) {
        return Make<TKyrClock>(&root, Mode, Clocks);
    }
    template <typename T> T* NewClocks(int32_t ModelIndex) { return Make<T>(&root, ModelIndex); }
    TComponent root;
};

// Group A lists these in this order. In group B a record's Source is an index into them: source 7
// with factor 8 is 40 MHz / 8 = 5 MHz.
constexpr std::array<double, 8> oscillatorsAB{4e6, 5e6, 10e6, 13.5e6, 20e6, 25e6, 33e6, 40e6};

} // namespace

TEST_F(KyrClocks, ModalBaseAndModeRecords) {
    auto* clocks = NewClocks<TKyrClocksModal>(0);
    EXPECT_EQ(clocks->BaseClock, 40000000.0);
    // The base clock over 256: 40000000 / 256 = 156250.
    EXPECT_EQ(clocks->ClockConstant, 156250.0);
    EXPECT_EQ(clocks->GeneratorClock, 500000.0);
    ASSERT_EQ(clocks->Rates.size(), 14u);
    EXPECT_EQ(clocks->Rates[0].Rate, 3076923.0); // 40 MHz / 13, truncated
    EXPECT_EQ(clocks->Rates[9].Rate, 888888.0);
    // Positions per mode: largest divisor - smallest + 1.
    const std::array<int32_t, 14> counts{28, 7, 4, 16380, 1, 3, 28, 5, 2, 16340, 16345, 4, 5, 2};
    // Position 0 has the largest divisor, so rates rise with the position. Mode 0 runs from
    // divisor 40 down to 13, which makes 40 - 13 + 1 = 28 positions.
    for (int32_t mode = 0; mode < 14; ++mode) {
        clocks->SetMode(mode);
        EXPECT_EQ(clocks->GetCount(), counts[static_cast<size_t>(mode)]) << mode;
    }
    // A mode outside 0 to 13 is ignored, not limited: -1 leaves mode 13 in force instead of giving
    // 0.
    clocks->SetMode(14);
    EXPECT_EQ(clocks->GetMode(), 13);
    clocks->SetMode(-1);
    EXPECT_EQ(clocks->GetMode(), 13);

    auto* four = NewClocks<TKyrClocksModal>(4);
    four->SetMode(1);
    EXPECT_EQ(four->GetCount(), 5);
    // A position past the end reads as the last one, which has the smallest divisor.
    EXPECT_EQ(four->GetRate(99).Divisor, 8);
}

TEST_F(KyrClocks, ModalRatesFactorsAndOption) {
    auto* clocks = NewClocks<TKyrClocksModal>(1);
    TKyrClock* clock = NewClock(clocks);
    EXPECT_TRUE(clock->Modal);
    EXPECT_TRUE(clock->RoundDown);
    EXPECT_EQ(clock->GetIndex(), 27);
    EXPECT_EQ(clocks->GetRate(clock->GetIndex()).Divisor, 13);
    EXPECT_DOUBLE_EQ(clock->GetRate(), 40000000.0 / 13);

    // The factor divides the rate further: position 0 has divisor 40, so the rate is 40 MHz / 40 /
    // 100 = 10 kHz. Factors are limited to 1 to 65536, so 0 never becomes a divisor.
    clock->SetFactor(100);
    clock->SetIndex(0);
    EXPECT_EQ(clock->GetRate(), 10000.0);
    clock->SetFactor(0);
    EXPECT_EQ(clock->GetFactor(), 1);
    EXPECT_EQ(clock->GetRate(), 1000000.0);
    clock->SetFactor(-5);
    EXPECT_EQ(clock->GetFactor(), 1);
    clock->SetFactor(100000);
    EXPECT_EQ(clock->GetFactor(), 65536);

    TKyrClock* mode2 = NewClock(clocks, 2);
    EXPECT_EQ(mode2->GetHigh(), 3);
    mode2->SetClocksOption(1);
    EXPECT_EQ(mode2->GetHigh(), 2);
    EXPECT_EQ(clock->GetHigh(), 27); // the option touches mode 2 only
    auto* other = NewClocks<TKyrClocksModal>(0);
    other->Option = 1;
    EXPECT_EQ(NewClock(other, 2)->GetHigh(), 3); // and model index 1 only
}

TEST_F(KyrClocks, ClocksSharingOneClocksObjectKeepTheirOwnModes) {
    auto* clocks = NewClocks<TKyrClocksModal>(0);
    // slow is made before fast and read again after it, so a mode kept in the shared object would
    // show as a wrong rate in the last check.
    TKyrClock* slow = NewClock(clocks, 3);
    TKyrClock* fast = NewClock(clocks, 0);
    // Each starts on its own mode's highest rate.
    EXPECT_EQ(slow->GetIndex(), 16379);
    EXPECT_EQ(fast->GetIndex(), 27);
    EXPECT_DOUBLE_EQ(slow->GetRate(), 40000000.0 / 5);
    EXPECT_DOUBLE_EQ(fast->GetRate(), 40000000.0 / 13);
    EXPECT_DOUBLE_EQ(slow->GetRate(), 40000000.0 / 5);
}

TEST_F(KyrClocks, ClocksOnTwoThreadsNeverReadEachOthersModeOrFactor) {
    auto* clocks = NewClocks<TKyrClocksModal>(1);
    TKyrClock* gui = NewClock(clocks, 3);
    TKyrClock* trace = NewClock(clocks, 0);
    trace->SetIndex(0);
    // Both threads count their mismatches here, hence the atomic. It is compared only after the
    // join.
    std::atomic<int> wrong{0};
    std::thread driver([&] {
        for (int32_t i = 0; i < 20000; ++i) {
            trace->SetFactor(1 + i % 100);
            if (trace->GetRate() != 1000000.0 / (1 + i % 100)) ++wrong;
            // The option belongs to the clocks object both threads use and flips while the other
            // one reads. It concerns mode 2 only, so neither gui in mode 3 nor trace in mode 0 may
            // notice.
            trace->SetClocksOption(static_cast<uint8_t>(i & 1));
        }
    });
    for (int32_t i = 0; i < 20000; ++i) {
        // Mode 3 ends at divisor 5, so gui must stay at 40 MHz / 5 = 8 MHz.
        if (gui->GetRate() != 8000000.0 || gui->GetHigh() != 16379 || gui->GetFactor() != 1)
            ++wrong;
    }
    driver.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(KyrClocks, ModeRate) {
    auto* clocks = NewClocks<TKyrClocksModal>(0);
    TKyrClock* mode2 = NewClock(clocks, 2);
    // A mode may have a rate of its own, as mode 2 has with 5 MHz. Without one, as in mode 0,
    // GetEffectiveRate falls back to the selected rate.
    EXPECT_TRUE(mode2->HasModeRate());
    EXPECT_EQ(mode2->GetEffectiveRate(), 5000000.0);
    TKyrClock* mode8 = NewClock(clocks, 8);
    EXPECT_EQ(mode8->GetEffectiveRate(), 2500000.0);
    TKyrClock* mode0 = NewClock(clocks, 0);
    EXPECT_FALSE(mode0->HasModeRate());
    EXPECT_EQ(mode0->GetEffectiveRate(), mode0->GetRate());
}

TEST_F(KyrClocks, SelectRateTakesSmallNumbersAsPositions) {
    TKyrClock* modal = NewClock(NewClocks<TKyrClocksModal>(0));
    TKyrClock* table = NewClock(NewClocks<TKyrClocksTable>(7));
    for (TKyrClock* clock : {modal, table}) {
        clock->SelectRate(5);
        EXPECT_EQ(clock->GetIndex(), 5);
        clock->SelectRate(4.6);
        EXPECT_EQ(clock->GetIndex(), 5);
        clock->SelectRate(6.5); // ties to even
        EXPECT_EQ(clock->GetIndex(), 6);
        clock->SelectRate(-3);
        EXPECT_EQ(clock->GetIndex(), 0);
    }
}

TEST_F(KyrClocks, SelectRateRoundsDownOnModalAndUpOnTableClocks) {
    TKyrClock* modal = NewClock(NewClocks<TKyrClocksModal>(0));
    modal->SelectRate(2000000);
    EXPECT_EQ(modal->GetIndex(), 20); // divisor 20 exactly
    // 40 MHz / 1.5 MHz is 26.7. Rounding the rate down means rounding the divisor up to 27, and
    // that is position 40 - 27 = 13.
    modal->SelectRate(1500000);
    EXPECT_EQ(modal->GetIndex(), 13); // divisor 27, 1.48 MHz
    // 100 is taken as a rate, not as a position. It lies below the slowest rate of 1 MHz and so
    // ends at position 0.
    modal->SelectRate(100);
    EXPECT_EQ(modal->GetIndex(), 0);
    modal->SelectRate(1e9);
    EXPECT_EQ(modal->GetIndex(), 27);

    TKyrClock* groupB = NewClock(NewClocks<TKyrClocksTable>(15));
    EXPECT_FALSE(groupB->RoundDown);
    // 5 MHz occurs twice, as 40 / 8 at position 25 and undivided at 26, and the first is picked.
    // One hertz more moves up to the next rate, 25 / 4 = 6.25 MHz.
    groupB->SelectRate(5000000);
    const TKyrClockRate picked = groupB->GetRecord();
    EXPECT_EQ(groupB->GetIndex(), 25);
    EXPECT_EQ(picked.Source, 7);
    EXPECT_EQ(picked.Factor, 8);
    groupB->SelectRate(5000001);
    EXPECT_EQ(groupB->GetRate(), 6250000.0);
    groupB->SelectRate(1e9);
    EXPECT_EQ(groupB->GetIndex(), 38);
}

TEST_F(KyrClocks, GroupAAndE) {
    for (int32_t index : {6, 11, 12, 13, 14, 18, 19, 20}) {
        auto* a = NewClocks<TKyrClocksTable>(index);
        ASSERT_EQ(a->GetCount(), 8);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(a->GetRate(i).Rate, oscillatorsAB[static_cast<size_t>(i)]);
        EXPECT_EQ(a->GetRefIndex(), 5);
        // The top rate equals the reference entry, although the list goes on to 33 and 40 MHz. The
        // last entry is therefore not the top rate here.
        EXPECT_EQ(a->GetTopRate(), 25e6);
        EXPECT_EQ(a->GeneratorClock, 10e6);
    }
    for (int32_t index : {9, 10}) {
        auto* e = NewClocks<TKyrClocksTable>(index);
        ASSERT_EQ(e->GetCount(), 1);
        EXPECT_EQ(e->GetRate(7).Rate, 25e6);
        EXPECT_EQ(e->GetRate(0).Source, 1);
        EXPECT_EQ(e->GeneratorClock, 250000.0);
        EXPECT_EQ(e->BaseClock, 500000.0);
        EXPECT_EQ(e->ClockConstant, 1000.0);
    }
}

TEST_F(KyrClocks, GroupBListIsSortedAndMadeByItsOscillators) {
    auto* b15 = NewClocks<TKyrClocksTable>(15);
    auto* b21 = NewClocks<TKyrClocksTable>(21);
    ASSERT_EQ(b15->GetCount(), 39);
    for (int32_t i = 0; i < 39; ++i) {
        const TKyrClockRate r = b15->GetRate(i);
        EXPECT_EQ(r.Rate, oscillatorsAB[static_cast<size_t>(r.Source)] / r.Factor) << i;
        EXPECT_EQ(r.Speed, 0);
        EXPECT_EQ(r.SubDivisor, 1);
        if (i > 0) {
            // Less or equal, because group B keeps equal rates side by side. Groups C and D are
            // checked for strictly rising rates instead.
            EXPECT_LE(b15->GetRate(i - 1).Rate, r.Rate) << i;
        }
    }
    EXPECT_EQ(b15->GetRate(26).Source, 1); // the second 5 MHz entry
    EXPECT_EQ(b15->GetRate(30).Source, 7); // 10 MHz from 40 / 4 before 10 MHz undivided
    EXPECT_EQ(b15->GetRate(0).Divisor, 2);
    EXPECT_EQ(b15->GetRate(19).Divisor, 1);
    EXPECT_EQ(b15->GetRefIndex(), 36);
    EXPECT_EQ(b15->GetTopRate(), 25e6);
    // The top rate depends on the model index even within a group: 25 MHz for 15, 40 MHz for 21.
    EXPECT_EQ(b21->GetTopRate(), 40e6);
    EXPECT_EQ(b15->LowClock, 2500000.0);
    EXPECT_EQ(b15->GeneratorClock, 10e6);
}

TEST_F(KyrClocks, GroupC) {
    auto* c = NewClocks<TKyrClocksTable>(7);
    ASSERT_EQ(c->GetCount(), 58);
    for (int32_t i = 1; i < 58; ++i)
        EXPECT_LT(c->GetRate(i - 1).Rate, c->GetRate(i).Rate) << i;
    EXPECT_EQ(c->GetRate(0).Rate, 15625.0);
    EXPECT_EQ(c->GetRate(53).Rate, 25e6);
    EXPECT_EQ(c->GetRate(c->GetRefIndex()).Rate, 25e6);
    EXPECT_EQ(c->GetTopRate(), 40e6);
    // Undivided entries carry their own speed setting.
    const std::array<int32_t, 6> topSpeeds{2, 2, 2, 2, 3, 3}; // 20, 25, 27, 32, 37, 40 MHz
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(c->GetRate(52 + i).Speed, topSpeeds[static_cast<size_t>(i)]) << i;
    int32_t i128 = 0;
    // 12.8e6 is a whole number and exact in a double, so comparing with == finds it.
    for (int32_t i = 0; i < 58; ++i)
        if (c->GetRate(i).Rate == 12.8e6) i128 = i;
    EXPECT_EQ(c->GetRate(i128).Speed, 0);
    EXPECT_EQ(c->GetRate(1).Speed, 1);

    TKyrClock* clock = NewClock(c);
    EXPECT_EQ(clock->GetIndex(), 57);
    EXPECT_EQ(clock->GetRate(), 40e6);
    EXPECT_EQ(c->GeneratorClock, 40e6);
}

TEST_F(KyrClocks, GroupDKeepsOneEntryPerRate) {
    auto* d = NewClocks<TKyrClocksTable>(8);
    // Rates holds 2048 entries, but positions end at 1684, so loops over positions must stop at
    // GetCount and not at Rates.size().
    EXPECT_EQ(d->Rates.size(), 2048u);
    ASSERT_EQ(d->GetCount(), 1684);
    int fourMHz = 0;
    for (int32_t i = 0; i < d->GetCount(); ++i) {
        const TKyrClockRate r = d->GetRate(i);
        if (i > 0) {
            EXPECT_LT(d->GetRate(i - 1).Rate, r.Rate) << i;
        }
        if (r.Rate == 4e6) {
            ++fourMHz;
            EXPECT_EQ(r.Source, 5);
            EXPECT_EQ(r.Factor, 8);
        }
    }
    EXPECT_EQ(fourMHz, 1);
    // Reference and default lie beyond the table and read as its last entry.
    EXPECT_EQ(d->GetRate(d->GetRefIndex()).Rate, 40e6);
    EXPECT_EQ(d->GetRate(d->GetDefaultIndex()).Source, 7);
    EXPECT_EQ(d->GetTopRate(), 40e6);
}

TEST_F(KyrClocks, ProgramWritesTheSelectedRate) {
    TComponent root2;
    auto* model = Make<TKyrModel>(&root2, 7);
    auto* writer = Make<TKyrRegister>(&root2, model);
    // Flush returns the pending text and empties it. Taking away what is already there leaves the
    // next comparison with the output of Program alone.
    writer->Flush();
    TKyrClock* clock = NewClock(model->Clocks);
    clock->SetIndex(0); // 4 MHz / 256
    clock->Program(*writer);
    EXPECT_EQ(writer->Flush(), "[15]@[00]s[31]@[00]s[7d]@[10]s>U");
    clock->SelectLast(); // 40 MHz undivided, speed 3
    clock->Program(*writer);
    EXPECT_EQ(writer->Flush(), "[15]@[ff]s[31]@[07]s[7d]@[30]s>U");

    auto* modal = Make<TKyrModel>(&root2, 0);
    auto* modalWriter = Make<TKyrRegister>(&root2, modal);
    modalWriter->Flush();
    TKyrClock* mc = NewClock(modal->Clocks);
    mc->SetFactor(100);
    // The new clock stands at its top position, divisor 13, so the text holds the factor 100 as
    // hexadecimal 64 and the divisor as 0d.
    mc->Program(*modalWriter);
    EXPECT_EQ(modalWriter->Flush(), "14@64sn00s2e@0dsn00s");
}
