/*
 * Tests the button, LED, caption, decor and decorator widgets on real Qt controls in a shown
 * window. A test builds its widgets under a root director, activates that director, then drives
 * the widgets through setters, signals or a mouse click and checks both the widget's state and
 * what its control shows. Time comes from a manual application that the LED test advances by exact
 * spans. The application has to be in place before the director is made and stay until the
 * director is freed.
 */
#include "widgets/SimpleWidgets.h"

#include "WidgetFixture.h"
#include "kernel/Clock.h"
#include "kernel/ManualApplication.h"
#include "widgets/Controls.h"

#include <gtest/gtest.h>

namespace {

// One millisecond in the units App.Run takes, so 39 * 5 * Ms spans 39 ticks of a clock with
// interval 5.
constexpr int64_t Ms = 1000;

struct SimpleFixture : TShownWindow {
    TManualApplication App;
    TFormDirector* Director;

    SimpleFixture() {
        SetApplicationSeam(&App);
        Director = Make<TFormDirector>(&Top);
    }
    // The director is freed first, while the seam is still set; App and the window are destroyed
    // only after this body has run.
    ~SimpleFixture() {
        TComponent::Free(Director);
        SetApplicationSeam(nullptr);
    }
};

} // namespace

TEST(ButtonWidget, FollowsItsButtonAndSignalsItsClicks) {
    SimpleFixture f;
    auto* button = new TSpeedButton(&f.Top);
    // A group that allows all up lets a click release a pressed button, so the click below turns
    // Down from true to false.
    button->SetGroupIndex(3);
    button->SetAllowAllUp(true);
    button->setGeometry(0, 0, 40, 20);
    button->show();
    auto* widget = Make<TBound<TButtonWidget>>(f.Director, 0, button);
    widget->SetDown(true);
    EXPECT_TRUE(button->Down());
    f.Director->Activate();
    // Drops what activation sent, so that the count covers the click alone.
    f.Director->Received.clear();
    f.Click(button);
    EXPECT_FALSE(widget->GetDown());
    EXPECT_EQ(f.Director->Count(widget, widget->Kind), 1);
    f.Director->Deactivate();
    EXPECT_EQ(button->OnClick, nullptr);
    EXPECT_FALSE(button->isEnabled());
}

TEST(LedWidget, FlashStatesFallBackAfterTheHoldTime) {
    SimpleFixture f;
    auto* shape = new TShape(&f.Top);
    auto* led = Make<TBound<TLedWidget>>(f.Director, 0, shape);
    auto* clock = Make<TTimerClock>(f.Director, 0);
    clock->SetInterval(5);
    f.Director->Activate();
    // The hold of 200 ms is counted in clock ticks: 200 / 5 = 40.
    EXPECT_EQ(led->HoldTicks, 40);
    EXPECT_EQ(led->State, 1);
    EXPECT_EQ(shape->BrushColour(), 0u);

    // State 2 is held for 40 ticks: after 39 it still stands, and the 40th brings back state 1 and
    // its colour.
    led->SetState(2);
    EXPECT_EQ(shape->BrushColour(), 65280u);
    f.App.Run(39 * 5 * Ms, true);
    EXPECT_EQ(led->State, 2);
    f.App.Run(5 * Ms, true);
    EXPECT_EQ(led->State, 1);
    EXPECT_EQ(shape->BrushColour(), 0u);

    // State 3 does not flash: 100 ticks, well past the hold of 40, leave it alone.
    led->SetState(3);
    f.App.Run(100 * 5 * Ms, true);
    EXPECT_EQ(led->State, 3);

    // State 6 is out of range and leaves the LED at 3. A new colour for the current state is
    // painted at once.
    led->SetState(6);
    EXPECT_EQ(led->State, 3);
    led->SetColour(3, 0x123456);
    EXPECT_EQ(shape->BrushColour(), 0x123456u);
    led->SetColour(6, 1);

    // Disabling forces state 0, and a state set while disabled is not taken.
    led->SetEnabled(false);
    EXPECT_EQ(led->State, 0);
    led->SetState(4);
    EXPECT_EQ(led->State, 0);
}

TEST(LedWidget, AClockBelowOneMillisecondCountsAsOne) {
    SimpleFixture f;
    auto* led = Make<TBound<TLedWidget>>(f.Director, 0, new TShape(&f.Top));
    Make<TTimerClock>(f.Director, 0)->SetInterval(0);
    Make<TTimerClock>(f.Director, 1)->SetInterval(7); // not the clock with index 0
    f.Director->Activate();
    // The interval of 0 is raised to 1, which gives 200 / 1 ticks.
    EXPECT_EQ(led->HoldTicks, 200);
}

TEST(CaptionWidget, ShowsItsSourcesName) {
    SimpleFixture f;
    auto* panel = new TPanel(&f.Top);
    auto* owner = Make<TBound<TButtonWidget>>(f.Director, 0, panel);
    // Without a control of its own the caption borrows its owner's panel, hence OwnControl is
    // false.
    auto* caption = Make<TCaptionWidget>(owner, -1);
    EXPECT_EQ(caption->Control, panel);
    EXPECT_FALSE(caption->OwnControl);
    f.Director->Activate();
    owner->Name = "50 mV";
    owner->Signal(evChange, true);
    EXPECT_EQ(panel->Caption(), "50 mV");
    // The new name alone does not repaint the panel; it appears with the next event that the
    // caption accepts.
    owner->Name = "1 V";
    owner->Signal(evError, true); // not in its mask
    EXPECT_EQ(panel->Caption(), "50 mV");
    owner->Signal(evUpdate, true);
    EXPECT_EQ(panel->Caption(), "1 V");
    EXPECT_EQ(caption->GetName(), "1 V");
}

TEST(Decor, ShownWhileActiveAndEnabledOrInverted) {
    SimpleFixture f;
    auto* panel = new TPanel(&f.Top);
    panel->show();
    auto* decor = Make<TBound<TWidgetDecor>>(f.Director, 0, panel);
    EXPECT_FALSE(decor->IsShown());
    f.Director->Activate();
    EXPECT_TRUE(panel->isVisible());
    // Inversion turns the enabled state round: disabled hides the panel, disabled and inverted
    // shows it.
    decor->SetEnabled(false);
    EXPECT_FALSE(panel->isVisible());
    decor->SetInverted(true);
    EXPECT_TRUE(panel->isVisible());
}

TEST(Decorator, CombinesItsMembers) {
    SimpleFixture f;
    auto* frame = new TPanel(&f.Top);
    frame->show();
    auto* andDecorator = Make<TBound<TDecorator>>(f.Director, 0, frame);
    andDecorator->All = true;
    auto* orDecorator = Make<TDecorator>(f.Director, 0);
    auto* a = Make<TWidgetDecor>(f.Director, 0);
    auto* b = Make<TWidgetDecor>(f.Director, 0);
    f.Director->Activate();
    // No members: AND holds, OR never does; the window that the OR decorator fell back on stays.
    EXPECT_TRUE(andDecorator->IsShown());
    EXPECT_FALSE(orDecorator->IsShown());
    EXPECT_EQ(orDecorator->Control, &f.Top);
    EXPECT_TRUE(f.Top.isVisible());

    andDecorator->SetMember(1, a); // beyond the members: nothing
    EXPECT_EQ(andDecorator->GetMember(0), nullptr);
    andDecorator->SetMember(0, a);
    andDecorator->SetMember(1, b);
    // A member now belongs to the decorator and gives up its control, so it no longer shows or
    // hides a window by itself.
    EXPECT_EQ(a->OwnerActor(), andDecorator);
    EXPECT_EQ(a->Control, nullptr);
    EXPECT_EQ(andDecorator->GetMember(1), b);
    EXPECT_EQ(andDecorator->GetMember(2), nullptr);
    a->SetEnabled(true);
    b->SetEnabled(true);
    EXPECT_TRUE(frame->isVisible());
    // A member's change reaches the decorator, which hides the frame.
    b->SetInverted(true);
    EXPECT_FALSE(frame->isVisible());
    // Now one shown member is enough. The call on a makes the decorator combine again: b is
    // inverted and fails, a holds.
    andDecorator->All = false;
    a->SetInverted(false);
    EXPECT_TRUE(frame->isVisible());
    // Freeing a member takes it off the list, which leaves the decorator with the failing b.
    TComponent::Free(a);
    EXPECT_EQ(andDecorator->Members.size(), 1u);
    b->SetInverted(true);
    EXPECT_FALSE(frame->isVisible());
}
