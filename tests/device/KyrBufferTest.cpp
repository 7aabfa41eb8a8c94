#include "acquisition/KyrBuffer.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

namespace {

// A buffer with records numbered by their "index" field.
class KyrBufferTest : public testing::Test {
protected:
    void SetUp() override {
        buffer->SetOnChange([this](TKyrActor*) { ++changes; });
    }

    int AddRecord(int32_t Index, int32_t Count = 2) {
        auto record = MakeOwned<TKyrRecordData>();
        record->Index = Index;
        record->SetCount(Count);
        return buffer->Add(record.get());
    }

    std::vector<int32_t> HeldIndexes() const {
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < buffer->GetCount(); ++i)
            indexes.push_back(buffer->GetItem(i)->Index);
        return indexes;
    }

    TOwned<TKyrBuffer> buffer = MakeOwned<TKyrBuffer>(0);
    int changes = 0;
};

} // namespace

TEST_F(KyrBufferTest, CapacityZeroStoresNothingAndSaysSo) {
    EXPECT_EQ(AddRecord(1), 0);
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_EQ(buffer->GetSpareCount(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(buffer->GetCurrent(), nullptr);
    EXPECT_EQ(buffer->Next(), nullptr);
}

TEST_F(KyrBufferTest, RecordsWithoutSamplesAreRefused) {
    buffer->SetCapacity(2);
    EXPECT_EQ(AddRecord(1, 0), 0);
    EXPECT_EQ(buffer->GetCount(), 0);
    // A record with data but a count of 0 is refused too, and its slot is kept for reuse.
    auto odd = MakeOwned<TKyrRecord>();
    odd->Data = {1.0};
    EXPECT_EQ(buffer->Add(odd.get()), 0);
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_LE(buffer->GetSpareCount(), 2);
    EXPECT_EQ(AddRecord(2), 1);
    EXPECT_EQ(HeldIndexes(), (std::vector<int32_t>{2}));
    EXPECT_EQ(changes, 1);
    // Nor does a refused record push the oldest out of a full buffer.
    EXPECT_EQ(AddRecord(3), 1);
    EXPECT_EQ(buffer->Add(odd.get()), 0);
    EXPECT_EQ(HeldIndexes(), (std::vector<int32_t>{2, 3}));
}

TEST_F(KyrBufferTest, KeepsTheNewestAndRecyclesTheOldest) {
    buffer->SetCapacity(3);
    std::vector<TKyrRecordData*> made;
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(AddRecord(i), 1);
        made.push_back(buffer->GetItem(i - 1));
    }
    ASSERT_EQ(AddRecord(4), 1);
    ASSERT_EQ(AddRecord(5), 1);
    EXPECT_EQ(HeldIndexes(), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(changes, 5);
    // Records 4 and 5 live in the objects that held 1 and 2.
    EXPECT_EQ(buffer->GetItem(1), made[0]);
    EXPECT_EQ(buffer->GetItem(2), made[1]);

    // Clearing keeps the objects as spares; they are used again first.
    EXPECT_EQ(buffer->Clear(), 3);
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_EQ(buffer->GetSpareCount(), 3);
    ASSERT_EQ(AddRecord(6), 1);
    EXPECT_EQ(buffer->GetItem(0), made[2]);
    EXPECT_EQ(buffer->GetItem(0)->GetCount(), 2);

    // Shrinking frees spares first, then the oldest held records.
    ASSERT_EQ(AddRecord(7), 1);
    buffer->SetCapacity(1);
    EXPECT_EQ(HeldIndexes(), (std::vector<int32_t>{7}));
    EXPECT_EQ(buffer->GetSpareCount(), 0);
    buffer->SetCapacity(0);
    EXPECT_EQ(buffer->GetCount() + buffer->GetSpareCount(), 0);
}

TEST_F(KyrBufferTest, PositionWrapsAndCountsWraps) {
    buffer->SetCapacity(5);
    EXPECT_EQ(buffer->SetPosition(4), 0);
    EXPECT_EQ(buffer->GetPosition(), 0);
    for (int32_t i = 0; i < 3; ++i)
        AddRecord(i);
    struct {
        int32_t p, position, wraps;
    } const cases[] = {{7, 1, 2}, {2, 2, 0}, {3, 0, 1}, {-1, 2, -1}, {-3, 0, -1}, {-7, 2, -3}};
    for (const auto& c : cases) {
        buffer->SetPosition(0);
        EXPECT_EQ(buffer->SetPosition(c.p), c.wraps) << c.p;
        EXPECT_EQ(buffer->GetPosition(), c.position) << c.p;
        EXPECT_EQ(buffer->GetCurrent(), buffer->GetItem(c.position));
    }
    buffer->SetPosition(1);
    EXPECT_EQ(buffer->Next()->Index, 2);
    EXPECT_EQ(buffer->Next()->Index, 0);

    // Dropping the oldest keeps the current record current.
    buffer->SetPosition(2);
    buffer->MoveToSpare(1);
    EXPECT_EQ(buffer->GetPosition(), 1);
    EXPECT_EQ(buffer->GetCurrent()->Index, 2);
}
