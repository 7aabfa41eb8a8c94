// Exceptions from control hooks never reach the Qt loop: a click's failure is shown in the message
// dialog, a paint hook's is traced, and the loop goes on.
#include "widgets/Controls.h"

#include "kernel/Dialogs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Global because Qt takes its message handler as a plain function pointer, which cannot capture a
// test's local list. The test clears it before installing the handler.
std::vector<std::string> traced;

void Trace(QtMsgType, const QMessageLogContext&, const QString& Message) {
    traced.push_back(Message.toStdString());
}

// A click as the loop delivers it: press and release posted to the button.
void PostClick(QWidget& Target) {
    const QPointF at(Target.width() / 2.0, Target.height() / 2.0);
    const QPointF global = Target.mapToGlobal(at);
    // The buttons argument is the state after the event, so the press carries the left button and
    // the release none. The event queue takes ownership of both events.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            &Target,
            new QMouseEvent(type, at, global, Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

} // namespace

TEST(ControlHooks, FailuresAreReportedAndTheLoopGoesOn) {
    std::vector<std::u16string> shown;
    const TMessageDialogHandler previous =
        SetMessageDialogHandler([&](std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons) {
            EXPECT_EQ(Kind, mtError);
            shown.emplace_back(Text);
            return static_cast<int>(mrOk);
        });
    traced.clear();
    const QtMessageHandler trace = qInstallMessageHandler(Trace);

    QWidget window;
    window.resize(200, 100);
    auto* button = new TSpeedButton(&window, "Button");
    button->setGeometry(0, 0, 60, 20);
    int clicks = 0;
    button->OnClick = [&](TSpeedButton*) {
        // Only the first click fails, so the second shows whether the button still works.
        if (++clicks == 1) throw std::runtime_error("SNAFU | event queue overflow");
    };
    auto* box = new TPaintBox(&window, "Box");
    box->setGeometry(0, 40, 100, 50);
    int paints = 0;
    box->OnPaint = [&](TPaintBox*, QPainter&) {
        ++paints;
        // Not a std::exception, so there is no message to take and the trace reads "Unknown
        // error".
        throw 42;
    };
    window.show();

    PostClick(*button);
    box->update();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    PostClick(*button);
    QCoreApplication::processEvents();

    // Both handlers go back before the checks. The dialog handler refers to the local list and
    // must not outlive this test.
    qInstallMessageHandler(trace);
    SetMessageDialogHandler(previous);
    EXPECT_EQ(clicks, 2) << "the second click is handled as usual";
    // Exactly one text: the failed paint has not opened a dialog.
    EXPECT_EQ(shown, std::vector<std::u16string>{u"SNAFU | event queue overflow"});
    // The number of paints is up to the platform, so only a lower bound holds.
    EXPECT_GE(paints, 1);
    EXPECT_NE(std::find(traced.begin(), traced.end(), "paint: Unknown error"), traced.end());
}
