/*
 * Runs device scans against pseudo-terminal and UDP fakes and checks the drivers, links and
 * generators that come out. A test puts the fakes' link specifications into a list, one per line,
 * hands it to ScanDevices and reads the result back through GetDevice and ConMan. The fixture
 * gives every test a new manager with temporary home and configuration folders, and afterwards
 * restores the global server alias and multicast group. The fakes are locals of the test body, so
 * they are gone before TearDown frees the manager.
 */
#include "acquisition/KyrManager.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrGenDWG.h"
#include "link/KyrHex.h"
#include "link/KyrLink.h"
#include "models/KyrGen.h"
#include "models/KyrModel.h"
#include "tests/support/Environment.h"
#include "tests/support/FakePty.h"
#include "tests/support/FakeUdp.h"
#include "tests/support/LinkRead.h"
#include "tests/support/OwnedComponent.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <typeinfo>

namespace {
using namespace std::chrono_literals;

std::string Spec(const TFakePty& Device, bool Identify = true) {
    return "TTY:" + Device.Name() + (Identify ? "" : ":115200:-");
}

// The UDP specification carries the port as hexadecimal digits: port 5000 is written as 1388. Four
// digits are enough, as the highest port, 65535, is FFFF.
std::string Spec(const TFakeUdp& Device) {
    std::string text = "UDP:127.0.0.1:";
    AppendHex(text, static_cast<uint32_t>(Device.Port()), 4, true);
    return text;
}

// A pseudo-terminal fake reporting ID.
std::unique_ptr<TFakePty> Pty(const std::string& ID) {
    auto device = std::make_unique<TFakePty>();
    device->Protocol.SetModelID(ID);
    return device;
}

// A manager of the test's own: its configuration and home folders, its USB serial listing
// (empty), and fallbacks that reach nothing and stay on this machine.
class KyrManagerScan : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals outlive the fixture. Their old values were copied by the member
        // initialisers, which run before SetUp, and TearDown writes them back.
        KyrServerAliases[0] = {"SERVER", "", ""};
        // Nothing is bound on this loopback address: the multicast fallback gets no answer.
        KyrMulticastGroup = "127.0.0.2";
        std::filesystem::create_directories(Temp.Path / "usb");
        Manager = MakeOwned<TKyrManager>();
        Manager->USBSerialRoot = Temp / "usb";
    }
    void TearDown() override {
        Manager.reset();
        KyrServerAliases[0] = SavedAlias;
        KyrMulticastGroup = SavedGroup;
    }
    std::vector<int> ModelIndices() const {
        std::vector<int> indices;
        for (int i = 0; i < Manager->GetCount(); ++i)
            indices.push_back(Manager->GetDevice(i)->Model->Index);
        return indices;
    }
    std::vector<std::string> DriverLinks() const {
        std::vector<std::string> texts;
        for (int i = 0; i < Manager->GetCount(); ++i)
            texts.push_back(Manager->GetDevice(i)->Link->GetText());
        return texts;
    }

    // Declared first because the two environment variables below are built from its path. Members
    // are destroyed in reverse order, so the folder outlives the variables and the manager.
    TTempDir Temp;
    TEnvironment HomeVar{"HOME", (Temp / "home").c_str()};
    TEnvironment ConfigVar{"XDG_CONFIG_HOME", (Temp / "xdg").c_str()};
    TKyrServerAlias SavedAlias = KyrServerAliases[0];
    std::string SavedGroup = KyrMulticastGroup;
    TOwned<TKyrManager> Manager;
};

} // namespace

// Two devices with the same ID on different links both get a driver, since the link counts and not
// the ID. A well-formed but unknown ID gets one too, with model index 0, while an ID of the wrong
// length gets none.
TEST_F(KyrManagerScan, EachAnsweringLinkGetsADriverInLinkOrderAndTheOthersNone) {
    auto first = Pty("QM010803");
    TFakeUdp same;
    same.Protocol.SetModelID("QM010803");
    auto unknown = Pty("QZ123456");
    auto empty = Pty("");
    auto tooShort = Pty("QM01080");
    // Ten bytes that are not a framed ID: stray bytes must not make a driver.
    auto tooLong = Pty("QM0108031");
    auto unframed = Pty("QM0108031234");
    const std::string text = Spec(*first) + "\nno specification\n" + Spec(same) + "\n" +
                             Spec(*empty) + "\n" + Spec(*tooShort) + "\n" + Spec(*tooLong) + "\n" +
                             Spec(*unframed, false) + "\n" + Spec(*unknown) + "\n";

    // With true as the last argument the text is itself the list. Of its eight lines three make
    // drivers: first, same and unknown.
    EXPECT_EQ(Manager->ScanDevices(10, text, true), 3);
    EXPECT_EQ(Manager->GetCount(), 3);
    EXPECT_EQ(ModelIndices(), (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(DriverLinks(), (std::vector<std::string>{Spec(*first), Spec(same), Spec(*unknown)}));
    // The link opened without identification answered badly to the scan's query: it is open,
    // with no driver.
    EXPECT_EQ(Manager->ConMan.GetCount(), 4);
    // Open links are in list order too: first, same, unframed, unknown. Index 2 is thus the one
    // without an ID.
    EXPECT_EQ(Manager->ConMan.GetLink(2)->ModelID, "");
    EXPECT_EQ(Manager->GetDevice(-1), nullptr);
    EXPECT_EQ(Manager->GetDevice(Manager->GetCount()), nullptr);
    // The drivers wait for their capture devices.
    for (int i = 0; i < Manager->GetCount(); ++i)
        EXPECT_FALSE(Manager->GetDevice(i)->IsStarted());
    // The scan gave the device its name: the ident.
    std::string name, ident;
    Manager->GetDevice(0)->Link->NameString->Read(name);
    Manager->GetDevice(0)->Link->IdentString->Read(ident);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, ident);
}

// Scanning again replaces the former result instead of adding to it. The same terminal turns up in
// successive lists, and drivers are resumed in between so that the next scan has to free them
// after they were started.
TEST_F(KyrManagerScan, AnotherScanFreesTheDriversBeforeTheirLinksAndOpensItsOwn) {
    auto a = Pty("QM010803");
    auto b = Pty("QM022600");
    auto garbage = Pty("QM0108031234");
    // A link that stays open without a driver must not keep the next scan from its links.
    EXPECT_EQ(Manager->ScanDevices(10, Spec(*a) + "\n" + Spec(*garbage, false), true), 1);
    EXPECT_EQ(Manager->ConMan.GetCount(), 2);
    Manager->GetDevice(0)->Resume();

    EXPECT_EQ(Manager->ScanDevices(10, Spec(*b) + "\n" + Spec(*a), true), 2);
    EXPECT_EQ(ModelIndices(), (std::vector<int>{16, 3}));
    EXPECT_EQ(Manager->ConMan.GetCount(), 2);
    for (int i = 0; i < Manager->GetCount(); ++i)
        Manager->GetDevice(i)->Resume();
    EXPECT_EQ(Manager->ScanDevices(10, Spec(*a), true), 1);
    EXPECT_EQ(ModelIndices(), (std::vector<int>{3}));
}

TEST_F(KyrManagerScan, ThousandsOfBadAndDuplicateLinesCostNothingButTheirOwnLinks) {
    auto device = Pty("QM010803");
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        // The third line of a round is a single byte that runs through all 256 values, so control
        // bytes, the zero byte and the newline itself also reach the scan.
        text += Spec(*device) + "\n#" + Spec(*device) + "\n" +
                std::string(1, static_cast<char>(i % 256)) + "\n";
        if (i % 10 == 0) text += "TTY:/dev/kq-no-such-port" + std::to_string(i) + "\n";
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Manager->ScanDevices(10, text, true), 1);
    EXPECT_EQ(DriverLinks(), (std::vector<std::string>{Spec(*device)}));
    EXPECT_LT(MillisecondsSince(start), 5000);
}

// Hanging up at '?' happens while the scan asks for the ID, so gone gets no driver. Hanging up at
// '|' comes after the ID was read, so midBuild keeps its driver, without a generator.
TEST_F(KyrManagerScan, TheProbeFileOfTheUserFolderAndDevicesThatHangUp) {
    auto gone = Pty("QM010803");
    gone->Protocol.SetHangUpOn('?');
    // Identified, then gone while its driver asks the chain for a module.
    auto midBuild = Pty("QM012400");
    midBuild->Protocol.SetHangUpOn('|');
    auto kept = Pty("QM022600");
    TFakeUdp udp;
    udp.Protocol.SetModelID("QM010401");
    const std::string list =
        Spec(*gone) + "\n" + Spec(*midBuild) + "\n" + Spec(*kept) + "\n" + Spec(udp) + "\n";
    const std::string dir = Temp / "xdg/korvane";
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, so the file is closed and
    // complete before the new manager is made.
    std::ofstream(dir + "/" + KyrProbeFileName) << list;
    // The probe file is looked for when the manager is made.
    Manager = MakeOwned<TKyrManager>();
    Manager->USBSerialRoot = Temp / "usb";
    EXPECT_EQ(Manager->ConMan.FileName, dir + "/" + KyrProbeFileName);

    EXPECT_EQ(Manager->ScanDevices(10, "", false), 3);
    EXPECT_TRUE(gone->Protocol.HungUp());
    EXPECT_TRUE(midBuild->Protocol.HungUp());
    EXPECT_EQ(ModelIndices(), (std::vector<int>{7, 16, 5}));
    EXPECT_EQ(Manager->GetDevice(0)->Generator, nullptr);
    // A name that finds no file is the list itself.
    EXPECT_EQ(Manager->ScanDevices(10, Spec(*kept), false), 1);
    EXPECT_EQ(ModelIndices(), (std::vector<int>{16}));
    // The bare file name leads back to the same file in the user's folder. Two of its four devices
    // have hung up by now, which leaves kept and udp.
    EXPECT_EQ(Manager->ScanDevices(10, KyrProbeFileName, false), 2);
    EXPECT_EQ(ModelIndices(), (std::vector<int>{16, 5}));
}

// The list names a port that does not exist, so the manager picks a fallback from the USB serial
// listing: a ttyUSB entry if there is one, ttyUSB2 when ttyUSB7 is there as well, else multicast.
// With no answer there either, the scan ends with one simulated device.
TEST_F(KyrManagerScan, WithNothingAnsweringTheFallbacksEndInTheSimulatedDevice) {
    const struct {
        std::vector<std::string> Entries;
        std::string Fallback;
    } cases[] = {
        {{}, "UDP:MULTICAST"},
        {{"port0"}, "UDP:MULTICAST"},
        {{"ttyUSB3"}, "USB:/dev/ttyUSB3"},
        {{"ttyUSB7", "ttyUSB2"}, "USB:/dev/ttyUSB2"},
    };
    for (const auto& c : cases) {
        TTempDir root;
        for (const std::string& entry : c.Entries)
            std::filesystem::create_directories(root.Path / entry);
        Manager->USBSerialRoot = root.Path.string();
        EXPECT_EQ(Manager->ScanDevices(10, "TTY:/dev/kq-no-such-port", true), 1);
        EXPECT_EQ(Manager->ConMan.Fallback, c.Fallback);
        EXPECT_EQ(ModelIndices(), (std::vector<int>{3}));
        EXPECT_EQ(DriverLinks(), (std::vector<std::string>{"NIL:QM010803:SIMULATE:VANTROSE"}));
    }
}

TEST_F(KyrManagerScan, DriversAreDestroyedAtOnceWhateverTheirThreadsDo) {
    auto idle = Pty("QM010803");
    TFakeUdp silent;
    silent.Protocol.SetModelID("QM010803");
    ASSERT_EQ(Manager->ScanDevices(10, Spec(*idle) + "\n" + Spec(silent), true), 2);
    // The second driver's step goes on to read the user memory from a device that no longer
    // answers: one read waits 2.1 s.
    silent.Protocol.SetSilent(true);
    TKorvane& waiting = *Manager->GetDevice(1);
    waiting.Resume();
    waiting.SetStateAny(dsReady);
    waiting.Capture->Step(false, true);
    std::this_thread::sleep_for(100ms);
    // If the step had already finished, the reset would meet no pending read and the time measured
    // below would prove nothing, so the test stops here.
    ASSERT_FALSE(waiting.Done.IsSet());

    const auto start = std::chrono::steady_clock::now();
    // Runs on another thread so that the wait can be given a limit. The future's destructor still
    // waits for the reset to end, so a true deadlock would report the failure and then hang at the
    // end of the test.
    auto freed = std::async(std::launch::async, [this] { Manager.reset(); });
    EXPECT_EQ(freed.wait_for(10s), std::future_status::ready);
    EXPECT_LT(MillisecondsSince(start), 1000);
}

namespace {

struct TModuleCase {
    const char* Name;
    std::string FrontID;
    std::string ModuleID; // empty: no module
    bool Gated = false;   // the module hears only with register 87 bit 3 set
    int Kind = -1;        // the generator model's kind, -1 for none
};

} // namespace

// Each driver's generator: the built-in one, a module found one hop down the chain, or none.
TEST_F(KyrManagerScan, GeneratorsAreAttachedByCapabilityAndByTheModulesID) {
    // QW041000 gives kind 0, QW041001 kind 1, QW042000 kind 3, and the built-in generator kind 2.
    // A gated module is reached behind models 7 and 8 but not behind 16, whose driver ends up with
    // none.
    const TModuleCase cases[] = {
        {"built in", "QM010803", "", false, 2},
        {"7 QW041000", "QM012400", "QW041000", false, 0},
        {"7 QW041001", "QM012400", "QW041001", false, 1},
        {"7 QW042000", "QM012400", "QW042000", false, 3},
        {"16 QW041000", "QM022600", "QW041000", false, 0},
        {"16 QW041001", "QM022600", "QW041001", false, 1},
        {"16 QW042000", "QM022600", "QW042000", false, 3},
        {"7 gated", "QM012400", "QW041001", true, 1},
        {"8 gated", "QM013200", "QW042000", true, 3},
        {"7 no module", "QM012400", "", false, -1},
        {"16 no module", "QM022600", "", false, -1},
        {"16 gated", "QM022600", "QW041000", true, -1},
        {"7 unknown module", "QM012400", "QW041002", false, -1},
        {"7 unframed module", "QM012400", "QW0410001", false, -1},
    };
    std::vector<std::unique_ptr<TFakePty>> devices;
    std::string text;
    for (const TModuleCase& c : cases) {
        devices.push_back(Pty(c.FrontID));
        // 124 is the device address of register 87, as asserted further down, and 0x08 is its bit
        // 3; a mask of 0 leaves the module ungated.
        if (!c.ModuleID.empty())
            devices.back()->Protocol.AddModule(c.ModuleID, 124, c.Gated ? 0x08 : 0);
        text += Spec(*devices.back()) + "\n";
    }
    const int count = static_cast<int>(std::size(cases));
    ASSERT_EQ(Manager->ScanDevices(count, text, true), count);
    for (int i = 0; i < count; ++i) {
        const TModuleCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TKorvane& driver = *Manager->GetDevice(i);
        const bool chained = c.FrontID != "QM010803";
        // The depth follows from the front model, not from what was found: rows without a module
        // still have 1.
        EXPECT_EQ(driver.ChainDepth, chained ? 1 : 0);
        // Without a generator the driver, its capture and its model must agree, and the model
        // loses the members that go with one. Model 7 starts with 12 and 14 and model 16 with 14,
        // so these are really removed here.
        if (c.Kind < 0) {
            EXPECT_EQ(driver.Generator, nullptr);
            EXPECT_EQ(driver.Capture->FGenerator, nullptr);
            EXPECT_EQ(driver.Model->Generator, nullptr);
            for (int member : {12, 13, 14})
                EXPECT_FALSE(driver.Model->Capabilities.test(member)) << member;
        } else {
            ASSERT_NE(driver.Generator, nullptr);
            auto* root = dynamic_cast<TKyrGenRoot*>(driver.Generator);
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(typeid(*root), chained ? typeid(TKyrGenDWG) : typeid(TKyrGen_DS));
            EXPECT_EQ(root->GenModel->Kind, c.Kind);
            EXPECT_EQ(driver.Capture->FGenerator, root->Manager);
            EXPECT_EQ(driver.Model->Generator, root->GenModel);
        }
        // Models 7 and 8 keep register 87 bit 3 only when their module needed it.
        if (driver.Model->Index == 7 || driver.Model->Index == 8) {
            ASSERT_EQ(driver.Model->Registers[87].Address, 124);
            // Row "7 gated" expects the bit set; "7 QW041000", whose module answers without it,
            // and "7 no module" expect it clear.
            EXPECT_EQ((devices[static_cast<size_t>(i)]->Protocol.Register(124) & 0x08) != 0,
                      c.Gated && c.Kind >= 0);
        }
    }
}

// The capture and the model hold their own pointers to the generator's parts, so replacing or
// dropping the generator has to update them as well; otherwise they would go on referring to the
// old one.
TEST_F(KyrManagerScan, AttachingAgainReplacesTheGeneratorAndAModuleGoneTakesTheMembers) {
    auto device = Pty("QM022600");
    TFakeProtocol& module = device->Protocol.AddModule("QW041000");
    ASSERT_EQ(Manager->ScanDevices(1, Spec(*device), true), 1);
    TKorvane& driver = *Manager->GetDevice(0);
    ASSERT_NE(driver.Generator, nullptr);

    EXPECT_EQ(driver.AttachModules(), 1);
    auto* root = dynamic_cast<TKyrGenRoot*>(driver.Generator);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(driver.Capture->FGenerator, root->Manager);

    module.SetSilent(true);
    EXPECT_EQ(driver.AttachModules(), 0);
    EXPECT_EQ(driver.Generator, nullptr);
    EXPECT_EQ(driver.Capture->FGenerator, nullptr);
    EXPECT_EQ(driver.Model->Generator, nullptr);
    // Once gone, the members stay gone.
    module.SetSilent(false);
    EXPECT_EQ(driver.AttachModules(), 0);
    for (int member : {12, 13, 14})
        EXPECT_FALSE(driver.Model->Capabilities.test(member)) << member;
}

TEST_F(KyrManagerScan, IdentifyAnswersOnlyWithinTheChain) {
    auto device = Pty("QM022600");
    device->Protocol.AddModule("QW042000");
    ASSERT_EQ(Manager->ScanDevices(1, Spec(*device), true), 1);
    TKorvane& driver = *Manager->GetDevice(0);
    // The module's set-up writes may still be on the way: let the link's traffic settle first.
    std::string none;
    driver.Link->Read(0, 2000, none);
    const std::string before = device->Protocol.Received();
    // At level 0 and below the cached ID; beyond the chain nothing, and nothing is asked.
    for (const auto& [level, expected] :
         std::vector<std::pair<int, std::string>>{{-1, "QM022600"}, {0, "QM022600"}, {2, ""}}) {
        // A starting value that is no ID shows that level 2 empties the string rather than leaving
        // it as it was.
        std::string id = "unchanged";
        driver.Identify(level, id);
        EXPECT_EQ(id, expected) << level;
    }
    EXPECT_EQ(device->Protocol.Received(), before);
    std::string id;
    driver.Identify(1, id);
    EXPECT_EQ(id, "QW042000");
}
