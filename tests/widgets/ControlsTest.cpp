/*
 * Drives the control hooks, the speed button and the caption, pointer and shape helpers with mouse
 * events sent to a real window. Most hook tests send their events to the window and not to the
 * control, so that Qt's own routing, mouse grab and disabled state take part. The hooks write into
 * a journal whose order is compared as a whole, which fixes the sequence of down, click and up.
 * Tests that replace the message dialog handler put the old one back before they return, since
 * theirs refers to local variables.
 */
#include "widgets/Controls.h"

#include "WidgetFixture.h"
#include "kernel/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A panel and a speed button on a shown window.
struct THookWindow : TShownWindow {
    TPanel* panel = new TPanel(&Top);
    TSpeedButton* button = new TSpeedButton(&Top);
    std::vector<std::string> journal;

    THookWindow() {
        panel->setGeometry(10, 10, 80, 40);
        button->setGeometry(110, 10, 60, 24);
        panel->show();
        button->show();
    }
    QWindow* window() { return TShownWindow::Window(); }
    QPoint at(QWidget* w, int x = 5, int y = 5) { return At(w, x, y); }

    // Records every hook of the panel as "click", "dbl", "down <button> <x>,<y>[ double]", ...
    void Record(QWidget* control) {
        // Of gives the hooks that belong to this control, so setting them here replaces whatever
        // the panel had before.
        TControlHooks& hooks = TControlHooks::Of(control);
        // Builds one hook for each name. Only the pointer to the name is kept, so it has to be a
        // string literal or something else that outlives the hook.
        auto mouse = [this](const char* what) {
            return [this, what](QWidget*, const TMouseInfo& m) {
                journal.push_back(std::string(what) + " " + std::to_string(m.Button) + " " +
                                  std::to_string(m.X) + "," + std::to_string(m.Y) +
                                  (m.Shift & ssDouble ? " double" : ""));
            };
        };
        hooks.OnClick = [this](QWidget*) { journal.push_back("click"); };
        hooks.OnDblClick = [this](QWidget*) { journal.push_back("dbl"); };
        hooks.OnMouseDown = mouse("down");
        hooks.OnMouseUp = mouse("up");
    }
};

using Journal = std::vector<std::string>;

} // namespace

TEST(ControlHooks, ClickIsALeftPressAndReleaseInside) {
    THookWindow w;
    w.Record(w.panel);
    // The click is reported between down and up: OnClick runs while the release is handled, ahead
    // of OnMouseUp.
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel, 5, 6));
    EXPECT_EQ(w.journal, (Journal{"down 0 5,6", "click", "up 0 5,6"}));

    // Released outside: the grab keeps the release on the panel, with its own coordinates.
    w.journal.clear();
    QTest::mousePress(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    // The panel is 80 wide, so x = 150 lies well outside it. The release is still reported but
    // makes no click.
    QTest::mouseMove(w.window(), w.at(w.panel, 150, 5));
    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.at(w.panel, 150, 5));
    EXPECT_EQ(w.journal, (Journal{"down 0 5,5", "up 0 150,5"}));

    w.journal.clear();
    QTest::mouseClick(w.window(), Qt::RightButton, {}, w.at(w.panel));
    EXPECT_EQ(w.journal, (Journal{"down 1 5,5", "up 1 5,5"}));
}

TEST(ControlHooks, DoubleClickIsADownWithDoubleAndNoSecondClick) {
    THookWindow w;
    w.Record(w.panel);
    // The first press and release make the one click. The second press is reported as a down with
    // double and then as dbl, and its release adds no further click.
    QTest::mouseDClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    EXPECT_EQ(w.journal,
              (Journal{"down 0 5,5", "click", "up 0 5,5", "down 0 5,5 double", "dbl", "up 0 5,5"}));
}

TEST(ControlHooks, NothingFiresWhileDisabled) {
    THookWindow w;
    w.Record(w.panel);
    w.panel->setEnabled(false);
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    QTest::mouseDClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    EXPECT_TRUE(w.journal.empty());
    // A press while disabled is no half of a click once enabled again.
    QTest::mousePress(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    // Enabling between press and release leaves a release whose press was never taken, so only
    // "up" is recorded.
    w.panel->setEnabled(true);
    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    EXPECT_EQ(w.journal, (Journal{"up 0 5,5"}));
}

TEST(ControlHooks, MoveHookTracksHoverAndLastHookWins) {
    THookWindow w;
    TControlHooks& hooks = TControlHooks::Of(w.panel);
    EXPECT_EQ(&hooks, TControlHooks::Find(w.panel));
    std::vector<QPoint> moves;
    // Setting the hook again replaces the first one. If both ran, (7, 8) would be in the list as
    // well.
    hooks.SetOnMouseMove([&](QWidget*, const TMouseInfo& m) { moves.push_back({m.X, m.Y}); });
    hooks.SetOnMouseMove([&](QWidget*, const TMouseInfo& m) { moves.push_back({-m.X, -m.Y}); });
    EXPECT_TRUE(w.panel->hasMouseTracking());
    QTest::mouseMove(w.window(), w.at(w.panel, 7, 8));
    EXPECT_EQ(moves, std::vector<QPoint>{QPoint(-7, -8)});
    // Mouse tracking follows the hook: a set hook turns it on, so that moves arrive with no button
    // held, and clearing the hook turns it off.
    hooks.SetOnMouseMove(nullptr);
    EXPECT_FALSE(w.panel->hasMouseTracking());
}

TEST(ControlHooks, PopupMenuOpensOnRightPressWithoutANestedLoop) {
    THookWindow w;
    QMenu menu;
    menu.addAction("ONE");
    TControlHooks::Of(w.panel).PopupMenu = &menu;
    QTest::mousePress(w.window(), Qt::RightButton, {}, w.at(w.panel));
    // popup() returned: a nested exec would still be running here.
    EXPECT_TRUE(menu.isVisible());
    // An open popup takes the mouse for itself, so the menu is closed before the release is sent
    // to the panel.
    menu.close();
    QTest::mouseRelease(w.window(), Qt::RightButton, {}, w.at(w.panel));
    w.panel->setEnabled(false);
    QTest::mouseClick(w.window(), Qt::RightButton, {}, w.at(w.panel, 9, 9));
    EXPECT_FALSE(menu.isVisible());
}

TEST(ControlHooks, AThrowingHookIsReportedAndTheProgramGoesOn) {
    THookWindow w;
    std::vector<std::u16string> shown;
    const TMessageDialogHandler old =
        SetMessageDialogHandler([&](std::u16string_view text, TMsgDlgType kind, TMsgDlgButtons) {
            EXPECT_EQ(kind, mtError);
            shown.emplace_back(text);
            return int(mrOk);
        });
    int clicks = 0;
    TControlHooks::Of(w.panel).OnClick = [&](QWidget*) {
        if (++clicks == 1) throw std::runtime_error("Error 7");
    };
    // An int carries no text, so the dialog shows "Unknown error".
    w.button->OnClick = [](TSpeedButton*) { throw 3; };
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.button));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Error 7", u"Unknown error"}));

    // Painting reports to the trace only.
    auto* box = new TPaintBox(&w.Top);
    box->setGeometry(0, 60, 20, 20);
    box->OnPaint = [](TPaintBox*, QPainter&) { throw std::runtime_error("paint"); };
    // repaint() does nothing on a hidden widget, so the box is shown first. It then paints at
    // once, inside the call, and an exception that was not held back would come out here.
    box->show();
    box->repaint();
    EXPECT_EQ(shown.size(), 2u);
    // The handler refers to the local list, so the old one has to return before the test ends.
    SetMessageDialogHandler(old);
}

TEST(ControlHooks, AHookMayReplaceItselfWhileItRuns) {
    THookWindow w;
    int runs = 0;
    TControlHooks& hooks = TControlHooks::Of(w.panel);
    // The text is too long to be stored inside the string object, so it lives on the heap and goes
    // with the closure. Reading it after the hook was cleared works only while the running closure
    // is kept alive. One run adds 100, and the second click finds no hook.
    hooks.OnClick = [&, big = std::string(100, 'x')](QWidget*) {
        hooks.OnClick = nullptr;
        runs += static_cast<int>(big.size());
    };
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.at(w.panel));
    EXPECT_EQ(runs, 100);
}

TEST(SpeedButton, DoubleClickStyle) {
    for (bool style : {true, false}) {
        THookWindow w;
        int clicks = 0;
        w.button->NoDoubleClicks = style;
        w.button->OnClick = [&](TSpeedButton*) { ++clicks; };
        // With NoDoubleClicks set, the pair of presses counts as one click; without it, each press
        // counts.
        QTest::mouseDClick(w.window(), Qt::LeftButton, {}, w.at(w.button));
        EXPECT_EQ(clicks, style ? 1 : 2) << style;
        // Keys and wheels do nothing.
        QTest::keyClick(w.window(), Qt::Key_Space);
        // One wheel notch is 120 units. The event goes straight to the button, so it is certain to
        // arrive there.
        QWheelEvent wheel(QPointF(5, 5), w.button->mapToGlobal(QPointF(5, 5)), {}, {0, 120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.button, &wheel);
        EXPECT_EQ(clicks, style ? 1 : 2) << style;
    }
}

TEST(Controls, CaptionsPointersAndShape) {
    QWidget top;
    // The controls are declared after their parent and so destroyed before it. They leave its
    // child list in time, and the parent does not delete objects that live on the stack.
    TPanel panel(&top);
    TSpeedButton button(&top);
    QLabel label(&top);
    QWidget plain(&top);
    for (QWidget* c : std::initializer_list<QWidget*>{&panel, &button, &label}) {
        SetControlCaption(c, "RUN");
        EXPECT_EQ(ControlCaption(c), "RUN");
    }
    // A plain widget has no caption: setting one is ignored, and reading gives an empty text.
    SetControlCaption(&plain, "RUN");
    EXPECT_EQ(ControlCaption(&plain), "");

    SetPointer(&plain, -3);
    EXPECT_EQ(plain.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(PointerOf(&plain), -3);
    SetPointer(&plain, 0);
    EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(PointerOf(&plain), 0);

    TShape shape;
    // With odd sides, (10, 7) is the exact middle. The middle of the top edge shows the black
    // outline, while (1, 1) near the corner is not filled, as the shape is rounded.
    shape.resize(21, 15);
    shape.SetBrushColour(0x00FF00);
    const QImage image = shape.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 7), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::black));
    EXPECT_NE(image.pixelColor(1, 1), QColor(0, 255, 0));
    EXPECT_EQ(shape.BrushColour(), 0x00FF00u);
}
