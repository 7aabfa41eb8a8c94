// Test entry for the GUI-side suites: one QApplication on the offscreen platform.
#include "widgets/FileDialog.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A test that wants a file dialog answered installs its own runner; any other is cancelled
    // rather than left waiting on a real dialog.
    SetFileDialogRunner([](TOpenDialog&) { return false; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
