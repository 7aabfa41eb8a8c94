#include "app/QelConfig.h"
#include "app/QelMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Korvane Qel");
    TFormQel form;
    TFormConfig config(&form);
    form.SetConfigDialog(&config);
    form.show();
    return app.exec();
}
