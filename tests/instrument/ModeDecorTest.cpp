/*
 * Checks what follows the scope mode and the tool buttons: state controls that keep one value per
 * mode, and decorators that show or hide a panel. SetMode and button clicks drive the tests, and
 * the results are read from the control's value, the events a log has heard, or the panel's hidden
 * flag. Widgets get their control through BindTo, and the director is activated before the
 * behaviour is tried.
 */
#include "display/ScopeWidget.h"
#include "instrument/SwitchFixture.h"

namespace {

// Keeps one value per scope mode, as a channel keeps its settings.
class TModeMemory : public TStateControl {
public:
    using TStateControl::TStateControl;

    int32_t Value = 0;
    bool Swaps = true;
    int Refreshes = 0;

    bool SwitchState(TSwitch* Switch) override {
        if (!Swaps) return false;
        // The old value is stored before the index moves, and the new one is read after. With 5 in
        // SCOPE and nothing kept for LOGIC, a switch to LOGIC files 5 under SCOPE and returns 0.
        // Moving the index first would overwrite the value of the new mode.
        TState* state = GetState(0);
        state->SetValue(Value);
        state->SetIndex(Switch->ScopeMode);
        Value = std::get<int32_t>(state->GetValue());
        return true;
    }
    void Refresh() override { ++Refreshes; }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override {
        TStateControl::Create(Owner, AIndex);
        // The count comes first, since SetState does nothing for an index outside the states. The
        // state is created under this control, which therefore owns and frees it.
        SetStateCount(1);
        SetState(0, TState::Create(this, {0, 0, 0, 0, 0, 0, 0, 0}, TStateType::Integer));
    }
};

struct DecorFixture : SwitchFixture {
    template <class W> static W* BindTo(W* Widget, QWidget* Control) {
        // The control is set before Bind. The widget is returned so that a test can make and bind
        // it in one expression.
        Widget->SetControl(Control);
        Widget->Bind();
        return Widget;
    }
    // A tool button widget of Key on a button of its own.
    TToolButton* Tool(uint8_t Key) {
        auto* button = new TSpeedButton(&Form);
        // All buttons may be up, so a second click releases the tool, and each key has a group of
        // its own, so pressing one tool does not raise another.
        button->SetAllowAllUp(true);
        button->SetGroupIndex(100 + Key);
        auto* tool = BindTo(Make<TToolButton>(D, 0), button);
        tool->ToolKey = Key;
        tool->SetEnabled(true);
        return tool;
    }
    // The hidden flag is tested because isVisible would also be false while the parent window is
    // not on screen.
    static bool Shown(const QWidget* Control) { return !Control->isHidden(); }
};

} // namespace

TEST_F(DecorFixture, StateControlKeepsAValuePerMode) {
    auto* memory = Make<TModeMemory>(D, 0);
    auto* log = Make<TEventLog>(D, 0);
    log->Source = memory;
    D->Activate();
    // Counted after activation, so that only what the mode switches cause is compared.
    const int refreshesAtStart = memory->Refreshes;
    const size_t heardAtStart = log->Heard.size();

    memory->Value = 5;
    SetMode(smLogic);
    EXPECT_EQ(memory->Value, 0) << "nothing kept for LOGIC yet";
    memory->Value = 7;
    SetMode(smScope);
    EXPECT_EQ(memory->Value, 5);
    SetMode(smLogic);
    EXPECT_EQ(memory->Value, 7);
    EXPECT_EQ(memory->Refreshes - refreshesAtStart, 3);
    EXPECT_EQ(log->Heard.size() - heardAtStart, 3u);
    EXPECT_EQ(log->Heard.back(), memory->DefaultEvent);

    // When SwitchState returns false, the value stays and there is neither a refresh nor an event.
    memory->Swaps = false;
    SetMode(smScope);
    EXPECT_EQ(memory->Value, 7);
    EXPECT_EQ(memory->Refreshes - refreshesAtStart, 3);
    EXPECT_EQ(log->Heard.size() - heardAtStart, 3u);
}

TEST_F(DecorFixture, StateControlFreesOnlyTheStatesItOwns) {
    auto* memory = Make<TModeMemory>(D, 0);
    auto* elsewhere = TState::Create(D, {1, 2}, TStateType::Double);
    const int owned = memory->ComponentCount();
    memory->SetStateCount(3);
    // States added by raising the count start as null, and indices outside 0 to 2 read as null
    // too.
    EXPECT_EQ(memory->GetState(2), nullptr);
    EXPECT_EQ(memory->GetState(3), nullptr);
    EXPECT_EQ(memory->GetState(-1), nullptr);
    memory->SetState(3, elsewhere); // outside the states: nothing
    memory->SetState(1, elsewhere);
    EXPECT_EQ(memory->GetState(1), elsewhere);

    // The new state adds one component and the freed one takes one away, so the count stays equal.
    memory->SetState(0, TState::Create(memory, {3}, TStateType::Boolean));
    EXPECT_EQ(memory->ComponentCount(), owned) << "the replaced own state is freed";
    memory->SetStateCount(0);
    EXPECT_EQ(memory->ComponentCount(), owned - 1);
    EXPECT_EQ(elsewhere->GetOwner(), D) << "a state of another owner stays";
    EXPECT_EQ(std::get<double>(elsewhere->GetValue()), 1.0);
}

TEST_F(DecorFixture, ModeDecorShowsItsPanelInTheModesOfItsMask) {
    TPanel* panel = Form.AWGFrame;
    auto* decor = BindTo(Make<TModeDecor>(D, 0), panel);
    decor->ModeMask = 1u << smBand;
    D->Activate();
    for (bool inverted : {false, true}) {
        decor->SetInverted(inverted);
        for (uint8_t mode = 0; mode < ScopeModeCount; ++mode) {
            SetMode(mode);
            // Inverting swaps the two outcomes: the panel is then hidden in BAND and shown in the
            // other modes.
            EXPECT_EQ(Shown(panel), (mode == smBand) != inverted)
                << "mode " << int{mode} << (inverted ? ", inverted" : "");
            EXPECT_TRUE(panel->isEnabled()) << "shown or hidden, never disabled";
        }
    }
}

TEST(ModeDecor, ModesOutsideTheMaskBits) {
    // With all 32 bits set, only the range can exclude a mode. Shifting a 32-bit value by 32 or
    // more, or by a negative count, is undefined in C++, so such modes must be answered without a
    // shift.
    const std::vector<std::pair<int32_t, bool>> cases = {
        {0, true}, {31, true}, {32, false}, {255, false}, {-1, false}};
    for (const auto& [mode, in] : cases)
        EXPECT_EQ(TModeDecor::InModeMask(0xFFFFFFFFu, mode), in) << "mode " << mode;
}

TEST_F(DecorFixture, ToolDecorFollowsTheEnabledButtonOfItsKey) {
    TPanel* panel = Form.AWGFrame;
    auto* decor = BindTo(Make<TToolDecor>(D, 0), panel);
    decor->ToolKey = tkWave;
    TToolButton* other = Tool(tkSave);
    TToolButton* wave = Tool(tkWave);
    D->Activate();
    decor->SetEnabled(false);
    ASSERT_FALSE(Shown(panel));

    other->Button()->click();
    ASSERT_TRUE(other->GetDown());
    EXPECT_FALSE(Shown(panel)) << "another key";

    wave->SetEnabled(false);
    // The press is made with SetDown and Changed, so it does not depend on a disabled button
    // accepting a click.
    wave->Button()->SetDown(true);
    wave->Changed(wave->Button());
    ASSERT_TRUE(wave->GetDown());
    EXPECT_FALSE(Shown(panel)) << "a disabled button";

    wave->SetEnabled(true);
    // The button is raised again so that the next click presses it.
    wave->Button()->SetDown(false);
    wave->Changed(wave->Button());
    EXPECT_FALSE(Shown(panel));
    wave->Button()->click();
    EXPECT_TRUE(Shown(panel)) << "the tool is down";
    wave->Button()->click();
    EXPECT_FALSE(Shown(panel)) << "the tool is up again";
}

TEST_F(DecorFixture, GeneratorFrameInWaveModeOrWhileTheWaveToolIsDown) {
    TFrameWave* frame = Form.AWGFrame;
    auto* decorator = BindTo(Make<TDecorator>(D, 0), frame);
    auto* mode = Make<TModeDecor>(D, 0);
    mode->ModeMask = 1u << smWave;
    auto* tool = Make<TToolDecor>(D, 0);
    tool->ToolKey = tkWave;
    // The two members have no control of their own; the decorator alone is bound to the frame and
    // shows it when at least one member asks for it.
    decorator->SetMember(0, mode);
    decorator->SetMember(1, tool);
    TToolButton* wave = Tool(tkWave);
    D->Activate();
    EXPECT_FALSE(Shown(frame)) << "SCOPE, tool up";

    SetMode(smWave);
    EXPECT_TRUE(Shown(frame)) << "WAVE";
    wave->Button()->click();
    EXPECT_TRUE(Shown(frame)) << "WAVE, tool down";
    SetMode(smLogic);
    EXPECT_TRUE(Shown(frame)) << "LOGIC, tool down";
    wave->Button()->click();
    EXPECT_FALSE(Shown(frame)) << "LOGIC, tool up";
}
