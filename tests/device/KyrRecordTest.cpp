/*
 * Checks a record's defaults, copying and comparison, its filling from a wave table, and the text
 * form of a time of day. The record tests change a few fields and hand one object to another
 * through Assign or Compare, so later expectations rest on what earlier steps left in both.
 * Compare answers with a bit mask: a bit for a differing field together with RecordDiffers, or 0
 * when nothing differs.
 */
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrDateTime.h"
#include "models/KyrWave.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

TEST(KyrRecord, ResetAssignAndCompare) {
    auto a = MakeOwned<TKyrRecordData>();
    EXPECT_EQ(a->Index, -1);
    EXPECT_EQ(a->Trigger, -1);
    EXPECT_EQ(a->Rate, 1.0);
    EXPECT_EQ(a->Range, 1.0);
    EXPECT_GT(a->Stamp, 40000.0); // a date of this century
    EXPECT_FALSE(a->IsComplete());
    a->SetCount(-4);
    EXPECT_EQ(a->GetCount(), 0);

    a->Type = 1;
    a->Device = 7;
    a->Delay = 0.5;
    a->SetCount(3);
    a->Data = {1, 2, 3};
    EXPECT_TRUE(a->IsComplete());

    auto b = MakeOwned<TKyrRecordData>();
    b->Device = 2;
    b->Assign(a.get());
    EXPECT_EQ(b->Device, 2); // "device" is never copied
    EXPECT_EQ(b->Type, 1);
    EXPECT_EQ(b->Data, a->Data);
    // Assign took over the stamp as well, so Device (7 against 2) is the one difference left.
    EXPECT_EQ(a->Compare(b.get()), (1u << kfDevice) | RecordDiffers);
    EXPECT_EQ(a->Compare(nullptr), 0u);
    EXPECT_EQ(a->Compare(a.get()), 0u);

    // A source without data leaves the data; a data record keeps it at its count.
    auto meta = MakeOwned<TKyrRecordMeta>();
    meta->SetCount(2);
    b->Assign(meta.get());
    EXPECT_EQ(b->Data, (std::vector<double>{1, 2}));
    // Two records made back to back may share a stamp: the day's fraction does not tell them apart.
    auto empty = MakeOwned<TKyrRecordMeta>();
    EXPECT_EQ(empty->Compare(meta.get()) & ~(1u << kfStamp), (1u << kfCount) | RecordDiffers);
    // A whole day apart the stamps must differ, so the stamp bit is now expected instead of masked
    // out.
    meta->Stamp = empty->Stamp + 1;
    EXPECT_EQ(empty->Compare(meta.get()), (1u << kfCount) | (1u << kfStamp) | RecordDiffers);
}

TEST(KyrRecord, TakesAWaveTableScaled) {
    auto wave = MakeOwned<TKyrWaveTable>();
    TKyrWaveParams p;
    p.Func = 1;
    p.D[0] = 1000;
    p.D[1] = 0.5;
    p.D[6] = 2;
    p.Count = 4;
    ASSERT_TRUE(wave->BuildShape(p));
    auto record = MakeOwned<TKyrRecordData>();
    record->Rate = 8000;
    record->SetCount(8);
    record->Assign(wave.get());
    EXPECT_EQ(record->Data, (std::vector<double>{1, 1, 1, 1, -1, -1, -1, -1}));
    EXPECT_TRUE(record->IsComplete());
}

TEST(KyrDateTime, LongTimeFormRoundTrip) {
    double stamp = 0;
    ASSERT_TRUE(ParseTimeOfDay("12:34:56", stamp));
    EXPECT_EQ(FormatLongTime(stamp), "12:34:56");
    // Only the fraction of the day reaches the text: 12:34:56 is 45296 of 86400 seconds, about
    // 0.524, and 45000 whole days change nothing.
    EXPECT_EQ(FormatLongTime(45000.0 + stamp), "12:34:56");
    EXPECT_EQ(FormatLongTime(0.0), "00:00:00");
    ASSERT_TRUE(ParseTimeOfDay("1:02", stamp));
    EXPECT_EQ(FormatLongTime(stamp), "01:02:00");
    for (const char* bad : {"", "12", "12:", "12:60", "24:00:00", "1:2:3x", "a:b", "12:34:5.x"})
        EXPECT_FALSE(ParseTimeOfDay(bad, stamp)) << bad;
}
