/*
 * Derives the sample rate of the horizontal axis from seconds per division, divisions and samples
 * across the display, and builds the widgets that supply the settings. Values travel as messages:
 * a mode's widget reports a change, the time base stores it and signals evUpdate or evScale to its
 * listeners. The switch's evReset creates the widgets per mode or time group, and a capture
 * device's evSelect gives them their tables. Create methods swap Handler while making children,
 * which decides where those children deliver, so the order of creation matters.
 */
#include "scope/Timebase.h"

#include "acquisition/KyrVector.h"
#include "display/Graticule.h"
#include "display/View.h"
#include "kernel/Rounding.h"
#include "kernel/SIUnit.h"
#include "models/KyrModel.h"
#include "models/KyrTraceModes.h"
#include "scope/CaptureDevice.h"
#include "scope/Device.h"
#include "scope/Engine.h"
#include "widgets/MainForm.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

void TTimeControl::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // The zoom and the Zoom panel decor deliver to the time control, and so to the time base.
    TActor* handler = Handler;
    Handler = this;
    Make<TTimeZoom>(this, -1);
    Make<TTimeZoomDecor>(this, -1);
    // The old handler returns before the time base is made, so the swap covers just the two actors
    // above.
    Handler = handler;
    Make<TTimeBase>(this, -1);
}

void TTimeControl::Update(TActor* Sender, TActorEvent Event) {
    // The watch is set up before the inherited Update, because what that call triggers may destroy
    // this actor; once Gone is true, no member may be touched.
    const TActorWatch self(this);
    TActor::Update(Sender, Event);
    if (self.Gone()) return;
    // The time base answers this evSource by enabling itself and announcing its selection.
    if (IsClassMessage<TSwitch>(EventBit(evState), true)) Signal(evSource, false);
}

void TTimeZoomDecor::Create(TComponent* Owner, int32_t AIndex) {
    TModeDecor::Create(Owner, AIndex);
    ModeMask = 1u << smBand;
    Inverted = true;
}

void TTimeZoomDecor::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->TimeFrame)
        SetControl(form->TimeFrame->Zoom);
    TModeDecor::Bind();
}

void TTimeBase::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // Update is its own event kind: each Update it sends is preceded by Refresh.
    SetKind(evUpdate);
    // The seconds-per-division widgets deliver to the time base.
    TActor* handler = Handler;
    Handler = this;
    Make<TTimeBaseGroup>(this, -1);
    Handler = handler;
    // Index 0 marks the time base's own table: Update ignores evSelect from a clock of that index
    // and copies from others.
    Clock = Make<TSampleClockTable>(this, 0);
}

int32_t TTimeBase::GetBufferCount() const {
    // The product is formed in 64 bits, so it cannot overflow before it is narrowed; 1000 samples
    // with a factor of 2 give 2000.
    return NarrowToInt<int32_t>(int64_t{SampleCount} * Factor);
}

double TTimeBase::GetClockRate() const {
    return Clock->GetRate();
}

// With 1000 samples over 10 divisions of 0.0005 s the axis spans 5 ms, which makes 200000 samples
// per second.
void TTimeBase::Refresh() {
    // Divisions below 1 count as 1, so no setting divides by zero.
    SampleRate = SampleCount / (std::max(Divisions, 1) * SecondsPerDiv);
    // On the frequency axis the wanted rate goes into the clock table first, and the rate the
    // table settles on then replaces it. On the time axis the computed rate stands.
    if (TimeBaseMode == 1 && Clock->GetClockCount() > 0) {
        Clock->SetRate(SampleRate);
        // A clock of no rate keeps the rate of the axis.
        const double rate = Clock->GetRate();
        if (std::isfinite(rate) && rate > 0) SampleRate = rate;
    }
}

void TTimeBase::LimitDecimation(double Size, double Divisor) {
    const double limit = Size / Divisor;
    // A zero divisor gives infinity or NaN, which has no integer value, so the test must come
    // before the truncation.
    if (std::isfinite(limit)) Clock->SetDecimationLimit(TruncToInt(limit));
}

void TTimeBase::SetCaptureSize(double Value, int32_t EntryCount) {
    if (Value == CaptureSize) return;
    CaptureSize = TruncToInt(Value);
    if (EntryCount >= 1) LimitDecimation(CaptureSize, EntryCount * Zoom);
    Signal(evUpdate, false);
}

void TTimeBase::SetCapturePreferred(int32_t I) {
    if (I == Clock->PreferredIndex) return;
    Clock->SetPreferred(I);
    Signal(evUpdate, false);
}

void TTimeBase::SetBandDivider(int32_t I) {
    // The divider is one above the index: index 0 gives 1, and 0 remains the state before any band
    // width was chosen.
    BandDivider = I + 1;
    Clock->SetDecimation(BandDivider);
    Signal(evUpdate, false);
}

void TTimeBase::Update(TActor* Sender, TActorEvent Event) {
    auto* view = dynamic_cast<TView*>(Sender);
    // A view of another index is treated as no view: it is not subscribed to and cannot change the
    // sample count.
    if (view && view->Index != 0) view = nullptr;
    if (view && Event == evReset) view->Subscribe(this, true);
    const TActorWatch self(this);
    TActor::Update(Sender, Event);
    if (self.Gone() || !Sender || (view && Event == evReset)) return;

    if (auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evState), true)) {
        // Mode and group are only stored here, without a signal. The group decides which
        // seconds-per-division widget the next branch listens to.
        TimeBaseMode = scopeSwitch->GetTimeBaseMode();
        TimeGroup = scopeSwitch->GetTimeGroup();
    } else if (auto* widget = IsMessageWhere<TTimeBaseWidget>(
                   EventMask({evChange, evUpdate, evSelect, evEnable}),
                   [this](TTimeBaseWidget* W, TActorEvent) { return W->Group == TimeGroup; })) {
        // Zero or less, as from a widget that has no usable value, keeps the old setting, since
        // Refresh divides by it.
        if (widget->GetValue() > 0) SecondsPerDiv = widget->GetValue();
        // An enabled widget clears the decimation; a disabled or suspended one leaves it to the
        // band divider. Suspend reaches this line through its evEnable.
        Clock->SetDecimation(widget->GetEnabled() ? 0 : BandDivider);
        Signal(evUpdate, false);
    } else if (auto* zoom =
                   IsClassMessage<TTimeZoom>(EventMask({evChange, evUpdate, evSelect}), true)) {
        // The negated comparison also turns away NaN. The sample rate does not depend on the zoom,
        // so evScale is enough and no evUpdate follows.
        if (zoom->GetValue() == Zoom || !(zoom->GetValue() > 0)) return;
        Zoom = zoom->GetValue();
        Signal(evScale, false);
    } else if (IsClassMessage<TTimeControl>(EventBit(evSource), true)) {
        SetEnabled(true);
        Signal(evEnable, false);
        // A listener of evEnable may have destroyed or disabled the time base, so both are checked
        // again before evSelect goes out.
        if (!self.Gone() && Enabled) Signal(evSelect, false);
    } else if (view && Event == evUpdate) {
        // A window of no width keeps the count: a rate of 0 would reach every quotient.
        const int32_t count = view->Vector->GetCount();
        if (count < 1 || count == SampleCount) return;
        SampleCount = count;
        // The limit depends on the sample count, so it is renewed before listeners hear of the
        // change: a capture size of 100000 with 1000 samples and a zoom of 2 gives 50.
        LimitDecimation(CaptureSize, SampleCount * Zoom);
        Signal(evUpdate, false);
    } else if (auto* grid = IsMessage<TGraticule>(EventMask({evReset, evEnable}), true, 0)) {
        // The rate is recomputed without a signal, so listeners see it when they next read it.
        Divisions = grid->GetSetting(0);
        Refresh();
    } else if (auto* clock = IsClassMessage<TSampleClock>(EventBit(evSelect), true)) {
        if (clock->Index == 0) return;
        Clock->Assign(*clock);
        Refresh();
    }
}

// Start and Toggle are indexes into the generated steps. In the common row at the end, 16 entries
// run from 1 us to 100 ms; entry 5 is 50 us and entry 8 is 500 us. A change of Prefix or Phase
// shifts what both indexes mean.
TTimeBaseTable TimeBaseTableOf(int32_t Kind, const TKyrCapabilities& Capabilities) {
    // The first entry as a prefix and a 1-2-5 phase of it (5: 50, 6: 100).
    constexpr int Ns = 1, Us = 2, Ms = 3;
    switch (Kind) {
    case 1:
        // With capability 6, kind 1 leaves the switch and takes the common row, which begins at 1
        // us instead of 50 us.
        if (!Capabilities[6]) return {Us, 5, 14, 3, 6};
        break;
    case 2:
    case 3:
        // This row begins at 100 ns, so entries 8 and 11 are again 50 us and 500 us.
        return {Ns, 6, 23, 8, 11};
    case 4:
        return {Ns, 6, 20, 8, 11};
    case 5:
        return {Us, 0, 18, 0, 3};
    case 6:
        return {Us, 5, 12, 1, 4};
    case 7:
        return {Ms, 0, 19, 3, 6};
    default:
        break;
    }
    return {Us, 0, 16, 5, 8};
}

TTimeBaseWidget* TTimeBaseWidget::Create(TComponent* Owner, int32_t AGroup, int32_t Kind,
                                         int32_t AIndex) {
    // The kind is kept as the key, from which BuildTable later picks the row. The index is that of
    // the mode for which the widget was first needed.
    auto* widget = CreateKeyed<TTimeBaseWidget>(Owner, Kind, AIndex);
    widget->Group = AGroup;
    // Drags along X; the step zones are left to the Prev and Next buttons.
    auto* acton = Make<TActonMouse>(widget, -1);
    // Made on the range frame, the acton and its mouse widget move to the Display panel.
    if (TFrameRange* frame = widget->GetFrame()) {
        acton->SetControl(frame->Display);
        acton->MouseWidget->SetControl(frame->Display);
    }
    acton->Horizontal = true;
    acton->Accepted = 0x38; // press, drag and drag end
    widget->SetMouseActon(acton, true);
    return widget;
}

void TTimeBaseWidget::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->TimeFrame)
        SetControl(form->TimeFrame->Value);
    TClickRangeWidget::Bind();
}

void TTimeBaseWidget::BuildTable(const TKyrCapabilities& Capabilities) {
    const TTimeBaseTable kind = TimeBaseTableOf(Key, Capabilities);
    TSIVarTable table = TSIVarTable::CreateSteps(kind.Prefix, kind.Phase, kind.Count);
    table.Unit = "s/Div";
    table.UpdateRange();
    SetTable(table);
    BuildMenu();
    // The start entry selected, the toggle entry the previous one.
    SetItemIndex(kind.Start);
    SetItemIndex(kind.Toggle);
    // The default action swaps the last two selections, so the widget ends on the start entry with
    // the toggle entry one action away.
    DefaultAction();
}

void TTimeBaseWidget::Suspend() {
    Suspended = true;
    // The time base receives this evEnable, finds GetEnabled false and applies the band divider,
    // provided the widget belongs to the current time group.
    Signal(evEnable, false);
}

void TTimeBaseWidget::Update(TActor* Sender, TActorEvent Event) {
    auto* base = dynamic_cast<TTimeBase*>(Sender);
    if (base && Event == evReset) base->Subscribe(this, true);
    const TActorWatch self(this);
    TClickRangeWidget::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    if (Sender == this && (Event == evChange || Event == evUpdate)) {
        // In group 5 a value change of the widget's own takes the rate back from the band width:
        // the suspension ends and evEnable announces it. Other groups have nothing to do here.
        if (Group != 5) return;
        Suspended = false;
        Notify(this, evEnable);
    } else if (auto* device = IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        if (TKyrModel* model = device->GetModel()) BuildTable(model->Capabilities);
    } else if (base && (Event == evReset || Event == evEnable)) {
        // The widget follows the time base's enabled state, but a suspension stays in force, as
        // GetEnabled needs both.
        SetEnabled(base->Enabled);
        Signal(evEnable, false);
    }
}

void TTimeBasePalette::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TBinaryPalette::Update(Sender, Event);
    if (self.Gone()) return;
    auto* widget = IsClassMessage<TTimeBaseWidget>(EventMask({evEnable, evSelect}), true);
    if (!widget) return;
    // GetEnabled includes the suspension, so the display also changes when the band width takes
    // over the rate.
    Enabled = widget->GetEnabled();
    Notify(this, evDefault);
}

void TTimeBaseGroup::Create(TComponent* Owner, int32_t AIndex) {
    TContextGroup::Create(Owner, AIndex);
    auto* palette = Make<TTimeBasePalette>(this, 14);
    auto* colour = TColorWidget::CreateWithPalette(this, palette);
    if (TMainForm* form = MainFormOf(*colour); form && form->TimeFrame)
        colour->SetControl(form->TimeFrame->Value->Display);
    colour->Handler = this;
}

void TTimeBaseGroup::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TContextGroup::Update(Sender, Event);
    if (self.Gone()) return;
    auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evReset), true);
    if (!scopeSwitch) return;
    // The widgets are kept: a second start of the switch finds them again.
    std::vector<TTimeBaseWidget*> widgets;
    for (TComponent* child : GetComponents())
        if (auto* widget = dynamic_cast<TTimeBaseWidget*>(child)) widgets.push_back(widget);
    // Selected is emptied before Deactivate runs, so nothing called from there finds the old
    // selection. The call may also destroy the group, hence the check after it.
    if (TActor* old = std::exchange(Selected, nullptr)) old->Deactivate();
    if (self.Gone()) return;
    SelectedIndex = -1;
    // Members are rebuilt with one entry per mode, and a widget may appear several times: modes of
    // groups 0, 0 and 1 give the first widget twice, then the second.
    Members.clear();
    for (int32_t mode = 0; mode < scopeSwitch->GetModeCount(); ++mode) {
        const TScopeModeRecord& record = scopeSwitch->GetModeRecord(mode);
        auto at = std::find_if(widgets.begin(), widgets.end(), [&record](TTimeBaseWidget* W) {
            return W->Group == record.TimeGroup;
        });
        // The result of insert has to be taken over, because growth of the vector can invalidate
        // earlier iterators. The new widget joins the list, so later modes of its group find it.
        if (at == widgets.end())
            at =
                widgets.insert(widgets.end(), TTimeBaseWidget::Create(this, record.TimeGroup,
                                                                      record.TimeWidgetKind, mode));
        Add(*at);
    }
}

// Three steps make a decade, hence the factor 3. A buffer of 10000 with a reference of 500 has a
// ratio of 20; 3 * log10(20) is 3.9, rounded to 4, so there are 5 entries: 0.5, 1, 2, 5 and 10.
// Sizes of zero or less have no logarithm and give one entry.
int32_t ZoomStepCount(int32_t BufferSize, int32_t Reference) {
    if (BufferSize <= 0 || Reference <= 0) return 1;
    // A buffer below 341 samples would give no entry at all.
    return std::max(RoundToInt(3 * std::log10(static_cast<double>(BufferSize) / Reference)) + 1, 1);
}

int32_t ZoomEntryCount(int32_t Key, int32_t C, const TKyrCapabilities& Capabilities) {
    switch (Key) {
    case 1:
        // Without capability 5 or 6 the table has four entries, 0.5 to 5, whatever the buffer.
        // With either, it is one shorter than the step count but never empty: 8 steps give 7
        // entries, up to 50.
        return Capabilities[5] || Capabilities[6] ? std::max(C - 1, 1) : 4;
    case 3:
    case 4:
        return 1;
    default:
        return C;
    }
}

void TTimeZoomWidget::Create(TComponent* Owner, int32_t AIndex) {
    TTableWidget::Create(Owner, AIndex);
    TActor* handler = Handler;
    // The menu, mouse, click and caption parts deliver to this widget, so the old handler returns
    // only after the last of them.
    Handler = this;
    SetMenu(Make<TTokenMenu>(this, -1), false);
    auto* acton = Make<TActonMouse>(this, -1);
    acton->Horizontal = true;
    acton->Invert = true;
    SetMouseActon(acton, true);
    SetClickActon(Make<TActonClick>(this, -1), true);
    Make<TCaptionWidget>(this, -1);
    Handler = handler;
}

void TTimeZoomWidget::BuildTable(int32_t BufferSize, const TKyrCapabilities& Capabilities) {
    const int32_t count =
        ZoomEntryCount(Key, ZoomStepCount(BufferSize, ReferenceCount), Capabilities);
    // From 0.5: 500 m, the 1-2-5 steps on from there.
    constexpr int Milli = 3, FiveHundred = 8;
    TSIVarTable table = TSIVarTable::CreateSteps(Milli, FiveHundred, count);
    table.Ratio = true;
    table.BlankText = "ZOOM";
    table.UpdateRange();
    SetTable(table);
    // The new table shows "ZOOM" at the widget's default, as the old one did.
    SetDefault(GetDefault());
    BuildMenu();
    // The start entry selected, the toggle entry the previous one.
    const bool single = Key == 4;
    // In a table of four or more entries, entry 3 is a zoom of 5 and entry 1 a zoom of 1, which is
    // selected last. Key 4 has a single entry, 0.5, so both calls use index 0.
    SetItemIndex(single ? 0 : 3);
    SetItemIndex(single ? 0 : 1);
}

void TTimeZoomWidget::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TTableWidget::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    if (auto* device = IsClassMessage<TCaptureDevice>(EventBit(evSelect), true)) {
        // The buffer size comes from trace mode 0. A device without a model or trace modes leaves
        // the present table in place.
        TKyrModel* model = device->GetModel();
        if (model && model->TraceModes)
            BuildTable(model->TraceModes->GetMode(0).MaxCount, model->Capabilities);
    } else if (auto* zoom = IsClassMessage<TTimeZoom>(EventMask({evReset, evStatus}), true)) {
        // The blank text appears at the default value, so the widget's default has to follow the
        // zoom's.
        SetDefault(zoom->GetDefault());
    }
}

void TTimeValueGroup::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TContextGroup::Update(Sender, Event);
    if (self.Gone()) return;
    auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evReset), true);
    // A second start of the switch keeps the widgets it made.
    if (!scopeSwitch || !Members.empty() || !dynamic_cast<TTimeZoom*>(OwnerActor())) return;
    for (int32_t mode = 0; mode < scopeSwitch->GetModeCount(); ++mode) {
        auto* widget = Make<TTimeZoomWidget>(this, mode);
        // The key must be set before a capture device is selected, because BuildTable takes the
        // entry count from it. Unlike the time base group, modes do not share widgets here.
        widget->SetKey(scopeSwitch->GetModeRecord(mode).TimeValueKind);
        Add(widget);
    }
}

void TTimeZoom::Create(TComponent* Owner, int32_t AIndex) {
    TRealWidget::Create(Owner, AIndex);
    // Default and value start at 1, the same zoom the time base starts with, so both agree until a
    // widget reports.
    Default = 1.0;
    Value = Default;
    TActor* handler = Handler;
    Handler = this;
    Group = Make<TTimeValueGroup>(this, -1);
    TColorWidget::CreateWithPalette(this, Make<TBinaryPalette>(this, 14));
    Handler = handler;
}

void TTimeZoom::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->TimeFrame)
        SetControl(form->TimeFrame->Scale);
    TRealWidget::Bind();
}

void TTimeZoom::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TRealWidget::Update(Sender, Event);
    if (self.Gone()) return;
    auto* widget = IsClassMessage<TTimeZoomWidget>(EventMask({evChange, evUpdate, evSelect}), true);
    // A widget without its table yet has no zoom to give: the zoom stays at its default.
    if (!widget || !(widget->GetValue() > 0)) return;
    Value = widget->GetValue();
    // The event is passed on as its own kind; the time base accepts the same three kinds and drops
    // a zoom equal to its own.
    Signal(Event, false);
}
