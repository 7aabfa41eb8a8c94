/*
 * Checks the main window from its first state through a change of layout to switching the power on
 * and off. Each test builds its own form and reads the public controls directly. The layout tests
 * compare frames by parent, alignment and geometry, in a small and a large arrangement chosen by
 * ArrangeLayout. The power tests click the button and watch the instrument and the splash timer,
 * which must change together.
 */
#include "app/QelMain.h"
#include "app/ScopeMain.h"
#include "kernel/Dialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// What a frame should look like in a new form. Visible is the frame's own setting, whatever the
// state of the panel around it.
struct TFrameRow {
    const char* Name;
    TAlign Align;
    bool Visible;
    const char* Parent;
};

// W must have a parent. A parent with no layout, or with another kind of layout, gives None,
// because the cast then yields null.
TAlign AlignIn(QWidget* W) {
    auto* layout = dynamic_cast<TAlignLayout*>(W->parentWidget()->layout());
    return layout ? layout->AlignOf(W) : TAlign::None;
}

} // namespace

TEST(MainWindow, TitleCaptionAndDesignedControls) {
    StartApplication();
    // The application starts under one title, and creating the form replaces it, so this must be
    // read before the form exists.
    EXPECT_EQ(ApplicationTitle(), "Korvane Qel");
    TFormQel form;
    EXPECT_EQ(form.windowTitle(), "Korvane QEL 2.8");
    EXPECT_EQ(ApplicationTitle(), "Korvane QEL 2.8");
    EXPECT_EQ(form.StatusText(), "NOT CONNECTED");
    EXPECT_EQ(form.PWRButton->text(), "POWER");
    EXPECT_EQ(form.ConfigButton->text(), "SETUP");
    EXPECT_EQ(form.ConfigButton->toolTip(), "Configure QEL parameters.");
    EXPECT_TRUE(form.PWRButton->isEnabled());
    EXPECT_FALSE(form.PWRButton->Down());
    // With the power off, the splash timer runs and the trace timer waits.
    EXPECT_EQ(form.SplashTimer->interval(), 20);
    EXPECT_TRUE(form.SplashTimer->isActive());
    EXPECT_EQ(form.TraceTimer->interval(), 200);
    EXPECT_FALSE(form.TraceTimer->isActive());
    EXPECT_TRUE(form.TimeTriggerPanel->isHidden());
    EXPECT_TRUE(form.InputCapturePanel->isHidden());
    // Leaves no message handler behind for later tests in the same process.
    SetMessageDialogHandler(nullptr);
}

TEST(MainWindow, FramesInTheirPlaces) {
    TFormQel form;
    const std::vector<std::pair<QWidget*, TFrameRow>> rows = {
        {form.ModeFrame, {"Mode", TAlign::Top, true, "ButtonPanel"}},
        {form.ToolsFrame, {"Tools", TAlign::Top, true, "ButtonPanel"}},
        {form.TriggerFrame, {"Trigger", TAlign::Top, true, "TimeTriggerPanel"}},
        {form.AWGFrame, {"AWG", TAlign::Top, false, "TimeTriggerPanel"}},
        {form.BandFrame, {"Band", TAlign::Bottom, true, "TimeTriggerPanel"}},
        {form.CursorFrame, {"Cursor", TAlign::Bottom, false, "TimeTriggerPanel"}},
        {form.TimeFrame, {"Time", TAlign::Bottom, true, "TimeTriggerPanel"}},
        {form.ChannelFrames[0], {"ChAPanel", TAlign::Left, false, "InputCapturePanel"}},
        {form.ChannelFrames[1], {"ChBPanel", TAlign::Left, false, "InputCapturePanel"}},
        {form.ChannelFrames[2], {"ChCPanel", TAlign::Left, false, "InputCapturePanel"}},
        {form.ChannelFrames[3], {"ChDPanel", TAlign::Left, false, "InputCapturePanel"}},
        {form.CaptureFrame, {"Capture", TAlign::Right, true, "InputCapturePanel"}},
    };
    for (const auto& [frame, row] : rows) {
        ASSERT_NE(frame, nullptr) << row.Name;
        EXPECT_EQ(frame->objectName(), row.Name);
        EXPECT_EQ(AlignIn(frame), row.Align) << row.Name;
        // isHidden is used because the form is never shown here: isVisible would be false for each
        // frame, whereas isHidden is true only for one hidden itself.
        EXPECT_EQ(!frame->isHidden(), row.Visible) << row.Name;
        EXPECT_EQ(frame->parentWidget()->objectName(), row.Parent) << row.Name;
    }
    // Twelve frames and no others, in the order of creation within each parent; range frames
    // live inside other frames.
    QStringList order;
    for (TFrame* frame : form.findChildren<TFrame*>()) {
        bool nested = false;
        // Climbs to the top window, so a frame at any depth inside another is left out, not just a
        // direct child.
        for (QWidget* up = frame->parentWidget(); up; up = up->parentWidget())
            nested = nested || qobject_cast<TFrame*>(up);
        if (!nested) order << frame->objectName();
    }
    EXPECT_EQ(order.join(","), "Mode,Tools,Trigger,AWG,Band,Cursor,Time,ChAPanel,ChBPanel,"
                               "ChCPanel,ChDPanel,Capture");
}

TEST(MainWindow, SizeLimitsOfBothLayouts) {
    TFormQel form;
    EXPECT_EQ(form.minimumSize(), QSize(676, 461));
    EXPECT_EQ(form.maximumSize(), QSize(4096, 3072));
    // The large layout moves the capture frame from the lower panel into the side panel, where it
    // needs more room: the minimum grows by 100 by 98 pixels.
    form.ArrangeLayout(true);
    EXPECT_EQ(form.minimumSize(), QSize(776, 559));
    EXPECT_EQ(form.maximumSize(), QSize(4096, 3072));
    EXPECT_EQ(form.CaptureFrame->parentWidget(), form.TimeTriggerPanel);
    EXPECT_EQ(form.CaptureFrame->height(), form.InputCapturePanel->height());
    // Going back must undo the move completely: the old minimum, the old parent and the left edge
    // at 0.
    form.ArrangeLayout(false);
    EXPECT_EQ(form.minimumSize(), QSize(676, 461));
    EXPECT_EQ(form.CaptureFrame->parentWidget(), form.InputCapturePanel);
    EXPECT_EQ(form.CaptureFrame->x(), 0);
}

TEST(MainWindow, NoFrameOverlapsAnotherAtTheMinimumSizes) {
    for (bool large : {false, true}) {
        TFormQel form;
        form.ArrangeLayout(large);
        // Both panels start hidden, and hidden widgets would not be laid out.
        form.TimeTriggerPanel->show();
        form.InputCapturePanel->show();
        form.resize(form.minimumSize());
        form.show();
        // Delivers the waiting layout requests now; otherwise the geometries below could be out of
        // date, as no event loop runs.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::vector<QRect> shown;
        for (QWidget* frame :
             form.TimeTriggerPanel->findChildren<TFrame*>(Qt::FindDirectChildrenOnly))
            if (!frame->isHidden()) shown.push_back(frame->geometry());
        // Trigger, Band and Time, plus Capture in the large layout; AWG and Cursor stay hidden.
        // Stacked, they take 224 + 98 + 110 = 432 of 461 pixels, or 542 of 559 with Capture.
        EXPECT_EQ(shown.size(), large ? 4u : 3u);
        for (size_t i = 0; i < shown.size(); ++i) {
            // A frame's geometry is relative to its panel, so it is compared with the panel's own
            // rectangle. Starting j at i + 1 tests each pair once.
            EXPECT_TRUE(form.TimeTriggerPanel->rect().contains(shown[i])) << large << " " << i;
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].intersects(shown[j])) << large << " " << i << " " << j;
        }
        EXPECT_EQ(form.TriggerFrame->size(), QSize(172, 224));
        EXPECT_EQ(form.TimeFrame->size(), QSize(172, 110));
        EXPECT_EQ(form.BandFrame->size(), QSize(172, 98));
        EXPECT_EQ(form.CaptureFrame->size(), QSize(172, 110));
    }
}

TEST(MainWindow, PowerCreatesAndFreesTheInstrument) {
    TFormQel form;
    // The second round shows that switching off leaves nothing behind that would stop a new start.
    for (int i = 0; i < 2; ++i) {
        form.PWRButton->click();
        EXPECT_TRUE(form.PWRButton->Down());
        EXPECT_NE(form.Instrument(), nullptr);
        EXPECT_FALSE(form.SplashTimer->isActive());
        form.PWRButton->click();
        EXPECT_FALSE(form.PWRButton->Down());
        EXPECT_EQ(form.Instrument(), nullptr);
        EXPECT_TRUE(form.SplashTimer->isActive());
    }
}

TEST(MainWindow, ClosingWhilePoweredFreesTheInstrument) {
    auto* form = new TFormQel;
    form->PWRButton->click();
    ASSERT_NE(form->Instrument(), nullptr);
    // Closing must free the instrument by itself, without a click on the power button. The form
    // object has to outlive the close, since it is asked once more and then deleted by hand.
    form->close();
    EXPECT_EQ(form->Instrument(), nullptr);
    delete form;
}
