#include "app/QelConfig.h"

TFormConfig::TFormConfig(QWidget* Parent) : QDialog(Parent) {
    setObjectName("FormConfig");
    setWindowTitle("QEL Configuration");
    setModal(true);
}
