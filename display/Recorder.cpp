/*
 * Runs the recorder as a state machine of thirteen states, whose number indexes the tables here
 * for transitions, allowed commands, captions, colours and modes. Frame counts from the buffer,
 * menu commands and the automatic user all enter through TRecState::StepCommand, which drops what
 * the current state does not accept. The resulting state events drive the menu, the caption, the
 * machine mode and the buffer control. They also return to TRecUser, which on a simulated link
 * answers a new state with the next command. TRecorderControl creates and owns these parts.
 */
#include "display/Recorder.h"

#include "display/Display.h"
#include "display/RecorderFile.h"

#include "kernel/Clock.h"
#include "kernel/Director.h"
#include "kernel/Words.h"
#include "link/KyrLink.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "widgets/Controls.h"
#include "widgets/MainForm.h"
#include "widgets/SimpleWidgets.h"

namespace Recorder {

namespace {

// Guards the table lookups by state, since indices such as the -1 of TRecMode before its first
// state event would read outside the arrays.
bool IsRecState(int32_t State) {
    return State >= 0 && State < RecStateCount;
}

} // namespace

// One bit mask per state, bit n standing for command n. State 1 has 34 = 2 + 32, bits 1 and 5,
// which are the Play and Close rows, the only ones with a target in column 1 below. A change to
// one table needs the matching change in the other.
const std::array<uint32_t, RecStateCount> TRecState::AllowedCommandTable = {
    280, 34, 33, 2968, 34, 33, 4188, 100, 5640, 36, 100, 1304, 1056};

// Rows are commands after MapInput, columns the state being left, and -1 means no transition.
// Listening from state 0 takes the Record row to 6, the first frame takes Buffer to 8, Stop leads
// to 3, and Empty leads back to 0.
const std::array<std::array<int32_t, RecStateCount>, 8> TRecState::TransitionTable = {{
    // From state: 0   1   2   3   4   5   6   7   8   9  10  11  12
    {6, -1, 7, 8, -1, 9, -1, -1, -1, -1, -1, 8, -1},      // Record
    {-1, 10, -1, 11, 12, -1, -1, -1, 11, -1, -1, 10, -1}, // Play
    {-1, -1, -1, 0, -1, -1, 0, 2, 3, 5, 1, 3, 4},         // Stop
    {2, -1, -1, 2, -1, -1, 7, -1, 7, -1, -1, 7, -1},      // New
    {1, -1, -1, 1, -1, -1, 7, -1, 9, -1, -1, 10, -1},     // Open
    {-1, 0, 0, -1, 0, 3, -1, 0, -1, 3, 0, -1, 0},         // Close
    {-1, -1, -1, -1, -1, -1, 8, 9, -1, -1, 12, -1, -1},   // Buffer
    {-1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // Empty
}};

void TRecState::Create(TComponent* Owner, int32_t AIndex) {
    TAutomaton::Create(Owner, AIndex);
    AllowedCommands.assign(AllowedCommandTable.begin(), AllowedCommandTable.end());
    for (const auto& row : TransitionTable)
        Transitions.emplace_back(row.begin(), row.end());
    Previous = -1;
}

// The five inputs from rcListen to rcAppend share rows with basic commands, so the transition
// table needs only eight: rcListen acts as rcRecord and rcAppend as rcOpen. Other inputs pass
// unchanged. Aliases must keep one entry for each input in that range, in enum order.
int32_t TRecState::MapInput(int32_t Input) const {
    static constexpr std::array<int32_t, 5> Aliases = {rcRecord, rcPlay, rcStop, rcStop, rcOpen};
    return Input >= rcListen && Input <= rcAppend ? Aliases[static_cast<size_t>(Input - rcListen)]
                                                  : Input;
}

// The count is stored in any state, but the step takes effect only where accepted: rcBuffer moves
// 6 to 8, 7 to 9 and 10 to 12, and rcEmpty moves 3 to 0.
void TRecState::SetFrameCount(int32_t K) {
    FrameCount = K;
    StepCommand(K == 0 ? rcEmpty : rcBuffer, false);
}

void TRecState::StepCommand(int32_t Command, bool FromUser) {
    // The range test must come first, because shifting a 32-bit value by a negative amount or by
    // more than 31 is undefined.
    if (Command < 0 || Command > 31 || (InputMask() & (uint32_t{1} << Command)) == 0) return;
    // Set only for an accepted command, and before the step, so that code run from within Step
    // already sees who gave it.
    UserCommand = FromUser;
    Step(Command);
}

void TRecState::Update(TActor* Sender, TActorEvent Event) {
    if (auto* buffer = dynamic_cast<TBufferDevice*>(Sender);
        buffer && buffer->Index == BufferIndex && Event == evReset)
        buffer->Subscribe(this, true);
    TAutomaton::Update(Sender, Event);
    if (auto* buffer = IsMessage<TBufferDevice>(EventMask({evUpdate, evState}), true, BufferIndex))
        SetFrameCount(buffer->Buffer->GetCount());
    else if (auto* cmd = IsClassMessage<TRecCmd>(EventMask({evReset, evUpdate}), true))
        StepCommand(cmd->GetToken(), false);
    else if (auto* user = IsClassMessage<TRecUser>(EventBit(evUpdate), true))
        StepCommand(user->Command, true);
    else if (auto* user = IsClassMessage<TRecUser>(EventBit(evEnable), true)) {
        // Only a real change is signalled. It goes out as evUpdate since the state itself stays,
        // and TRecCmd listens for that event to rebuild its defaults and mask.
        if (UserMode == user->Enabled) return;
        UserMode = user->Enabled;
        Signal(evUpdate, true);
    }
}

// The command a click on the control gives in each state. Follow replaces three of them in user
// mode.
const std::array<int32_t, RecStateCount> TRecCmd::Defaults = {
    rcListen, rcPlay,  rcRecord, rcReview, rcPlay,  rcRecord, rcStop,
    rcStop,   rcPause, rcStop,   rcStop,   rcPause, rcPause};

void TRecCmd::Create(TComponent* Owner, int32_t AIndex) {
    TTokenMenu::Create(Owner, AIndex);
    SetKind(evUpdate);
    SetIndexWords(Vocabulary);
    SetTokens(Shown);
    DisabledMask = AllRecCommands;
}

int32_t TRecCmd::DefaultCommand() const {
    return IsRecState(State) ? DefaultCommands[static_cast<size_t>(State)] : -1;
}

// Starts from the table each time, so overrides from user mode vanish when it ends. A set bit in
// DisabledMask disables a command; in user mode or with an unknown state all recorder commands
// stay disabled.
void TRecCmd::Follow(const TRecState& Recorder) {
    State = Recorder.State;
    DefaultCommands = Defaults;
    if (Recorder.UserMode) {
        DefaultCommands[0] = rcOpen;
        DefaultCommands[10] = rcClose;
        DefaultCommands[12] = rcClose;
    }
    DisabledMask = AllRecCommands;
    if (!Recorder.UserMode && IsRecState(State))
        DisabledMask &= ~Recorder.AllowedCommands[static_cast<size_t>(State)];
}

// Calls TActor::Changed directly, so the check for disabled items in this class's Changed does not
// apply to a click.
void TRecCmd::Click() {
    SetToken(DefaultCommand());
    TActor::Changed(nullptr);
}

void TRecCmd::Activate() {
    if (Control) TControlHooks::Of(Control).OnClick = [this](QWidget*) { Click(); };
    TTokenMenu::Activate();
}

// The click handler captures this object, so it must be removed from the control before the menu
// goes away.
void TRecCmd::Deactivate() {
    TTokenMenu::Deactivate();
    if (TControlHooks* hooks = Control ? TControlHooks::Find(Control) : nullptr)
        hooks->OnClick = nullptr;
}

// A disabled item's change ends here and never reaches TTokenMenu. Item positions are mapped to
// token indices first, as the disabled test works on the latter.
void TRecCmd::Changed(void* Sender) {
    for (int i = 0; i < ItemCount(); ++i)
        if (Item(i) == Sender && IsDisabled(Tokens->ItemToIndex(i))) return;
    TTokenMenu::Changed(Sender);
}

void TRecCmd::Update(TActor* Sender, TActorEvent Event) {
    TTokenMenu::Update(Sender, Event);
    if (auto* recorder = IsClassMessage<TRecState>(EventMask({evReset, evUpdate, evState}), true))
        Follow(*recorder);
}

TRecModePalette::TRecModePalette(TComponent* Owner, int AIndex) : TPalette(Owner, AIndex) {
    // One pair per recorder state, in state order, because Update uses the state as Entry without
    // a range check.
    Entries = {{11, 2}, {12, 2}, {13, 2}, {11, 1}, {12, 1}, {13, 1}, {13, 2},
               {13, 2}, {13, 0}, {13, 0}, {12, 2}, {12, 0}, {12, 0}};
}

void TRecModePalette::Update(TActor* Sender, TActorEvent Event) {
    TPalette::Update(Sender, Event);
    if (auto* recorder = IsClassMessage<TRecState>(EventMask({evReset, evState}), true)) {
        Entry = recorder->State;
        Notify(this, evDefault);
    }
}

const std::array<const char*, RecStateCount> TRecMode::Captions = {
    "RECORDER", "Play",      "Ready",     "PAUSED", "PAUSED",    "PAUSED", "Listen",
    "Record",   "LISTENING", "RECORDING", "Play",   "REVIEWING", "PLAYING"};

void TRecMode::Create(TComponent* Owner, int32_t AIndex) {
    TIndexWidget::Create(Owner, AIndex);
    // -1 stands for no state heard yet, for which GetName returns a dash.
    Minimum = -1;
    ItemIndex = -1;
    Make<TCaptionWidget>(this, -1);
    Palette = Make<TRecModePalette>(this, -1);
    TColorWidget::CreateWithPalette(this, Palette);
}

std::string TRecMode::GetName() const {
    return IsRecState(ItemIndex) ? Captions[static_cast<size_t>(ItemIndex)] : "-";
}

void TRecMode::Update(TActor* Sender, TActorEvent Event) {
    TIndexWidget::Update(Sender, Event);
    if (auto* recorder = IsClassMessage<TRecState>(EventMask({evReset, evState}), true)) {
        SetItemIndex(recorder->State);
        Signal(evUpdate, true);
    }
}

void TRecUser::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // Update waits for this actor's own evEnable to decide as soon as it is enabled.
    AcceptMask |= EventBit(evEnable);
}

void TRecUser::SetEnabled(bool Value) {
    // The countdown restarts only on the change from disabled to enabled, and before the base
    // call, so that reactions to enabling find the new count.
    if (Value && !Enabled) Countdown = StartCountdown;
    TActor::SetEnabled(Value);
}

// Chooses the next command from the recorder's last known state. From state 0 it opens once per
// enabling, when the countdown has reached 1; Open leads to state 1, whose state event brings
// rcPlay and so state 10. States 10 and 12 give no command, so a replay runs on until something
// else stops it, and then 1 or 4 starts it again.
void TRecUser::Decide() {
    if (!Enabled) return;
    int32_t command = -1;
    switch (RecorderState) {
    case 0:
        if (Countdown == 1) {
            command = rcOpen;
            // Cleared before the signal below, because the resulting state changes may call Decide
            // again; at 0 neither the clock nor a return to state 0 opens again.
            Countdown = 0;
        }
        break;
    case 1:
    case 4:
        command = rcPlay;
        break;
    case 2:
    case 5:
    case 7:
    case 9:
        command = rcClose;
        break;
    case 3:
        command = rcReset;
        break;
    case 6:
        command = rcStop;
        break;
    case 8:
    case 11:
        command = rcPause;
        break;
    default:
        break;
    }
    if (command < 0) return;
    Command = command;
    Signal(evUpdate, true);
}

void TRecUser::Update(TActor* Sender, TActorEvent Event) {
    if (auto* clock = dynamic_cast<TClock*>(Sender); clock && clock->Index == 0) {
        if (Event == evReset) {
            Clock = clock;
            clock->Subscribe(this, true);
        } else if (Event == evDeath && clock == Clock) {
            // Dropping the pointer at the clock's death keeps later messages from being compared
            // with a destroyed object.
            Clock = nullptr;
        }
    }
    TActor::Update(Sender, Event);
    if (Clock && IsMessage<TClock>(EventBit(evUpdate), MessageSender == Clock, -1)) {
        // The count stops at 1 rather than 0, so each further clock update decides again until
        // state 0 is reached and the open command uses it up.
        if (Countdown > 1)
            --Countdown;
        else if (Countdown == 1)
            Decide();
    } else if (auto* recorder = IsClassMessage<TRecState>(EventMask({evReset, evState}), true)) {
        RecorderState = recorder->State;
        // A reset only supplies the state; commands follow from actual state changes.
        if (Event == evState) Decide();
    } else if (auto* device = IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        DeviceIndex = device->Index;
        const TKyrLink* link = device->GetLink();
        // A device without a link counts as not simulated, so selecting one turns the automatic
        // user off.
        const bool simulated = link && link->IsSimulated();
        if (simulated != Enabled) SetEnabled(simulated);
    } else if (IsMessage<TRecUser>(EventBit(evEnable), MessageSender == this, -1)) {
        Decide();
    }
}

const std::array<int32_t, RecStateCount> TRecMachineMode::ModeTable = {0, 0, 0, 0, 0, 0, 1,
                                                                       1, 1, 1, 2, 2, 2};

void TRecMachineMode::Update(TActor* Sender, TActorEvent Event) {
    TMachineMode::Update(Sender, Event);
    if (auto* recorder = IsClassMessage<TRecState>(EventMask({evReset, evState}), true);
        recorder && IsRecState(recorder->State)) {
        SetState(ModeTable[static_cast<size_t>(recorder->State)], false);
        FollowOnDisplay();
    }
}

// Until the scope channels choose their sources, the replay reaches the screen this way. The
// buffer this mode drives has the mode's index.
void TRecMachineMode::FollowOnDisplay() {
    if (!Director) return;
    // Mode 2 covers recorder states 10 to 12; leaving them returns the displays to the interim
    // device.
    const int32_t device = State == 2 ? Index : TScopeDisplay::InterimDevice;
    for (TComponent* child : Director->GetComponents())
        if (auto* display = dynamic_cast<TScopeDisplay*>(child)) display->FollowDevice(device);
}

// Gives the buffer action for a state, or -1 to leave the buffer alone. State 3 replays only when
// reached from 5 or 9: closing in 9 leads to 3 and replays, while stopping in 8 also leads to 3
// but keeps the buffer as it is.
int32_t TRecBufferControl::ControlStateFor(int32_t State, int32_t Previous) {
    switch (State) {
    case 0:
    case 1:
    case 2:
    case 7:
        return bcClear;
    case 3:
        return Previous == 5 || Previous == 9 ? bcReplay : -1;
    default:
        return -1;
    }
}

// Each entry is an action on the frame buffer (clear it, replay what it holds), so it is
// signalled even when the control's state stays.
void TRecBufferControl::Update(TActor* Sender, TActorEvent Event) {
    TBufferControl::Update(Sender, Event);
    // Resets are left out, so merely hearing of a recorder in state 0 does not clear the buffer.
    if (auto* recorder = IsClassMessage<TRecState>(EventBit(evState), true)) {
        const int32_t state = ControlStateFor(recorder->State, recorder->Previous);
        if (state >= 0) SetState(state, true);
    }
}

void TRecorderControl::Bind() {
    // The control is set before the base binds; without a main form or capture frame it stays as
    // it was.
    if (auto* form = dynamic_cast<TMainForm*>(DirectorForm()); form && form->CaptureFrame)
        SetControl(form->CaptureFrame->DataRecorder);
    TWidget::Bind();
}

void TRecorderControl::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    Handler = OwnerActor();
    RecState = Make<TRecState>(this, -1);
    Cmd = Make<TRecCmd>(this, -1);
    Mode = Make<TRecMode>(this, -1);
    Make<TRecStream>(this, -1);
    User = Make<TRecUser>(this, -1);
    // The index doubles as the device number that FollowOnDisplay shows during replay, so it must
    // match the buffer being driven.
    MachineMode = Make<TRecMachineMode>(this, 2);
    BufferControl = Make<TRecBufferControl>(this, 2);
}

} // namespace Recorder
