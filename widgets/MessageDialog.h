#pragma once
// The program's modal message box on QMessageBox, installed as the kernel's dialog handler.

#include "kernel/Dialogs.h"

#include <functional>

class QMessageBox;

// Makes ShowMessageDialog show a QMessageBox. Call once the QApplication exists.
void InstallMessageDialog();

// Shows the box of the given kind (warning, error, information, confirmation, custom) with the
// buttons of the set (OK when the set is empty) and returns the modal result; mrNone without a
// QApplication.
int ExecMessageDialog(std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons);

// For tests: called with the open box from inside its modal loop, where it may press a button.
using TMessageBoxHook = std::function<void(QMessageBox&)>;
void SetMessageBoxHook(TMessageBoxHook Hook);
