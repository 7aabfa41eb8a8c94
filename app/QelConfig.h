#pragma once
// The configuration dialog, shown modally by SETUP.

#include <QDialog>

class TFormConfig : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfig(QWidget* Parent = nullptr);
};
