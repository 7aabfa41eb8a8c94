/*
 * Checks how a device hands out channels and how a channel, its frame and its samples refer back
 * to one another, then what copying one frame to another carries over. The device is put on a row
 * before its channels are looked up. Objects come from MakeOwned, so no test frees one by hand.
 */
#include "acquisition/KyrChannel.h"
#include "acquisition/KyrDevice.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrVector.h"

#include "support/OwnedComponent.h"
#include "support/TwoRowDevice.h"

#include <gtest/gtest.h>

TEST(KyrChannel, DeviceRowsAndChannelKinds) {
    auto device = MakeOwned<TTwoRowDevice>(0);
    device->SetRow(1);
    device->SetRow(2);
    // Rows 2 and -1 are ignored rather than limited, so row 1 stays.
    device->SetRow(-1);
    EXPECT_EQ(device->GetRow(), 1);
    EXPECT_EQ(device->GetChannel(12), nullptr);

    TKyrChannel* analog = device->GetChannel(3);
    TKyrChannel* logic = device->GetChannel(4);
    EXPECT_EQ(analog->GetValue(), 1);
    EXPECT_EQ(analog->GetKind(), 2);
    EXPECT_EQ(analog->GetWidth(), 8);
    EXPECT_EQ(logic->GetKind(), 0);
    EXPECT_EQ(logic->GetWidth(), 1);
    EXPECT_EQ(analog->GetDevice(), device.get());
    EXPECT_EQ(analog->GetTime(), device->GetTime());
    EXPECT_EQ(analog->GetFrame()->Channel, analog);
    EXPECT_EQ(analog->GetSamples()->GetFrame(), analog->GetFrame());

    analog->SetPosition(5);
    analog->SetPosition(-2);
    EXPECT_EQ(analog->GetPosition(), 5);
    // Reading an absent plane gives an empty vector without creating it; FindPlane still returns
    // null until GetPlane makes the plane.
    EXPECT_TRUE(analog->GetValues(1).empty());
    EXPECT_EQ(analog->GetSamples()->FindPlane(1), nullptr);
    analog->GetSamples()->GetPlane(1)->SetValues({1, 2});
    EXPECT_EQ(analog->GetValues(1), (std::vector<double>{1, 2}));
}

TEST(KyrChannel, FrameAssignLeavesRange) {
    auto a = MakeOwned<TKyrFrame>();
    auto b = MakeOwned<TKyrFrame>();
    auto time = MakeOwned<TKyrTime>();
    a->Time = time.get();
    a->Factor = 2;
    a->Offset = 3;
    a->Range = 4;
    b->Assign(a.get());
    EXPECT_EQ(b->Time, time.get());
    EXPECT_EQ(b->Factor, 2);
    EXPECT_EQ(b->Offset, 3);
    EXPECT_EQ(b->Range, 0);
}
