/*
 * Exercises actors of the display side: a view point with an index, a set of indexed data points,
 * and a data view that copies the time grid of one chosen view. The data view gets its ViewIndex
 * and source before activation, and from then on an evUpdate from the chosen view drives it, while
 * a log on the data view records what it passes on.
 */
#include "display/View.h"
#include "acquisition/KyrVector.h"
#include "instrument/DeviceSupport.h"
#include "scope/Device.h"

TEST(ViewActor, KeepsItsCreationIndex) {
    TOwned<TActor> owner = MakeOwned<TActor>(0);
    auto* point = Make<TViewPoint>(owner.get(), 3);
    // SetIndex changes Index alone; IndexCopy keeps the 3 given at creation.
    point->SetIndex(7);
    EXPECT_EQ(point->Index, 7);
    EXPECT_EQ(point->IndexCopy, 3);
}

TEST(DataPoints, ReadThePointAtItsIndex) {
    TOwned<TDataPoints> points = MakeOwned<TDataPoints>(0);
    for (int32_t i = 0; i < TDataPoints::PointCount; ++i)
        points->Points[static_cast<size_t>(i)] = 10.0 + i;
    // Both ends of the range and one step beyond each: index 11 reads 10.0 + 11 = 21.0, while -1
    // and 12 read 0.0.
    const std::vector<std::pair<int32_t, double>> cases = {
        {0, 10.0}, {11, 21.0}, {-1, 0.0}, {12, 0.0}};
    for (const auto& [index, value] : cases) {
        points->SetIndex(index);
        EXPECT_EQ(points->GetValue(), value) << "Index " << index;
    }
}

TEST_F(DeviceFixture, DataViewFollowsTheViewOfItsViewIndex) {
    TScriptDevice* capture = MakeSourceDevice(4);
    auto* other = Make<TView>(D, 0);
    auto* followed = Make<TView>(D, 1);
    auto* dataView = Make<TDataView>(D, 0);
    dataView->ViewIndex = 1;
    dataView->Source->Assign(ChannelOf(capture, 0));
    dataView->Enabled = true;
    auto* log = Make<TEventLog>(D, 0);
    log->Source = dataView;
    SetFrame(Data->GetChannel(0), 1e6, 0, Ramp(200));
    D->Activate();
    EXPECT_EQ(followed->SubscriberCount(), 1);
    EXPECT_EQ(other->SubscriberCount(), 0);

    followed->Vector->SetRate(1e6);
    followed->Vector->SetCount(100);
    followed->Vector->SetStartTime(10e-6);
    followed->Signal(evUpdate, false);
    EXPECT_EQ(dataView->TimeVector->GetRate(), 1e6);
    EXPECT_EQ(dataView->TimeVector->GetCount(), 100);
    EXPECT_EQ(dataView->TimeVector->GetStartTime(), 10e-6);
    EXPECT_TRUE(dataView->Fetched);
    // A start time of 10e-6 at a rate of 1e6 gives sample 10.
    EXPECT_EQ(dataView->FirstSample, 10);
    EXPECT_EQ(log->Heard, std::vector<TActorEvent>{evUpdate});

    // The other view reaches the data view down the tree, and changes nothing.
    other->Vector->SetRate(2e6);
    other->Vector->SetCount(10);
    other->Signal(evUpdate, false);
    EXPECT_EQ(dataView->TimeVector->GetRate(), 1e6);
    EXPECT_EQ(dataView->TimeVector->GetCount(), 100);
    EXPECT_EQ(log->Heard.size(), 1u);

    // Disabled, the grid is still taken, and nothing is fetched.
    dataView->Enabled = false;
    followed->Vector->SetStartTime(0);
    followed->Signal(evUpdate, false);
    EXPECT_EQ(dataView->TimeVector->GetStartTime(), 0.0);
    // A fetch from start time 0 would have moved this to 0, so the old 10 proves that none took
    // place.
    EXPECT_EQ(dataView->FirstSample, 10);
    EXPECT_EQ(log->Heard.size(), 2u);
}
