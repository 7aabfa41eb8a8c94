/*
 * Builds the front panel and lets the POWER button switch between a blank, unpowered window and a
 * running TScope. The constructor lays out the fixed panels and buttons; FormCreate adds the
 * frames and calls PWRButtonClick once to bring the window into its unpowered state. From then on
 * the button's Down state decides what PWRButtonClick does: down makes a TScope, up frees it and
 * returns the display to the splash painting. FormDestroy takes the same power-off path when the
 * window closes or is destroyed.
 */
#include "app/QelMain.h"

#include "app/QelConfig.h"
#include "app/ScopeMain.h"
#include "kernel/ApplicationSeam.h"
#include "kernel/Number.h"
#include "widgets/MessageDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>

// A const at namespace scope is local to its source file unless declared extern first, so
// ScopeMain.cpp can link to these because the header with those declarations is included above.
const char* const ProductName = "Korvane QEL";
const char* const ProductVersion = "2.8";
const char* const ProductBuild = "ZE22R";

namespace {

constexpr unsigned NavyBgr = 0x800000;
constexpr unsigned SilverBgr = 0xC0C0C0;

template <typename Frame>
Frame* MakeFrame(QWidget* Owner, TPanel* Parent, const QString& Name, TAlign Align, bool Visible) {
    auto* frame = new Frame(Owner);
    frame->setObjectName(Name);
    frame->setVisible(Visible);
    Parent->Place(frame, Align);
    return frame;
}

// Values on the panels follow the user's separators; data files switch to "." and "," themselves.
void UseLocaleSeparators() {
    const QLocale locale = QLocale::system();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    TNumberFormat& format = CurrentNumberFormat();
    // The format keeps each separator in one char, so one outside ASCII is passed over and the
    // earlier setting stays, for example a group separator of U+202F, the narrow no-break space.
    if (decimal.size() == 1 && decimal[0].unicode() < 0x80)
        format.Decimal = static_cast<char>(decimal[0].unicode());
    if (group.size() == 1 && group[0].unicode() < 0x80 && group != decimal)
        format.Thousand = static_cast<char>(group[0].unicode());
    // The two must differ for a number to be readable. If the decimal has become ',' while
    // Thousand is still ',' because the group was passed over, Thousand changes to '.'.
    if (format.Thousand == format.Decimal) format.Thousand = format.Decimal == ',' ? '.' : ',';
}

} // namespace

void StartApplication() {
    UseLocaleSeparators();
    SetApplicationTitle("Korvane Qel");
    InstallMessageDialog();
}

TFormQel::TFormQel(QWidget* Parent) : TMainForm(Parent) {
    setObjectName("FormQel");
    resize(676, 458);
    QFont f("Arial");
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColourFromBgr(NavyBgr));
    setPalette(p);

    auto* layout = new TAlignLayout(this);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->resize(676, 17);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setEnabled(false);
    StatusBar->setAutoFillBackground(true);
    QPalette sp = StatusBar->palette();
    // Given without a colour group, the colour applies to the disabled state too, which is the one
    // this bar is drawn in.
    sp.setColor(QPalette::Window, ColourFromBgr(SilverBgr));
    StatusBar->setPalette(sp);
    StatusPanel = new QLabel("NOT CONNECTED", StatusBar);
    StatusPanel->setFixedWidth(300);
    StatusBar->addWidget(StatusPanel);
    layout->AddAligned(StatusBar, TAlign::Bottom);

    ButtonPanel = new TPanel(this, "ButtonPanel");
    // 441 is the window's height of 458 less the status bar's 17.
    ButtonPanel->resize(60, 441);
    layout->AddAligned(ButtonPanel, TAlign::Right);
    PowerPanel = new TPanel(ButtonPanel, "PowerPanel");
    PowerPanel->resize(60, 60);
    ButtonPanel->Place(PowerPanel, TAlign::Top);
    PWRButton = new TSpeedButton(PowerPanel, "PWRButton");
    PWRButton->setText("POWER");
    PWRButton->setGeometry(3, 4, 54, 22);
    PWRButton->SetGroupIndex(1);
    PWRButton->SetAllowAllUp(true);
    // Stays disabled until FormCreate has made the frames, because PWRButtonClick calls
    // ArrangeLayout, which uses CaptureFrame.
    PWRButton->setEnabled(false);
    ConfigButton = new TSpeedButton(PowerPanel, "ConfigButton");
    ConfigButton->setText("SETUP");
    ConfigButton->setGeometry(3, 28, 54, 21);
    ConfigButton->setToolTip("Configure QEL parameters.");

    TimeTriggerPanel = new TPanel(this, "TimeTriggerPanel");
    TimeTriggerPanel->resize(172, 441);
    TimeTriggerPanel->hide();
    layout->AddAligned(TimeTriggerPanel, TAlign::Left);
    LogoPanel = new TPanel(TimeTriggerPanel, "LogoPanel");
    TimeTriggerPanel->Place(LogoPanel, TAlign::Client);
    Logo = new QLabel(LogoPanel);
    Logo->setObjectName("Logo");
    Logo->setAlignment(Qt::AlignCenter);
    LogoPanel->Place(Logo, TAlign::Client);

    DisplayPanel = new TPanel(this, "DisplayPanel");
    layout->AddAligned(DisplayPanel, TAlign::Client);
    InputCapturePanel = new TPanel(DisplayPanel, "InputCapturePanel");
    InputCapturePanel->resize(616, 110);
    InputCapturePanel->hide();
    DisplayPanel->Place(InputCapturePanel, TAlign::Bottom);
    MainDisplayPanel = new TPanel(DisplayPanel, "MainDisplayPanel");
    MainDisplayPanel->SetBevelLowered(true);
    DisplayPanel->Place(MainDisplayPanel, TAlign::Client);
    MainDisplay = new TPaintBox(MainDisplayPanel, "MainDisplay");
    MainDisplay->setCursor(Qt::CrossCursor);
    MainDisplayPanel->Place(MainDisplay, TAlign::Client);

    SplashTimer = new QTimer(this);
    SplashTimer->setObjectName("SplashTimer");
    SplashTimer->setInterval(20);
    connect(SplashTimer, &QTimer::timeout, this, [this] {
        CallHook(
            "splash", [this] { SplashTimerEvent(); }, true);
    });
    TraceTimer = new QTimer(this);
    TraceTimer->setObjectName("TraceTimer");
    TraceTimer->setInterval(200);

    PWRButton->OnClick = [this](TSpeedButton*) { PWRButtonClick(); };
    ConfigButton->OnClick = [this](TSpeedButton*) { ConfigButtonClick(); };

    FormCreate();
}

// Runs while the child widgets still exist, since QWidget deletes them after this body;
// FormDestroy needs the button, the timers and the display.
TFormQel::~TFormQel() {
    FormDestroy();
}

void TFormQel::FormCreate() {
    const QString caption = QString("%1 %2").arg(ProductName, ProductVersion);
    setWindowTitle(caption);
    SetApplicationTitle(caption);
    QFont f = font();
    f.setFamily("Liberation Sans");
    f.setPixelSize(11);
    setFont(f);

    ModeFrame = MakeFrame<TFrameButtons>(this, ButtonPanel, "Mode", TAlign::Top, true);
    // bottom() is the last row inside the rectangle, hence the + 1: a panel at y 0 with a height
    // of 60 ends at row 59 and the frame starts at 60.
    ModeFrame->move(0, PowerPanel->geometry().bottom() + 1);
    ToolsFrame = MakeFrame<TFrameButtons>(this, ButtonPanel, "Tools", TAlign::Top, true);
    ToolsFrame->move(0, ModeFrame->geometry().bottom() + 1);
    TriggerFrame = MakeFrame<TFrameTrigger>(this, TimeTriggerPanel, "Trigger", TAlign::Top, true);
    AWGFrame = MakeFrame<TFrameWave>(this, TimeTriggerPanel, "AWG", TAlign::Top, false);
    BandFrame = MakeFrame<TFrameBand>(this, TimeTriggerPanel, "Band", TAlign::Bottom, true);
    CursorFrame = MakeFrame<TFrameCursor>(this, TimeTriggerPanel, "Cursor", TAlign::Bottom, false);
    TimeFrame = MakeFrame<TFrameTimeBase>(this, TimeTriggerPanel, "Time", TAlign::Bottom, true);
    const char letters[] = "ABCD";
    for (int i = 0; i < 4; ++i) {
        const QString name = QString("Ch%1Panel").arg(letters[i]);
        ChannelFrames[static_cast<size_t>(i)] =
            MakeFrame<TFrameChannel>(this, InputCapturePanel, name, TAlign::Left, false);
        // Puts the four frames at x 0, 136, 272 and 408.
        ChannelFrames[static_cast<size_t>(i)]->move(i * 136, 0);
    }
    CaptureFrame =
        MakeFrame<TFrameCapture>(this, InputCapturePanel, "Capture", TAlign::Right, true);

    PWRButton->setEnabled(true);
    // With the button up this takes the power-off branch: compact layout, splash painting and the
    // splash timer started.
    PWRButtonClick();
}

// Both closeEvent and the destructor come here, and the first call does the work. Destroyed is set
// before PWRButtonClick runs so that its power-off branch doesn't start the splash timer again;
// the stop at the end covers a window closed with the power already off.
void TFormQel::FormDestroy() {
    if (Destroyed) return;
    Destroyed = true;
    if (PWRButton->Down()) {
        PWRButton->SetDown(false);
        PWRButtonClick();
    }
    SplashTimer->stop();
}

// Powers off at once instead of waiting for the destructor, which in main runs after the
// application seam has been destroyed.
void TFormQel::closeEvent(QCloseEvent* Event) {
    FormDestroy();
    Event->accept();
}

void TFormQel::PWRButtonClick() {
    if (PWRButton->Down()) {
        // The splash and the idle handler are cleared before TScope is made, so that this can't
        // undo anything set while the actor tree is built. A call with the button down and a Scope
        // present keeps the running instrument.
        ApplicationSeam().SetIdleHandler(nullptr);
        SplashTimer->stop();
        MainDisplay->OnPaint = nullptr;
        if (!Scope) Scope = Make<TScope>(this);
        return;
    }
    PWRButton->SetDown(false);
    ArrangeLayout(false);
    TraceTimer->stop();
    TComponent::Free(Scope);
    Scope = nullptr;
    // Set after the instrument is freed, so that the splash handler stands whatever the teardown
    // did to the display.
    MainDisplay->OnPaint = [this](TPaintBox* Box, QPainter& Painter) { SplashPaint(Box, Painter); };
    MainDisplay->update();
    if (!Destroyed) SplashTimer->start();
}

void TFormQel::ConfigButtonClick() {
    if (ConfigDialog) ConfigDialog->exec();
}

// Moves the one CaptureFrame between two homes: the bottom of the left panel when Large, the right
// end of the input panel otherwise. TFormLayout calls this for the attached devices,
// PWRButtonClick for the unpowered window.
void TFormQel::ArrangeLayout(bool Large) {
    // The left panel holds the Trigger, Band, Time and Capture frames (542 pixels) above the
    // status bar, so the large layout's height starts at 559, not at 552, where they overlapped.
    if (Large)
        setMinimumSize(776, 559);
    else
        setMinimumSize(676, 461);
    setMaximumSize(4096, 3072);
    SetApplicationHints(false);
    if (Large) {
        CaptureFrame->resize(CaptureFrame->width(), InputCapturePanel->height());
        TimeTriggerPanel->Place(CaptureFrame, TAlign::Bottom);
    } else {
        CaptureFrame->move(0, CaptureFrame->y());
        InputCapturePanel->Place(CaptureFrame, TAlign::Right);
    }
    // Qt hides a widget when its parent changes, so the frame must be shown again after a move
    // between panels.
    CaptureFrame->show();
}

QString TFormQel::StatusText() const {
    return StatusPanel->text();
}

void TFormQel::SetStatusText(const QString& Text) {
    StatusPanel->setText(Text);
}

void TFormQel::SplashPaint(TPaintBox* Box, QPainter& Painter) {
    Painter.fillRect(Box->rect(), Box->palette().window());
}

void TFormQel::SplashTimerEvent() {
    MainDisplay->update();
}
