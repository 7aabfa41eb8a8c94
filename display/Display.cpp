/*
 * Sets up the scope, trigger and preview displays and keeps them in step with the instrument
 * through events. Rate, PixelWidth and Origin are the shared state: a display stores the new value
 * first and then signals evRate, evSize or evPoint, and its view copies all three into a vector
 * before announcing evUpdate. The scope display derives its rate from the time base, the trigger
 * display takes its rate from the acquisition, and the preview copies the scope display's values.
 * Update methods subscribe to a sender at its evReset and react to its later events, mostly by
 * asking for a redraw. Mode selectors, the info line and the trigger band are the parts the
 * displays are assembled from.
 */
#include "display/Display.h"

#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTrigger.h"
#include "acquisition/KyrVector.h"
#include "display/Graticule.h"
#include "display/Plot.h"
#include "display/Scope.h"
#include "kernel/Clock.h"
#include "kernel/Rounding.h"
#include "kernel/Words.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/CaptureTrigger.h"
#include "scope/Device.h"
#include "scope/Engine.h"
#include "scope/Timebase.h"
#include "widgets/MainForm.h"
#include "widgets/Mouse.h"
#include "widgets/SimpleWidgets.h"
#include "widgets/TokenList.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by the trigger band and the trigger display, so that both react to the same trigger
// events.
constexpr TEventMask TriggerEvents = EventMask({evUpdate, evSource});
constexpr TEventMask ModeEvents = EventMask({evReset, evChange, evUpdate, evSelect});
constexpr TEventMask PointEvents =
    EventMask({evReset, evChange, evUpdate, evSelect, evActive, evState, evStatus, evRefresh});
// BAND: a device Select keeps the trigger display's rate on a model with it.
constexpr int32_t BandCapability = 10;

TPaneDefn Cell(const TPaneKind& Kind) {
    return {Kind, 0, {}, {1, 1}};
}

// The display's paint box, its pointer reset first.
void BindBox(TWidget& Widget, TPaintBox* Box) {
    // The pointer is reset before the box becomes the widget's control; a focus owned by the
    // display sets it again later in TDisplayEngine::Update.
    SetPointer(Box, 0);
    Widget.SetControl(Box);
}

// A menu, a click acton and a caption; the index set first to Previous and then to 0, so that a
// click toggles to Previous.
void MakeSelector(TTokenWidget* Widget, const char* Vocabulary, int32_t Previous) {
    Widget->Tokens->SetIndexWords(Vocabulary);
    Widget->Tokens->SetTokens(Vocabulary);
    Widget->SetMenu(Make<TTokenMenu>(Widget, -1), false);
    Widget->SetClickActon(Make<TActonClick>(Widget, -1), true);
    Make<TCaptionWidget>(Widget, -1);
    Widget->SetItemIndex(Previous);
    Widget->SetItemIndex(0);
}

// Gives null when there is no main form or no capture frame yet. Callers test for that and leave
// their control as it was.
QWidget* CapturePanel(const TWidget& Widget, TPanel* TFrameCapture::*Panel) {
    TMainForm* form = MainFormOf(Widget);
    return form && form->CaptureFrame ? form->CaptureFrame->*Panel : nullptr;
}

// A WAVE tool button: down shows the preview instead of the trigger display.
TToolButton* WaveButton(TActor* Sender, TActorEvent Event) {
    auto* button = dynamic_cast<TToolButton*>(Sender);
    return button && button->ToolKey == tkWave && Event == evUpdate ? button : nullptr;
}

// The four analog managers, channel A last, then the eight logic managers.
void MakeManagers(TDisplayEngine* Display, bool Logic) {
    for (int32_t c : {3, 2, 1, 0})
        Make<TAnalogMan>(Display, c);
    // The preview passes false and so gets analog managers alone; the scope and trigger displays
    // pass true.
    if (Logic)
        for (int32_t c = 4; c < 12; ++c)
            Make<TLogicMan>(Display, c);
}

} // namespace

// Display engine

void TDisplayEngine::Create(TComponent* Owner, int32_t AIndex) {
    TEngine::Create(Owner, AIndex);
    AcceptMask |= EventMask({evRate, evPoint});
    // Starting values. Derived Create methods run this one first and then overwrite what they
    // need, so an assignment made before the base call would be lost.
    Rate = 1.0;
    PixelWidth = 2;
    Multiplier = 2;
    Divisor = 2;
    View = Make<TDisplayView>(this, Index);
    // A display made without a control keeps the fonts its two canvases already have.
    if (Control) {
        Composite.Font = Control->font();
        Overlay.Font = Control->font();
    }
    SetEnabled(true);
    Layout = Make<TLayout>(this, 0);
    TLayoutDefn defn;
    BuildLayouts(defn);
    Layout->SetLayout(defn);
}

void TDisplayEngine::BuildLayouts(TLayoutDefn& Defn) {
    const auto& k = PaneKinds;
    const TPaneDefn a = Cell(k[0]), b = Cell(k[1]), c = Cell(k[2]), d = Cell(k[3]), e = Cell(k[4]);
    Defn.Views = {{{a}, 1, 1}, {{e}, 1, 1}, {{d}, 1, 1},   {{a, d}, 1, 2},
                  {{b}, 1, 1}, {{c}, 1, 1}, {{b, a}, 1, 2}};
    // The largest number of panes in one of the views above: the two stacked pairs hold two, the
    // others one. A view with more panes would need this raised.
    Defn.PaneCount = 2;
    Defn.Margins = {3, 3, 4, 4};
    Defn.Gap = {0, 0};
}

// The graticule's grid decides once Grid is set; before that the defaults do. A default is raised
// to at least 1 and an index out of range gives 1, so the fallback can be used as a divisor.
int32_t TDisplayEngine::GridDivisor(int32_t I) const {
    if (Grid) return Grid->GetDivisor(I);
    if (I < 0 || static_cast<size_t>(I) >= GridDefaults.size()) return 1;
    return std::max(GridDefaults[static_cast<size_t>(I)], 1);
}

void TDisplayEngine::ComputePixelWidth() {
    // Columns follow the overlay's width unless the width is fixed. With an overlay of 800 pixels
    // and Multiplier 2, Divisor 2 gives 800 columns and Divisor 1 gives 1600. The product is
    // formed in 64 bits, so that it cannot overflow before the division.
    if (!FixedWidth && Divisor > 0)
        PixelWidth = static_cast<int32_t>(int64_t{Overlay.Width()} * Multiplier / Divisor);
}

void TDisplayEngine::Resize(const TRect& Rect) {
    // The order matters: the column count is worked out from the overlay's width after the base
    // has handled the new size, and evSize goes out last because its listeners copy PixelWidth.
    TEngine::Resize(Rect);
    ComputePixelWidth();
    Signal(evSize, true);
}

void TDisplayEngine::Activate() {
    // Activating can run other actors' code, which may end this display, so the watch is asked
    // before any member is read again.
    const TActorWatch self(this);
    TEngine::Activate();
    if (!self.Gone() && Active && Control) Resize({0, 0, Control->width(), Control->height()});
}

void TDisplayEngine::Update(TActor* Sender, TActorEvent Event) {
    TEngine::Update(Sender, Event);
    if (auto* clock = IsMessage<TClock>(EventBit(evReset), true, 0)) {
        clock->Subscribe(this, true);
    } else if (IsMessage<TClock>(EventBit(evUpdate), (DirtyFlags & 2u) != 0, 0)) {
        // A clock tick touches evRefresh only while bit 1 of DirtyFlags is set, so ticks with
        // nothing marked there cost no more than the test.
        SetPending(evRefresh, false);
    } else if (IsMessageWhere<TDrawGraticule>(EventBit(evEnable),
                                              [this](TDrawGraticule* Graticule, TActorEvent) {
                                                  // Graticules of other displays can send the same
                                                  // event; comparing the engine keeps them from
                                                  // redrawing this one.
                                                  return Graticule->Engine == this;
                                              })) {
        Redraw(1);
    } else if (auto* focus = IsClassMessage<TMouseFocus>(~TEventMask{0}, true);
               focus && focus->OwnerActor() == this) {
        // Whatever event a focus owned by this display sends, its current pointer is copied to the
        // control.
        SetPointer(Control, focus->GetFocus());
    }
}

// Display view

void TDisplayView::Create(TComponent* Owner, int32_t AIndex) {
    TView::Create(Owner, AIndex);
    // Null when the owner is no display engine; Update then does nothing beyond the base's work.
    Display = dynamic_cast<TDisplayEngine*>(OwnerActor());
}

// The view, not the display, announces the new grid: its followers test the view.
void TDisplayView::Update(TActor* Sender, TActorEvent Event) {
    TView::Update(Sender, Event);
    if (!Display || Sender != Display) return;
    if (Event == evReset) {
        Display->AddFollower(this);
    } else if (Event == evPoint || Event == evSize || Event == evRate) {
        // All three values are copied whichever of the events came, so the vector is consistent
        // before evUpdate tells followers to read it.
        Vector->SetRate(Display->Rate);
        Vector->SetCount(Display->PixelWidth);
        Vector->SetStartTime(Display->Origin);
        Signal(evUpdate, false);
    }
}

// Phosphor and display modes

void TPhosphorMode::Create(TComponent* Owner, int32_t AIndex) {
    TTokenWidget::Create(Owner, AIndex);
    MakeSelector(this, Vocabulary, TEngine::PhosphorDecay);
    // The palette must exist before the colour widget is created, which takes it as an argument.
    Palette = Make<TBinaryPalette>(this, 16);
    TColorWidget::CreateWithPalette(this, Palette);
}

void TPhosphorMode::Bind() {
    // The panel is set before the base binds. Without a panel the control stays as it is and
    // binding goes on.
    if (QWidget* panel = CapturePanel(*this, &TFrameCapture::PhosphorMode)) SetControl(panel);
    TTokenWidget::Bind();
}

void TPhosphorMode::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TTokenWidget::Update(Sender, Event);
    // Handling the event in the base may end this widget, so nothing of it, Palette included, is
    // read before this test.
    if (self.Gone()) return;
    // A change in a switch's state makes the palette work out its colours anew through evDefault.
    if (Palette && IsClassMessage<TSwitch>(EventBit(evState), true)) Notify(Palette, evDefault);
}

void TDisplayMode::Create(TComponent* Owner, int32_t AIndex) {
    TTokenWidget::Create(Owner, AIndex);
    MakeSelector(this, Vocabulary, TDisplayEngine::DisplaySharp);
}

void TDisplayMode::Bind() {
    if (QWidget* panel = CapturePanel(*this, &TFrameCapture::DisplayMode)) SetControl(panel);
    TTokenWidget::Bind();
}

void TDisplayModePalette::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TBinaryPalette::Update(Sender, Event);
    if (self.Gone()) return;
    auto* mode = IsClassMessage<TDisplayMode>(ModeEvents, true);
    if (!mode || !mode->Active) return;
    // The palette is enabled for every display mode except smooth. Messages from inactive
    // selectors were dropped above, so that a mode being left cannot overrule the one chosen.
    const bool offSmooth = mode->GetToken() != TDisplayEngine::DisplaySmooth;
    // Without a change there is no evDefault, which spares needless notifications.
    if (Enabled == offSmooth) return;
    Enabled = offSmooth;
    Notify(this, evDefault);
}

// Info line

const std::array<const char*, 12> TDrawInfo::ShownKeys = {
    "TB,VA,VB,FT,FS", "FT,TB,FB,TP,TM", "FT,TB,FS,VP,VM", "TP,VP,TM,VM,FT",
    "BW,FS,BF",       "BW,FS,BF,FP,FM", "BW,FS,BF,MP,MM", "BW,FP,MP,FM,MM",
    "FT,BW,FS,BF",    "FT,BW,BF,FP,FM", "FT,TB,FS",       "FT,TB,FB,TP,TM"};

void TDrawInfo::Create(TComponent* Owner, int32_t AIndex) {
    TArtisan::Create(Owner, AIndex);
    Pass = 1;
    Part = 2;
    // List 0 must come first: it builds the dictionary over InfoKeys that the other lists share.
    // An item's index therefore means the same info key in each list, and Draw can pass it
    // straight to GetInfoValue.
    for (size_t i = 0; i < KeyLists.size(); ++i) {
        TTokenList* list = Make<TTokenList>(this, static_cast<int32_t>(i));
        if (i == 0)
            list->SetIndexWords(InfoKeys);
        else
            list->Tokens->ShareIndex(&KeyLists[0]->Tokens->IndexDictionary());
        list->SetTokens(ShownKeys[i]);
        KeyLists[i] = list;
    }
}

void TDrawInfo::SetCursorsShown(bool Shown) {
    HorizontalShown = Shown ? 1 : 0;
    VerticalShown = Shown ? 1 : 0;
}

// Picks the list by pane style and by which cursors are shown. Styles above 4 have no list and
// give null; masking the two flags with 1 keeps the table indices within 0 and 1.
TTokenList* TDrawInfo::ListOf(uint8_t Style) const {
    if (Style > 4) return nullptr;
    const int32_t list = ListTable[Style][HorizontalShown & 1][VerticalShown & 1];
    return KeyLists[static_cast<size_t>(list)];
}

// Splits the pane into n equal cells and writes one "key = value" text in each. Returns false,
// with nothing written, when the base declines, when values, pane, canvas or list are missing, or
// when the strip is empty.
bool TDrawInfo::Draw(uint8_t AStyle) {
    if (!TArtisan::Draw(AStyle) || !Values || !Pane) return false;
    TTokenList* list = ListOf(Pane->Defn.Kind[0]);
    TCanvas* canvas = Pane->GetCanvas();
    const TRect strip = Pane->GetRect();
    const int32_t n = list ? list->GetCount() : 0;
    if (n <= 0 || !canvas || strip.IsEmpty()) return false;
    // Saved because the canvas is shared with whatever draws next; the bold setting is undone at
    // the end.
    const QFont font = canvas->Font;
    canvas->Font.setBold(true);
    // Held in 64 bits so that width times i cannot overflow below.
    const int64_t width = int64_t{strip.Right} - strip.Left;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t key = list->Tokens->ItemToIndex(i);
        const std::optional<TInfoValue> value = key >= 0 ? Values->GetInfoValue(key) : std::nullopt;
        // A key without a value leaves its cell blank. The others do not move up, since positions
        // depend on i and not on the number of texts drawn.
        if (!value) continue;
        // Both edges are computed from the whole width, so rounding does not add up and
        // neighbouring cells meet. In a strip from 0 to 500 with five keys, item 1 spans 100 to
        // 200 and its text starts at 102.
        const auto left = static_cast<int32_t>(strip.Left + width * i / n);
        const auto right = static_cast<int32_t>(strip.Left + width * (i + 1) / n);
        const QString text = QString::fromStdString(value->Key + " = " + value->Text);
        canvas->Text({left + 2, strip.Top, right, strip.Bottom}, Qt::AlignLeft | Qt::AlignVCenter,
                     text, Engine->MapColour(value->ColourEntry));
    }
    canvas->Font = font;
    return true;
}

// Trigger band

void TTriggerBand::Create(TComponent* Owner, int32_t AIndex) {
    TDrawTool::Create(Owner, AIndex);
    Style = 2;
    // Pass 0 is used when the engine draws without an overlay; with an overlay, or with no engine,
    // it is pass 1.
    Pass = Engine && !Engine->UseOverlay ? 0 : 1;
}

// Copies the current trigger entry into the few fields GetSegments draws from. A state outside the
// table or a missing device leaves the band as it was.
void TTriggerBand::Follow(const TCaptureTrigger& Trigger) {
    if (Trigger.State < 0 || Trigger.State >= Trigger.Table.EntryCount) return;
    const TKyrTrigger* device = Trigger.GetTrigger();
    if (!device) return;
    const TTriggerEntry entry = Trigger.GetEntry();
    // The logic port has no analog level to show, so the band is switched off for it.
    SetEnabled(entry.Source != TCaptureTrigger::LogicPort);
    Direction = 0;
    // Types 2 and 3 are shown as a one-sided region: modes 0 and 2 give 1, other modes give -1.
    // For all other types Direction stays 0, and GetSegments then matches Level under Mask.
    if (entry.Type == 2 || entry.Type == 3) Direction = entry.Mode != 0 && entry.Mode != 2 ? -1 : 1;
    // The top 8 bits; a narrower trigger is not shifted.
    const int32_t shift = std::clamp(device->Width - 8, 0, 31);
    // A 10-bit trigger shifts by 2, so a value of 679 becomes level 169. The unsigned cast makes
    // the shift fill with zeros.
    Level = static_cast<uint8_t>(static_cast<uint32_t>(device->GetValue()) >> shift);
    Mask = static_cast<uint8_t>(static_cast<uint32_t>(device->GetMask()) >> shift);
}

// Turns the trigger's level and mask into rectangles over a pane of kind 0. Other kinds, a
// disabled band or a pane without height give an empty grid.
TGrid TTriggerBand::GetSegments(TPane* APane, uint8_t) {
    if (!APane || !Enabled || APane->Defn.Kind[0] != 0) return {};
    const TRect r = APane->GetRect();
    if (r.Bottom <= r.Top) return {};
    // Pixels per level step: the 255 steps between levels 0 and 255 cover the whole height.
    const double s = (static_cast<double>(r.Bottom) - r.Top) / 255;
    const auto row = [&](int32_t I) { return RoundToInt(I * s); };
    const int32_t right = r.Right + 1;
    if (Direction != 0) {
        // Levels count up from the bottom while rows count down from the top. In a pane from 0 to
        // 510 a step is 2 pixels, so level 100 lies at row 310; a positive Direction fills from 0
        // to 310, a negative one from 310 to 511.
        const int32_t level = r.Bottom - row(Level);
        if (Direction > 0) return {{r.Left, r.Top, right, level}};
        return {{r.Left, level, right, r.Bottom + 1}};
    }
    // Bits set in Mask are ignored, and so is bit 0 in every case. With Level 128 and Mask 15, the
    // four upper bits count and levels 128 to 143 match.
    const uint32_t care = ~(uint32_t{Mask} | 1u) & 0xFF;
    TGrid grid;
    int32_t start = -1;
    // Ends the run that began at start and readies it for the next. A run is at least one pixel
    // high, so it stays visible in a pane with fewer than 255 rows.
    const auto close = [&](int32_t End) {
        const int32_t top = r.Top + row(start), bottom = r.Top + row(End);
        grid.push_back({r.Left, top, right, std::max(bottom, top + 1)});
        start = -1;
    };
    // Walks from level 255 at the top down to level 1, joining neighbouring matches into one
    // rectangle. Level 0 needs no step of its own: bit 0 is ignored, so it matches exactly when
    // level 1 does. Levels 143 to 128 are steps 112 to 127, and step 128 closes the run.
    for (int32_t i = 0; i < 255; ++i) {
        const bool match = ((static_cast<uint32_t>(255 - i) ^ Level) & care) == 0;
        if (match && start < 0)
            start = i;
        else if (!match && start >= 0)
            close(i);
    }
    // A run still open here reaches the bottom edge, where no mismatch has closed it.
    if (start >= 0) close(255);
    return grid;
}

void TTriggerBand::Update(TActor* Sender, TActorEvent Event) {
    TDrawTool::Update(Sender, Event);
    if (auto* trigger = IsClassMessage<TCaptureTrigger>(EventBit(evReset), true))
        trigger->Subscribe(this, true);
    else if (auto* trigger = IsClassMessage<TCaptureTrigger>(TriggerEvents, true))
        Follow(*trigger);
}

// Scope display

void TScopeDisplay::BuildLayouts(TLayoutDefn& Defn) {
    // The base fills in the views and pane count first; the margins and gap below then replace its
    // values.
    TDisplayEngine::BuildLayouts(Defn);
    Defn.Margins = {4, 4, 5, 4};
    Defn.Gap = {0, 24};
}

void TScopeDisplay::Bind() {
    if (TMainForm* form = MainFormOf(*this)) BindBox(*this, form->MainDisplay);
    TDisplayEngine::Bind();
}

// The cast's events stay inside the display while it is made.
void TScopeDisplay::Create(TComponent* Owner, int32_t AIndex) {
    TDisplayEngine::Create(Owner, AIndex);
    // Must be set before the first part is made and put back at the end of this method.
    Handler = this;
    Make<TMouseWidget>(this, 0)->SetEnabled(true);
    Make<TMouseFocus>(this, 0);
    // The group comes before the palette and the colour widget, since it owns both.
    DisplayModes = Make<TModeGroup>(this, -1, 0, MemberClassOf<TDisplayMode>);
    DisplayModePalette = Make<TDisplayModePalette>(DisplayModes, 16);
    auto* colour = TColorWidget::CreateWithPalette(DisplayModes, DisplayModePalette);
    // Only painted: the display-mode selectors enable the panel.
    if (QWidget* panel = CapturePanel(*colour, &TFrameCapture::DisplayMode))
        colour->SetControl(panel);
    // Sends the colour widget's events to the mode group, not to the display.
    colour->Handler = DisplayModes;
    PhosphorMode = Make<TPhosphorMode>(this, 0);
    Info = Make<TDrawInfo>(this, 0);
    Graticule = Make<TDrawGraticule>(this, 0);
    // From here on GridDivisor asks the graticule's grid and no longer uses the defaults.
    Grid = Graticule->Grid;
    MakeManagers(this, true);
    GratButton = Make<TGratButton>(this, 0);
    GratButton->SetDown(true);
    GratButton->SetEnabled(true);
    for (int32_t c = 0; c < InterimChannels; ++c) {
        auto* view = Make<TDataView>(this, c);
        view->ViewIndex = Index;
        DataViews[static_cast<size_t>(c)] = view;
    }
    // Runs after the loop, because it reaches the views through DataViews.
    FollowDevice(InterimDevice);
    // The cast is complete, so events go to the owner's handler again, or to none if there is no
    // owner.
    auto* owner = OwnerActor();
    Handler = owner ? owner->Handler : nullptr;
}

void TScopeDisplay::FollowDevice(int32_t Device) {
    for (TDataView* view : DataViews)
        if (view) view->Source->Follow(Device);
}

void TScopeDisplay::SetOrigin(double Value) {
    // Stored before the signal: the view and the preview display read Origin while handling
    // evPoint.
    Origin = Value;
    Signal(evPoint, true);
}

void TScopeDisplay::SetDataMode(int32_t Index) {
    // The mode is kept in one byte, so an index such as 300 becomes 255 and does not wrap to 44.
    // The evMode signal leads to Redraw(2) in Update.
    DataMode = static_cast<uint8_t>(std::clamp(Index, 0, 255));
    Signal(evMode, true);
}

void TScopeDisplay::Update(TActor* Sender, TActorEvent Event) {
    TDisplayEngine::Update(Sender, Event);
    if (Event == evReset &&
        (dynamic_cast<TViewPoint*>(Sender) || dynamic_cast<TCaptureEngine*>(Sender) ||
         dynamic_cast<TTimeBase*>(Sender)))
        Sender->Subscribe(this, true);
    // Climbs the chain of owners, since a display-mode selector may belong to the group and not
    // directly to the display. This keeps selectors under another display from changing this one.
    const auto mine = [this](TActor* Actor) {
        for (TActor* up = Actor ? Actor->OwnerActor() : nullptr; up; up = up->OwnerActor())
            if (up == this) return true;
        return false;
    };
    auto* timeBase =
        IsClassMessage<TTimeBase>(EventMask({evReset, evUpdate, evSelect, evScale}), true);
    if (timeBase && timeBase->Enabled) {
        // Zoom scales the sample rate: 1,000,000 samples per second at zoom 2 give a rate of
        // 2,000,000. The view and the preview pick it up through evRate; a redraw is asked for on
        // evUpdate alone.
        Rate = timeBase->GetSampleRate() * timeBase->GetZoom();
        Signal(evRate, true);
        if (Event == evUpdate) Redraw(2);
    } else if (auto* view =
                   IsClassMessage<TViewMode>(EventMask({evChange, evUpdate, evSelect}), true)) {
        if (view->Active) SetView(view->GetView());
    } else if (auto* phosphor = IsClassMessage<TPhosphorMode>(ModeEvents, true);
               phosphor && mine(phosphor)) {
        // A token below zero, meaning no valid choice, counts as mode 0; the cast to a byte would
        // otherwise turn -1 into 255.
        Phosphor = static_cast<uint8_t>(std::max(phosphor->GetToken(), 0));
        Signal(evMode, true);
    } else if (auto* mode = IsClassMessage<TDisplayMode>(ModeEvents, true);
               mode && mode->Active && mine(mode)) {
        DisplayMode = static_cast<uint8_t>(std::max(mode->GetToken(), 0));
        // Smooth mode uses half as many columns as the others. Divisor must be set before
        // ComputePixelWidth reads it, and evSize follows once the width is final.
        Divisor = DisplayMode == DisplaySmooth ? 2 : 1;
        ComputePixelWidth();
        for (TAnalogMan* man : Managers<TAnalogMan>())
            man->SetDisplayModeSeen();
        Signal(evSize, true);
    } else if (IsMessageWhere<TDataMan>(
                   EventMask({evUpdate, evEnable}),
                   [this](TDataMan* Man, TActorEvent) { return Man->Engine == this; }) ||
               IsClassMessage<TViewPoint>(PointEvents, true) ||
               IsClassMessage<TCaptureEngine>(EventBit(evTimeOut), true)) {
        // Redraws for the display's own data managers, for view points and for a capture time-out.
        // Managers are compared by engine because those of the other displays send the same
        // events.
        Redraw(1);
    } else if (IsMessage<TScopeDisplay>(EventBit(evMode), MessageSender == this, -1)) {
        Redraw(2);
    }
}

// Trigger display

void TTriggerDisplay::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->TriggerFrame)
        BindBox(*this, form->TriggerFrame->TriggerDisplay);
    TAuxDisplay::Bind();
}

// 128 columns across 5 µs.
void TTriggerDisplay::Create(TComponent* Owner, int32_t AIndex) {
    TAuxDisplay::Create(Owner, AIndex);
    Handler = this;
    // Keeps ComputePixelWidth from replacing the 128 columns when the paint box changes size.
    FixedWidth = true;
    Divisor = 1;
    PixelWidth = 128;
    // This is 25,600,000 columns per second, so that 128 columns last 5 µs. It holds until
    // TakeRate finds a rate in a capture.
    Rate = 128 * 1'000'000.0 / 5;
    Origin = 0;
    TriggerDisplay = true;
    Band = Make<TTriggerBand>(this, 0);
    Graticule = Make<TDrawGraticule>(this, 1);
    Graticule->Subdivisions = 1;
    Graticule->Grid->SetSetting(0, 2);
    Graticule->Grid->SetSetting(1, 2);
    Graticule->SetEnabled(true);
    Grid = Graticule->Grid;
    MakeManagers(this, true);
    Make<TMouseWidget>(this, 0)->SetEnabled(true);
    Make<TMouseFocus>(this, 0);
}

// The clock's ticks and the display's own events are no dirt: as written, the redraw of every
// other event would redraw on every tick.
void TTriggerDisplay::Update(TActor* Sender, TActorEvent Event) {
    TAuxDisplay::Update(Sender, Event);
    // Resets serve to subscribe and nothing else. Of the view points just the one with index 3 is
    // followed, in line with the index test for redraws further down.
    if (Event == evReset) {
        auto* point = dynamic_cast<TViewPoint*>(Sender);
        if ((point && point->Index == 3) || dynamic_cast<TCaptureEngine*>(Sender) ||
            dynamic_cast<TCaptureTrigger*>(Sender))
            Sender->Subscribe(this, true);
        return;
    }
    if (auto* trigger = IsClassMessage<TCaptureTrigger>(TriggerEvents, true)) {
        // GetEntry is called for a state inside the table alone. The redraw below happens either
        // way.
        if (trigger->State >= 0 && trigger->State < trigger->Table.EntryCount) {
            TriggerKind = trigger->GetEntry().Source;
            // A logic-port trigger switches to view 2; any other source uses view 0.
            SetView(TriggerKind == TCaptureTrigger::LogicPort ? 2 : 0);
        }
        Redraw(1);
    } else if (auto* engine = IsClassMessage<TCaptureEngine>(EventBit(evValue), true)) {
        TakeRate(*engine);
        Redraw(1);
    } else if (auto* device = IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        const TKyrModel* model = device->GetModel();
        // A model without the capability goes back to the 5 µs rate when its device is selected,
        // dropping a rate taken from an earlier capture. With no model known the same happens.
        if (!model || !model->Capabilities[BandCapability]) {
            Rate = PixelWidth * 1'000'000.0 / 5;
            Signal(evRate, true);
        }
    } else if (auto* button = WaveButton(Sender, Event)) {
        // The opposite of what the preview does with the same button, so one of the two displays
        // is enabled at a time.
        SetEnabled(!button->GetDown());
    } else if (IsMessageWhere<TDataMan>(
                   EventMask({evUpdate, evEnable}),
                   [this](TDataMan* Man, TActorEvent) { return Man->Engine == this; }) ||
               IsMessage<TViewPoint>(PointEvents, true, 3)) {
        Redraw(1);
    }
}

// The clock rate of a trace, or the acquisition's raw rate for trace modes 0, 10 to 12, 18 and
// 19 and for anything that is no trace; a frame without an acquisition or a rate that is not a
// positive number keeps the rate.
void TTriggerDisplay::TakeRate(const TCaptureEngine& Engine) {
    const TKyrResult* result = Engine.GetResult();
    const TKyrAcquire* acquisition = result ? result->FAcquisition : nullptr;
    if (!acquisition) return;
    const uint8_t mode = acquisition->Mode;
    const bool raw = mode == 0 || (mode >= 10 && mode <= 12) || mode == 18 || mode == 19;
    const auto* trace = dynamic_cast<const TKyrTrace*>(acquisition);
    const double rate = !raw && trace ? trace->GetClockRate() : acquisition->GetRawRate();
    // Rates above 1e18 are turned down as well, and the previous rate stays.
    if (!std::isfinite(rate) || rate <= 0 || rate > 1e18) return;
    // Rounding comes before the comparison, so a fraction does not count as a change: 25,600,000.3
    // equals a stored 25,600,000 and sends no evRate.
    const double rounded = std::nearbyint(rate);
    if (rounded == Rate) return;
    Rate = rounded;
    Signal(evRate, true);
}

// Preview display

void TPreviewDisplay::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->AWGFrame)
        BindBox(*this, form->AWGFrame->WaveDisplay);
    TAuxDisplay::Bind();
}

void TPreviewDisplay::Create(TComponent* Owner, int32_t AIndex) {
    TAuxDisplay::Create(Owner, AIndex);
    // The column count comes from the scope display through evSize; without the fixed width, a
    // resize of the preview's own box would overwrite it.
    FixedWidth = true;
    Divisor = 1;
    Origin = 0;
    Graticule = Make<TDrawGraticule>(this, 0);
    Grid = Graticule->Grid;
    MakeManagers(this, false);
}

// What it copies it signals again, so that its view and managers follow at once.
void TPreviewDisplay::Update(TActor* Sender, TActorEvent Event) {
    TAuxDisplay::Update(Sender, Event);
    // The WAVE button is handled first and ends the method, since it cannot also be a message from
    // a scope display.
    if (auto* button = WaveButton(Sender, Event)) {
        SetEnabled(button->GetDown());
        return;
    }
    auto* scope = IsClassMessage<TScopeDisplay>(~TEventMask{0}, true);
    if (!scope) return;
    switch (Event) {
    case evReset:
        scope->Subscribe(this, true);
        break;
    case evSize:
        // Each copied value is stored before its signal, because the preview's view reads the
        // fields as soon as the event arrives.
        PixelWidth = scope->PixelWidth;
        Signal(evSize, true);
        break;
    case evRate:
        Rate = scope->Rate;
        Signal(evRate, true);
        break;
    case evPoint:
        Origin = scope->Origin;
        Signal(evPoint, true);
        break;
    case evUpdate:
        Redraw(1);
        break;
    default:
        break;
    }
}

// The index picks the kind of display and is also passed on as its own index. Any value other than
// 0, 1 or 2 gives null, which the caller has to expect.
TDisplayEngine* CreateDisplay(TComponent* Owner, int32_t Index) {
    switch (Index) {
    case 0:
        return Make<TScopeDisplay>(Owner, Index);
    case 1:
        return Make<TTriggerDisplay>(Owner, Index);
    case 2:
        return Make<TPreviewDisplay>(Owner, Index);
    default:
        return nullptr;
    }
}
