/*
 * Drives a mouse widget with simulated Qt input and compares the events it reports with an
 * expected journal. Input is sent to the window at points given relative to the panel, and the
 * director's handler journals the results during App.Idle, so a test chooses which inputs share
 * one idle pass. The last test feeds cursor states straight to TMouseFocus instead and checks the
 * combined state.
 */
#include "widgets/Mouse.h"

#include "WidgetFixture.h"
#include "kernel/Idle.h"
#include "kernel/ManualApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A mouse widget on a panel; the director journals its events with what the widget holds then.
struct MouseFixture : TShownWindow {
    TManualApplication App;
    TFormDirector* Director;
    TPanel* Panel = new TPanel(&Top);
    TMouseWidget* Mouse;
    Journal Events;

    MouseFixture() {
        // The seam points at a member, so the destructor clears it, after freeing the director.
        SetApplicationSeam(&App);
        Panel->setGeometry(20, 20, 100, 60);
        Panel->show();
        Director = Make<TFormDirector>(&Top);
        Mouse = Make<TBound<TMouseWidget>>(Director, 0, Panel);
        Make<TIdle>(Director, 0)->SetEnabled(true);
        Director->Activate();
        // Runs before OnEvent is assigned, so whatever activation raises stays out of the journal.
        App.Idle();
        Director->OnEvent = [this](TActor* sender, TActorEvent event) {
            if (sender != Mouse || (event != evState && event != evValue)) return;
            // Label and position are read when the event is handled, not when the input came: a
            // press at 5,5 and a move to 12,7 before the idle pass give "press 12,7".
            Events.push_back(std::string(event == evValue ? "move"
                                         : Mouse->Pressed ? "press"
                                                          : "release") +
                             " " + std::to_string(Mouse->X) + "," + std::to_string(Mouse->Y));
        };
    }
    ~MouseFixture() {
        TComponent::Free(Director);
        SetApplicationSeam(nullptr);
    }
    QPoint At(int X, int Y) { return TShownWindow::At(Panel, X, Y); }
    // The pointer moves there first, as a hand would; that hover is not journalled.
    void Hover(int X, int Y) {
        QTest::mouseMove(Window(), At(X, Y));
        App.Idle();
        Events.clear();
    }
};

} // namespace

TEST(MouseWidget, MovesCoalesceButPressesAndReleasesAreNeverMerged) {
    MouseFixture f;
    f.Hover(5, 5);
    QTest::mousePress(f.Window(), Qt::LeftButton, {}, f.At(5, 5));
    QTest::mouseMove(f.Window(), f.At(8, 5));
    QTest::mouseMove(f.Window(), f.At(12, 7));
    EXPECT_TRUE(f.Events.empty());
    f.App.Idle();
    EXPECT_EQ(f.Events, (Journal{"press 12,7", "move 12,7"}));
    EXPECT_EQ(f.Mouse->PressX, 5);

    // A move just before the release stays a drag.
    f.Events.clear();
    QTest::mouseMove(f.Window(), f.At(30, 9));
    QTest::mouseRelease(f.Window(), Qt::LeftButton, {}, f.At(30, 9));
    f.App.Idle();
    EXPECT_EQ(f.Events, (Journal{"move 30,9", "release 30,9"}));

    // A quick click within one idle pass still makes a press and a release.
    f.Hover(40, 10);
    // Both inputs precede the idle pass, yet Pressed must read true while the first event is
    // handled and false for the second.
    QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.At(40, 10));
    f.App.Idle();
    EXPECT_EQ(f.Events, (Journal{"press 40,10", "release 40,10"}));
}

TEST(MouseWidget, ADragOutOfTheWindowKeepsTheGrab) {
    MouseFixture f;
    f.Hover(5, 5);
    QTest::mousePress(f.Window(), Qt::LeftButton, {}, f.At(5, 5));
    f.App.Idle();
    // Left of and below the 100 by 60 panel; positions stay relative to it, hence the negative X.
    QTest::mouseMove(f.Window(), f.At(-15, 150));
    f.App.Idle();
    QTest::mouseRelease(f.Window(), Qt::LeftButton, {}, f.At(-15, 150));
    f.App.Idle();
    EXPECT_EQ(f.Events, (Journal{"press 5,5", "move -15,150", "release -15,150"}));
    EXPECT_EQ(f.Mouse->Button, mbLeft);
}

TEST(MouseWidget, AReleaseTheControlNeverReportedIsRecovered) {
    MouseFixture f;
    f.Hover(5, 5);
    QTest::mousePress(f.Window(), Qt::LeftButton, {}, f.At(5, 5));
    f.App.Idle();
    // Qt gives a disabled widget no mouse input, so the panel misses the release and Pressed stays
    // true.
    f.Panel->setEnabled(false);
    QTest::mouseRelease(f.Window(), Qt::LeftButton, {}, f.At(6, 5));
    f.Panel->setEnabled(true);
    EXPECT_TRUE(f.Mouse->Pressed);
    // A move with no button held exposes the missed release, which is journalled at 9,9 rather
    // than 6,5 and replaces the move entry.
    QTest::mouseMove(f.Window(), f.At(9, 9));
    f.App.Idle();
    EXPECT_EQ(f.Events, (Journal{"press 5,5", "release 9,9"}));
    EXPECT_FALSE(f.Mouse->Pressed);
}

TEST(MouseWidget, NothingIsMarkedWhileDisabledOrInactive) {
    MouseFixture f;
    f.Mouse->SetEnabled(false);
    QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.At(5, 5));
    QTest::mouseMove(f.Window(), f.At(9, 9));
    f.App.Idle();
    // Enabled again so that from here on the inactive director is what holds events back.
    f.Mouse->SetEnabled(true);
    f.Director->Deactivate();
    EXPECT_FALSE(f.Panel->hasMouseTracking());
    f.Panel->setEnabled(true);
    QTest::mouseClick(f.Window(), Qt::LeftButton, {}, f.At(5, 5));
    f.App.Idle();
    EXPECT_TRUE(f.Events.empty());
}

TEST(MouseFocus, TracksHoveredAndCapturedCursors) {
    TManualApplication app;
    SetApplicationSeam(&app);
    QWidget window;
    auto* director = Make<TFormDirector>(&window);
    auto* focus = Make<TMouseFocus>(director, 0);
    struct Step {
        int Axis, Cursor, CursorState;
        int State;
        int16_t Pointer;
    };
    // State is 3 and the pointer -3 while some cursor is in state 2 or 3; otherwise both are 0.
    // The first cursor returning to 1 changes nothing because the second is still at 3.
    const Step steps[] = {
        {0, 1, 2, 3, -3},                   // hovered
        {0, 2, 3, 3, -3},                   // a second one captured
        {0, 1, 1, 3, -3},                   // the first back to normal
        {2, 2, 0, 3, -3},                   // no such axis
        {0, 32, 0, 3, -3},                  // no such cursor
        {0, -1, 0, 3, -3}, {0, 2, 0, 0, 0}, // the second hidden
        {1, 31, 2, 3, -3}, {1, 31, 1, 0, 0},
    };
    for (const Step& s : steps) {
        focus->Track(s.Axis, s.Cursor, s.CursorState);
        EXPECT_EQ(focus->State, s.State) << s.Axis << " " << s.Cursor << " " << s.CursorState;
        EXPECT_EQ(focus->GetFocus(), s.Pointer);
    }
    // Nine steps but four events: State goes from 0 to 3 and back twice, and steps that leave it
    // unchanged raise none.
    EXPECT_EQ(director->Count(focus, evState), 4);
    TComponent::Free(director);
    SetApplicationSeam(nullptr);
}
