/*
 * Runs an open or save dialog through one replaceable runner and checks the name that comes back.
 * CheckFileName is the actor's entry: it holds off the window's close, lets RunAndCheck do the
 * work, and turns the result into a pending update or an error code. The dialog description
 * carries data both ways, settings in and the chosen name out. The actor learns of its search path
 * through Update, and without one the starting directory stays as the program set it.
 */
#include "widgets/FileDialog.h"

#include "kernel/Dialogs.h"
#include "kernel/Director.h"
#include "kernel/Path.h"
#include "kernel/Words.h"

#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// Starts empty, which makes Execute use Qt's dialog.
TFileDialogRunner& Runner() {
    static TFileDialogRunner runner;
    return runner;
}

// Empty text counts as blank too, so "/data/" fails CheckNamePart.
bool IsBlank(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

TCloseRefusal::TCloseRefusal(QWidget* AWindow) : Window(AWindow) {
    if (Window) Window->installEventFilter(this);
}

TCloseRefusal::~TCloseRefusal() {
    if (Window) Window->removeEventFilter(this);
}

// The filter stops the event before the window sees it. ignore() is needed as well: a close event
// starts out accepted, and QWidget::close would go on to hide the window.
bool TCloseRefusal::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != Window || Event->type() != QEvent::Close) return false;
    Event->ignore();
    return true;
}

std::string_view FileNamePart(std::string_view Name) {
    const size_t slash = Name.rfind('/');
    return slash == std::string_view::npos ? Name : Name.substr(slash + 1);
}

bool CheckNamePart(std::string_view Name) {
    if (!IsBlank(FileNamePart(Name))) return true;
    ShowMessageDialog(std::string_view("No file specified"), mtError, mbOK);
    return false;
}

bool CheckExtension(std::string& Name, std::string_view Extension) {
    if (Extension.empty()) return true;
    const std::string part(FileNamePart(Name));
    // Only the name part is searched, so a dot in a directory does not count: "/a.b/run" with
    // "csv" becomes "/a.b/run.csv".
    const size_t dot = part.rfind('.');
    if (dot == std::string::npos) {
        Name += ".";
        Name += Extension;
        return true;
    }
    if (SameText(std::string_view(part).substr(dot), "." + std::string(Extension))) return true;
    ShowMessageDialog("Bad file type (" + part + ")", mtError, mbOK);
    return false;
}

TFileDialogRunner SetFileDialogRunner(TFileDialogRunner ARunner) {
    // Hands back the previous runner, so that a caller can restore it.
    return std::exchange(Runner(), std::move(ARunner));
}

bool TOpenDialog::Execute() {
    // A copy, so that the running function stays alive if it installs another runner.
    const TFileDialogRunner runner = Runner();
    return runner ? runner(*this) : RunQtFileDialog(*this);
}

QStringList QtNameFilters(std::string_view Filter) {
    const QStringList parts =
        QString::fromUtf8(Filter.data(), static_cast<qsizetype>(Filter.size())).split('|');
    QStringList filters;
    // Steps over description and pattern pairs; a last description without patterns is dropped,
    // and an empty filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The description may show the patterns itself; Qt takes them from the parentheses.
        if (const qsizetype open = name.lastIndexOf('('); open > 0 && name.endsWith(')'))
            name = name.left(open);
        // "Data|*.csv;*.txt" ends up as "Data (*.csv *.txt)".
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == "*.*") p = "*";
        filters << name.trimmed() + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

bool RunQtFileDialog(TOpenDialog& Dialog) {
    QFileDialog dialog(Dialog.Parent, QString::fromStdString(Dialog.Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(Dialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Dialog.ExistingOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !Dialog.ConfirmOverwrite);
    dialog.setDefaultSuffix(QString::fromStdString(Dialog.DefaultExt));
    if (!Dialog.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(Dialog.InitialDir));
    if (!Dialog.FileName.empty()) dialog.selectFile(QString::fromStdString(Dialog.FileName));
    if (const QStringList filters = QtNameFilters(Dialog.Filter); !filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    Dialog.FileName = dialog.selectedFiles().front().toStdString();
    return true;
}

namespace Widget {

// Adopts a path with this actor's index on evReset, the latest one winning, and drops the pointer
// when that path dies.
void TFileDialog::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    auto* path = dynamic_cast<TPath*>(Sender);
    if (!path) return;
    if (Event == evReset && path->Index == Index)
        Path = path;
    else if (Event == evDeath && path == Path)
        Path = nullptr;
}

bool TFileDialog::CheckFileName() {
    if (!Dialog.Parent && Director) Dialog.Parent = static_cast<QWidget*>(Director->Form);
    const TActorWatch self(this);
    bool ok = false;
    {
        const TCloseRefusal refusal(Dialog.Parent);
        ok = RunAndCheck();
    }
    // The dialog's event loop may have destroyed this actor, so this is asked before its state is
    // touched.
    if (self.Gone()) return false;
    if (ok)
        SetPending(evUpdate, false);
    else
        SetError(-2);
    return ok;
}

bool TFileDialog::RunAndCheck() {
    if (Path) Dialog.InitialDir = Path->GetFirst();
    if (!Dialog.Execute()) return false;
    const std::string name = Dialog.FileName;
    if (!CheckNamePart(name)) return false;
    // Done before the extension check, so a name refused for its type still moves the path. A name
    // without a slash leaves it unchanged.
    if (const size_t slash = name.rfind('/'); Path && slash != std::string::npos) {
        // Whole, even with a ":" in it.
        Path->SetText("");
        // For "/run" the part before the slash is empty, hence the explicit root.
        Path->AddFirst(slash == 0 ? "/" : name.substr(0, slash));
    }
    return CheckExtension(Dialog.FileName, Extension);
}

} // namespace Widget
