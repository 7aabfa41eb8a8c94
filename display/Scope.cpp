/*
 * Turns button presses and model messages into the scope mode and keeps the views, tools and
 * device list in step with it. A token chosen in the mode row becomes the state of TSwitch, and
 * the view group selects its member from that state event. A reset of the scope model makes
 * TScopeDevices scan again. Its own reset then refills the name menu, and a choice in that menu
 * goes out as a select event from the chosen device, to which the switch and the mode row react.
 * Rows are rebuilt when options change, so tool widgets look up their button again afterwards.
 */
#include "display/Scope.h"

#include "acquisition/KyrManager.h"
#include "kernel/Words.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "scope/Machine.h"
#include "scope/ScopeModel.h"
#include "widgets/MainForm.h"
#include "widgets/WidgetRange.h"

#include <QStatusBar>

#include <QVariant>

#include <utility>

// Rows stand in TScopeModeIndex order. Each switch starts with its own copy in ModeRecords, so
// SetChopMode changes that copy and never this table.
const std::array<TScopeModeRecord, ScopeModeCount> ScopeModeRecords{{
    {0, 0, 0, 0, 0},
    {2, 1, 0, 1, 1},
    {3, 2, 0, 2, 2},
    {4, 3, 0, 3, 2},
    {7, 4, 0, 4, 0},
    {0, 5, 1, 5, 3},
    {6, 6, 0, 6, 4},
    {5, 7, 0, 7, 0},
}};

const std::array<int32_t, ScopeModeCount> ScopeModeStates{0, 1, 2, 3, 4, 5, 6, 7};

namespace {

// W under Owner, on AControl instead of its owner's control; the control stays the owner's to
// enable unless Own.
template <class W> W* MakeOn(TComponent* Owner, QWidget* AControl, bool Own) {
    W* widget = Make<W>(Owner, -1);
    if (AControl) {
        widget->SetControl(AControl);
        if (Own) widget->Bind();
    }
    return widget;
}

// The bits 0 to Count - 1 that Set lacks.
uint32_t MissingBits(int32_t Set, int32_t Count) {
    // With Set 5 and Count 8 this gives 0xFA: bits 0 and 2 are present, the other six are missing.
    // Count must stay below 32, or the shift is undefined.
    return ~static_cast<uint32_t>(Set) & ((uint32_t{1} << Count) - 1);
}

} // namespace

TMainForm* MainFormOf(const TWidget& Widget) {
    // The cast gives null for a director form of another type as well as for none, so callers test
    // the result before they reach for a frame.
    return dynamic_cast<TMainForm*>(Widget.DirectorForm());
}

// Switch

void TSwitch::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    Modes = Make<TScopeMode>(this, -1);
    // The mask 0 asks TModeGroup for a selector in all eight modes. The palette is made under
    // Views too, beside the selectors it listens to.
    Views = Make<TModeGroup>(this, -1, 0, MemberClassOf<TViewMode>);
    auto* palette = Make<TViewModePalette>(Views, 17);
    auto* colour = TColorWidget::CreateWithPalette(Views, palette);
    // Only painted: the view selectors enable the panel.
    if (TMainForm* form = MainFormOf(*colour); form && form->CaptureFrame)
        colour->SetControl(form->CaptureFrame->ViewMode);
    colour->Handler = Views;
}

const TScopeModeRecord& TSwitch::GetModeRecord(int32_t AIndex) const {
    // The getters pass -1 on purpose to land here. Update stores only tokens from 0 to 7 in
    // ScopeMode, which keeps the fallback index inside the array.
    if (AIndex < 0 || AIndex >= ScopeModeCount) AIndex = ScopeMode;
    return ModeRecords[static_cast<size_t>(AIndex)];
}

void TSwitch::SetChopMode(const TKyrCapabilities& Capabilities) {
    ModeRecords[smChop].AcquisitionMode = Capabilities[5] || Capabilities[6] ? 1 : 2;
}

void TSwitch::Update(TActor* Sender, TActorEvent Event) {
    // The base update may run code that ends this actor, so self is asked before any member is
    // touched. The other Update methods here follow the same pattern.
    const TActorWatch self(this);
    TRobot::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    bool force = false;
    if (Sender == Modes) {
        const int32_t token = Modes->GetToken();
        // No selection leaves the mode where it is.
        if (Event != evUpdate || token < 0 || token >= ScopeModeCount) return;
        // The range test above must come first: narrowed to uint8_t, a token of -1 would become
        // 255 and index past the records.
        ScopeMode = static_cast<uint8_t>(token);
    } else if (Sender == this && Event == evReset) {
        force = true;
    } else if (auto* device = IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        // The record is changed before SetState below, so followers that read it on the state
        // event get the new trace mode. The mode number itself may be unchanged, which is why
        // force is set.
        if (const TKyrModel* model = device->GetModel()) SetChopMode(model->Capabilities);
        force = true;
    } else {
        return;
    }
    SetState(ScopeModeStates[ScopeMode], force);
}

// Mode and tool rows

const char* const TScopeMode::Vocabulary = "SCOPE,CHOP,MIXED,LOGIC,WAVE,BAND,SSO,SCAN";
// Must keep the order and length of Vocabulary. Only words 1 and 6 differ, so a token number means
// the same mode with either list.
const char* const TScopeMode::ConnectedVocabulary = "SCOPE,DUAL,MIXED,LOGIC,WAVE,BAND,RF,SCAN";

TScopeMode::TScopeMode(TComponent* Owner, int AIndex) : TFrameButtonRow(Owner, AIndex) {
    // There are fewer buttons than modes, six against eight, so a mode can be enabled and still
    // have no place in the row; ShownPosition gives -1 for it.
    SetButtonCount(ModeButtonCount);
}

void TScopeMode::Create(TComponent* Owner, int32_t AIndex) {
    TFrameButtonRow::Create(Owner, AIndex);
    SetTokens(Vocabulary);
    TDictionary& hints = Descriptions();
    // One description per word of Vocabulary, in the same order.
    hints.SetWords("\"digital storage oscilloscope\","
                   "\"oscilloscope in chop mode on a slow clock\","
                   "\"mixed-signal oscilloscope\","
                   "\"logic analyser, no analog capture\","
                   "\"waveform generator with analog capture\","
                   "\"multiband spectrum analyser\","
                   "\"equivalent-time sampling oscilloscope, periodic signals only\","
                   "\"transient data recorder\"");
}

TFrameButtons* TScopeMode::Frame() const {
    TMainForm* form = MainFormOf(*this);
    return form ? form->ModeFrame : nullptr;
}

int32_t TScopeMode::ShownPosition(int32_t Token) {
    if (IsDisabled(Token) || Token < 0 || Token >= Tokens->IndexDictionary().Count()) return -1;
    // The position is the number of enabled tokens before this one. With tokens 1 and 4 disabled,
    // token 5 follows 0, 2 and 3 and so gets position 3. With none disabled, token 6 gets position
    // 6, which is beyond six buttons and yields -1.
    int32_t position = 0;
    for (int32_t t = 0; t < Token; ++t)
        position += !IsDisabled(t);
    return position < GetButtonCount() ? position : -1;
}

void TScopeMode::RebuildKeeping(int32_t Token) {
    // DisabledMask and the words must already be the new ones, since the position is worked out
    // from them. If SCOPE is not shown either, Rebuild receives -1.
    int32_t position = ShownPosition(Token);
    if (position < 0) position = ShownPosition(smScope);
    Rebuild(position);
}

void TScopeMode::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TFrameButtonRow::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* model = IsClassMessage<TScopeModel>(EventMask({evReset, evUpdate}), true)) {
        // The model names the modes it has, the row wants those it lacks: a mode mask of 0x0D
        // becomes 0xF2, leaving modes 0, 2 and 3.
        DisabledMask = MissingBits(model->GetModeMask(), ScopeModeCount);
        RebuildKeeping(GetToken());
    } else if (IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        // Read before the words are replaced, so that the selection is carried over by number and
        // not by a word that may have changed.
        const int32_t token = GetToken();
        SetIndexWords(ConnectedVocabulary);
        RebuildKeeping(token);
    }
}

// The order must match TToolKey, because TToolButton::Update looks up its button with ToolKey as
// the word's number.
const char* const TScopeTools::Vocabulary = "MACRO,CURSOR,GRID,SAVE,LOAD,WAVE,CAL,POD,HIDE,LOG";

TScopeTools::TScopeTools(TComponent* Owner, int AIndex) : TFrameButtonRow(Owner, AIndex) {
    SetButtonCount(ToolButtonCount);
}

// No tool is shown before the scope model names its options.
void TScopeTools::Create(TComponent* Owner, int32_t AIndex) {
    TFrameButtonRow::Create(Owner, AIndex);
    SetTokens(Vocabulary);
    // Has to precede BuildOptions, which lists the options still enabled and then sizes the frame
    // to their count.
    DisabledMask = ~uint32_t{0};
    BuildOptions(-1);
}

TFrameButtons* TScopeTools::Frame() const {
    TMainForm* form = MainFormOf(*this);
    return form ? form->ToolsFrame : nullptr;
}

void TScopeTools::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TFrameButtonRow::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* model = IsClassMessage<TScopeModel>(EventBit(evUpdate), true)) {
        // Bits of Options from 10 upwards are ignored. Options of 5 gives 0x3FA, which leaves
        // MACRO and GRID.
        DisabledMask = MissingBits(model->Options, ToolButtonCount);
        Rebuild(-1);
    }
}

namespace {
// The tool-button widget that hooked a button last.
const char* const ToolHolder = "toolHolder";
} // namespace

bool TToolButton::HoldsButton() const {
    const TSpeedButton* button = Button();
    // Without a button there is nothing to protect, so that counts as holding and Deactivate takes
    // its plain path. A button nobody has marked yields a null pointer and counts as not held.
    return !button || button->property(ToolHolder).value<void*>() == this;
}

void TToolButton::Activate() {
    // The mark lives on the button itself, so it is visible to every widget that shares it. After
    // a rebuild one tool's widget may take a button that another still has as its Control; the
    // overwritten mark tells the other one so.
    if (TSpeedButton* button = Button())
        button->setProperty(ToolHolder, QVariant::fromValue(static_cast<void*>(this)));
    TButtonWidget::Activate();
}

void TToolButton::Deactivate() {
    if (HoldsButton()) {
        TButtonWidget::Deactivate();
        return;
    }
    // Control is hidden while the base deactivates, so the base cannot reach a button that now
    // serves another tool. It is put back afterwards unless the base has set a new one.
    QWidget* button = std::exchange(Control, nullptr);
    TButtonWidget::Deactivate();
    if (!Control) Control = button;
}

void TToolButton::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TButtonWidget::Update(Sender, Event);
    if (self.Gone()) return;
    auto* tools = IsClassMessage<TScopeTools>(EventBit(evUpdate), true);
    if (!tools) return;
    // ToolKey is a vocabulary number and has to be turned into the tool's present place in the
    // row. For example, with only MACRO and GRID shown, GRID is number 2 but stands at place 1.
    TSpeedButton* button = tools->GetButton(tools->Tokens->IndexToItem(ToolKey));
    if (!button || button == Control) return;
    // Remembered before Deactivate, which must run while Control is still the old button. Activate
    // then marks the new button as held.
    const bool active = Active;
    if (active) Deactivate();
    if (self.Gone()) return;
    SetControl(button);
    Bind();
    if (active) Activate();
}

// Views

const char* const TViewMode::Vocabulary =
    "OSCILLOSCOPE,VECTORSCOPE,\"LOGIC ANALYZER\",\"MIXED SIGNAL SCOPE\",\"SPECTRUM ANALYZER\","
    "\"PHASE ANALYZER\",\"MIXED DOMAIN SCOPE\"";

namespace {
const char* const TimeViews = "OSCILLOSCOPE,\"MIXED DOMAIN SCOPE\",\"SPECTRUM ANALYZER\","
                              "VECTORSCOPE,\"PHASE ANALYZER\"";
} // namespace

// Indexed by scope mode. Each name must also occur in TViewMode::Vocabulary, which supplies its
// token: the first view of smBand is item 0 but token 4.
const std::array<const char*, ScopeModeCount> TViewMode::ModeViews{
    TimeViews,
    TimeViews,
    "\"MIXED SIGNAL SCOPE\",\"LOGIC ANALYZER\",OSCILLOSCOPE",
    "\"LOGIC ANALYZER\"",
    TimeViews,
    "\"SPECTRUM ANALYZER\",\"MIXED DOMAIN SCOPE\",OSCILLOSCOPE,\"PHASE ANALYZER\"",
    TimeViews,
    "OSCILLOSCOPE,\"MIXED DOMAIN SCOPE\",\"SPECTRUM ANALYZER\",VECTORSCOPE,"
    "\"MIXED SIGNAL SCOPE\",\"LOGIC ANALYZER\"",
};

// The default action toggles between the first two views of the mode.
void TViewMode::Create(TComponent* Owner, int32_t AIndex) {
    TTokenWidget::Create(Owner, AIndex);
    // The full vocabulary goes in first so that GetView returns the same number for a view in
    // every mode, while the item index follows the mode's own menu order.
    Tokens->SetIndexWords(Vocabulary);
    Tokens->SetTokens(Index >= 0 && Index < ScopeModeCount ? ModeViews[static_cast<size_t>(Index)]
                                                           : Vocabulary);
    SetMenu(Make<TTokenMenu>(this, -1), false);
    SetClickActon(Make<TActonClick>(this, -1), true);
    Make<TCaptionWidget>(this, -1);
    // Entry 1 is visited before entry 0 so that the toggle has a previous view to go to. The logic
    // mode has a single view and therefore no entry 1.
    SetItemIndex(Index == smLogic ? 0 : 1);
    SetItemIndex(0);
}

void TViewMode::Bind() {
    // The selectors of all modes share this one panel; the group that holds them selects the one
    // for the current mode.
    if (TMainForm* form = MainFormOf(*this); form && form->CaptureFrame)
        SetControl(form->CaptureFrame->ViewMode);
    TTokenWidget::Bind();
}

void TModeGroup::Create(TComponent* Owner, int32_t AIndex) {
    TGroup::Create(Owner, AIndex);
    // A skipped mode still gets a null slot, so a member's position equals its mode. A mask of
    // 0x21 makes members 0 and 5 and leaves the other six slots null. The mode is also passed as
    // the member's index, from which TViewMode picks its views.
    const uint8_t mask = ModeMask == 0 ? 0xFF : ModeMask;
    for (int32_t mode = 0; mode < ScopeModeCount; ++mode) {
        if (mask & (1 << mode))
            Add(MemberClass(this, mode));
        else
            Members.push_back(nullptr);
    }
}

void TModeGroup::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TGroup::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evState), true))
        Select(scopeSwitch->ScopeMode);
}

void TContextGroup::Create(TComponent* Owner, int32_t AIndex) {
    TStateGroup::Create(Owner, AIndex);
    // Unlike the maker function of the same name in TModeGroup, this is a test for the type of
    // actor to follow.
    MemberClass = IsInstanceOf<TSwitch>;
}

void TViewModePalette::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TBinaryPalette::Update(Sender, Event);
    if (self.Gone()) return;
    auto* view = IsClassMessage<TViewMode>(EventMask({evChange, evUpdate, evSelect}), true);
    // Selectors of other modes can send these events too, but only the active one decides the
    // entry.
    if (!view || !view->Active) return;
    const bool offDefault = view->GetItemIndex() != 0;
    // Followers are notified only when the entry flips, not on each move between two views that
    // are both off the default.
    if (Enabled == offDefault) return;
    Enabled = offDefault;
    Notify(this, evDefault);
}

// Devices

void TSelectMaster::Create(TComponent* Owner, int32_t AIndex) {
    TTokenWidget::Create(Owner, AIndex);
    SetMenu(Make<TTokenMenu>(this, -1), false);
}

void TSelectMaster::Bind() {
    if (TMainForm* form = MainFormOf(*this)) SetControl(form->StatusBar);
    TTokenWidget::Bind();
}

// Filled word by word: comma text would split names that hold commas and merge equal ones.
void TSelectMaster::SetNames(const std::vector<std::string>& Names) {
    // The widget's own list and the menu's list get the same names in the same order, which is
    // what makes entry i stand for device i in both.
    for (TWordList* list : {Tokens->Tokens, Menu->Tokens}) {
        TDictionary& vocabulary = list->IndexDictionary();
        vocabulary.Words.clear();
        list->Words.clear();
        for (const std::string& name : Names) {
            vocabulary.Words.push_back({name});
            list->Words.push_back({name});
        }
    }
    Menu->BuildOptions(-1);
    SetItemIndex(0);
}

void TSelectMaster::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TTokenWidget::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    auto* devices = dynamic_cast<TDeviceManager*>(OwnerActor());
    if (!devices) return;
    if (Sender == devices && Event == evReset) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < devices->GetCount(); ++i)
            names.push_back(devices->GetDevice(i)->GetName());
        SetNames(names);
    } else if (IsClassMessage<TSourceDevice>(EventBit(evSelect), true)) {
        // By position, which tells equal names apart.
        const auto& list = devices->Devices;
        // Compares actor pointers. A source device that is not in the list leaves the selected
        // entry as it is.
        const auto at = std::find(list.begin(), list.end(), Sender);
        if (at != list.end()) SetItemIndex(static_cast<int32_t>(at - list.begin()));
    }
}

TDeviceFactory TScopeDevices::ScopeDeviceFactory = [](TComponent* Owner, int32_t Index) {
    return static_cast<TDevice*>(Make<TSelectDevice>(Owner, Index));
};
// Copies the pointer held at start-up, so it must be defined after ScopeDeviceFactory, and a later
// change to that one does not carry over to the trigger.
TDeviceFactory TScopeDevices::TriggerDeviceFactory = TScopeDevices::ScopeDeviceFactory;
TDeviceFactory TScopeDevices::WaveDeviceFactory = nullptr;

TScopeDevices::TScopeDevices(TComponent* Owner, int AIndex) : TDeviceManager(Owner, AIndex) {}

TScopeDevices::~TScopeDevices() = default;

void TScopeDevices::Create(TComponent* Owner, int32_t AIndex) {
    TDeviceManager::Create(Owner, AIndex);
    const auto make = [this](TDeviceFactory Factory, int32_t Index) {
        return Factory ? Factory(this, Index) : nullptr;
    };
    // The factories are read here, so a replacement must be set before Create runs. A null factory
    // leaves its pointer null, and the other devices keep their indexes.
    ScopeDevice = make(ScopeDeviceFactory, 0);
    TriggerDevice = make(TriggerDeviceFactory, 1);
    FrameBuffer = TFrameBuffer::CreateFollowing(this, 2, 0);
    WaveDevice = make(WaveDeviceFactory, 3);
    Master = Make<TSelectMaster>(this, -1);
    Master->Handler = this;
}

void TScopeDevices::Destroy() {
    CloseDevices();
    TDeviceManager::Destroy();
}

void TScopeDevices::CloseDevices() {
    // Dependents go before what they were built from: the model was made from the driver manager
    // and each capture device for one of its drivers. The member is cleared before Free, so code
    // run by it finds no half-freed model.
    Free(std::exchange(DeviceModel, nullptr));
    Clear();
    DriverManager.reset();
}

void TScopeDevices::OpenDevices(int32_t Limit) {
    CloseDevices();
    DriverManager = std::make_unique<TKyrManager>(nullptr);
    DriverManager->ScanDevices(Limit, "", false);
    // Capture devices are made only when there is a scope device. Indexes 0 to 3 are taken by the
    // fixed devices, so the third driver found gets index 6.
    if (ScopeDevice)
        for (int32_t i = 0; i < DriverManager->GetCount(); ++i)
            Devices.push_back(
                TKorvaneDevice::CreateForDriver(this, i + 4, DriverManager->GetDevice(i)));
    DeviceModel = TDeviceModel::CreateFromDevices(this, DriverManager.get());
    // Made under an active tree, they start now so that their Reset reaches their followers.
    if (!Active) return;
    const TActorWatch self(this);
    for (size_t i = 0; i < Devices.size() && !self.Gone(); ++i)
        Devices[i]->Activate();
    if (!self.Gone() && DeviceModel) DeviceModel->Activate();
}

void TScopeDevices::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TDeviceManager::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    if (auto* model = IsClassMessage<TScopeModel>(EventBit(evReset), true)) {
        OpenDevices(model->GetDeviceLimit());
        // TSelectMaster fills its menu on this reset, so it is sent after the new device list is
        // complete.
        if (!self.Gone() && GetCount() > 0) Notify(this, evReset);
    } else if (Sender == Master && InMask(EventMask({evChange, evUpdate, evSelect}), Event)) {
        SelectDevice(Master->GetItemIndex());
        // The selected device is named as the sender, not this list, because TSwitch, TScopeMode
        // and TSelectMaster all test the sender's class.
        Notify(GetSelected(), evSelect);
    }
}

// Range widgets

TFrameRange* TFrameRangeWidget::GetFrame() const {
    return qobject_cast<TFrameRange*>(Control);
}

void TFrameRangeWidget::Create(TComponent* Owner, int32_t AIndex) {
    TRangeWidget::Create(Owner, AIndex);
    TFrameRange* frame = GetFrame();
    // Without a frame the parts are still made, but MakeOn gives them no control.
    QWidget* display = frame ? frame->Display : nullptr;
    Caption = MakeOn<TCaptionWidget>(this, display, false);
    SetMenu(MakeOn<TTokenMenu>(this, display, false), false);
    SetNextButton(MakeOn<TButtonWidget>(this, frame ? frame->Next : nullptr, true));
    SetPrevButton(MakeOn<TButtonWidget>(this, frame ? frame->Prev : nullptr, true));
}

// The frame follows the widget whether or not the widget owns it.
void TFrameRangeWidget::Activate() {
    const TActorWatch self(this);
    TRangeWidget::Activate();
    if (self.Gone()) return;
    if (TFrameRange* frame = GetFrame()) frame->setEnabled(true);
}

void TFrameRangeWidget::Deactivate() {
    // Done before the base call, after which no member is touched, so no watch is needed here.
    if (TFrameRange* frame = GetFrame()) frame->setEnabled(false);
    TRangeWidget::Deactivate();
}

void TClickRangeWidget::Keyed(int32_t Key) {
    // CreateKeyed calls this once Make has returned the widget, and so the double-click action is
    // added separately from the menu and buttons.
    SetKey(Key);
    TFrameRange* frame = GetFrame();
    SetClickActon(MakeOn<TActonClick>(this, frame ? frame->Display : nullptr, false), true);
}
