/*
 * Drives widgets with mouse events sent to a shown window and checks the steps, drags and default
 * actions that come of them, and how menus, buttons and palettes follow the value. An event passes
 * through the acton attached to a widget, the widget changes its value, and the director counts
 * the evChange it receives. Tests that send gestures attach the actons and menus first and call
 * Start before the first event. Press, Move and Release run App.Idle() after their event, while
 * tests that call QTest directly decide themselves when idle work runs.
 */
#include "widgets/Acton.h"

#include "WidgetFixture.h"
#include "kernel/Idle.h"
#include "kernel/ManualApplication.h"
#include "kernel/Number.h"
#include "kernel/Parameter.h"
#include "kernel/SIUnit.h"
#include "kernel/Words.h"
#include "widgets/Colour.h"
#include "widgets/Controls.h"
#include "widgets/SimpleWidgets.h"
#include "widgets/TokenList.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// An acton widget that journals the operations its gestures run.
class TJournalWidget : public TActonWidget {
public:
    using TActonWidget::TActonWidget;
    Journal Calls;
    bool StepUp() override { return Record("up"); }
    bool StepDown() override { return Record("down"); }
    bool DefaultAction() override { return Record("default"); }

private:
    // Reports success every time, so a gesture that reaches an operation is expected to signal one
    // change as well.
    bool Record(const char* What) {
        Calls.push_back(What);
        return true;
    }
};

// A 59-pixel panel (zone 19) in a shown window, under a director with an idle actor.
struct ActonFixture : TShownWindow {
    // Idle work runs only when a test calls App.Idle(), which keeps the moment a gesture is
    // handled under the test's control.
    TManualApplication App;
    TFormDirector* Director;
    TPanel* Panel = new TPanel(&Top);

    // The application seam is set before any component is made, and the destructor clears it only
    // after the director is freed, so that components find App in place for their whole life.
    ActonFixture() {
        SetApplicationSeam(&App);
        Panel->setGeometry(100, 20, 59, 22);
        Panel->show();
        Director = Make<TFormDirector>(&Top);
        Make<TIdle>(Director, 0)->SetEnabled(true);
    }
    ~ActonFixture() {
        // Frees the widgets made under the director too. The panel they are bound to is still
        // there, since Top belongs to the base class and outlives this body.
        TComponent::Free(Director);
        SetApplicationSeam(nullptr);
    }
    // The widget is bound to Panel and owned by Director, so a test never frees it.
    template <class W> W* Widget() { return Make<TBound<W>>(Director, 0, Panel); }
    // The acton is owned by the widget. It is returned so that a test can change Accepted, Mirror
    // or Horizontal before Start.
    TActonMouse* MouseActon(TActonWidget* W) {
        auto* acton = Make<TActonMouse>(W, -1);
        W->SetMouseActon(acton, true);
        return acton;
    }
    void Start() {
        Director->Activate();
        App.Idle();
    }
    QPoint At(int X, int Y = 10) { return TShownWindow::At(Panel, X, Y); }
    void Hover(int X) {
        QTest::mouseMove(Window(), At(X));
        App.Idle();
    }
    // Hovers first, so that the pointer is already over the spot, and its idle work done, when the
    // button goes down.
    void Press(int X) {
        Hover(X);
        QTest::mousePress(Window(), Qt::LeftButton, {}, At(X));
        App.Idle();
    }
    void Move(int X) {
        QTest::mouseMove(Window(), At(X));
        App.Idle();
    }
    void Release(int X) {
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, At(X));
        App.Idle();
    }
    // Counts from the fixture's start, so a test that expects 1 also proves that its set-up calls
    // signalled nothing.
    int Changes(TActor* W) const { return Director->Count(W, evChange); }
};

// The entries keep the order of Values, and item indexes count from 0: index 2 of {0.5, 1, 2, 5,
// 10} is 2.
TSIVarTable Steps(std::vector<double> Values) {
    TSIVarTable table = TSIVarTable::CreateTable(SINoPrefix, Values);
    table.UpdateRange();
    return table;
}

} // namespace

// With a zone of 19 on 59 pixels, 0 to 18 step down, 41 to 58 step up, and 19 to 40 are the
// middle. The cases sit on both sides of each border. Mirror swaps the outer zones and leaves the
// middle alone.
TEST(ActonMouse, ZonesOfAPress) {
    struct Case {
        int X;
        bool Mirror, AcceptsDefault;
        const char* Call; // "" for none
    };
    const Case cases[] = {
        {0, false, false, "down"},    {18, false, false, "down"},   {19, false, false, ""},
        {19, false, true, "default"}, {40, false, true, "default"}, {41, false, false, "up"},
        {58, false, false, "up"},     {0, true, false, "up"},       {58, true, false, "down"},
        {30, true, true, "default"},
    };
    for (const Case& c : cases) {
        ActonFixture f;
        auto* widget = f.Widget<TJournalWidget>();
        TActonMouse* acton = f.MouseActon(widget);
        EXPECT_EQ(acton->Zone, 19);
        acton->Mirror = c.Mirror;
        // The middle zone does nothing unless this bit is set: pixel 19 gives no call without it
        // and "default" with it.
        if (c.AcceptsDefault) acton->Accepted |= GestureBit(0);
        f.Start();
        f.Press(c.X);
        EXPECT_TRUE(acton->Flag);
        f.Release(c.X);
        EXPECT_FALSE(acton->Flag);
        const Journal expected = *c.Call ? Journal{c.Call} : Journal{};
        EXPECT_EQ(widget->Calls, expected) << c.X << " " << c.Mirror << " " << c.AcceptsDefault;
        EXPECT_EQ(f.Changes(widget), *c.Call ? 1 : 0) << c.X;
    }
}

// The press at 30 lies in the middle zone, so a step can come only from where the button is let
// go: -6 is left of the panel and steps down, 70 is right of it and steps up. While the drag
// gesture is accepted, the same movement counts as a drag and the journal stays empty.
TEST(ActonMouse, AReleaseOutsideStepsOnlyWithoutTheDragGesture) {
    for (bool drag : {true, false}) {
        for (int x : {-6, 70}) {
            ActonFixture f;
            auto* widget = f.Widget<TJournalWidget>();
            TActonMouse* acton = f.MouseActon(widget);
            if (!drag) acton->Accepted &= ~GestureBit(4);
            f.Start();
            f.Press(30);
            f.Move(x);
            f.Release(x);
            const Journal expected =
                drag ? Journal{} : Journal{x < 0 ? std::string("down") : std::string("up")};
            EXPECT_EQ(widget->Calls, expected) << drag << " " << x;
            EXPECT_EQ(acton->Gesture, drag ? 5 : (x < 0 ? 2 : 1));
        }
    }
}

TEST(ActonMouse, AQuickClickStepsOnce) {
    ActonFixture f;
    auto* widget = f.Widget<TJournalWidget>();
    f.MouseActon(widget);
    f.Start();
    f.Hover(50);
    // Press and release arrive with no idle run between them. The second idle run shows that the
    // click is not handled again.
    QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.At(50));
    f.App.Idle();
    f.App.Idle();
    EXPECT_EQ(widget->Calls, Journal{"up"});
    EXPECT_EQ(f.Changes(widget), 1);
}

// The acton hangs directly on the director, with no widget to give it a control, so the zone has
// no width to be taken from. The fixture is not used, so the seam is set and cleared by hand.
TEST(ActonMouse, WithoutAControlTheZoneIsEmpty) {
    TManualApplication app;
    SetApplicationSeam(&app);
    auto* director = Make<TFormDirector>(nullptr);
    auto* acton = Make<TActonMouse>(director, 0);
    EXPECT_EQ(acton->Control, nullptr);
    EXPECT_EQ(acton->Zone, 0);
    TComponent::Free(director);
    SetApplicationSeam(nullptr);
}

// A double click brings two presses in one go, so an acton set to single clicks has two chances to
// run the action. One entry is expected with either setting.
TEST(ActonClick, ADoubleClickRunsTheDefaultActionOnce) {
    for (bool single : {true, false}) {
        ActonFixture f;
        auto* widget = f.Widget<TJournalWidget>();
        auto* acton = Make<TActonClick>(widget, -1);
        acton->SetSingleClick(single);
        widget->SetClickActon(acton, true);
        f.Start();
        f.Hover(30);
        QTest::mouseDClick(f.Window(), Qt::LeftButton, {}, f.At(30));
        f.App.Idle();
        EXPECT_EQ(widget->Calls, Journal{"default"}) << single;
        // Keys and wheels over the panel do nothing.
        QTest::keyClick(f.Window(), Qt::Key_Space);
        QWheelEvent wheel(QPointF(5, 5), f.Panel->mapToGlobal(QPointF(5, 5)), {}, {0, 120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.Panel, &wheel);
        f.App.Idle();
        EXPECT_EQ(widget->Calls, Journal{"default"}) << single;
        // Once the director is inactive, a further double click must leave the journal at its one
        // entry.
        f.Director->Deactivate();
        QTest::mouseDClick(f.Window(), Qt::LeftButton, {}, f.At(30));
        EXPECT_EQ(widget->Calls.size(), 1u);
    }
}

// Both actons would answer a click at 30, the mouse acton through its middle zone and the click
// acton through its single click. One entry in the journal shows that they do not both run.
TEST(ActonClick, AMouseActonThatTakesTheMiddleClickRunsItAlone) {
    ActonFixture f;
    auto* widget = f.Widget<TJournalWidget>();
    f.MouseActon(widget)->Accepted |= GestureBit(0);
    auto* click = Make<TActonClick>(widget, -1);
    click->SetSingleClick(true);
    widget->SetClickActon(click, true);
    f.Start();
    f.Press(30);
    f.Release(30);
    EXPECT_EQ(widget->Calls, Journal{"default"});
}

TEST(TableWidget, ADragFollowsThePointerWithinTheTable) {
    struct Case {
        int To;
        double Value;
    };
    // From 2, the scale is -2 / 50 per pixel to the right; a pixel of jitter is a drag too.
    for (const Case& c :
         {Case{35, 1.0}, Case{20, 1.6}, Case{11, 1.96}, Case{600, 0.5}, Case{-900, 10.0}}) {
        // The value is 2 - 0.04 * (To - 10): 35 gives 2 - 1 = 1.0 and 11 gives 1.96. Positions far
        // outside stop at the table's ends, 600 at 0.5 and -900 at 10.
        ActonFixture f;
        auto* widget = f.Widget<TTableWidget>();
        widget->SetTable(Steps({0.5, 1, 2, 5, 10}));
        widget->SetItemIndex(2);
        f.MouseActon(widget)->Horizontal = true;
        f.Start();
        f.Press(10);
        f.Move(c.To);
        EXPECT_DOUBLE_EQ(widget->GetValue(), c.Value) << c.To;
        // A dragged value counts as off the table even where it equals an entry, as 1.0 does.
        EXPECT_FALSE(widget->Table->TableInUse);
        EXPECT_EQ(f.Changes(widget), 1) << c.To;
        f.Release(c.To);
        // The release ends the drag without a second change, and without the step that a plain
        // click at 10 would make.
        EXPECT_EQ(f.Changes(widget), 1) << c.To;
    }
}

TEST(TableWidget, StepsAfterADragSnapToTheNearestEntryOnThatSide) {
    for (bool up : {true, false}) {
        ActonFixture f;
        auto* widget = f.Widget<TTableWidget>();
        widget->SetTable(Steps({0.5, 1, 2, 5, 10}));
        // Two selections in a row leave 3 as PreviousIndex, and the snap below must not overwrite
        // it.
        widget->SetItemIndex(3);
        widget->SetItemIndex(2);
        f.MouseActon(widget)->Horizontal = true;
        f.Start();
        f.Press(10);
        f.Move(20);
        f.Release(20);
        ASSERT_DOUBLE_EQ(widget->GetValue(), 1.6);
        // From 1.6, between entries 1 and 2, a step up lands on 2.0 at index 2 and a step down on
        // 1.0 at index 1. Counting on from the old index 2 would give 5 or 1 instead.
        EXPECT_TRUE(up ? widget->StepUp() : widget->StepDown());
        EXPECT_EQ(widget->GetItemIndex(), up ? 2 : 1);
        EXPECT_DOUBLE_EQ(widget->GetValue(), up ? 2.0 : 1.0);
        EXPECT_EQ(widget->PreviousIndex, 3);
        // Back on the table, the next step is an ordinary one.
        EXPECT_TRUE(widget->StepUp());
        EXPECT_EQ(widget->GetItemIndex(), up ? 3 : 2);
    }
}

TEST(TableWidget, TheMenuHoldsOneWordPerEntry) {
    TNumberFormat& format = CurrentNumberFormat();
    const TNumberFormat saved = format;
    format.Decimal = ',';
    format.Thousand = '.';
    ActonFixture f;
    auto* widget = f.Widget<TTableWidget>();
    TSIVarTable table = Steps({0.0025, 0.01, 1.5});
    table.Unit = "V";
    widget->SetTable(table);
    widget->SetItemIndex(1);
    auto* menu = Make<TTokenMenu>(widget, -1);
    widget->SetMenu(menu, false);
    // Put back before the first check, so that a failing ASSERT cannot leave the comma format to
    // later tests. The texts still show commas, so the menu's words were made while that format
    // was in force.
    format = saved;
    ASSERT_EQ(menu->ItemCount(), 3);
    EXPECT_EQ(menu->Item(0)->text(), "2,5 mV");
    EXPECT_EQ(menu->Item(1)->text(), "10 mV");
    EXPECT_EQ(menu->Item(2)->text(), "1,5 V");
    EXPECT_EQ(menu->GetItemIndex(), 1);
    f.Start();
    // Triggering an item selects the entry at the same position, here 1.5 V, and signals once.
    menu->Item(2)->trigger();
    EXPECT_EQ(widget->GetItemIndex(), 2);
    EXPECT_DOUBLE_EQ(widget->GetValue(), 1.5);
    EXPECT_EQ(f.Changes(widget), 1);
}

TEST(ParamWidget, AValueTableBoundsItsIndex) {
    ActonFixture f;
    auto* widget = f.Widget<TParamWidget>();
    TParameter& p = *widget->Parameter;
    p.Unit = "V";
    p.Table = {0.01, 0.1, 1};
    widget->SetDefault(0.1);
    auto* menu = Make<TTokenMenu>(widget, -1);
    // This choice does not last: once the menu is attached, the value is the default 0.1 again.
    widget->SetItemIndex(2);
    widget->SetMenu(menu, false);
    ASSERT_EQ(menu->ItemCount(), 3);
    EXPECT_EQ(menu->Item(0)->text(), "10 mV");
    EXPECT_EQ(menu->Item(2)->text(), "1 V");
    EXPECT_DOUBLE_EQ(widget->GetValue(), 0.1);
    EXPECT_EQ(widget->GetCount(), 3);

    widget->SetItemIndex(2);
    // With three entries the valid indexes are 0 to 2. An index outside them is ignored rather
    // than clamped, since -1 would otherwise select entry 0.
    for (int outside : {-1, 3}) {
        widget->SetItemIndex(outside);
        EXPECT_EQ(widget->GetItemIndex(), 2) << outside;
        EXPECT_DOUBLE_EQ(widget->GetValue(), 1.0) << outside;
    }
    // A step past the last entry returns false and changes nothing, so the step down that follows
    // goes from 1 to 0.1.
    EXPECT_FALSE(widget->StepUp());
    EXPECT_TRUE(widget->StepDown());
    EXPECT_DOUBLE_EQ(widget->GetValue(), 0.1);
    EXPECT_EQ(widget->GetName(), "100 mV");
    // The value is the default already, and the action still reports success.
    EXPECT_TRUE(widget->DefaultAction());
    EXPECT_DOUBLE_EQ(widget->GetValue(), 0.1);
}

TEST(ParamWidget, ADragMovesOneStepPerFiftyPixels) {
    for (bool direct : {false, true}) {
        ActonFixture f;
        auto* widget = f.Widget<TParamWidget>();
        widget->Direct = direct;
        TParameter& p = *widget->Parameter;
        p.SetStep(0.5);
        p.SetMinimum(-1);
        p.SetMaximum(10);
        widget->SetValue(2);
        f.MouseActon(widget);
        f.Start();
        f.Press(30);
        // The press was at y = 10, so y = -90 is 100 pixels up: two steps of 0.5 take 2 to 3.0.
        // The move to 2000 goes far past the minimum and stops at -1.
        QTest::mouseMove(f.Window(), f.At(30, -90));
        f.App.Idle();
        EXPECT_DOUBLE_EQ(widget->GetValue(), 3.0) << direct;
        QTest::mouseMove(f.Window(), f.At(30, 2000));
        f.App.Idle();
        EXPECT_DOUBLE_EQ(widget->GetValue(), -1.0) << direct;
        f.Release(30);
        // Stepping without a value table moves by the parameter's step, and stops at its range.
        widget->SetValue(9.5);
        EXPECT_TRUE(widget->StepUp());
        EXPECT_DOUBLE_EQ(widget->GetValue(), 10.0);
        EXPECT_FALSE(widget->StepUp());
    }
}

TEST(TokenWidget, AMenuChoiceSelectsItsTokenOnce) {
    ActonFixture f;
    auto* widget = f.Widget<TTokenWidget>();
    // A token's number is its place among the index words, not among the tokens offered. DC is
    // left out of the menu, so "RAW DATA" is menu item 2 but token 3.
    widget->Tokens->SetIndexWords("AC,DC,GND,\"RAW DATA\"");
    widget->Tokens->SetTokens("AC,GND,\"RAW DATA\"");
    widget->SetDefault(0);
    auto* palette = Make<TBinaryPalette>(widget, 15);
    auto* menu = Make<TTokenMenu>(widget, -1);
    widget->SetMenu(menu, false);
    auto* click = Make<TActonClick>(widget, -1);
    widget->SetClickActon(click, true);
    EXPECT_TRUE(click->SingleClick);
    f.Start();
    ASSERT_EQ(menu->ItemCount(), 3);
    EXPECT_EQ(menu->Item(2)->text(), "RAW DATA");

    // Escape closes the menu without a choice.
    menu->Popup->popup(f.Panel->mapToGlobal(QPoint(5, 5)));
    QTest::keyClick(menu->Popup.get(), Qt::Key_Escape);
    EXPECT_EQ(f.Changes(widget), 0);

    menu->Item(2)->trigger();
    EXPECT_EQ(f.Changes(widget), 1);
    EXPECT_EQ(widget->GetToken(), 3);
    EXPECT_EQ(widget->GetName(), "RAW DATA");
    // The palette compares the token with the default.
    EXPECT_FALSE(palette->Enabled);
    // Back at the default token 0. The change is signalled by hand here, and the palette is
    // enabled again after it.
    widget->SetToken(0);
    widget->Signal(evChange, true);
    EXPECT_TRUE(palette->Enabled);
    EXPECT_EQ(menu->GetItemIndex(), 0);
}

TEST(RangeWidget, FastClicksOnNextEachStepUntilTheLastEntry) {
    ActonFixture f;
    auto* next = new TSpeedButton(&f.Top, "Next");
    auto* prev = new TSpeedButton(&f.Top, "Prev");
    for (TSpeedButton* b : {next, prev}) {
        b->NoDoubleClicks = false;
        b->resize(22, 22);
        b->show();
    }
    next->move(170, 20);
    prev->move(70, 20);
    auto* widget = f.Widget<TRangeWidget>();
    widget->SetTable(Steps({1, 2, 5, 10}));
    // The button widgets belong to the range widget, while the buttons themselves are children of
    // Top.
    widget->SetNextButton(Make<TBound<TButtonWidget>>(widget, -1, next));
    widget->SetPrevButton(Make<TBound<TButtonWidget>>(widget, -1, prev));
    f.Start();
    // The widget starts on the first entry, so only Next has somewhere to go.
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(prev->isEnabled());
    // No idle run comes between the clicks or before the checks, so each click must step by
    // itself. Three steps lead from index 0 to 3, the last entry, where Next is disabled.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.TShownWindow::At(next));
    EXPECT_EQ(widget->GetItemIndex(), 3);
    EXPECT_EQ(f.Changes(widget), 3);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prev->isEnabled());
    QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.TShownWindow::At(prev));
    EXPECT_EQ(widget->GetItemIndex(), 2);
    EXPECT_TRUE(next->isEnabled());
    // Keys and wheel bursts over the buttons step nothing.
    for (int i = 0; i < 5; ++i) {
        QWheelEvent wheel(QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)), {}, {0, 120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(next, &wheel);
    }
    QTest::keyClick(f.Window(), Qt::Key_Space);
    QTest::keyClick(f.Window(), Qt::Key_Return);
    f.App.Idle();
    EXPECT_EQ(widget->GetItemIndex(), 2);
    // Three steps up and one down; the wheel and the keys added none.
    EXPECT_EQ(f.Changes(widget), 4);
}
