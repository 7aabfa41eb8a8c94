#pragma once
// The toolkit's file dialog: an open or save dialog described by the program and run on the main
// window through one runner (tests install their own), and the file dialog actor that runs it and
// checks the chosen name against its extension and its search path.

#include "kernel/Actor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class TPath;

struct TOpenDialog {
    // The window the dialog is modal on.
    QWidget* Parent = nullptr;
    bool Save = false;
    std::string Title;
    // Added by the dialog to a typed name without one; no dot.
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
    // The toolkit's form: "description|patterns|description|patterns...".
    std::string Filter;
    // Only an existing file can be chosen (an open dialog).
    bool ExistingOnly = false;
    // The save dialog asks itself before a chosen file is overwritten.
    bool ConfirmOverwrite = true;

    // Runs the dialog; true with the chosen name in FileName, false when it was cancelled.
    bool Execute();
};

// Runs a dialog and reports whether a name was chosen. An empty runner is Qt's own dialog.
using TFileDialogRunner = std::function<bool(TOpenDialog& Dialog)>;
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner Runner);
// A non-native QFileDialog, modal on the dialog's parent.
bool RunQtFileDialog(TOpenDialog& Dialog);
// "A (*.csv)|*.csv|All files (*.*)|*.*" as Qt's filters "A (*.csv)" and "All files (*)".
QStringList QtNameFilters(std::string_view Filter);

// The checks of a chosen name that the file dialogs share. The name part follows the last "/".
std::string_view FileNamePart(std::string_view Name);
// A blank name part shows "No file specified" in an error box; false then.
bool CheckNamePart(std::string_view Name);
// With an extension (no dot): a name part without one gets it; another one, letter case aside,
// shows "Bad file type (" + the name part + ")" in an error box and is refused.
bool CheckExtension(std::string& Name, std::string_view Extension);

// While it lives, its window ignores requests to close: the window's close would free what an
// open dialog's or message box's caller still uses.
class TCloseRefusal : public QObject {
public:
    explicit TCloseRefusal(QWidget* AWindow);
    TCloseRefusal(const TCloseRefusal&) = delete;
    TCloseRefusal& operator=(const TCloseRefusal&) = delete;
    ~TCloseRefusal() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> Window;
};

namespace Widget {

// Runs its dialog and checks the name chosen. With a path actor (the TPath with this actor's
// index) the dialog starts in the path's first directory and the chosen directory becomes the
// path's only entry. The main window refuses to close while the dialog or an error box is open.
class TFileDialog : public TActor {
public:
    using TActor::TActor;

    // Empty: any file; else the name's extension must be this one (letter case aside), and a name
    // without one gets it.
    std::string Extension;
    TOpenDialog Dialog;
    TPath* Path = nullptr;

    std::string GetFileName() const { return Dialog.FileName; }
    // Update is marked pending on success; a failure sets the error code -2.
    bool CheckFileName();

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    bool RunAndCheck();
};

} // namespace Widget
