#pragma once
// The recorder: one automaton of 13 states and 13 commands decides whether the instrument
// listens, records, plays or reviews; the capture frame's DataRecorder panel shows its state and
// takes commands (a click runs the state's default, the popup menu offers the allowed ones); with
// the simulated device an operator issues the commands by itself. The state also sets the frame
// buffer's machine mode and its buffer control.

#include "kernel/Robot.h"
#include "scope/BufferDevice.h"
#include "scope/Machine.h"
#include "widgets/Colour.h"
#include "widgets/TokenList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TClock;

namespace Recorder {

// Commands, the vocabulary positions of the command menu.
enum : int32_t {
    rcRecord,
    rcPlay,
    rcStop,
    rcNew,
    rcOpen,
    rcClose,
    rcBuffer,
    rcEmpty,
    rcListen,
    rcReview,
    rcPause,
    rcReset,
    rcAppend
};

constexpr int32_t RecCommandCount = 13;
constexpr int32_t RecStateCount = 13;
// Every command.
constexpr uint32_t AllRecCommands = (uint32_t{1} << RecCommandCount) - 1;

class TRecState : public TAutomaton {
public:
    explicit TRecState(TComponent* Owner, int AIndex = -1) : TAutomaton(Owner, AIndex) {}

    // Per state, bit c: command c is accepted.
    static const std::array<uint32_t, RecStateCount> AllowedCommandTable;
    // Per command 0..7 (after aliasing) and state, the next state; -1 stays.
    static const std::array<std::array<int32_t, RecStateCount>, 8> TransitionTable;

    // The automaton's own fields under the recorder's names.
    std::vector<uint32_t>& AllowedCommands = InputMasks;
    // The command last accepted, not its alias.
    int32_t& LastCommand = LastInput;
    int32_t& Previous = PreviousState;
    // Frames held by the frame buffer.
    int32_t FrameCount = 0;
    // The operator works the recorder: the menu offers nothing.
    bool UserMode = false;
    // The frame buffer followed.
    int32_t BufferIndex = 2;
    // The last accepted command came from the operator.
    bool UserCommand = false;

    // Commands 8..12 act as 0, 1, 2, 2, 4.
    int32_t MapInput(int32_t Input) const override;
    // k = 0 steps Empty, any other count Buffer.
    void SetFrameCount(int32_t K);
    // Steps the automaton, noting whether an accepted command came from the operator.
    void StepCommand(int32_t Command, bool FromUser);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The panel's command menu; a click on the panel runs the state's default command.
class TRecCmd : public TTokenMenu {
public:
    explicit TRecCmd(TComponent* Owner, int AIndex = -1) : TTokenMenu(Owner, AIndex) {}

    static constexpr const char* Vocabulary =
        "Record,Play,Stop,New,Open,Close,Buffer,Empty,Listen,Review,Pause,Reset,Append";
    static constexpr const char* Shown = "Listen,Record,Review,Play,Pause,Stop,Reset,New,Open,"
                                         "Append,Close";
    static const std::array<int32_t, RecStateCount> Defaults;

    std::array<int32_t, RecStateCount> DefaultCommands = Defaults;
    int32_t State = 0;

    // The default command of the current state.
    int32_t DefaultCommand() const;
    // A click on the panel: the default command, signalled even when it is the current token.
    void Click();

    void Activate() override;
    void Deactivate() override;
    // A menu choice whose command the state no longer allows is ignored.
    void Changed(void* Sender) override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void Follow(const TRecState& Recorder);
};

// The panel's colours by recorder state.
class TRecModePalette : public TPalette {
public:
    explicit TRecModePalette(TComponent* Owner, int AIndex = -1);

    void Update(TActor* Sender, TActorEvent Event) override;
};

// The panel's caption by recorder state. A plain list: captions repeat.
class TRecMode : public TIndexWidget {
public:
    explicit TRecMode(TComponent* Owner, int AIndex = -1) : TIndexWidget(Owner, AIndex) {}

    static const std::array<const char*, RecStateCount> Captions;

    TRecModePalette* Palette = nullptr;

    int32_t GetCount() const override { return RecStateCount; }
    // The caption of the state; "-" before the recorder's first state.
    std::string GetName() const override;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The automatic operator of the simulated device: enabled exactly while the selected capture
// device's link is the simulated one; opens the data file about ten frame-clock ticks after it
// starts, then plays it and closes whatever else comes.
class TRecUser : public TActor {
public:
    explicit TRecUser(TComponent* Owner, int AIndex = -1) : TActor(Owner, AIndex) {}

    static constexpr int32_t StartCountdown = 10;

    int32_t Countdown = StartCountdown;
    int32_t RecorderState = 0;
    // The selected capture device.
    int32_t DeviceIndex = -1;
    int32_t Command = -1;
    // The frame clock (index 0) once it has reset.
    TClock* Clock = nullptr;

    // Each enabling restarts the countdown.
    void SetEnabled(bool Value) override;
    // The command for the recorder's state, signalled as Update; nothing while disabled.
    void Decide();

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The frame buffer's machine mode by recorder state: live, recording side, replay side.
class TRecMachineMode : public TMachineMode {
public:
    explicit TRecMachineMode(TComponent* Owner, int AIndex = 2) : TMachineMode(Owner, AIndex) {}

    static const std::array<int32_t, RecStateCount> ModeTable;

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    // The scope display's data views follow the frame buffer while it replays, else the first
    // capture device.
    void FollowOnDisplay();
};

// The frame buffer's buffer control, set by the recorder's state changes.
class TRecBufferControl : public TBufferControl {
public:
    explicit TRecBufferControl(TComponent* Owner, int AIndex = 2) : TBufferControl(Owner, AIndex) {}

    // The control state for entering State from Previous; -1 leaves it.
    static int32_t ControlStateFor(int32_t State, int32_t Previous);

    void Update(TActor* Sender, TActorEvent Event) override;
};

// Bound to the capture frame's DataRecorder panel; owns the recorder's cast.
class TRecorderControl : public TWidget {
public:
    using TWidget::TWidget;

    TRecState* RecState = nullptr;
    TRecCmd* Cmd = nullptr;
    TRecMode* Mode = nullptr;
    TRecUser* User = nullptr;
    TRecMachineMode* MachineMode = nullptr;
    TRecBufferControl* BufferControl = nullptr;

    void Bind() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

} // namespace Recorder
