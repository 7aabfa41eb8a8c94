/*
 * Checks that ShowMessageDialog opens a Qt message box with the expected icon, buttons, title and
 * text, and returns the matching result. A test sets Press and then makes the call; the hook runs
 * against the open box, copies its properties into the fixture and closes it, so the call can
 * return. The expectations then read those copies, which describe the latest box only.
 */
#include "widgets/MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Installs the Qt dialog and a hook that records the open box and presses one of its buttons.
class MessageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMessageDialog();
        SetMessageBoxHook([this](QMessageBox& box) {
            Icon = box.icon();
            Title = box.windowTitle();
            Text = box.text();
            Buttons = box.standardButtons();
            Default = box.defaultButton() ? box.standardButton(box.defaultButton())
                                          : QMessageBox::NoButton;
            // A press the box cannot take closes it without a button, so no test waits.
            if (Press == QMessageBox::Escape) {
                // Escape stands for the key here and is tested first, because box.button has no
                // such button to find.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&box, &escape);
            } else if (QAbstractButton* b = box.button(Press)) {
                b->click();
            }
            // Still visible means the press closed nothing, as when Press is Yes on a box with
            // only OK.
            if (box.isVisible()) box.reject();
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        SetMessageBoxHook(nullptr);
        SetMessageDialogHandler(nullptr);
    }

    // Input to the hook; the fields below are its output.
    QMessageBox::StandardButton Press = QMessageBox::Ok;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Title, Text;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

} // namespace

TEST_F(MessageDialog, KindsAndButtons) {
    struct Case {
        TMsgDlgType Kind;
        TMsgDlgButtons Set;
        QMessageBox::StandardButton Press;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
        int Result;
    };
    // Raw sets are covered too: 3 gives Yes and No, while 4 and the empty set 0 both give a lone
    // OK.
    const Case cases[] = {
        {mtInformation, mbOK, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, mrOk},
        {mtConfirmation, mbYes | mbNo, QMessageBox::No, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, mrNo},
        {mtConfirmation, 3, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, mrYes},
        {mtError, 4, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, mrOk},
        {mtWarning, mbOK | mbCancel, QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, mrCancel},
        {mtCustom, 0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, mrOk},
    };
    for (const auto& c : cases) {
        Press = c.Press;
        EXPECT_EQ(ShowMessageDialog(u"Text \u00B5V", c.Kind, c.Set), c.Result) << int(c.Kind);
        EXPECT_EQ(Icon, c.Icon) << int(c.Kind);
        EXPECT_EQ(Buttons, c.Buttons) << int(c.Kind);
        EXPECT_EQ(Text, QString::fromUtf8("Text µV"));
    }
}

TEST_F(MessageDialog, TitlesDefaultsAndEscape) {
    Press = QMessageBox::Yes;
    ShowMessageDialog("Save?", mtConfirmation, mbYes | mbNo | mbCancel);
    EXPECT_EQ(Title, "Confirm");
    EXPECT_EQ(Default, QMessageBox::Yes);
    EXPECT_EQ(ShowMessageDialog("Bad", mtError, mbOK), mrNone); // no Yes on the box

    // Left by the mtError box just shown, so it must be read before the next call.
    EXPECT_EQ(Title, "Error");
    Press = QMessageBox::Escape;
    // Escape answers Cancel where the box has it, and otherwise No.
    EXPECT_EQ(ShowMessageDialog("Overwrite?", mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
    EXPECT_EQ(ShowMessageDialog("Overwrite?", mtConfirmation, mbYes | mbNo), mrNo);
}
