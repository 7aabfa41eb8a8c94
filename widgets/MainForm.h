#pragma once
// The main window's base: its designed controls and its frames, which the widgets of the running
// instrument bind to through their director's form. The concrete window builds them.

#include "widgets/Controls.h"
#include "widgets/WidgetBand.h"
#include "widgets/WidgetButtons.h"
#include "widgets/WidgetCapture.h"
#include "widgets/WidgetChannel.h"
#include "widgets/WidgetCursor.h"
#include "widgets/WidgetTimeBase.h"
#include "widgets/WidgetTrigger.h"
#include "widgets/WidgetWave.h"

#include <QWidget>

#include <array>

class QLabel;
class QStatusBar;
class QTimer;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Controls, as designed.
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
    TPanel* ButtonPanel = nullptr;
    TPanel* PowerPanel = nullptr;
    TSpeedButton* PWRButton = nullptr;
    TSpeedButton* ConfigButton = nullptr;
    TPanel* TimeTriggerPanel = nullptr;
    TPanel* LogoPanel = nullptr;
    QLabel* Logo = nullptr;
    TPanel* DisplayPanel = nullptr;
    TPanel* MainDisplayPanel = nullptr;
    TPaintBox* MainDisplay = nullptr;
    TPanel* InputCapturePanel = nullptr;
    QTimer* SplashTimer = nullptr;
    QTimer* TraceTimer = nullptr;

    // Frames; channel frames A to D by channel index.
    TFrameButtons* ModeFrame = nullptr;
    TFrameButtons* ToolsFrame = nullptr;
    std::array<TFrameChannel*, 4> ChannelFrames{};
    TFrameTrigger* TriggerFrame = nullptr;
    TFrameBand* BandFrame = nullptr;
    TFrameWave* AWGFrame = nullptr;
    TFrameCursor* CursorFrame = nullptr;
    TFrameTimeBase* TimeFrame = nullptr;
    TFrameCapture* CaptureFrame = nullptr;
};
