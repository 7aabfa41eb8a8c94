/*
 * Checks on a simulated link that the device identifies by its model, that its name reads back
 * equal to the eight-character ident, and that the byte-rate figure matches the bytes counted
 * since a reset.
 */
#include "link/KyrLinkIdent.h"

#include "link/KyrLink.h"

#include <gtest/gtest.h>

TEST(KyrLinkIdent, SimulatedDeviceIdentifiesAndItsNameDefaultsToItsIdent) {
    auto link = OpenLink("NIL:QM022600");
    ASSERT_TRUE(link);
    std::string id;
    IdentifyDevice(*link, 0, id);
    EXPECT_EQ(id, "QM022600");
    std::string ident, name;
    ReadLinkIdent(*link, ident);
    EXPECT_EQ(ident.size(), 8u);
    ReadLinkName(*link, name);
    EXPECT_EQ(name, ident);

    std::string text;
    GetLinkSpecText(*link, text);
    EXPECT_EQ(text, "QM022600");
    link->ResetByteRate();
    link->Command("?", 0);
    link->Read(10, 0, text);
    EXPECT_EQ(GetLinkByteRate(*link), link->ByteCount.load());
    EXPECT_GT(GetLinkByteRate(*link), 0);
}
