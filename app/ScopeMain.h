#pragma once
// The running instrument: the root director created by POWER, which builds the actor tree in a
// fixed order and frees it when POWER is released; and the small actors of the main window —
// status line, layout and zoom, and the warning for an unrecognised device model.

#include "display/Scope.h"
#include "kernel/Director.h"
#include "kernel/SIUnit.h"
#include "widgets/Widget.h"

#include <memory>
#include <string>

class TClock;
class TFormQel;
class QWidget;

class TScope : public TDirector {
public:
    explicit TScope(TFormQel* AForm);
    TFormQel* GetForm() const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;
};

// The status line: "CONNECTING" while powered and no device is chosen, then the device text and
// the smoothed data rate, "NOT CONNECTED" after power off.
class TScopeStatus : public TWidget {
public:
    using TWidget::TWidget;

    std::unique_ptr<TSIVarLabel> RateLabel;
    std::string StatusText;
    double ShownRate = 0;
    int64_t ShownTime = 0;

    void Bind() override;
    void Activate() override;
    void Deactivate() override;
    void ShowRate(bool Force);

    // A device was chosen: its model ID, and the link's ident and specification text.
    void DeviceChosen(const std::string& ModelId, const std::string& Ident,
                      const std::string& LinkText);
    // A capture completed; ByteRate is the link's byte rate.
    void CaptureCompleted(double ByteRate);

    // Follows the capture devices' Select and their notifiers' frames.
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void SetPanel(const std::string& Text);
};

class TFormZoom;

// The HIDE tool button: down, the display fills the window.
class THideButton : public TToolButton {
public:
    using TToolButton::TToolButton;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Chooses the large or compact layout of the main window from the attached devices.
class TFormLayout : public TWidget {
public:
    using TWidget::TWidget;
    TFormZoom* Zoom = nullptr;

    // Large when a device has more than two analog inputs.
    void Arrange(int MaxAnalogInputs);
    // A device model's Reset arranges the window for its devices.
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// While enabled, hides both side panels so that the display fills the window.
class TFormZoom : public TWidget {
public:
    using TWidget::TWidget;
    QWidget* Panels[2] = {nullptr, nullptr};
    THideButton* HideButton = nullptr;

    void Bind() override;
    void SetEnabled(bool Value) override;
    void Refresh() override;
    void Deactivate() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Warns once, 500 clock updates after a device with an unknown model ID was chosen.
class TScopeUnknown : public TActor {
public:
    using TActor::TActor;

    // The maker's software download page named in the warning.
    static std::string DownloadPage;

    std::string Text;
    int32_t Countdown = 0;
    TClock* Clock = nullptr;

    // A device was chosen; ModelIndex 0 means its model ID is not in the model table.
    void DeviceChosen(int ModelIndex, const std::string& ModelId);
    void Update(TActor* Sender, TActorEvent Event) override;
};
