// The program's windows on a real X server: SETUP chooses the simulated device, POWER opens it.
#include "app/QelConfig.h"
#include "app/QelMain.h"
#include "kernel/Dialogs.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(ConfigRun, SetupChoosesTheSimulatedDeviceThatPowerWillScan) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on a real X server";
    TTempDir dir;
    // Both folders are redirected before the application starts, so that the user's own
    // configuration is neither read nor overwritten.
    const TEnvironment home("HOME", (dir / "home").c_str());
    const TEnvironment config("XDG_CONFIG_HOME", (dir / "config").c_str());
    StartApplication();
    std::vector<std::string> messages;
    // Records each message and answers OK, so an unexpected one fails the check below instead of
    // blocking the run.
    SetMessageDialogHandler([&](std::u16string_view Text, TMsgDlgType, TMsgDlgButtons) {
        messages.push_back(QString::fromStdU16String(std::u16string(Text)).toStdString());
        return static_cast<int>(mrOk);
    });
    TFormQel form;
    TFormConfig dialog(&form);
    form.SetConfigDialog(&dialog);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // SETUP runs the dialog modally; it is driven from inside that loop once it is on screen.
    bool driven = false;
    int ticks = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // At 20 ms a tick this gives up after about 10 seconds, so a dialog that cannot be driven
        // does not hold the modal loop for ever.
        if (++ticks > 500) dialog.reject();
        if (driven || !dialog.isVisible() || !QTest::qWaitForWindowExposed(&dialog)) return;
        driven = true;
        QComboBox* method = dialog.MethodCombos[0];
        // Home goes to the first entry, and Down then steps to OFFLINE, at most once for each
        // entry in the list.
        QTest::keyClick(method, Qt::Key_Home);
        for (int i = 0; i < method->count() && method->currentText() != "OFFLINE"; ++i)
            QTest::keyClick(method, Qt::Key_Down);
        QLineEdit* address = dialog.AddressCombos[0]->lineEdit();
        // Typing replaces a selection, so nothing of the former address remains.
        address->selectAll();
        QTest::keyClicks(address, "QM022600");
        QTest::mouseClick(dialog.UpdateButton, Qt::LeftButton);
    });
    driver.start(20);
    // Returns only when the dialog has closed; the timer above does its work during this call.
    QTest::mouseClick(form.ConfigButton, Qt::LeftButton);
    driver.stop();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_FALSE(dialog.isVisible());

    std::ifstream file(dir / "config/korvane/korvane.prb", std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    // Only the first row was edited, and OFFLINE is written as NIL; the other two lines are rows
    // the test did not touch.
    EXPECT_EQ(written.str(),
              "NIL:QM022600:SIMULATE:VANTROSE\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n");

    QTest::mouseClick(form.PWRButton, Qt::LeftButton);
    EXPECT_TRUE(form.PWRButton->Down());
    EXPECT_NE(form.Instrument(), nullptr);
    // POWER scanned the written line: the simulated device identified and was chosen.
    EXPECT_EQ(form.StatusText(), "QEL 2.8 ZE22R QM022600 SIMULATION");

    QTest::mouseClick(form.PWRButton, Qt::LeftButton);
    EXPECT_EQ(form.StatusText(), "NOT CONNECTED");
    // The handler refers to the local messages and must not outlive them.
    SetMessageDialogHandler(nullptr);
}
