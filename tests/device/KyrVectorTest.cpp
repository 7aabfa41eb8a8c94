/*
 * Checks the conversion between device bytes and the internal integer scale, then the vectors that
 * carry samples. Device values are scaled so that full range spans about plus or minus 2^23, and
 * uploading reverses this. On the vector side, a data vector holds values whose number follows its
 * count, and a sample gathers up to three such vectors as planes, taking rate and count from the
 * first one if it has no rate itself.
 */
#include "acquisition/KyrVector.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrScale.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KyrScale, ByteAndWordEndPoints) {
    EXPECT_EQ(ScaleOffsetByte(0), -8388608);
    EXPECT_EQ(ScaleOffsetByte(128), 0);
    // An offset byte becomes (b - 128) * 65536, so 255 gives 127 * 65536 = 8323072; a signed word
    // is multiplied by 256.
    EXPECT_EQ(ScaleOffsetByte(255), 8323072);
    EXPECT_EQ(ScaleWord(-32768), -8388608);
    EXPECT_EQ(ScaleWord(32767), 8388352);
    EXPECT_EQ(ScaleWord(0), 0);
}

TEST(KyrScale, BigEndianReadBacks) {
    const uint8_t one[] = {0x00};
    const uint8_t minus2[] = {0xFF, 0xFE};
    const uint8_t top[] = {0x7F, 0xFF};
    EXPECT_EQ(ScaleReadBack(one, 1), -8388608); // one byte is offset binary
    EXPECT_EQ(ScaleReadBack(minus2, 2), -512);
    EXPECT_EQ(ScaleReadBack(top, 2), 8388352);
    EXPECT_EQ(ScaleReadBack(top, 0), 0);
    // Sums: v * 65536 / count, truncated toward zero.
    const uint8_t minus3[] = {0xFF, 0xFD};
    EXPECT_EQ(ScaleReadBackSum(minus3, 2, 2), -98304);
    const uint8_t seven[] = {0x00, 0x07};
    EXPECT_EQ(ScaleReadBackSum(seven, 2, 2), 229376);
    // A count of zero divides by one instead.
    EXPECT_EQ(ScaleReadBackSum(seven, 2, 0), 7 * 65536);
    // A four-byte value beyond the scale saturates instead of wrapping.
    const uint8_t huge[] = {0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ScaleReadBack(huge, 4), INT32_MAX);
    EXPECT_EQ(ScaleReadBackSum(huge, 4, 1), INT32_MAX);
}

TEST(KyrScale, UploadClamps) {
    struct {
        int64_t sample;
        // Dividing by 65536 and adding 128 gives the byte: -65536 becomes 127, and results outside
        // 0 to 255 clamp to the nearer end.
        int byte;
    } const cases[] = {{-8388608, 0}, {0, 128},       {8388607, 255},   {8388608 * 4, 255},
                       {-8388609, 0}, {INT32_MIN, 0}, {INT32_MAX, 255}, {-65536, 127}};
    for (const auto& c : cases)
        EXPECT_EQ(UploadByte(c.sample), c.byte) << c.sample;
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UploadByte(ScaleOffsetByte(static_cast<uint8_t>(b))), b);
}

TEST(KyrVector, DataValuesAndCount) {
    auto data = MakeOwned<TKyrData>(1);
    data->SetRate(1000);
    data->SetValues({1, 2, 3});
    EXPECT_EQ(data->GetCount(), 3);
    EXPECT_TRUE(data->IsValid());
    data->SetCount(5);
    EXPECT_EQ(data->GetValues(), (std::vector<double>{1, 2, 3, 0, 0}));
    data->SetValues({});
    EXPECT_EQ(data->GetCount(), 0);
    EXPECT_FALSE(data->IsValid());
    EXPECT_THROW(data->Assign(nullptr), EKyrAssign);
    // From a plain vector only the vector fields come, and the values follow the count.
    auto plain = MakeOwned<TKyrSample>();
    plain->SetRate(50);
    plain->SetCount(2);
    data->Assign(plain.get());
    EXPECT_EQ(data->GetRate(), 50);
    EXPECT_EQ(data->GetValues(), (std::vector<double>{0, 0}));
}

TEST(KyrVector, SamplePlanesAndDecimation) {
    auto sample = MakeOwned<TKyrSample>();
    // FindPlane never creates a plane, whereas GetPlane makes a missing one on demand; index 3
    // lies past the last plane and yields null.
    EXPECT_EQ(sample->FindPlane(0), nullptr);
    EXPECT_EQ(sample->GetPlane(3), nullptr);
    sample->SetRate(10000);
    sample->SetCount(50);
    sample->SetStartTime(-0.5);

    auto slow = MakeOwned<TKyrData>(2);
    slow->SetRate(1000);
    slow->SetValues({4, 5});
    // The number given to the data, 2, selects the plane. The sample keeps its own rate, count and
    // start time, and the decimation becomes 10000 / 1000 = 10.
    sample->Assign(slow.get());
    EXPECT_DOUBLE_EQ(sample->GetDecimation(), 10.0);
    EXPECT_EQ(sample->GetCount(), 50);
    EXPECT_EQ(sample->GetStartTime(), -0.5);
    ASSERT_NE(sample->FindPlane(2), nullptr);
    EXPECT_EQ(sample->GetPlane(2)->GetValues(), (std::vector<double>{4, 5}));
    EXPECT_EQ(sample->GetPlane(2)->GetOwner(), sample.get());

    // An empty plane changes nothing.
    auto empty = MakeOwned<TKyrData>(0);
    sample->Assign(empty.get());
    EXPECT_EQ(sample->FindPlane(0), nullptr);

    // A sample without a rate takes the plane's vector fields.
    auto fresh = MakeOwned<TKyrSample>();
    fresh->Assign(slow.get());
    EXPECT_EQ(fresh->GetRate(), 1000);
    EXPECT_EQ(fresh->GetCount(), 2);
    EXPECT_EQ(fresh->GetDecimation(), 1.0);

    // Sample to sample copies every plane, also those the source never made.
    sample->GetPlane(0)->SetValues({9});
    fresh->Assign(sample.get());
    EXPECT_EQ(fresh->GetDecimation(), 10.0);
    EXPECT_EQ(fresh->GetCount(), 50);
    EXPECT_EQ(fresh->GetPlane(0)->GetValues(), (std::vector<double>{9}));
    EXPECT_EQ(fresh->GetPlane(1)->GetCount(), 0);
    EXPECT_EQ(fresh->GetPlane(2)->GetValues(), (std::vector<double>{4, 5}));
}
