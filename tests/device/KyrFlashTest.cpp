/*
 * Checks how idents, names, signatures and user slots are kept in a device's small user memory,
 * and which thread may use the link to reach them. A client's write only marks a slot of the
 * driver's flash object as dirty; a driver step then does the transfers, loading what was
 * requested and saving what is dirty. The tests therefore queue changes, run a step and compare
 * the caches with bytes fetched from the device. One fixture runs on both the simulated device and
 * the fake on a pseudo-terminal, the other relies on the fake's log and its garbled replies.
 */
#include "link/KyrFlash.h"

#include "link/KyrLinkIdent.h"
#include "link/KyrLink.h"
#include "tests/support/FakePty.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

// User memory over a link to the simulated device or to the fake device on a pseudo-terminal.
class KyrUserMemory : public ::testing::TestWithParam<bool> {
protected:
    bool OverPty() const { return GetParam(); }
    // A link that is not open yet, so that the test can set it up before identification.
    std::unique_ptr<TKyrLink> MakeLink(const std::string& Model = "") {
        if (OverPty()) {
            if (!Model.empty()) Pty.Protocol.SetModelID(Model);
            return std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200"));
        }
        return std::make_unique<TKyrLink>(TKyrLinkSpec("NIL:" + Model));
    }
    std::unique_ptr<TKyrLink> OpenedLink() {
        auto link = MakeLink();
        // Draws 0, 1, 2, ... modulo the bound: the template "AANNAANN" gives "AB23EF67".
        link->IdentString->Random = [next = 0u](uint32_t Bound) mutable { return next++ % Bound; };
        // A failed open is reported but does not end the test here, because gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(link->Open());
        return link;
    }
    // The bytes in the device, read past every cache.
    static std::string DeviceBytes(TKyrLink& Link, int Address, int Count) {
        std::string bytes;
        for (int i = 0; i < Count; ++i)
            bytes += static_cast<char>(Link.FlashAccess.ReadByte(Address + i));
        return bytes;
    }
    // A driver whose steps do nothing but the user-memory work, with one 10-byte user slot.
    static std::unique_ptr<TTestDriver> MakeDriver(TKyrLink& Link) {
        auto driver = std::make_unique<TTestDriver>(&Link);
        // This slot has bit 4 (0x10) in the dirty and fresh masks, while ReadUser and WriteUser
        // know it as user slot 0; its 10 bytes start at device address 16.
        driver->Flash->AddSlot(4, 10);
        driver->Resume();
        return driver;
    }
    static void Step(TKyrDriver& Driver) {
        Driver.SetStateAny(dsReady);
        // Waiting makes the step synchronous, so a caller can check the outcome of pending loads
        // and saves as soon as it returns.
        Driver.Request(dsMask(dsReady), dsAcquire);
        Driver.WaitDone();
    }
    TFakePty Pty;
};

} // namespace

TEST_P(KyrUserMemory, ErasedMemoryGetsTheIdentAndVendorDefaultsInTheirPlaces) {
    auto link = OpenedLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->FlashAccess.GetSize(), 64);
    // The draw counter runs on through letters and digits alike: draws 0, 1, 4 and 5 give A, B, E
    // and F, and draws 2, 3, 6 and 7 give those digits.
    const std::string ident = OverPty() ? "AB23EF67" : "SIMULATE";
    std::string text;
    ReadLinkIdent(*link, text);
    EXPECT_EQ(text, ident);
    // The strings are packed against the end of the 64 bytes: signature 36 to 39, name 40 to 47,
    // ident 48 to 55, vendor 56 to 63.
    EXPECT_EQ(DeviceBytes(*link, 48, 8), text);
    EXPECT_EQ(DeviceBytes(*link, 56, 8), "VANTROSE");
    EXPECT_EQ(DeviceBytes(*link, 40, 8), text) << "the name defaults to the ident";
    EXPECT_EQ(DeviceBytes(*link, 36, 4), std::string(4, '\xff')) << "no signature";
    // The erased signature bytes are 0xff in the device, but the reader reports them as an empty
    // string.
    ReadLinkSignature(*link, text);
    EXPECT_EQ(text, "");

    // The last valid address is 63. The catch block is needed to check the error code, which
    // EXPECT_THROW does not look at.
    try {
        link->FlashAccess.WriteByte(64, 0);
        FAIL() << "address beyond the memory accepted";
    } catch (const EKyrLink& e) {
        EXPECT_EQ(e.Code, leInvalid);
    }
    EXPECT_THROW(link->FlashAccess.ReadByte(-1), EKyrLink);
}

TEST_P(KyrUserMemory, SignatureVersionAndSlotsRoundTripAndSurviveAReset) {
    auto link = OpenedLink();
    ASSERT_TRUE(link);
    {
        auto driver = MakeDriver(*link);
        Step(*driver);
        TKyrFlash& flash = *driver->Flash;
        std::string text;
        // True means that the slot has been loaded, not that it holds data.
        EXPECT_TRUE(flash.ReadUser(0, text));
        EXPECT_EQ(text, "") << "no signature: no valid calibration";
        EXPECT_EQ(flash.GetVersion(), 0);

        // Nine characters for a slot of 10: the value is dropped and the slot does not become
        // dirty.
        flash.WriteUser(0, "too short");
        EXPECT_FALSE(flash.IsDirty());
        flash.SetSignature("MCPL");
        flash.WriteUser(0, "0123456789");
        // 0x16 is bits 1, 2 and 4: two client calls mark three slots. Slot 1 is where the
        // signature reads back below, and bit 4 is the user slot.
        EXPECT_EQ(flash.GetDirtyMask(), 0x16u);
        Step(*driver);
        EXPECT_FALSE(flash.IsDirty());
        EXPECT_FALSE(flash.SaveFailed());
        flash.WriteUser(0, "0123456789");
        EXPECT_FALSE(flash.IsDirty()) << "an unchanged value is no change";
    }
    // Saving has raised the version from 0 to 1, and the next driver reads it back from the
    // device.
    EXPECT_EQ(DeviceBytes(*link, 0, 1), "\x01");
    EXPECT_EQ(DeviceBytes(*link, 16, 10), "0123456789");
    EXPECT_EQ(DeviceBytes(*link, 36, 4), "MCPL");

    // A reset of the device keeps its memory; a new driver loads what the last one saved.
    link->Sock->Purge();
    link->Close();
    ASSERT_TRUE(link->Open());
    auto driver = MakeDriver(*link);
    Step(*driver);
    std::string text;
    EXPECT_TRUE(driver->Flash->ReadSlot(1, text));
    EXPECT_EQ(text, "MCPL");
    EXPECT_EQ(driver->Flash->GetVersion(), 1);
    EXPECT_EQ(driver->Flash->GetFreshMask() & 0x10u, 0x10u);
    EXPECT_TRUE(driver->Flash->ReadUser(0, text));
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(driver->Flash->GetFreshMask() & 0x10u, 0u) << "read by the client";
    // Without this the ident could come from the link's cache and would say nothing about the
    // device after the reset.
    link->IdentString->ClearCache();
    ReadLinkIdent(*link, text);
    EXPECT_EQ(text, DeviceBytes(*link, 48, 8));
}

TEST_P(KyrUserMemory, ClientWritesMadeBeforeTheLoadAreKeptAndSaved) {
    auto link = OpenedLink();
    ASSERT_TRUE(link);
    {
        auto driver = MakeDriver(*link);
        driver->Flash->SetSignature("MCPL");
        driver->Flash->WriteUser(0, "AAAAAAAAAA");
        Step(*driver);
    }
    auto driver = MakeDriver(*link);
    // Written before the driver's first load, which reads the old value from the device.
    driver->Flash->WriteUser(0, "BBBBBBBBBB");
    // This one step both loads and saves: the load must not replace the pending B's with the
    // stored A's.
    Step(*driver);
    std::string text;
    driver->Flash->ReadUser(0, text);
    EXPECT_EQ(text, "BBBBBBBBBB");
    EXPECT_EQ(DeviceBytes(*link, 16, 10), "BBBBBBBBBB");
    // The second driver was never given a signature, so the one in the device has to survive the
    // change of the slot.
    EXPECT_EQ(DeviceBytes(*link, 36, 4), "MCPL");
}

TEST_P(KyrUserMemory, AReadThatMissesTheCacheLeavesTheLinkToTheDriver) {
    auto link = OpenedLink();
    ASSERT_TRUE(link);
    TTestDriver driver(link.get());
    driver.Flash->AddSlot(4, 10);
    // The driver is not resumed yet, so traffic logged before Resume could come only from the
    // test's own calls.
    const std::string sent = Pty.Protocol.Received();
    std::string text = "untouched";
    EXPECT_FALSE(driver.Flash->ReadUser(0, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(driver.Flash->ReadUser(5, text)) << "a slot without a view";
    EXPECT_EQ(Pty.Protocol.Received(), sent) << "nothing sent from the client's thread";
    EXPECT_TRUE(driver.Flash->LoadRequested());
    driver.Resume();
    Step(driver);
    EXPECT_FALSE(driver.Flash->LoadRequested());
    EXPECT_TRUE(driver.Flash->ReadUser(0, text));
}

INSTANTIATE_TEST_SUITE_P(Devices, KyrUserMemory, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Pty" : "Simulated"; });

namespace {

class KyrUserMemoryPty : public ::testing::Test {
protected:
    std::unique_ptr<TKyrLink> Open() {
        auto link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200"));
        EXPECT_TRUE(link->Open());
        return link;
    }
    // The memory addresses written, in order, since the log position From.
    std::vector<int> WrittenAddresses(size_t From) {
        std::vector<int> addresses;
        const std::string log = Pty.Protocol.Received().substr(From);
        // Only the first hex pair, the address, is captured; it is converted from base 16, so "24"
        // gives 36.
        const std::regex write(R"(\[11\]@\[([0-9a-f]{2})\]s\[10\]@\[[0-9a-f]{2}\]sw)");
        for (std::sregex_iterator i(log.begin(), log.end(), write), end; i != end; ++i)
            addresses.push_back(std::stoi((*i)[1].str(), nullptr, 16));
        return addresses;
    }
    TFakePty Pty;
};

} // namespace

TEST_F(KyrUserMemoryPty, TheSignatureIsWrittenAfterTheSlotsItVouchesFor) {
    auto link = Open();
    TTestDriver driver(link.get());
    driver.Flash->AddSlot(4, 2);
    driver.Resume();
    driver.Flash->SetSignature("MCPL");
    driver.Flash->WriteUser(0, "xy");
    size_t from = Pty.Protocol.Received().size();
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    // The signature was set first but is written last, so a save that breaks off earlier leaves no
    // signature over incomplete data.
    EXPECT_EQ(WrittenAddresses(from), (std::vector<int>{0, 16, 17, 36, 37, 38, 39}));

    // Changing a slot under a present signature takes the signature away first.
    driver.Flash->WriteUser(0, "zz");
    from = Pty.Protocol.Received().size();
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    // The signature's four bytes are written twice, before and after the slot, so a half-written
    // slot is never covered by it. Address 0 is absent this time.
    EXPECT_EQ(WrittenAddresses(from), (std::vector<int>{36, 37, 38, 39, 16, 17, 36, 37, 38, 39}));
    EXPECT_EQ(Pty.Protocol.MemoryBytes(36, 4), "MCPL");
}

TEST_F(KyrUserMemoryPty, GarbledRepliesFailReadsAndWritesWithoutCachingAnything) {
    auto link = Open();
    TTestDriver driver(link.get());
    driver.Flash->AddSlot(4, 2);
    driver.Resume();
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    // The first load has to succeed with clean replies, so that the failures below come from the
    // garbage alone.
    ASSERT_FALSE(driver.Flash->LoadRequested());

    Pty.Protocol.SetMemoryGarbage(true);
    driver.Flash->SetSignature("MCPL");
    driver.Flash->WriteUser(0, "xy");
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    EXPECT_TRUE(driver.Flash->SaveFailed());
    // A failed save keeps the slots dirty, which is what lets the later step write them without
    // another call from the client.
    EXPECT_TRUE(driver.Flash->IsDirty());

    driver.Flash->RequestLoad();
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    EXPECT_TRUE(driver.Flash->LoadRequested()) << "a failed load is tried again";
    link->NameString->ClearCache();
    // A text that is not empty beforehand shows that a failed read clears it.
    std::string text = "kept?";
    link->NameString->Read(text);
    EXPECT_TRUE(link->NameString->Failed);
    EXPECT_EQ(text, "");
    EXPECT_EQ(link->NameString->Cached, "");
    EXPECT_THROW(link->FlashAccess.ReadByte(0), EKyrLink);

    Pty.Protocol.SetMemoryGarbage(false);
    // One step with clean replies makes up for both the failed save and the failed load.
    driver.Request(0, dsAcquire);
    driver.WaitDone();
    EXPECT_FALSE(driver.Flash->SaveFailed());
    EXPECT_FALSE(driver.Flash->LoadRequested());
    EXPECT_EQ(Pty.Protocol.MemoryBytes(16, 2), "xy");
    EXPECT_EQ(Pty.Protocol.MemoryBytes(36, 4), "MCPL");
}

TEST_F(KyrUserMemoryPty, ALargeMemoryPutsTheStringsAtItsEnd) {
    Pty.Protocol.SetModelID("QX000001");
    auto link = Open();
    EXPECT_EQ(link->FlashAccess.GetSize(), 256);
    // The offsets count back from the size: 256 - 8 = 248 for the vendor, then 240, 232 and, for
    // the four signature bytes, 228.
    EXPECT_EQ(link->IdentString->GetOffset(), 240);
    EXPECT_EQ(link->VendorString->GetOffset(), 248);
    EXPECT_EQ(link->NameString->GetOffset(), 232);
    EXPECT_EQ(link->SignatureString->GetOffset(), 228);
    EXPECT_EQ(Pty.Protocol.MemoryBytes(248, 8), "VANTROSE");
}

TEST_F(KyrUserMemoryPty, AnUnknownModelKeepsStringsInMemoryOnly) {
    Pty.Protocol.SetModelID("ZZ000001");
    auto link = Open();
    EXPECT_EQ(link->FlashAccess.GetSize(), 0);
    std::string text;
    link->NameString->Write("NAME0001");
    EXPECT_FALSE(link->NameString->Failed);
    link->NameString->Read(text);
    EXPECT_EQ(text, "NAME0001");
    // Unlike the name string, a plain slot has nothing to fall back on when the memory has size 0,
    // so its read fails.
    TKyrLinkData slot(link->FlashAccess, 1, 0);
    slot.Read(text);
    EXPECT_TRUE(slot.Failed);
}
