/*
 * Builds a QMessageBox from a text, a kind and a set of buttons, runs it modally and turns the
 * pressed button back into a modal result. StyleOf supplies the icon and title, and ButtonMap is
 * read twice: forward to choose the buttons, backward to find the result. InstallMessageDialog
 * hands ExecMessageDialog to the kernel. The hook set through SetMessageBoxHook lives in one
 * static and is read again for each box.
 */
#include "widgets/MessageDialog.h"

#include "widgets/Controls.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

TMessageBoxHook& Hook() {
    static TMessageBoxHook hook;
    return hook;
}

struct TKindStyle {
    QMessageBox::Icon Icon;
    const char* Title;
};

// Kinds outside the four cases get a null title, for which the box shows ApplicationTitle()
// instead.
TKindStyle StyleOf(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return {QMessageBox::Warning, "Warning"};
    case mtError:
        return {QMessageBox::Critical, "Error"};
    case mtInformation:
        return {QMessageBox::Information, "Information"};
    case mtConfirmation:
        return {QMessageBox::Question, "Confirm"};
    default:
        return {QMessageBox::NoIcon, nullptr};
    }
}

struct TButtonMap {
    TMsgDlgButtons Bit;
    QMessageBox::StandardButton Button;
    TModalResult Result;
};

constexpr TButtonMap ButtonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
};

} // namespace

void SetMessageBoxHook(TMessageBoxHook AHook) {
    Hook() = std::move(AHook);
}

int ExecMessageDialog(std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return mrNone;
    if (Buttons == 0) Buttons = mbOK;
    const TKindStyle style = StyleOf(Kind);
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(style.Icon);
    box.setWindowTitle(style.Title ? QString::fromLatin1(style.Title) : ApplicationTitle());
    box.setText(QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
    QMessageBox::StandardButtons standard;
    for (const auto& b : ButtonMap)
        if (Buttons & b.Bit) standard |= b.Button;
    // Bits that match no row of ButtonMap leave nothing chosen, and the box still needs a button.
    if (!standard) standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // Enter takes OK, else Yes; Escape takes Cancel, else No, else OK.
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
        if (standard & b) {
            box.setDefaultButton(b);
            break;
        }
    for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (standard & b) {
            box.setEscapeButton(b);
            break;
        }
    if (Hook()) {
        const TMessageBoxHook hook = Hook();
        // A zero timer fires once exec() runs the event loop, so the hook meets an open box. The
        // lambda keeps its own copy, so replacing the hook meanwhile does not affect this call.
        QTimer::singleShot(0, &box, [&box, hook] { hook(box); });
    }
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    // With no clicked button, pressed is NoButton, which no row holds, and the result is mrNone.
    for (const auto& b : ButtonMap)
        if (b.Button == pressed) return b.Result;
    return mrNone;
}

void InstallMessageDialog() {
    SetMessageDialogHandler(ExecMessageDialog);
}
