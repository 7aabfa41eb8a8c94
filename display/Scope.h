#pragma once
// Scope modes and views: the switch whose State is the scope mode, the mode and tool button rows,
// the per-mode view selectors and the groups that follow the switch, the tool-button widgets, the
// scope's device list with its master selector, and the range widgets of the Prev/Next frames.

#include "kernel/Group.h"
#include "kernel/Robot.h"
#include "models/KyrCapabilities.h"
#include "widgets/Acton.h"
#include "widgets/Colour.h"
#include "widgets/SimpleWidgets.h"
#include "widgets/TokenList.h"
#include "widgets/WidgetButtons.h"

#include "scope/Device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDeviceModel;
class TFrameBuffer;
class TFrameRange;
class TKyrManager;
class TMainForm;

enum TScopeModeIndex : uint8_t {
    smScope,
    smChop,
    smMixed,
    smLogic,
    smWave,
    smBand,
    smSSO,
    smScan,
};

struct TScopeModeRecord {
    // The device trace mode of the mode's captures.
    uint8_t AcquisitionMode;
    // Which seconds-per-division widget serves the mode.
    uint8_t TimeGroup;
    // 1 frequency axis, 0 time axis.
    uint8_t TimeBaseMode;
    uint8_t TimeWidgetKind;
    // Key of the mode's zoom widget.
    uint8_t TimeValueKind;
};

constexpr int ScopeModeCount = 8;
extern const std::array<TScopeModeRecord, ScopeModeCount> ScopeModeRecords;
// The switch's State of each scope mode.
extern const std::array<int32_t, ScopeModeCount> ScopeModeStates;
constexpr int32_t ModeButtonCount = 6;
constexpr int32_t ToolButtonCount = 10;

// The main window of the director, or none.
TMainForm* MainFormOf(const TWidget& Widget);

class TScopeMode;
class TModeGroup;

// State is the scope mode; followers take it from the switch's State events.
class TSwitch : public TRobot {
public:
    using TRobot::TRobot;

    uint8_t ScopeMode = smScope;
    std::array<TScopeModeRecord, ScopeModeCount> ModeRecords = ScopeModeRecords;
    TScopeMode* Modes = nullptr;
    TModeGroup* Views = nullptr;

    uint8_t GetAcquisitionMode() const { return GetModeRecord(-1).AcquisitionMode; }
    // The current mode's record for an index outside the records.
    const TScopeModeRecord& GetModeRecord(int32_t AIndex) const;
    int32_t GetModeCount() const { return ScopeModeCount; }
    uint8_t GetTimeGroup() const { return GetModeRecord(-1).TimeGroup; }
    uint8_t GetTimeBaseMode() const { return GetModeRecord(-1).TimeBaseMode; }
    // CHOP's trace mode for a device of these capabilities: 1 with capability 5 or 6, else 2.
    void SetChopMode(const TKyrCapabilities& Capabilities);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// A row of buttons on a button frame of the main window, one per shown option.
template <class Group> class TFrameButtonRow : public Group {
public:
    using Group::Group;

    // The frame gets as many buttons as the row, and the row takes the frame's buttons.
    void Bind() override {
        if (TFrameButtons* frame = Frame()) {
            this->SetControl(frame);
            frame->SetButtonCount(this->GetButtonCount());
            for (int32_t i = 0; i < this->GetButtonCount(); ++i)
                this->SetButton(i, frame->GetButton(i));
        }
        Group::Bind();
    }
    // The frame shrinks to the options shown.
    void BuildOptions(int32_t AIndex) override {
        Group::BuildOptions(AIndex);
        if (TFrameButtons* frame = Frame()) frame->SetButtonCount(this->GetCount());
    }

protected:
    // None without the main window.
    virtual TFrameButtons* Frame() const = 0;
    // Deactivated, rebuilt with the entry at AIndex, activated, then the default event.
    void Rebuild(int32_t AIndex) {
        const TActorWatch self(this);
        this->Deactivate();
        if (self.Gone()) return;
        BuildOptions(AIndex);
        this->Activate();
        if (!self.Gone()) this->Notify(this, evDefault);
    }
};

// The mode buttons of the Mode frame; the entry's token is the scope mode.
class TScopeMode : public TFrameButtonRow<TRadioGroup> {
public:
    explicit TScopeMode(TComponent* Owner, int AIndex = -1);

    static const char* const Vocabulary;
    static const char* const ConnectedVocabulary;

    // Where Token would be shown after BuildOptions, or -1.
    int32_t ShownPosition(int32_t Token);
    // Keeps the mode Token where it is still shown, else takes SCOPE.
    void RebuildKeeping(int32_t Token);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    TFrameButtons* Frame() const override;
};

// The tool buttons of the Tools frame; bit i of the scope model's Options shows tool i. Each
// button toggles on its own, through its tool-button widget.
class TScopeTools : public TFrameButtonRow<TButtonGroup> {
public:
    explicit TScopeTools(TComponent* Owner, int AIndex = 0);

    static const char* const Vocabulary;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    TFrameButtons* Frame() const override;
};

enum TToolKey : uint8_t {
    tkMacro,
    tkCursor,
    tkGrid,
    tkSave,
    tkLoad,
    tkWave,
    tkCal,
    tkPod,
    tkHide,
    tkLog,
};

// A button widget on the tool row's button of its tool; it moves with the tool when the row is
// rebuilt.
class TToolButton : public TButtonWidget {
public:
    using TButtonWidget::TButtonWidget;

    uint8_t ToolKey = 0;

    // A widget whose button another tool's widget has taken leaves that button alone.
    void Activate() override;
    void Deactivate() override;
    void Update(TActor* Sender, TActorEvent Event) override;

private:
    bool HoldsButton() const;
};

// The view selector of one scope mode (its Index) on the ViewMode panel.
class TViewMode : public TTokenWidget {
public:
    using TTokenWidget::TTokenWidget;

    static const char* const Vocabulary;
    // The views of each mode in menu order; the first is the mode's default.
    static const std::array<const char*, ScopeModeCount> ModeViews;

    // The vocabulary number of the selected view.
    int32_t GetView() const { return GetToken(); }

    void Bind() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

using TMemberClass = TActor* (*)(TComponent* Owner, int32_t Index);
template <class C> TActor* MemberClassOf(TComponent* Owner, int32_t Index) {
    return Make<C>(Owner, Index);
}

// One member slot per scope mode; the switch's State selects the member of its mode.
class TModeGroup : public TGroup {
public:
    // Bit m of ModeMask makes a member for mode m; a mask of 0 makes all eight.
    TModeGroup(TComponent* Owner, int32_t AIndex, uint8_t AModeMask, TMemberClass AMemberClass)
        : TGroup(Owner, AIndex), ModeMask(AModeMask), MemberClass(AMemberClass) {}

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    uint8_t ModeMask;
    TMemberClass MemberClass;
};

// A state group that follows the switch: member i is selected in scope mode i.
class TContextGroup : public TStateGroup {
public:
    using TStateGroup::TStateGroup;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Entry 1 while the active view selector is off its mode's default view.
class TViewModePalette : public TBinaryPalette {
public:
    using TBinaryPalette::TBinaryPalette;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// The menu of the device names on the status bar; entry i is device i of its owner.
class TSelectMaster : public TTokenWidget {
public:
    using TTokenWidget::TTokenWidget;

    void Bind() override;
    // Each name is one entry, whatever its bytes; equal names stay apart.
    void SetNames(const std::vector<std::string>& Names);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

using TDeviceFactory = TDevice* (*)(TComponent* Owner, int32_t Index);

// The scope's devices: the scope, trigger, frame buffer and generator devices (indexes 0 to 3),
// and the capture devices the scan finds (4, 5, ...), which are its device list.
class TScopeDevices : public TDeviceManager {
public:
    explicit TScopeDevices(TComponent* Owner, int AIndex = 0);
    ~TScopeDevices() override;

    // What makes devices 0, 1 and 3; none makes no device.
    static TDeviceFactory ScopeDeviceFactory;
    static TDeviceFactory TriggerDeviceFactory;
    static TDeviceFactory WaveDeviceFactory;

    TDevice* ScopeDevice = nullptr;
    TFrameBuffer* FrameBuffer = nullptr;
    TDevice* WaveDevice = nullptr;
    TDevice* TriggerDevice = nullptr;
    std::unique_ptr<TKyrManager> DriverManager;
    TDeviceModel* DeviceModel = nullptr;
    TSelectMaster* Master = nullptr;

    // Closes what is open, scans for at most Limit devices and makes a capture device per
    // driver and the device model.
    void OpenDevices(int32_t Limit);
    // The device model, the capture devices and the drivers, in that order.
    void CloseDevices();

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;
};

// A table widget on a range frame: a menu and a caption on its Display panel, and its Prev and
// Next buttons; the frame is enabled exactly while the widget is active.
class TFrameRangeWidget : public TRangeWidget {
public:
    using TRangeWidget::TRangeWidget;

    TCaptionWidget* Caption = nullptr;

    TFrameRange* GetFrame() const;
    void Activate() override;
    void Deactivate() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// A frame-range widget whose Display panel also takes double clicks.
class TClickRangeWidget : public TFrameRangeWidget {
public:
    using TFrameRangeWidget::TFrameRangeWidget;

    template <class W = TClickRangeWidget>
    static W* CreateKeyed(TComponent* Owner, int32_t Key, int32_t AIndex) {
        W* widget = Make<W>(Owner, AIndex);
        widget->Keyed(Key);
        return widget;
    }

protected:
    void Keyed(int32_t Key);
};
