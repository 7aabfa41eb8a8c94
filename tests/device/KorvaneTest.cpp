/*
 * Checks the TKorvane driver from construction to destruction, partly with no link and partly
 * against a fake device that TWire puts at the far end of a pseudo-terminal or UDP link. The wire
 * tests share one path: a register or action goes out through Driver->Action, Settle() lets the
 * bytes arrive, and the Protocol object then tells what the device received and which register
 * values it holds. Replies are queued on the Protocol before the action that triggers them, and
 * are read back through a test acquisition. Tests that need a step in progress replace the wire's
 * driver with TReadingDriver, whose Service() runs on the driver's thread. Such a driver must be
 * resumed and set to dsReady before Capture->Step() starts it.
 */
#include "acquisition/Korvane.h"

#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrStream.h"
#include "acquisition/KyrTraceLegacy.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "link/KyrMachine.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrTraceModes.h"
#include "tests/support/DriverWire.h"
#include "tests/support/LinkRead.h"
#include "tests/support/OwnedComponent.h"
#include "tests/support/TestAcquire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <typeinfo>

namespace {
using namespace std::chrono_literals;

// The parameter is the transport, so a TEST_P body runs once over the pseudo-terminal and once
// over UDP and must not depend on either.
class KorvaneWire : public ::testing::TestWithParam<TTransport> {};

// A driver whose step reads a reply: by default one that never comes.
class TReadingDriver : public TKorvane {
public:
    using TKorvane::TKorvane;
    // Stops the driver while Body and Entered still exist, since Service() uses both from the
    // driver's thread and a base destructor would run after they are gone. The qualified name
    // fixes which Stop() runs, without virtual dispatch.
    ~TReadingDriver() override { TKyrDriver::Stop(); }
    void Service() override {
        Entered = true;
        // If Body throws, the SetState() below is skipped and the exception leaves Service(), so
        // the failure state is chosen by the caller. BadRepliesEndTheStepInAFailureState depends
        // on this.
        if (Body) {
            Body(*this);
            SetState(dsMask(dsAcquire), dsDone);
            return;
        }
        // The 60 s time-out is far beyond the 3 s the tests wait, so a step that ends in time was
        // ended by an abort and not by the read running out.
        std::string text;
        Link->Read(4, 60000, text);
    }
    // Read on the driver's thread without a lock, so it has to be set before the step is started.
    std::function<void(TKorvane&)> Body;
    // Atomic because the driver's thread sets it while the test's thread polls it.
    std::atomic<bool> Entered{false};
};

// Polls at 5 ms intervals, so the default of 3000 allows 600 sleeps. Done may be called again
// after it has returned true, so it must stay true once it is.
template <typename Predicate> bool WaitUntil(Predicate Done, int Milliseconds = 3000) {
    for (int i = 0; i < Milliseconds / 5 && !Done(); ++i)
        std::this_thread::sleep_for(5ms);
    // One more check after the loop, so that a condition met during the last sleep still counts.
    return Done();
}

// In place of the wire's driver: one whose step has started and waits in a read.
std::unique_ptr<TReadingDriver> StartReading(TWire& Wire) {
    // The old driver goes first, so that two drivers do not use the one link at the same time.
    Wire.Driver.reset();
    auto driver = std::make_unique<TReadingDriver>(Wire.Link.get(), 9);
    driver->Resume();
    // Sets by hand the state and the acquire flag that a capture's Prepare() would leave behind,
    // as there is no request to prepare here.
    driver->SetStateAny(dsReady);
    driver->Capture->FAcquire = 1;
    // This call comes back while the step is still in its read, hence the wait for Entered below.
    driver->Capture->Step(false, false);
    // On nullptr the half-started driver is destroyed here, and callers have to assert the result
    // before they use it.
    if (!WaitUntil([&] { return driver->Entered.load(); })) return nullptr;
    return driver;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Transports, KorvaneWire, ::testing::Values(OverPty, OverUdp),
                         [](const auto& Info) { return Info.param == OverPty ? "Pty" : "Udp"; });

TEST(Korvane, CreationByModel) {
    struct {
        uint8_t model;
        // A reference, because std::type_info cannot be copied; the objects typeid yields last
        // until the program ends.
        const std::type_info& capture;
        bool identCheck;
    } const cases[] = {{3, typeid(TKyrCaptureMachine), true},
                       {2, typeid(TKyrCaptureMachine), false},
                       {9, typeid(TKyrCaptureLegacy), true},
                       {20, typeid(TKyrCaptureLegacy), true}};
    for (const auto& c : cases) {
        // A new link for each model, so that CheckIdentOnReopen shows what this driver chose and
        // not what an earlier one left. It is declared before the driver and therefore outlives
        // it.
        auto link = OpenLink("NIL:QM010803");
        ASSERT_TRUE(link);
        TKorvane driver(link.get(), c.model);
        EXPECT_EQ(driver.Model->Index, c.model);
        // typeid of the dereferenced object gives its dynamic type, so a class derived from the
        // expected one would fail as well.
        EXPECT_EQ(typeid(*driver.Capture), c.capture);
        EXPECT_EQ(driver.Capture->FModel, driver.Model);
        EXPECT_EQ(link->CheckIdentOnReopen, c.identCheck) << int(c.model);
        EXPECT_EQ(driver.Action->Letters, ActionLetters);
        // The newer generation's built-in generator; 9 and 20 have none.
        EXPECT_EQ(driver.Generator != nullptr, c.model <= 5) << int(c.model);
        // A trace or a stream of the generation for every enabled slot of its kind.
        for (int32_t i = 0; i < TKorvane::SlotCount; ++i) {
            TKyrAcquire* slot = driver.Slots[static_cast<size_t>(i)];
            const TKyrTraceModes& modes = *driver.Model->TraceModes;
            // The older generation has trace classes for slots 0 to 8 only.
            const bool trace =
                modes.IsEnabled(i) && modes.GetMode(i).Kind == 0 && (c.model <= 5 || i <= 8);
            // Slot 0 expects the plain delay class, slots 1, 2, 3 and 6 the slow one, and 4, 5, 7
            // and 8 the variable one. For higher slots the value is meaningless, but trace is
            // false there on the older models and it goes unused.
            const std::type_info& older = i == 0 ? typeid(TKyrTraceDelay)
                                          : i == 1 || i == 2 || i == 3 || i == 6
                                              ? typeid(TKyrTraceDelaySlow)
                                              : typeid(TKyrTraceDelayVariSlow);
            const bool stream = modes.IsEnabled(i) && modes.GetMode(i).Kind == 2;
            if (stream) {
                ASSERT_NE(slot, nullptr) << int(c.model) << " " << i;
                EXPECT_EQ(typeid(*slot), c.model <= 5 ? typeid(KyrStream::TKyrStreamDS)
                                                      : typeid(KyrStream::TKyrStreamLegacy))
                    << i;
            } else if (!trace) {
                // Reached for a disabled slot, for a kind other than 0 or 2, and for an older
                // model's trace slot above 8.
                EXPECT_EQ(slot, nullptr) << int(c.model) << " " << i;
            } else {
                ASSERT_NE(slot, nullptr) << int(c.model) << " " << i;
                EXPECT_EQ(typeid(*slot), c.model <= 5 ? typeid(TKyrTraceDS) : older) << i;
                EXPECT_EQ(slot->Mode, i);
            }
        }
        // A calibration slot per analog channel: the view exists, its value is not loaded yet.
        for (int32_t j = 0; j < 4; ++j) {
            // The marker tells two outcomes apart: ReadUser() empties the text for a channel that
            // has a slot and leaves it alone for one that has none. With an analog count of 2,
            // channels 0 and 1 come back empty and 2 and 3 still say "unchanged".
            std::string text = "unchanged";
            driver.Flash->ReadUser(j, text);
            const bool slot = j < driver.Model->InputSetup->Analog->Count;
            EXPECT_EQ(text.empty(), slot) << int(c.model) << " " << j;
        }
        EXPECT_FALSE(driver.IsStarted());
    }
    // The last of the eight entries is empty, so action 7 is a valid index that has no letter to
    // send.
    EXPECT_EQ(ActionLetters, (TKyrCmdStr{"D", "L", "T", "A", "M", "W", "!", ""}));
}

// A changed request must not restart the round over the enabled channels. The request still names
// channel 0 when it is handed over the second time, yet the capture stays on channel 1, where
// NextChannel() had moved it, and takes just the new rate.
TEST(Korvane, SetRequestKeepsTheChannelCycle) {
    TKorvane driver(nullptr, 13);
    TComponent engine;
    auto* analog = CreateAnalogInput(&engine, driver.Model);
    analog->SetEnabled(0, true);
    analog->SetEnabled(1, true);
    auto* request = Make<TKyrRequest>(&engine, 0);
    request->SetAnalog(analog);
    request->FChannel = 0;
    driver.SetRequest(*request);
    EXPECT_TRUE(driver.Capture->NextChannel());
    EXPECT_EQ(driver.Capture->GetChannel(), 1);
    request->SetRate(5e6);
    driver.SetRequest(*request);
    EXPECT_EQ(driver.Capture->GetChannel(), 1);
    EXPECT_EQ(driver.Capture->FRate, 5e6);
    // No link, no memory: nothing to send or load, and no harm.
    driver.ReloadFlash();
    driver.Stop();
    driver.Resync();
    // Stop() and Resync() leave the cycle flag at 1 even with no link to send on.
    EXPECT_EQ(driver.Capture->FCycle, 1);
}

TEST_P(KorvaneWire, ActionLettersFollowTheRegisterProgram) {
    for (uint8_t model : {9, 3}) {
        TWire w(GetParam(), model);
        ASSERT_TRUE(w.Opened);
        TKyrAction& action = *w.Driver->Action;
        for (int32_t i = 0; i < 8; ++i) {
            // Received() grows over the whole connection, so the length taken here is what
            // separates this action's bytes from the earlier ones.
            const std::string before = w.Protocol->Received();
            // The value differs on every pass, so there is a pending register change for the
            // action to send along.
            w.Registers().SetValue(27, 10 + i);
            action.SendAction(i);
            w.Settle();
            const std::string sent = w.Protocol->Received().substr(before.size());
            ASSERT_FALSE(sent.empty()) << int(model) << " " << i;
            // Action 7 has an empty letter. Its bytes are the register program alone, so there is
            // no last letter to compare.
            if (i < 7) {
                EXPECT_EQ(sent.back(), ActionLetters[static_cast<size_t>(i)][0]);
            }
            // The device ran the program, in either form.
            EXPECT_EQ(w.Protocol->Register(w.Address(27)), 10 + i) << int(model) << " " << i;
        }
        // Nothing changed, no letter: nothing to send.
        const std::string before = w.Protocol->Received();
        action.SendUpdate();
        // An index beyond the table has to be ignored and must not read past its end.
        action.SendAction(99);
        w.Settle();
        EXPECT_EQ(w.Protocol->Received(), before);
    }
}

TEST_P(KorvaneWire, TraceFlag40SendsEveryRegisterWithItsAddress) {
    TWire w(GetParam(), 3);
    ASSERT_TRUE(w.Opened);
    // Sends what is pending after creation first, so that the bytes examined below hold the three
    // registers and nothing else.
    w.Driver->Action->SendUpdate();
    w.Settle();
    w.Link->Trace |= 0x40;
    // Registers 3, 4 and 5 lie side by side; without the flag they go as one run.
    w.Registers().SetValue(3, 1);
    w.Registers().SetValue(4, 2);
    w.Registers().SetValue(5, 3);
    const std::string before = w.Protocol->Received();
    w.Driver->Action->SendAction(akTrace);
    w.Settle();
    const std::string sent = w.Protocol->Received().substr(before.size());
    EXPECT_EQ(sent.find('n'), std::string::npos) << sent;
    EXPECT_NE(sent.find('['), std::string::npos) << sent; // the compact form is off
    // One '@' for each of the three registers shows that none was folded into a neighbour's run.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), 3) << sent;
    EXPECT_EQ(w.Protocol->Register(w.Address(5)), 3);
}

TEST_P(KorvaneWire, StartsSetTheStartFlagOnModelsThatHaveIt) {
    struct {
        uint8_t model;
        bool flag; // member 0
    } const cases[] = {{9, true}, {7, false}};
    for (const auto& c : cases) {
        TWire w(GetParam(), c.model);
        ASSERT_TRUE(w.Opened);
        TKyrAction& action = *w.Driver->Action;
        // The address of register 5 depends on the model, so it is looked up for each wire.
        const int32_t r5 = w.Address(5);
        action.StartAcquisition(akTrace);
        w.Settle();
        // Bit 1 of register 5 is the start flag. The acquisition sets it on model 9, while model 7
        // leaves it at 0.
        EXPECT_EQ((w.Protocol->Register(r5) >> 1) & 1, c.flag ? 1 : 0) << int(c.model);
        EXPECT_EQ(w.Protocol->Received().back(), 'D');
        // Sets the flag by hand so that the readback has something to clear. Model 9 must return
        // it to 0 and model 7 must keep the 1; had it been 0 already, the two could not be told
        // apart.
        w.Registers().SetRegisterFlag(5, 1, true);
        action.StartReadback(akDump);
        w.Settle();
        EXPECT_EQ((w.Protocol->Register(r5) >> 1) & 1, c.flag ? 0 : 1) << int(c.model);
        EXPECT_EQ(w.Protocol->Received().back(), 'A');
    }
    TWire w(GetParam(), 13);
    ASSERT_TRUE(w.Opened);
    ASSERT_NE(w.Address(75), 0);
    w.Registers().SetValue(75, 0xFF);
    // The 0xFF has to reach the device before PlayOff(), so that the 0xFE read back shows bit 0
    // cleared and the other seven bits kept.
    w.Driver->Action->SendUpdate();
    w.Driver->Action->PlayOff();
    w.Settle();
    EXPECT_EQ(w.Protocol->Register(w.Address(75)), 0xFE);

    // Positions outside 0 to 31 must give false. Shifting a 32-bit value by such an amount is
    // undefined in C++, so TestFlag() has to check the position first; the value with all bits set
    // shows that the false does not come from the data.
    struct {
        uint32_t value;
        int32_t position;
        bool set;
    } const flags[] = {{0x80000000u, 31, true},  {1, 0, true},   {2, 0, false},
                       {0xFFFFFFFFu, 32, false}, {1, -1, false}, {1, 1000, false}};
    for (const auto& f : flags)
        EXPECT_EQ(TKyrAction::TestFlag(f.value, f.position), f.set) << f.position;
}

TEST_P(KorvaneWire, HexRepliesAndStatus) {
    struct {
        const char* what;
        std::string reply; // the answer to "D"
        std::string onK;   // the answer to "K", if any
        int32_t digits;    // -1: a status read
        uint8_t tolerate;
        // 64 bits wide, so that the unsigned reply 4294967295 stays distinct from the markers -1
        // and -2.
        int64_t value; // -1: EKyrDevice 7, -2: leTimeOut
        int kCount;
    } const cases[] = {
        {"four digits", "0fff\r", "", 4, 0, 4095, 0},
        {"eight digits, unsigned", "ffffffff\r", "", 8, 0, 4294967295, 0},
        {"upper case", "0A1B\r", "", 4, 0, 0x0a1b, 0},
        {"not hexadecimal", "zz\r", "", 2, 0, -1, 0},
        {"no carriage return", "05x", "", 2, 0, -1, 0},
        {"empty", "\r", "", 0, 0, -1, 0},
        {"status", "03\r", "", -1, 0, 3, 0},
        {"status 5 asks again", "05\r", "00\r", -1, 0, 0, 1},
        {"status 5 twice", "05\r", "05\r", -1, 1, 5, 1},
        {"tolerated time-out", "", "02\r", -1, 1, 2, 1},
        {"time-out", "", "02\r", -1, 0, -2, 0},
        {"tolerated, then silent", "", "", -1, 1, -2, 1},
    };
    for (const auto& c : cases) {
        TWire w(GetParam(), 3);
        ASSERT_TRUE(w.Opened);
        // An empty string queues no reply at all, which is how the silent cases are made.
        if (!c.reply.empty()) w.Protocol->AddReply('D', c.reply, 10);
        if (!c.onK.empty()) w.Protocol->AddReply('K', c.onK, 10);
        TTestAcquire& a = w.Acquire();
        // Shortens the wait of the silent cases from the default minimum of 1000 ms.
        a.MinTimeout = 150;
        // With a tolerance of 1 a time-out leads to one "K" and its answer is used; with 0 the
        // time-out is reported at once. A status of 5 is asked again even with 0.
        w.Driver->Capture->FTolerate = c.tolerate;
        w.Driver->Action->SendAction(akTrace);
        int64_t value = 0;
        try {
            value = c.digits >= 0 ? a.ReadHexReply(c.digits) : a.ReadStatus();
        } catch (const EKyrDevice& e) {
            EXPECT_EQ(e.Code, 7) << c.what;
            value = -1;
        } catch (const EKyrLink& e) {
            EXPECT_EQ(e.Code, leTimeOut) << c.what;
            value = -2;
        }
        EXPECT_EQ(value, c.value) << c.what;
        // The count also bounds the repetition: when "K" answers 5 again, that 5 is returned and
        // no second "K" follows.
        EXPECT_EQ(w.Protocol->Count('K'), c.kCount) << c.what;
    }
}

TEST_P(KorvaneWire, CompletionReplies) {
    struct {
        uint8_t model;
        std::string reply;
        int64_t value; // -1: leProtocol
    } const cases[] = {
        {9, "\r0fff\r", 4095},     // six bytes on models 6, 9 to 12
        {7, "\r0fff12\r", 4095},   // model 7 drops the last two digits
        {13, "\r0001ff\r", 0x1ff}, // eight bytes, every digit
        {9, "x0fff\r", -1},        // not framed
        {9, "\r0fff ", -1},        //
        {9, "\r0g1f\r", -1},       // not hexadecimal
        {13, "\r\r\r\r\r\r\r\r", -1},
    };
    for (const auto& c : cases) {
        TWire w(GetParam(), c.model);
        ASSERT_TRUE(w.Opened);
        w.Protocol->AddReply('D', c.reply, 10);
        TTestAcquire& a = w.Acquire();
        // The malformed replies have the full length too, so their failures come from the content
        // and not from a read that waits for missing bytes.
        EXPECT_EQ(a.CompletionLength(), static_cast<int32_t>(c.reply.size()));
        w.Driver->Action->SendAction(akTrace);
        int64_t value = 0;
        try {
            value = a.ReadCompletion();
        } catch (const EKyrLink& e) {
            EXPECT_EQ(e.Code, leProtocol);
            value = -1;
        }
        EXPECT_EQ(value, c.value) << int(c.model) << " " << c.reply.size();
    }
}

// Parsing needs no device, so the text is passed in directly. Both carriage returns must be there
// with at least one digit between them, which rules out "\r\r" and a lone "\r". Eight digits still
// fit 32 bits, but the nine of 1ffffffff do not, and a space within the digits spoils the whole
// text.
TEST(Korvane, CompletionTextsParsedWhole) {
    TKorvane driver(nullptr, 9);
    auto a = MakeOwned<TTestAcquire>(&driver, 0);
    struct {
        std::string text;
        int64_t value;
    } const cases[] = {
        {"\r0fff\r", 4095}, {"\rffffffff\r", 4294967295}, {"\r\r", -1},    {"\r", -1},
        {"", -1},           {"\r1ffffffff\r", -1},        {"\r12 4\r", -1}};
    for (const auto& c : cases) {
        int64_t value = -1;
        try {
            value = a->ParseCompletion(c.text);
        } catch (const EKyrLink& e) {
            EXPECT_EQ(e.Code, leProtocol);
        }
        EXPECT_EQ(value, c.value) << c.text.size();
    }
}

TEST_P(KorvaneWire, StopSendsTheStopLetter) {
    TWire w(GetParam(), 9);
    ASSERT_TRUE(w.Opened);
    // Cleared first, so that the 1 found afterwards must come from Stop().
    w.Driver->Capture->FCycle = 0;
    w.Driver->Stop();
    w.Settle();
    EXPECT_EQ(w.Protocol->Count('!'), 1);
    EXPECT_EQ(w.Driver->Capture->FCycle, 1);
}

TEST_P(KorvaneWire, ResyncDrainsUntilTheDeviceIsQuiet) {
    {
        // A fresh capture: no acquisition, no front end, one "!".
        TWire w(GetParam(), 3);
        ASSERT_TRUE(w.Opened);
        // Planted so that the check below can show that Resync() drops old sample data.
        w.Driver->Capture->FData[0] = TKyrSlotData({1});
        w.Driver->Resync();
        w.Settle();
        EXPECT_EQ(w.Protocol->Count('!'), 1);
        EXPECT_TRUE(w.Driver->Capture->FData[0].empty());
    }
    {
        // A device that streams until it is stopped.
        TWire w(GetParam(), 9);
        ASSERT_TRUE(w.Opened);
        w.Protocol->StartChatter(true);
        std::string first;
        // Waits for real bytes, so that Resync() meets a stream already under way and not one
        // about to start.
        w.Link->Read(64, 2000, first); // the stream is on the link
        w.Driver->Resync();
        std::string none;
        w.Link->ReadQuiet(0, 2000, none); // the last "!" is out
        EXPECT_FALSE(w.Protocol->Chattering());
        EXPECT_GE(w.Protocol->Count('!'), 1);
        // The drain may need several rounds, as bytes already on their way still arrive after the
        // first "!", but DrainRounds limits them.
        EXPECT_LE(w.Protocol->Count('!'), TKorvane::DrainRounds);
        // Quiet afterwards: what is left is drained.
        std::this_thread::sleep_for(50ms);
        w.Driver->Resync();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(w.Link->Available(), 0);
    }
    {
        // One that never stops: the drain ends all the same.
        TWire w(GetParam(), 9);
        ASSERT_TRUE(w.Opened);
        // With false the fake device goes on sending in spite of "!", so the limit on rounds is
        // what ends Resync().
        w.Protocol->StartChatter(false);
        std::string first;
        w.Link->Read(64, 2000, first);
        w.Driver->Resync();
        EXPECT_TRUE(w.Protocol->Chattering());
        EXPECT_LE(w.Protocol->Count('!'), TKorvane::DrainRounds);
    }
}

TEST_P(KorvaneWire, SkipStepOnTheDriverThread) {
    TWire w(GetParam(), 3);
    ASSERT_TRUE(w.Opened);
    w.Driver->Resume();
    // The first step loads the user memory; the step itself says nothing to the device.
    for (int step = 0; step < 2; ++step) {
        // The previous step ended in dsDone, so the driver has to be made ready again before the
        // next one.
        w.Driver->SetStateAny(dsReady);
        const std::string before = w.Protocol->Received();
        EXPECT_FALSE(w.Driver->Capture->Step(true, true));
        EXPECT_EQ(w.Driver->GetState(), dsDone);
        // The first pass is left out because its traffic includes loading the user memory.
        if (step == 1) {
            EXPECT_EQ(w.Protocol->Received(), before);
        }
    }
}

TEST_P(KorvaneWire, StopAndResyncDuringAStepAbortTheLinkInstead) {
    for (bool resync : {false, true}) {
        TWire w(GetParam(), 9);
        ASSERT_TRUE(w.Opened);
        auto driver = StartReading(w);
        ASSERT_TRUE(driver);
        if (resync)
            driver->Resync();
        else
            driver->Stop();
        // Well short of the 60 s the read would take, so success means that the link was aborted.
        ASSERT_TRUE(driver->Done.WaitFor(3000));
        EXPECT_EQ(driver->GetState(), dsFailAbort);
        EXPECT_EQ(w.Protocol->Count('!'), 0); // the thread stayed the link's only client
        // Afterwards the GUI side may speak again.
        driver->Stop();
        w.Settle();
        EXPECT_EQ(w.Protocol->Count('!'), 1);
    }
}

TEST_P(KorvaneWire, DestroyedAtOnce) {
    {
        // Never resumed.
        TWire w(GetParam(), 3);
        ASSERT_TRUE(w.Opened);
        const auto start = std::chrono::steady_clock::now();
        // The destructor must not wait for a thread that was never let run.
        w.Driver.reset();
        EXPECT_LT(MillisecondsSince(start), 1000);
    }
    {
        // Blocked in a read.
        TWire w(GetParam(), 9);
        ASSERT_TRUE(w.Opened);
        auto driver = StartReading(w);
        ASSERT_TRUE(driver);
        const auto start = std::chrono::steady_clock::now();
        // Here the destructor has to break off a read that would otherwise last up to 60 s.
        driver.reset();
        EXPECT_LT(MillisecondsSince(start), 1000);
    }
}

TEST_P(KorvaneWire, BadRepliesEndTheStepInAFailureState) {
    struct {
        const char* what;
        std::string reply;
        bool completion; // an older completion reply, else a newer status
        uint8_t state, kind;
    } const cases[] = {
        {"good status", "03\r", false, dsDone, 0},
        {"garbage", "q!\r", false, dsFailOther, 7},
        {"short", "0", false, dsFailTimeOut, 6},
        {"missing", "", false, dsFailTimeOut, 6},
        {"unframed completion", "x0fffx", true, dsFailOther, 7},
        {"good completion", "\r0fff\r", true, dsDone, 0},
    };
    for (const auto& c : cases) {
        TWire w(GetParam(), 9);
        ASSERT_TRUE(w.Opened);
        // The wire's own driver gives way, so that the one built next is the link's only client.
        w.Driver.reset();
        auto driver = std::make_unique<TReadingDriver>(w.Link.get(), 9);
        auto shot = MakeOwned<TTestAcquire>(driver.get(), 0);
        shot->Setup(driver->Capture);
        shot->MinTimeout = 150;
        if (!c.reply.empty()) w.Protocol->AddReply('D', c.reply, 5);
        // Runs on the driver's thread and holds shot and c by reference, so both must outlive the
        // step. An exception from either read passes through Service() and decides the final
        // state.
        driver->Body = [&](TKorvane& d) {
            d.Action->SendAction(akTrace);
            if (c.completion)
                shot->ReadCompletion();
            else
                shot->ReadStatus();
        };
        driver->Resume();
        driver->SetStateAny(dsReady);
        driver->Capture->FAcquire = 1;
        // Step() with a first argument of true returns once the step is over, so the state can be
        // checked straight away.
        driver->Capture->Step(true, false);
        EXPECT_EQ(driver->GetState(), c.state) << c.what;
        if (c.kind) {
            EXPECT_EQ(driver->GetLastError().Kind, c.kind) << c.what;
        }
        // Destroyed explicitly, because in reverse order of declaration shot would go while the
        // driver that holds Body still existed.
        driver.reset();
    }
}

TEST(Korvane, UnpluggedTerminalFailsTheRead) {
    TWire w(OverPty, 3);
    ASSERT_TRUE(w.Opened);
    TTestAcquire& a = w.Acquire();
    // Longer than the 3000 ms allowed below, so passing shows that the closed terminal ended the
    // read and not the time-out.
    a.MinTimeout = 5000;
    w.Pty->CloseFar();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(a.ReadStatus(), EKyrLink);
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_NO_THROW(w.Driver->Resync());
}

TEST_P(KorvaneWire, LargestTimeoutReachesTheLinkWhole) {
    // No raw rate: the largest time-out, to which the link adds its latency without overflow.
    TWire w(GetParam(), 3);
    ASSERT_TRUE(w.Opened);
    TTestAcquire& a = w.Acquire();
    a.RawRate = 0;
    ASSERT_EQ(a.GetTimeout(), 2147483647u);
    w.Protocol->AddReply('D', "2a\r", 5);
    w.Driver->Action->SendAction(akTrace);
    // 0x2a is 42. A time-out that wrapped when the latency was added could run out before the
    // reply arrives.
    EXPECT_EQ(a.ReadHexReply(2), 42u);
}
