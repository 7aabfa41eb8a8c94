/*
 * Sets up the program and runs its event loop; the form is declared before the seam and the dialog
 * that point to it, so it outlives both.
 */
#include "app/QelConfig.h"
#include "app/QelMain.h"
#include "app/QtApplication.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    StartApplication();
    TFormQel form;
    TQtApplication seam(&form);
    TFormConfig config(&form);
    form.SetConfigDialog(&config);
    form.show();
    return app.exec();
}
