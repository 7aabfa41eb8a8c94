/*
 * Checks a recorder automaton with states 0 to 12 at three levels: commands stepped directly on
 * its state object, a shown panel and pop-up menu worked with simulated mouse events, and a frame
 * buffer fed with made-up live frames. The Accepted table is the reference model; NextState reads
 * it, and both the stepping tests and the panel tests compare the recorder with it. The fixtures
 * build the recorder under a director and activate that director before commands are sent. Tests
 * that depend on time call the clock's Changed by hand, so each tick is counted exactly.
 */
#include "display/Recorder.h"
#include "display/RecorderFile.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrTime.h"
#include "instrument/DirectorFixture.h"
#include "kernel/Clock.h"
#include "link/KyrLink.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "support/FakeLink.h"
#include "widgets/Controls.h"
#include "widgets/MainForm.h"
#include "widgets/WidgetFixture.h"

#include <QAction>
#include <QMenu>

#include <map>
#include <string>
#include <vector>

using namespace Recorder;

namespace {

// The commands each state accepts, and where each leads.
const std::map<int32_t, std::map<int32_t, int32_t>> Accepted = {
    {0, {{rcNew, 2}, {rcOpen, 1}, {rcListen, 6}}},
    {1, {{rcPlay, 10}, {rcClose, 0}}},
    {2, {{rcRecord, 7}, {rcClose, 0}}},
    {3, {{rcNew, 2}, {rcOpen, 1}, {rcEmpty, 0}, {rcListen, 8}, {rcReview, 11}, {rcReset, 0}}},
    {4, {{rcPlay, 12}, {rcClose, 0}}},
    {5, {{rcRecord, 9}, {rcClose, 3}}},
    {6, {{rcStop, 0}, {rcNew, 7}, {rcOpen, 7}, {rcBuffer, 8}, {rcAppend, 7}}},
    {7, {{rcStop, 2}, {rcClose, 0}, {rcBuffer, 9}}},
    {8, {{rcNew, 7}, {rcReview, 11}, {rcPause, 3}, {rcAppend, 9}}},
    {9, {{rcStop, 5}, {rcClose, 3}}},
    {10, {{rcStop, 1}, {rcClose, 0}, {rcBuffer, 12}}},
    {11, {{rcNew, 7}, {rcOpen, 10}, {rcListen, 8}, {rcPause, 3}}},
    {12, {{rcClose, 0}, {rcPause, 4}}},
};

// The next state, or -1 when the command is refused.
int32_t NextState(int32_t State, int32_t Command) {
    // Each state needs a row, since at() throws for a missing one, while a missing command just
    // means refusal: in state 0, Listen gives 6 and Play, which has no entry, gives -1.
    const auto& accepted = Accepted.at(State);
    const auto at = accepted.find(Command);
    return at == accepted.end() ? -1 : at->second;
}

// Indexed by state. Several states share a caption (3, 4 and 5 all read PAUSED, 1 and 10 both read
// Play), so a caption alone does not tell which state the recorder is in.
const std::vector<std::string> Captions = {
    "RECORDER", "Play",      "Ready",     "PAUSED", "PAUSED",    "PAUSED", "Listen",
    "Record",   "LISTENING", "RECORDING", "Play",   "REVIEWING", "PLAYING"};
// Kept in the order of the menu's items, because the menu test compares whole lists. Buffer and
// Empty are commands without a word here, so a menu that enabled an item for either would fail
// that comparison.
const std::vector<std::string> MenuWords = {"Listen", "Record", "Review", "Play",   "Pause", "Stop",
                                            "Reset",  "New",    "Open",   "Append", "Close"};
// Must hold a key for each entry of MenuWords: the menu test looks words up with at(), which
// throws on a missing one.
const std::map<std::string, int32_t> CommandOf = {
    {"Record", rcRecord}, {"Play", rcPlay},   {"Stop", rcStop},     {"New", rcNew},
    {"Open", rcOpen},     {"Close", rcClose}, {"Listen", rcListen}, {"Review", rcReview},
    {"Pause", rcPause},   {"Reset", rcReset}, {"Append", rcAppend}};

// A recorder under a director that records what it dispatches.
struct RecorderFixture : ::testing::Test {
    TManualApplication App;
    TFormDirector* D = nullptr;
    TRecorderControl* Control = nullptr;
    TRecState* Rec = nullptr;

    RecorderFixture() {
        // The seam is in place before the first component is built and is cleared only after the
        // director is freed. App is a member, so it outlives the destructor's body and the pointer
        // stays valid throughout.
        SetApplicationSeam(&App);
        D = Make<TFormDirector>(nullptr);
        Control = Make<TRecorderControl>(D, 0);
        Rec = Control->RecState;
        // The automaton alone: no recording device takes part.
        StreamOf(*Control)->SetDeviceIndex(-1);
    }
    ~RecorderFixture() override {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    // The recorder in State, with marks that a refused command must leave.
    void Place(int32_t State) {
        // Writes the fields directly instead of calling SetState, so preparing a state triggers
        // none of the effects of entering it. 77 is no command and 99 no state, so a stray write
        // to either field shows up.
        Rec->State = State;
        Rec->LastCommand = 77;
        Rec->Previous = 99;
    }
};

} // namespace

// Walks the full product of states and commands, so a transition missing from the recorder fails
// just as an extra one does.
TEST_F(RecorderFixture, EveryCommandInEveryStateStepsOrChangesNothing) {
    D->Activate();
    EXPECT_EQ(Rec->Previous, -1);
    // Codes outside the command range come first. The loop expects them to be refused without
    // asking the table, leaving state and marks as Place set them.
    std::vector<int32_t> commands = {-1, 13, 31};
    for (int32_t c = 0; c < RecCommandCount; ++c)
        commands.push_back(c);
    for (int32_t s = 0; s < RecStateCount; ++s)
        for (int32_t c : commands) {
            SCOPED_TRACE("state " + std::to_string(s) + ", command " + std::to_string(c));
            Place(s);
            Rec->StepCommand(c, false);
            const int32_t next = c >= 0 && c < RecCommandCount ? NextState(s, c) : -1;
            if (next < 0) {
                EXPECT_EQ(Rec->State, s);
                EXPECT_EQ(Rec->LastCommand, 77);
                EXPECT_EQ(Rec->Previous, 99);
            } else {
                EXPECT_EQ(Rec->State, next);
                EXPECT_EQ(Rec->LastCommand, c) << "the command, not its alias";
                // Previous is the state just left: Listen in state 0 must give State 6,
                // LastCommand Listen and Previous 0.
                EXPECT_EQ(Rec->Previous, s);
            }
        }
}

TEST_F(RecorderFixture, FrameCountsStepBufferOrEmpty) {
    D->Activate();
    for (int32_t k : {0, 1, 36})
        for (int32_t s = 0; s < RecStateCount; ++s) {
            SCOPED_TRACE("state " + std::to_string(s) + ", " + std::to_string(k) + " frames");
            Place(s);
            // The count is not reset between states, so by state 6 it already equals k and the
            // step is still expected. SetFrameCount therefore must not return early when the count
            // is unchanged.
            Rec->SetFrameCount(k);
            int32_t expected = s;
            // Frames arriving act like the Buffer command (6 to 8, 7 to 9, 10 to 12), and a count
            // of zero in state 3 acts like Empty. In the other states only the count is stored.
            if (k > 0 && (s == 6 || s == 7 || s == 10)) expected = s == 10 ? 12 : s + 2;
            if (k == 0 && s == 3) expected = 0;
            EXPECT_EQ(Rec->State, expected);
            EXPECT_EQ(Rec->FrameCount, k);
        }
}

TEST_F(RecorderFixture, BufferControlFollowsTheStateEnteredAndLeft) {
    D->Activate();
    TRecBufferControl* control = Control->BufferControl;
    EXPECT_EQ(control->Index, 2);
    struct Case {
        int32_t From, Command, To, Control;
    };
    // A marker that differs from the expected values 0 and 1. Reading it back after a step shows
    // that the step did not touch the buffer control.
    constexpr int32_t unchanged = TBufferControl::bcShowFrame;
    // Entering 0, 1, 2 or 7 expects 0 from whichever state is left. Entering 3 expects 1 when
    // coming from 5 or 9, but no change from 8 or 11, so the state entered is not enough to
    // decide.
    const std::vector<Case> cases = {{3, rcReset, 0, 0},
                                     {6, rcStop, 0, 0},
                                     {3, rcOpen, 1, 0},
                                     {10, rcStop, 1, 0},
                                     {0, rcNew, 2, 0},
                                     {7, rcStop, 2, 0},
                                     {6, rcNew, 7, 0},
                                     {8, rcNew, 7, 0},
                                     {11, rcNew, 7, 0},
                                     {5, rcClose, 3, 1},
                                     {9, rcClose, 3, 1},
                                     {8, rcPause, 3, unchanged},
                                     {11, rcPause, 3, unchanged},
                                     {8, rcAppend, 9, unchanged},
                                     {5, rcRecord, 9, unchanged},
                                     {7, rcBuffer, 9, unchanged},
                                     {0, rcListen, 6, unchanged},
                                     {6, rcBuffer, 8, unchanged},
                                     {8, rcReview, 11, unchanged},
                                     {12, rcPause, 4, unchanged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.To));
        Rec->State = c.From;
        control->State = unchanged;
        Rec->StepCommand(c.Command, false);
        // Ends the test on a wrong step, because the control's value means nothing if the recorder
        // went elsewhere.
        ASSERT_EQ(Rec->State, c.To);
        EXPECT_EQ(control->State, c.Control);
    }

    // Entering a clearing state again clears again: the buffer may have filled since.
    Rec->State = 6;
    control->State = 0;
    D->Received.clear();
    Rec->StepCommand(rcStop, false);
    // The control already held 0, so comparing its value would prove nothing; the dispatched event
    // is counted instead.
    EXPECT_EQ(D->Count(control, evState), 1);
}

TEST_F(RecorderFixture, OperatorOpensOnTheTenthFrameClockUpdateOnlyOnce) {
    TClock* clock = Make<TClock>(D, 0);
    clock->SetDivider(1);
    D->Activate();
    Control->User->SetEnabled(true);
    EXPECT_EQ(Control->User->Countdown, 10);
    // Nine ticks take the countdown from 10 to 1 and must leave state 0 alone. The tenth opens and
    // plays within the same tick, 0 to 1 to 10, which is why LastCommand ends as Play.
    for (int tick = 1; tick <= 9; ++tick)
        clock->Changed(nullptr);
    EXPECT_EQ(Rec->State, 0);
    clock->Changed(nullptr);
    EXPECT_EQ(Rec->State, 10) << "Open on the tenth Update, then Play";
    EXPECT_EQ(Rec->LastCommand, rcPlay);
    EXPECT_TRUE(Rec->UserCommand);
    EXPECT_EQ(Control->User->Countdown, 0);

    // Close sent through the command component takes 10 back to 0 and clears UserCommand, which
    // tells it apart from a command given by the operator.
    Control->Cmd->SetToken(rcClose);
    Control->Cmd->Signal(evUpdate, true);
    EXPECT_EQ(Rec->State, 0);
    EXPECT_FALSE(Rec->UserCommand);
    // Three times the countdown's length: once spent at 0, the count must not start over by itself
    // even though the recorder is back in state 0.
    for (int tick = 0; tick < 30; ++tick)
        clock->Changed(nullptr);
    EXPECT_EQ(Rec->State, 0) << "opens once";

    // Each enabling starts the count again.
    Control->User->SetEnabled(false);
    Control->User->SetEnabled(true);
    for (int tick = 1; tick <= 10; ++tick)
        clock->Changed(nullptr);
    EXPECT_EQ(Rec->State, 10);
}

TEST_F(RecorderFixture, OperatorIsEnabledExactlyWhileTheSelectedLinkIsSimulated) {
    TFakeLink pty(OverPty);
    ASSERT_TRUE(pty.Opened);
    TKyrLink nil{TKyrLinkSpec("NIL:QM022600")};
    // The capture devices receive raw pointers to these drivers, so the drivers have to live until
    // the devices are freed at the end of the test.
    auto ptyDriver = std::make_unique<TKorvane>(pty.Link.get(), 3);
    auto nilDriver = std::make_unique<TKorvane>(&nil, 3);
    auto* wired = Make<TCaptureDevice>(D, 4, ptyDriver.get());
    auto* simulated = Make<TCaptureDevice>(D, 5, nilDriver.get());
    TClock* clock = Make<TClock>(D, 0);
    clock->SetDivider(1);
    D->Activate();
    TRecUser* user = Control->User;
    auto ticks = [&](int N) {
        for (int i = 0; i < N; ++i)
            clock->Changed(nullptr);
    };

    wired->Signal(evSelect, false);
    EXPECT_FALSE(user->Enabled);
    EXPECT_EQ(user->DeviceIndex, 4);
    // Twice the countdown, so an operator wrongly left running would have opened by now.
    ticks(20);
    EXPECT_EQ(Rec->State, 0);

    simulated->Signal(evSelect, false);
    EXPECT_TRUE(user->Enabled);
    EXPECT_TRUE(Rec->UserMode);
    EXPECT_EQ(user->DeviceIndex, 5);
    ticks(5);
    // Five ticks have brought the count to 5. Selecting the same device again must not start it
    // afresh, since only a change from disabled to enabled does that.
    simulated->Signal(evSelect, false);
    EXPECT_EQ(user->Countdown, 5) << "selected again, still enabled: the count goes on";

    // NIL -> pty -> NIL starts the count again.
    wired->Signal(evSelect, false);
    EXPECT_FALSE(user->Enabled);
    EXPECT_FALSE(Rec->UserMode);
    simulated->Signal(evSelect, false);
    EXPECT_EQ(user->Countdown, 10);
    ticks(9);
    EXPECT_EQ(Rec->State, 0);
    ticks(1);
    EXPECT_EQ(Rec->State, 10);

    // Freed here rather than left to the fixture: the drivers and links are locals and are gone
    // before the fixture's destructor frees the director.
    TComponent::Free(simulated);
    TComponent::Free(wired);
}

TEST_F(DirectorFixture, OperatorDecidesByRecorderState) {
    auto* user = Make<TRecUser>(D, 0);
    Listen(user);
    // Indexed by state, with -1 where the operator does nothing. Run through Accepted, the choices
    // lead to 10 or 12, where it rests: from 9 it closes to 3, resets to 0, opens to 1 and plays
    // to 10.
    const std::vector<int32_t> expected = {rcOpen,  rcPlay,  rcClose, rcReset, rcPlay,
                                           rcClose, rcStop,  rcClose, rcPause, rcClose,
                                           -1,      rcPause, -1};
    for (bool enabled : {false, true})
        for (int32_t s = 0; s < RecStateCount; ++s) {
            SCOPED_TRACE("state " + std::to_string(s) + (enabled ? " enabled" : " disabled"));
            user->Enabled = enabled;
            // Set again for each state because state 0 acts only at a countdown of 1; the other
            // states are tried with the same value.
            user->Countdown = 1;
            user->RecorderState = s;
            user->Command = -1;
            Log->Heard.clear();
            user->Decide();
            const int32_t command = enabled ? expected[static_cast<size_t>(s)] : -1;
            EXPECT_EQ(user->Command, command);
            EXPECT_EQ(Heard(evUpdate), command < 0 ? 0u : 1u);
        }
    user->Enabled = true;
    user->RecorderState = 0;
    // A spent count, one tick too early, and a freshly started count.
    for (int32_t countdown : {0, 2, 10}) {
        user->Countdown = countdown;
        user->Command = -1;
        user->Decide();
        EXPECT_EQ(user->Command, -1) << "state 0 opens only at countdown 1";
    }
}

TEST_F(RecorderFixture, UserModeFollowsTheOperatorsEnabled) {
    D->Activate();
    // Holds both repeats and both changes. The flag must follow every call, but the update goes
    // out only when the value differs from before, so the repeated true and the repeated false
    // expect none.
    for (bool enabled : {true, true, false, false, true}) {
        D->Received.clear();
        const bool was = Rec->UserMode;
        Control->User->SetEnabled(enabled);
        EXPECT_EQ(Rec->UserMode, enabled);
        EXPECT_EQ(D->Count(Rec, evUpdate), was != enabled ? 1 : 0);
    }
}

TEST_F(RecorderFixture, TheCommandMenusResetDoesNotStep) {
    // The menu's token is -1 at its Reset; every state refuses it.
    D->Activate();
    EXPECT_EQ(Control->Cmd->GetToken(), -1);
    EXPECT_EQ(Rec->State, 0);
    EXPECT_EQ(Rec->LastCommand, 0);
}

namespace {

// A shown main form with a recorder under its own director, for tests that go through real mouse
// events. Enter puts the recorder in a state; EnabledItems and ChooseItem then work the menu as a
// user would.
struct RecorderPanel : TShownWindow {
    TMainForm* Form = new TMainForm(&Top);
    TFormDirector* Director = nullptr;
    TRecorderControl* Control = nullptr;
    TRecState* Rec = nullptr;
    TPanel* Panel = nullptr;

    RecorderPanel() {
        Form->CaptureFrame = new TFrameCapture(Form);
        Form->resize(200, 120);
        Form->show();
        // Belongs to the CaptureFrame, so that has to be created before this line.
        Panel = Form->CaptureFrame->DataRecorder;
        Director = Make<TFormDirector>(Form);
        Make<TScopeColour>(Director, 0);
        Control = Make<TRecorderControl>(Director, 0);
        Rec = Control->RecState;
        // The automaton alone: no recording device takes part.
        StreamOf(*Control)->SetDeviceIndex(-1);
        Director->Activate();
    }
    // Runs before the base class takes the window down, so the director's components go while the
    // widgets they refer to still exist.
    ~RecorderPanel() { TComponent::Free(Director); }

    // Goes through SetState, unlike Place in RecorderFixture, so that the panel follows. It can
    // jump to any state, whether or not a command leads there.
    void Enter(int32_t State) { Rec->SetState(State, true); }
    // As the operator's enabling sets it, without the operator acting.
    void UserMode() {
        Rec->UserMode = true;
        // Assigning the field tells nobody, so the update is signalled by hand.
        Rec->Signal(evUpdate, true);
    }
    // The enabled items of the menu opened on the panel.
    std::vector<std::string> EnabledItems() {
        // The press and release open the menu, and it is still open on return: the caller has to
        // close it or choose an item before going on.
        QTest::mousePress(Window(), Qt::RightButton, {}, At(Panel));
        QTest::mouseRelease(Window(), Qt::RightButton, {}, At(Panel));
        EXPECT_TRUE(Control->Cmd->Popup->isVisible());
        std::vector<std::string> items;
        for (int i = 0; i < Control->Cmd->ItemCount(); ++i)
            if (Control->Cmd->Item(i)->isEnabled())
                items.push_back(Control->Cmd->Item(i)->text().toStdString());
        return items;
    }
    // Needs the menu opened by EnabledItems. It clicks the item by its text without asking whether
    // it is enabled, which lets a test try a command that has become stale.
    void ChooseItem(const std::string& Word) {
        QMenu& popup = *Control->Cmd->Popup;
        ASSERT_TRUE(popup.isVisible());
        for (int i = 0; i < Control->Cmd->ItemCount(); ++i)
            if (Control->Cmd->Item(i)->text().toStdString() == Word)
                QTest::mouseClick(popup.windowHandle(), Qt::LeftButton, {},
                                  popup.actionGeometry(Control->Cmd->Item(i)).center());
    }
};

} // namespace

TEST(RecorderPanelTest, ShowsEachStatesCaptionFromTheStart) {
    RecorderPanel p;
    EXPECT_EQ(p.Panel->Caption().toStdString(), "RECORDER");
    // Counts down so that each Enter is a real change. The recorder starts in 0, and an upward
    // loop would begin by entering the state it is already in.
    for (int32_t s = RecStateCount - 1; s >= 0; --s) {
        p.Enter(s);
        EXPECT_EQ(p.Panel->Caption().toStdString(), Captions[static_cast<size_t>(s)]);
    }
}

TEST(RecorderPanelTest, ColoursFollowTheState) {
    RecorderPanel p;
    struct Case {
        int32_t State;
        unsigned Font, Background;
    };
    for (const Case& c :
         {Case{9, 0x0000FF, 0x0000A7}, Case{12, 0x00FF00, 0x00A700}, Case{0, 0x005F8F, 0x00324B}}) {
        p.Enter(c.State);
        // An unset colour becomes 0x80000000, which equals none of the expected values, so a
        // missing colour fails too.
        EXPECT_EQ(p.Panel->FontColour().value_or(1u << 31), c.Font) << c.State;
        EXPECT_EQ(p.Panel->Colour().value_or(1u << 31), c.Background) << c.State;
    }
}

TEST(RecorderPanelTest, AClickRunsTheStatesDefaultCommand) {
    RecorderPanel p;
    // Indexed by state. Each default must also be accepted there, because a refusal would make
    // NextState give -1: state 3 defaults to Review, which leads to 11.
    const std::vector<int32_t> defaults = {rcListen, rcPlay,  rcRecord, rcReview, rcPlay,
                                           rcRecord, rcStop,  rcStop,   rcPause,  rcStop,
                                           rcStop,   rcPause, rcPause};
    for (int32_t s = 0; s < RecStateCount; ++s) {
        p.Enter(s);
        p.Click(p.Panel);
        EXPECT_EQ(p.Rec->State, NextState(s, defaults[static_cast<size_t>(s)])) << s;
        EXPECT_EQ(p.Rec->LastCommand, defaults[static_cast<size_t>(s)]) << s;
    }

    // The same default twice is two commands; a double click is one.
    p.Enter(10);
    p.Click(p.Panel);
    EXPECT_EQ(p.Rec->State, 1);
    p.Enter(10);
    p.Click(p.Panel);
    EXPECT_EQ(p.Rec->State, 1) << "signalled though the token stayed Stop";
    p.Enter(0);
    QTest::mouseDClick(p.Window(), Qt::LeftButton, {}, p.At(p.Panel));
    // Two commands would have run Listen and then Stop, from 0 to 6 and back to 0. Ending in 6
    // shows that only one ran.
    EXPECT_EQ(p.Rec->State, 6);

    // Under the operator, 0 opens and 10 and 12 close.
    p.UserMode();
    // Outside user mode the same clicks would give Listen, Stop and Pause.
    for (auto [s, command] :
         std::vector<std::pair<int32_t, int32_t>>{{0, rcOpen}, {10, rcClose}, {12, rcClose}}) {
        p.Enter(s);
        p.Click(p.Panel);
        EXPECT_EQ(p.Rec->LastCommand, command) << s;
        EXPECT_EQ(p.Rec->State, NextState(s, command)) << s;
    }
}

TEST(RecorderPanelTest, TheMenuOffersTheAllowedCommands) {
    RecorderPanel p;
    for (int32_t s = 0; s < RecStateCount; ++s) {
        p.Enter(s);
        std::vector<std::string> expected;
        for (const std::string& word : MenuWords)
            if (NextState(s, CommandOf.at(word)) >= 0) expected.push_back(word);
        // In state 10 this expects Stop and Close: Buffer is accepted there as well, but has no
        // word in the menu.
        EXPECT_EQ(p.EnabledItems(), expected) << s;
        p.Control->Cmd->Popup->close();
    }
    p.UserMode();
    // The menu still opens in user mode, which EnabledItems checks, but without an enabled item.
    for (int32_t s : {0, 6, 8, 12}) {
        p.Enter(s);
        EXPECT_TRUE(p.EnabledItems().empty()) << s;
        p.Control->Cmd->Popup->close();
    }
}

TEST(RecorderPanelTest, AMenuChoiceStepsAndAStaleOneIsIgnored) {
    RecorderPanel p;
    p.Enter(8);
    // Called only for its side effect of opening the menu.
    p.EnabledItems();
    p.ChooseItem("Review");
    EXPECT_EQ(p.Rec->State, 11);
    EXPECT_EQ(p.Rec->LastCommand, rcReview);

    // Append is offered in 8; the state changes to 3 under the open menu.
    p.Enter(8);
    p.EnabledItems();
    p.Enter(3);
    // State 3 does not accept Append, so the click must leave the state, the last command and the
    // token as they were.
    p.ChooseItem("Append");
    EXPECT_EQ(p.Rec->State, 3);
    EXPECT_EQ(p.Rec->LastCommand, rcReview);
    EXPECT_NE(p.Control->Cmd->GetToken(), rcAppend);
}

namespace {

// The recorder over frame buffer 2, which follows a 12-channel device of index 0 and replays on
// the ticks of clock 0.
struct RecorderBufferFixture : DeviceFixture {
    // The members are built in this order, so the device, the frame buffer and the clock exist
    // before the recorder does.
    TScriptDevice* Live = MakeSourceDevice(0);
    TFrameBuffer* Frames = MakeFrameBuffer();
    TClock* Clock = Make<TClock>(D, 0);
    TRecorderControl* Control = Make<TRecorderControl>(D, 0);
    TRecState* Rec = Control->RecState;

    RecorderBufferFixture() {
        Clock->SetDivider(1);
        D->Activate();
        Frames->SetEnabled(true); // as while the run control runs
    }
    TFrameBuffer* MakeFrameBuffer() {
        auto* buffer = CreateWithChannels<TFrameBuffer>(D, nullptr, ChannelClassOf<TReplayChannel>);
        // The same index that the recorder's MachineMode and BufferControl carry, which ties this
        // buffer to them.
        buffer->SetIndex(2);
        buffer->FollowedDevice = 0;
        return buffer;
    }
    void Command(int32_t C) {
        // Takes the route of a menu choice, token first and then the update, instead of calling
        // StepCommand.
        Control->Cmd->SetToken(C);
        Control->Cmd->Signal(evUpdate, true);
    }
    void LiveFrame(int32_t Trigger) {
        // The count is set before the twelve channels deliver, so that all frames of one cycle
        // belong to the same trigger. Replay is later checked against these numbers.
        Data->GetTime()->Count = Trigger;
        for (int32_t c = 0; c < 12; ++c)
            NewFrame(c, 1e6, 0, Ramp(32, Trigger));
    }
    TReplayChannel* Replay(int32_t C) const {
        for (TComponent* child : Frames->GetComponents())
            if (auto* channel = dynamic_cast<TReplayChannel*>(child);
                channel && channel->Index == C)
                return channel;
        return nullptr;
    }
    // Recorder state, machine mode, frame buffer state and buffer control state.
    std::vector<int32_t> States() const {
        return {Rec->State, Control->MachineMode->State, Frames->State,
                Control->BufferControl->State};
    }
};

} // namespace

TEST_F(RecorderBufferFixture, MachineModeByStateAndTheFrameBufferFollowing) {
    // States 0 to 5 are mode 0, 6 to 9 mode 1 and 10 to 12 mode 2. The mode then picks the idle,
    // recording or replaying state expected of the buffer.
    const std::vector<int32_t> modes = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
    const int32_t bufferStates[] = {TBufferDevice::bsIdle, TBufferDevice::bsRecording,
                                    TBufferDevice::bsReplaying};
    EXPECT_EQ(Control->MachineMode->Index, 2);
    for (int32_t s = 0; s < RecStateCount; ++s) {
        Rec->SetState(s, true);
        const int32_t mode = modes[static_cast<size_t>(s)];
        EXPECT_EQ(Control->MachineMode->State, mode) << s;
        EXPECT_EQ(Frames->State, bufferStates[mode]) << s;
    }
}

TEST_F(RecorderBufferFixture, ListenReviewPauseAndResetWithoutAFile) {
    using B = TBufferDevice;
    using V = std::vector<int32_t>;
    EXPECT_EQ(States(), (V{0, 0, B::bsIdle, 0}));
    Command(rcListen);
    EXPECT_EQ(States(), (V{6, 1, B::bsRecording, 0}));
    // The first stored frames make the count positive, which steps 6 to 8 without a command.
    LiveFrame(1);
    EXPECT_EQ(States(), (V{8, 1, B::bsRecording, 0}));
    LiveFrame(2);
    // Kept as the reference for the rest of the test: reviewing and pausing must not change the
    // count, and only the reset empties it.
    const int32_t held = Frames->Buffer->GetCount();
    EXPECT_EQ(Rec->FrameCount, held);
    EXPECT_GT(held, 12);

    Command(rcReview);
    EXPECT_EQ(States(), (V{11, 2, B::bsReplaying, 0}));
    std::vector<int32_t> triggers;
    // Four ticks over two held triggers, so the replay has to wrap round once. Channel 11 is the
    // last of the twelve.
    for (int cycle = 0; cycle < 4; ++cycle) {
        Clock->Changed(nullptr);
        triggers.push_back(Replay(11)->GetTrigger());
    }
    EXPECT_EQ(triggers, (V{1, 2, 1, 2})) << "the held frames replay round";
    LiveFrame(3);
    EXPECT_EQ(Frames->Buffer->GetCount(), held) << "nothing recorded while reviewing";

    Command(rcPause);
    // Reaching 3 from 11 leaves the buffer control alone, which is why the frames survive the
    // pause.
    EXPECT_EQ(States(), (V{3, 0, B::bsIdle, 0}));
    EXPECT_EQ(Frames->Buffer->GetCount(), held) << "paused, the frames stay";
    Command(rcReset);
    EXPECT_EQ(States(), (V{0, 0, B::bsIdle, 0}));
    EXPECT_EQ(Frames->Buffer->GetCount(), 0);
    EXPECT_EQ(Rec->FrameCount, 0);
}
