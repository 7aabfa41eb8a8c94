/*
 * Builds the running instrument's actor tree and links it to the main window. TScope makes the
 * actors, then activates and enables the tree; after that the actors here respond to events that
 * reach their Update methods. A capture device's evSelect sets the status text and may start the
 * unknown-model warning, notifier updates feed the data rate, and a device model's evReset picks
 * the window layout. The widgets reach the window through DirectorForm and do nothing to it if it
 * is not a TFormQel.
 */
#include "app/ScopeMain.h"

#include "app/QelMain.h"
#include "display/Display.h"
#include "display/Recorder.h"
#include "kernel/ApplicationSeam.h"
#include "kernel/Clock.h"
#include "kernel/Dialogs.h"
#include "kernel/Idle.h"
#include "kernel/Path.h"
#include "kernel/Studio.h"
#include "link/KyrLink.h"
#include "link/KyrLinkIdent.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/Machine.h"
#include "scope/ScopeModel.h"
#include "scope/Timebase.h"
#include "widgets/Colour.h"

#include <cmath>

std::string TScopeUnknown::DownloadPage = "https://korvane.example/download";

TScope::TScope(TFormQel* AForm) : TDirector(nullptr, -1) {
    Form = static_cast<QWidget*>(AForm);
}

// The unchecked downcast holds because the constructor accepts a TFormQel and stores it as a
// QWidget; both casts must go through QWidget.
TFormQel* TScope::GetForm() const {
    return static_cast<TFormQel*>(static_cast<QWidget*>(Form));
}

void TScope::Create(TComponent* Owner, int32_t AIndex) {
    TDirector::Create(Owner, AIndex);
    Handler = this;
    Make<TStudio>(this, 0);
    Make<TPathMan>(this, 0);
    Make<TScopeModel>(this, 0);
    Make<TScopeStatus>(this, 0);
    Make<TScopeColour>(this, 0);
    Make<TScopeDevices>(this, 0);
    Make<TFormLayout>(this, 0);
    Make<TSwitch>(this, 0);
    Make<TScopeTools>(this, 0);
    // Views and managers match their display's index.
    for (int32_t display = 0; display < 3; ++display)
        CreateDisplay(this, display);
    Make<TTimeControl>(this, 0);
    Make<Recorder::TRecorderControl>(this, 0);
    Make<TMachineControl>(this, 0);
    Make<TScopeUnknown>(this, 0);
    Make<TIdle>(this, 0)->SetEnabled(true);
    // Activation comes after all the actors have been made, so none is activated while part of the
    // tree is still absent.
    Activate();
    SetEnabled(true);
    SetPending(evUpdate, false);
}

// Disables and deactivates before the base class takes the tree down, the reverse of the end of
// Create.
void TScope::Destroy() {
    SetEnabled(false);
    Deactivate();
    TDirector::Destroy();
}

void TScopeStatus::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    RateLabel = std::make_unique<TSIVarLabel>("B/s", "-");
    RateLabel->SetDigits(2);
}

void TScopeStatus::Bind() {
    if (auto* form = dynamic_cast<TFormQel*>(DirectorForm())) SetControl(form->StatusBar);
    TWidget::Bind();
}

void TScopeStatus::Activate() {
    // The base call may lead to this actor being freed; the watch tells so before another member
    // is touched.
    const TActorWatch self(this);
    TWidget::Activate();
    if (!self.Gone()) SetPanel("CONNECTING");
}

void TScopeStatus::Deactivate() {
    SetPanel("NOT CONNECTED");
    TWidget::Deactivate();
}

void TScopeStatus::SetPanel(const std::string& Text) {
    if (auto* form = dynamic_cast<TFormQel*>(DirectorForm()))
        form->SetStatusText(QString::fromStdString(Text));
}

// StatusText stays as the fixed front part of the line, and ShowRate appends the rate to it. A
// simulated device gives "QEL 2.8 ZE22R", its model ID and "SIMULATION", without ident or link
// text.
void TScopeStatus::DeviceChosen(const std::string& ModelId, const std::string& Ident,
                                const std::string& LinkText) {
    StatusText = std::string("QEL ") + ProductVersion + " " + ProductBuild + " " + ModelId;
    if (Ident != "SIMULATE")
        StatusText += " " + Ident + " " + LinkText;
    else
        StatusText += " SIMULATION";
    SetPanel(StatusText);
}

void TScopeStatus::Update(TActor* Sender, TActorEvent Event) {
    auto* notifier = dynamic_cast<TCaptureNotify*>(Sender);
    // Subscribing at the notifier's reset is what brings its later evUpdate here, one for each
    // completed capture.
    if (notifier && Event == evReset) notifier->Subscribe(this, true);
    TWidget::Update(Sender, Event);
    if (auto* device = dynamic_cast<TCaptureDevice*>(Sender); device && Event == evSelect) {
        if (TKyrLink* link = device->GetLink()) {
            // Both were read when the device was identified: no link traffic here.
            std::string ident, spec;
            ReadLinkIdent(*link, ident);
            GetLinkSpecText(*link, spec);
            DeviceChosen(link->ModelID, ident, spec);
        }
    } else if (notifier && Event == evUpdate) {
        const TCaptureDevice* device = TCaptureDevice::GetOwnerCaptureDevice(notifier);
        if (const TKyrLink* link = device ? device->GetLink() : nullptr)
            CaptureCompleted(GetLinkByteRate(*link));
    }
}

void TScopeStatus::CaptureCompleted(double ByteRate) {
    // A running average that gives the new rate a weight of one tenth: an average of 1000 and a
    // capture at 1200 make 1020. Against a shown rate of 1000 the test is 20 * 100 > 1020, so the
    // line may change; at 1005 it is 500 > 1005 and it stays.
    const double rate = (ByteRate + 9 * RateLabel->GetValue()) / 10;
    RateLabel->SetValue(rate);
    if (std::fabs(rate - ShownRate) * 100 > rate) ShowRate(false);
}

// The rate that was shown is the reference for the next 1 % test, not one that the one-second
// rule kept off the line.
void TScopeStatus::ShowRate(bool Force) {
    const int64_t now = ApplicationSeam().NowMicroseconds();
    // ShownTime starts at 0 and the clock counts from the epoch, so the first rate is shown
    // without a wait.
    if (!Force && now - ShownTime <= 1000000) return;
    SetPanel(StatusText + " " + RateLabel->GetText());
    ShownRate = RateLabel->GetValue();
    ShownTime = now;
}

void TFormLayout::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    Zoom = Make<TFormZoom>(this, -1);
}

// A device model with four analog channels gives the large layout with its minimum of 776 by 559,
// one with two the compact layout.
void TFormLayout::Update(TActor* Sender, TActorEvent Event) {
    TWidget::Update(Sender, Event);
    if (auto* devices = dynamic_cast<TDeviceModel*>(Sender); devices && Event == evReset)
        Arrange(devices->MaxAnalogChannels);
}

void TFormLayout::Arrange(int MaxAnalogInputs) {
    if (auto* form = dynamic_cast<TFormQel*>(DirectorForm()))
        form->ArrangeLayout(MaxAnalogInputs > 2);
}

void TFormZoom::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    Handler = this;
    HideButton = Make<THideButton>(this, -1);
    HideButton->SetEnabled(true);
}

// Follows the HIDE button by reading its state on any of the four events, so a reset brings the
// panels into line as well as a click does.
void TFormZoom::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TWidget::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* button =
            IsClassMessage<THideButton>(EventMask({evReset, evChange, evUpdate, evSelect}), true))
        SetEnabled(button->GetDown());
}

void THideButton::Create(TComponent* Owner, int32_t AIndex) {
    TToolButton::Create(Owner, AIndex);
    ToolKey = tkHide;
}

// With another kind of form the panels stay null, which Refresh allows for.
void TFormZoom::Bind() {
    if (auto* form = dynamic_cast<TFormQel*>(DirectorForm())) {
        Panels[0] = form->InputCapturePanel;
        Panels[1] = form->TimeTriggerPanel;
    }
    TWidget::Bind();
}

// Refreshes even when Value is unchanged, so the panels' visibility is put right on every call.
void TFormZoom::SetEnabled(bool Value) {
    const TActorWatch self(this);
    TWidget::SetEnabled(Value);
    if (!self.Gone()) Refresh();
}

void TFormZoom::Refresh() {
    for (QWidget* panel : Panels)
        if (panel) panel->setVisible(!Enabled);
}

// The widget stays active: power off hides both panels, as in the unpowered window.
void TFormZoom::Deactivate() {
    SetEnabled(true);
}

// The text is put together now, with DownloadPage as it stands at this moment, and shown when the
// countdown ends. The clock subscription lasts for the countdown alone, and without a clock none
// is made.
void TScopeUnknown::DeviceChosen(int ModelIndex, const std::string& ModelId) {
    if (ModelIndex != 0) return;
    Text = "The connected Korvane is a " + ModelId + " " +
           "which is not recognised by this software (" + ProductName + " " + ProductVersion + " " +
           ProductBuild + "). " +
           "It may work but we recommend you use the version supplied with your Korvane or "
           "visit " +
           DownloadPage + " for a free upgrade.";
    Countdown = 500;
    if (Clock) Clock->Subscribe(this, true);
}

void TScopeUnknown::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    // The clock is not owned here, so the pointer must be dropped when the clock dies.
    if (Event == evDeath && Sender == Clock) {
        Clock = nullptr;
        return;
    }
    if (Clock && IsMessage<TClock>(EventBit(evUpdate), Countdown != 0 && Sender == Clock, -1)) {
        if (--Countdown == 0) {
            // With Countdown at 0 and the subscription ended before the dialog opens, clock
            // updates that arrive while it is open can't bring up a second one.
            Clock->Subscribe(this, false);
            ShowMessageDialog(Text, mtInformation, mbOK);
        }
    } else if (auto* clock = IsMessage<TClock>(EventBit(evReset), true, 0)) {
        Clock = clock;
    } else if (auto* device = dynamic_cast<TCaptureDevice*>(Sender);
               device && Event == evSelect && device->GetModel() && device->GetLink()) {
        DeviceChosen(device->GetModel()->Index, device->GetLink()->ModelID);
    }
}
