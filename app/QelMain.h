#pragma once
// The main window: the front panel's controls and frames, and POWER, which creates and frees the
// running instrument.

#include "widgets/Controls.h"

#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <array>

class TFormConfig;
class TFrameBand;
class TFrameButtons;
class TFrameCapture;
class TFrameChannel;
class TFrameCursor;
class TFrameTimeBase;
class TFrameTrigger;
class TFrameWave;
class QLabel;
class TScope;

extern const char* const ProductName;
extern const char* const ProductVersion;

// The program's first steps once the QApplication exists: the application title "Korvane Qel",
// the user's number separators for the panels, and the message dialog.
void StartApplication();

class TFormQel : public QWidget {
    Q_OBJECT
public:
    explicit TFormQel(QWidget* Parent = nullptr);
    ~TFormQel() override;

    void SetConfigDialog(TFormConfig* Dialog) { ConfigDialog = Dialog; }
    void ArrangeLayout(bool Large);
    TScope* Instrument() const { return Scope; }
    QString StatusText() const;
    void SetStatusText(const QString& Text);

    // Controls, as designed.
    QStatusBar* StatusBar;
    QLabel* StatusPanel;
    TPanel* ButtonPanel;
    TPanel* PowerPanel;
    TSpeedButton* PWRButton;
    TSpeedButton* ConfigButton;
    TPanel* TimeTriggerPanel;
    TPanel* LogoPanel;
    QLabel* Logo;
    TPanel* DisplayPanel;
    TPanel* MainDisplayPanel;
    TPaintBox* MainDisplay;
    TPanel* InputCapturePanel;
    QTimer* SplashTimer;
    QTimer* TraceTimer;

    // Frames, filled by FormCreate.
    TFrameButtons* ModeFrame = nullptr;
    TFrameButtons* ToolsFrame = nullptr;
    std::array<TFrameChannel*, 4> ChannelFrames{};
    TFrameTrigger* TriggerFrame = nullptr;
    TFrameBand* BandFrame = nullptr;
    TFrameWave* AWGFrame = nullptr;
    TFrameCursor* CursorFrame = nullptr;
    TFrameTimeBase* TimeFrame = nullptr;
    TFrameCapture* CaptureFrame = nullptr;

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
