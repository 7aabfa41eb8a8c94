#include "app/QelConfig.h"
#include "app/QelMain.h"
#include "app/QtApplication.h"
#include "kernel/Number.h"
#include "widgets/MessageDialog.h"

#include <QApplication>
#include <QLocale>

namespace {

// Values on the panels follow the user's separators; data files switch to "." and "," themselves.
void UseLocaleSeparators() {
    const QLocale locale = QLocale::system();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    TNumberFormat& format = CurrentNumberFormat();
    if (decimal.size() == 1 && decimal[0].unicode() < 0x80)
        format.Decimal = static_cast<char>(decimal[0].unicode());
    if (group.size() == 1 && group[0].unicode() < 0x80 && group != decimal)
        format.Thousand = static_cast<char>(group[0].unicode());
    if (format.Thousand == format.Decimal)
        format.Thousand = format.Decimal == ',' ? '.' : ',';
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    UseLocaleSeparators();
    QApplication::setApplicationDisplayName("Korvane Qel");
    InstallMessageDialog();
    TFormQel form;
    TQtApplication seam(&form);
    TFormConfig config(&form);
    form.SetConfigDialog(&config);
    form.show();
    return app.exec();
}
