#pragma once
// The main window: the front panel's controls and frames, and POWER, which creates and frees the
// running instrument.

#include "widgets/MainForm.h"

#include <QStatusBar>
#include <QTimer>

class TFormConfig;
class TScope;

extern const char* const ProductName;
extern const char* const ProductVersion;
extern const char* const ProductBuild;

// The program's first steps once the QApplication exists: the application title "Korvane Qel",
// the user's number separators for the panels, and the message dialog.
void StartApplication();

class TFormQel : public TMainForm {
    Q_OBJECT
public:
    explicit TFormQel(QWidget* Parent = nullptr);
    ~TFormQel() override;

    void SetConfigDialog(TFormConfig* Dialog) { ConfigDialog = Dialog; }
    void ArrangeLayout(bool Large);
    TScope* Instrument() const { return Scope; }
    QString StatusText() const;
    void SetStatusText(const QString& Text);

    void PWRButtonClick();
    void ConfigButtonClick();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void SplashPaint(TPaintBox* Box, QPainter& Painter);
    void SplashTimerEvent();

    TScope* Scope = nullptr;
    TFormConfig* ConfigDialog = nullptr;
    bool Destroyed = false;
};
