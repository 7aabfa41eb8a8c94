/*
 * Turns mouse input on a control into numbered gestures, and gestures into changes of an index or
 * a value. Actons sit on the control and signal their handler; the widgets below receive those
 * events in Update, step, run the default action or follow a drag, and signal a change when
 * something moved. Subclasses keep the value in a parameter, a table or a token list and override
 * the index and value methods, so index, value and attached menu stay in step. A receiver may free
 * the sender, so code that goes on after a signal first asks its TActorWatch.
 */
#include "widgets/Acton.h"

#include "kernel/Parameter.h"
#include "kernel/SIUnit.h"
#include "kernel/Words.h"
#include "widgets/Controls.h"
#include "widgets/Mouse.h"
#include "widgets/SimpleWidgets.h"
#include "widgets/TokenList.h"

#include <QWidget>

#include <algorithm>

namespace {

bool Accepts(TGestureSet Set, int Gesture) {
    return (Set & GestureBit(Gesture)) != 0;
}

} // namespace

void TActon::Create(TComponent* Owner, int32_t AIndex) {
    TWidget::Create(Owner, AIndex);
    // Added to what the base class accepts, so that presses and drags get through as well.
    AcceptMask |= EventMask({evActive, evValue});
}

// Fills one of the two click slots and clears the other, so that a change of SingleClick leaves no
// old hook behind. With On false the hook is empty and both slots are cleared. Find may return
// null, and then there is nothing to remove.
void TActonClick::Hook(bool On) {
    TControlHooks* hooks =
        On && Control ? &TControlHooks::Of(Control) : TControlHooks::Find(Control);
    if (!hooks) return;
    TClickHook hook;
    // The hook holds a bare this, so it must be off the control before the acton is destroyed;
    // Deactivate takes it off.
    if (On) hook = [this](QWidget* control) { Changed(control); };
    hooks->OnClick = SingleClick ? hook : nullptr;
    hooks->OnDblClick = SingleClick ? nullptr : hook;
}

void TActonClick::SetSingleClick(bool Value) {
    SingleClick = Value;
    // Moves the hook to the other slot at once if the acton is active.
    Hook(Active);
}

void TActonClick::Activate() {
    const TActorWatch self(this);
    TActon::Activate();
    // Passes Active and not true, since the base call may have left the acton inactive.
    if (!self.Gone()) Hook(Active);
}

void TActonClick::Deactivate() {
    TActon::Deactivate();
    Hook(false);
}

void TActonClick::Changed(void* Sender) {
    // Set before the event goes out, because the receiver reads Gesture from the sender.
    Gesture = 0;
    TActon::Changed(Sender);
}

void TActonMouse::Create(TComponent* Owner, int32_t AIndex) {
    TActon::Create(Owner, AIndex);
    DragValue = Make<TReal>(this);
    // Taken once from the width at creation: 200 pixels give side zones of 66.
    Zone = Control ? Control->width() * 33 / 100 : 0;
    PixelsPerUnit = 50;
    // Needs DragValue and PixelsPerUnit, so it comes after both.
    ResetDrag();
    MouseWidget = Make<TMouseWidget>(this, -1);
    // Sends the mouse widget's events to Update below.
    MouseWidget->Handler = this;
    MouseWidget->SetEnabled(true);
}

// Accepted is checked before mirroring, so it refers to the side actually clicked. A gesture that
// is not accepted becomes 7. Mirroring swaps 1 and 2, as 3 - 1 = 2 and 3 - 2 = 1.
void TActonMouse::SetGesture(int Kind) {
    if (!Accepts(Accepted, Kind)) Kind = 7;
    if (Mirror && (Kind == 1 || Kind == 2)) Kind = 3 - Kind;
    Gesture = static_cast<uint8_t>(Kind);
}

// PixelsPerUnit pixels change the value by X: with 50 pixels and X = 1 one pixel counts 0.02. Zero
// pixels give a scale of 0 and avoid the division, so a drag then has no effect.
void TActonMouse::SetScale(double X) {
    Scale = PixelsPerUnit != 0 ? X / PixelsPerUnit : 0;
    if (Invert) Scale = -Scale;
}

void TActonMouse::ResetDrag() {
    DragValue->ResetRange();
    DragValue->Value = 0;
    SetScale(1.0);
}

// Adds the whole distance from the press point, so DragValue must keep the value it had at the
// press. Right and up count as positive; Y grows downwards, hence the reversed difference. From 10
// with a scale of 0.02, 25 pixels to the right give 10.5. The clamp requires Minimum not to exceed
// Maximum.
double TActonMouse::GetDragValue() const {
    double distance = 0;
    if (MouseWidget)
        distance = Horizontal ? MouseWidget->X - MouseWidget->PressX
                              : MouseWidget->PressY - MouseWidget->Y;
    if (Mirror) distance = -distance;
    return std::clamp(DragValue->Value + Scale * distance, DragValue->Minimum, DragValue->Maximum);
}

// A left press sets gesture 3 and Flag, and moves while Flag is set make it 4. The release gives 5
// after a drag, or else 0, 1 or 2 by the zone under the mouse. A press or release ends with
// evActive, and receivers tell the two apart by Flag.
void TActonMouse::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TActon::Update(Sender, Event);
    if (self.Gone() || !MouseWidget || Sender != MouseWidget) return;
    if (Event == evState) {
        if (MouseWidget->Button != mbLeft) return;
        if (MouseWidget->Pressed) {
            SetGesture(3);
            SetFlag(true);
            // Must precede the evActive below, in which the receiver may load its own start value
            // and scale.
            ResetDrag();
        } else if (Flag) {
            SetFlag(false);
            if (Gesture == 4) {
                SetGesture(5);
            } else {
                const int x = MouseWidget->X;
                const int width = Control ? Control->width() : 0;
                // With a width of 200 and a zone of 66, x above 134 gives 1, x below 66 gives 2
                // and the middle gives 0.
                SetGesture(x + Zone > width ? 1 : x < Zone ? 2 : 0);
            }
            // A release whose gesture is not accepted has become 7 and sends no evChange, but
            // still sends evActive.
            if (Gesture <= 2 || Gesture == 5) {
                Signal(evChange, true);
                if (self.Gone()) return;
            }
        } else {
            return;
        }
        Signal(evActive, true);
    } else if (Event == evValue && Flag) {
        SetGesture(4);
        if (Gesture != 7) Signal(evValue, true);
    }
}

void TActonWidget::Create(TComponent* Owner, int32_t AIndex) {
    TIndexWidget::Create(Owner, AIndex);
    SetKind(evChange);
}

// An external menu still follows the index, but its events and its words stay in other hands. A
// menu of the widget's own reports here and is filled at once.
void TActonWidget::SetMenu(TTokenMenu* AMenu, bool External) {
    Menu = AMenu;
    ExternalMenu = External;
    if (!Menu || External) return;
    Menu->Handler = this;
    BuildMenu();
}

// Own directs the acton's events to this widget; otherwise only the pointer is kept.
void TActonWidget::SetMouseActon(TActonMouse* Acton, bool Own) {
    MouseActon = Acton;
    if (Acton && Own) Acton->Handler = this;
}

void TActonWidget::SetClickActon(TActonClick* Acton, bool Own) {
    ClickActon = Acton;
    if (Acton && Own) Acton->Handler = this;
}

void TActonWidget::SetItemIndex(int32_t Value) {
    TIndexWidget::SetItemIndex(Value);
    // Reads the index back, since the base class may have corrected Value. MapIndex with 1 leads
    // from widget to menu, with 0 the other way.
    if (Menu) Menu->SetItemIndex(MapIndex(GetItemIndex(), 1));
}

bool TActonWidget::ActonEvent(TActorEvent Event) {
    // A dragged value need not be one of the menu's entries, so the mark is removed.
    if (Event == evValue && Menu) Menu->SetItemIndex(-1);
    return false;
}

// After a click or step the next drag has to start from the new value. During a drag (gesture 4)
// DragValue stays as it was: from 10, distances worth 1 and then 2 must give 11 and 12, and moving
// the start along would give 13.
void TActonWidget::Commit(int AGesture) {
    if (AGesture >= 0 && AGesture <= 2 && MouseActon) MouseActon->DragValue->Value = GetValue();
    Signal(Kind, true);
}

void TActonWidget::FillMenu(const std::string& Vocabulary, const std::string& Shown) {
    // The vocabulary goes first: setting it empties the shown words, and those are looked up in
    // it.
    Menu->SetIndexWords(Vocabulary);
    Menu->SetTokens(Shown);
    if (!ExternalMenu) Menu->Handler = this;
    Menu->SetItemIndex(MapIndex(GetItemIndex(), 1));
}

bool TActonWidget::FollowDrag(TActorEvent Event, double Unit) {
    // Named with its class, because the subclass overrides of ActonEvent call FollowDrag and a
    // virtual call would recurse without end.
    const bool result = TActonWidget::ActonEvent(Event);
    if (!MouseActon) return result;
    if (Event == evValue) {
        const double drag = MouseActon->GetDragValue();
        // A move that leaves the value as it was, for instance at a limit, reports no change.
        if (drag != GetValue()) {
            SetValue(drag);
            return true;
        }
    } else if (Event == evActive && Flag) {
        // Flag is set on the press only, so the start value and the scale are loaded once per
        // drag.
        MouseActon->DragValue->Value = GetValue();
        MouseActon->SetScale(Unit);
    }
    return result;
}

// Handles the widget's own menu first, then the actons. A menu choice sets the index and signals
// evChange. An evChange from an acton runs the default action or a step, while evValue and
// evActive from the mouse acton go to ActonEvent. A change is signalled only when something moved.
void TActonWidget::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TIndexWidget::Update(Sender, Event);
    if (self.Gone() || !Active || !Sender) return;
    if (Menu && !ExternalMenu && Sender == Menu && Event == Menu->Kind) {
        SetItemIndex(MapIndex(Menu->GetItemIndex(), 0));
        Signal(evChange, true);
        return;
    }
    auto* acton = dynamic_cast<TActon*>(Sender);
    if (!acton || (Event != evChange && Event != evActive && Event != evValue)) return;
    // evActive passes whatever the gesture is, so that Flag follows each press and release.
    if (Event != evActive && !Accepts(AcceptedGestures, acton->Gesture)) return;
    Gesture = acton->Gesture;
    SetFlag(acton->Flag);
    if (Event == evChange) {
        if (acton != ClickActon && acton != MouseActon) return;
        bool moved = false;
        switch (Gesture) {
        case 0:
            // The mouse acton's own middle click already ran it.
            if (acton == ClickActon && MouseActon && Accepts(MouseActon->Accepted, 0)) break;
            moved = DefaultAction();
            break;
        case 1:
            moved = StepUp();
            break;
        case 2:
            moved = StepDown();
            break;
        default:
            break;
        }
        // Gesture 5, the end of a drag, moves nothing here: its changes were committed while the
        // mouse moved.
        if (moved) Commit(Gesture);
    } else if (acton == MouseActon) {
        if (ActonEvent(Event))
            Commit(4);
        else if (Event == evActive)
            Signal(evActive, false);
    }
}

void TParamWidget::Create(TComponent* Owner, int32_t AIndex) {
    // Made before the base class's Create, so that overrides called from there find it.
    Parameter = Make<TParameter>(this);
    TActonWidget::Create(Owner, AIndex);
}

double TParamWidget::GetValue() const {
    return Parameter ? Parameter->GetValue() : Value;
}

void TParamWidget::SetValue(double AValue) {
    if (Direct)
        Parameter->SetValue(AValue);
    else
        Parameter->SetBase(AValue);
    if (Menu) Menu->SetItemIndex(MapIndex(GetItemIndex(), 1));
}

void TParamWidget::SetDefault(double AValue) {
    TActonWidget::SetDefault(AValue);
    Parameter->BlankValue = AValue;
}

int32_t TParamWidget::GetCount() const {
    return Parameter && Parameter->TableCount() > 0 ? Parameter->TableCount()
                                                    : TActonWidget::GetCount();
}

int32_t TParamWidget::GetItemIndex() const {
    return Parameter && Parameter->TableCount() == 0 ? Parameter->StepIndex : ItemIndex;
}

// Without a table the parameter may settle on another step, so its index is read back. With a
// table an index outside it is ignored, and neither the value nor the index changes.
void TParamWidget::SetItemIndex(int32_t Value) {
    if (Parameter->TableCount() == 0) {
        Parameter->SetStepIndex(Value);
        Value = Parameter->StepIndex;
    } else {
        if (Value < 0 || Value >= Parameter->TableCount()) return;
        Parameter->SetBase(Parameter->Table[static_cast<size_t>(Value)]);
    }
    TActonWidget::SetItemIndex(Value);
}

// The base class may accept a step that the parameter then does not take, so success also requires
// the index to have moved.
bool TParamWidget::StepUp() {
    const int32_t before = GetItemIndex();
    return TActonWidget::StepUp() && GetItemIndex() != before;
}

bool TParamWidget::StepDown() {
    const int32_t before = GetItemIndex();
    return TActonWidget::StepDown() && GetItemIndex() != before;
}

// Returns to the default value instead of the previous index, and reports a change even if the
// value was already there.
bool TParamWidget::DefaultAction() {
    SetValue(GetDefault());
    return true;
}

std::string TParamWidget::GetName() const {
    return Parameter ? Parameter->ToText() : Name;
}

void TParamWidget::SetName(const std::string& Text) {
    TActonWidget::SetName(Text);
    if (ShareName) Parameter->SetComponentName(Text);
}

// PixelsPerUnit pixels make one step.
bool TParamWidget::ActonEvent(TActorEvent Event) {
    return FollowDrag(Event, Parameter->GetStep());
}

// Borrows the parameter to format each table entry, which overwrites its base along the way. When
// the menu is filled the parameter is left at its default value.
void TParamWidget::BuildMenu() {
    if (!Menu || Parameter->TableCount() == 0) return;
    std::vector<std::string> words;
    for (double entry : Parameter->Table) {
        Parameter->SetBase(entry);
        words.push_back(Parameter->ToText());
    }
    const std::string text = JoinCommaText(words);
    FillMenu(text, text);
    // The loop ended on the last entry, so the base is put back. This matters when Direct is set,
    // as SetValue then does not go through SetBase.
    const int32_t index = GetItemIndex();
    if (index >= 0 && index < Parameter->TableCount())
        Parameter->SetBase(Parameter->Table[static_cast<size_t>(index)]);
    SetValue(GetDefault());
}

TTableWidget::TTableWidget(TComponent* Owner, int AIndex) : TActonWidget(Owner, AIndex) {}

// Defined where TSIVarTable is complete, as the unique_ptr needs that to delete it.
TTableWidget::~TTableWidget() = default;

void TTableWidget::Create(TComponent* Owner, int32_t AIndex) {
    TActonWidget::Create(Owner, AIndex);
    Minimum = 0;
}

void TTableWidget::SetTable(const TSIVarTable& ATable) {
    // Works on a copy, so the index set here does not touch the caller's table.
    Table = std::make_unique<TSIVarTable>(ATable);
}

int32_t TTableWidget::GetCount() const {
    return Table ? Table->Count() : 0;
}

std::string TTableWidget::GetName() const {
    return Table ? Table->GetText() : Name;
}

double TTableWidget::GetValue() const {
    return Table ? Table->GetValue() : Value;
}

void TTableWidget::SetValue(double AValue) {
    if (Table)
        Table->SetValue(AValue);
    else
        Value = AValue;
}

void TTableWidget::SetDefault(double AValue) {
    TActonWidget::SetDefault(AValue);
    if (Table) Table->BlankValue = AValue;
}

void TTableWidget::SetItemIndex(int32_t Value) {
    if (Table) {
        // Choosing an index ends a dragged value. The table may correct the index, so it is read
        // back.
        Table->TableInUse = true;
        Table->SetIndex(Value);
        Value = Table->Index;
    }
    TActonWidget::SetItemIndex(Value);
}

// A value dragged off the table steps to the nearest entry on that side.
bool TTableWidget::Snap(bool Up) {
    if (!Table || Table->TableInUse || !Table->SnapToTable(Up)) return false;
    // SetItemIndex would replace the previous index. Restoring it keeps the target of the default
    // action as it was before the snap.
    const int32_t previous = PreviousIndex;
    SetItemIndex(Table->Index);
    PreviousIndex = previous;
    return true;
}

bool TTableWidget::StepUp() {
    return Snap(true) || TActonWidget::StepUp();
}

bool TTableWidget::StepDown() {
    return Snap(false) || TActonWidget::StepDown();
}

// PixelsPerUnit pixels change the value by its own size.
bool TTableWidget::ActonEvent(TActorEvent Event) {
    // The negative unit makes a drag up or right lower the value. From 2, with 50 pixels per unit
    // and no inversion, 50 pixels up lead to 0 and 50 down to 4, within the limits.
    return FollowDrag(Event, -GetValue());
}

void TTableWidget::BuildMenu() {
    if (!Menu || !Table || Table->Count() <= 1) return;
    Table->TableInUse = true;
    std::vector<std::string> words;
    for (int i = 0; i < Table->Count(); ++i) {
        Table->SetIndex(i);
        words.push_back(Table->GetText());
    }
    // The loop moved the table to its last entry; this returns it to the widget's index.
    Table->SetIndex(ItemIndex);
    const std::string text = JoinCommaText(words);
    FillMenu(text, text);
    SetItemIndex(ItemIndex);
}

void TRangeWidget::AttachButton(TButtonWidget* Button) {
    // The button reports to the range widget's owner, not to the range widget itself.
    if (Button && OwnerActor()) Button->Handler = OwnerActor();
    Refresh();
}

void TRangeWidget::SetNextButton(TButtonWidget* Button) {
    NextButton = Button;
    AttachButton(Button);
}

void TRangeWidget::SetPrevButton(TButtonWidget* Button) {
    PrevButton = Button;
    AttachButton(Button);
}

void TRangeWidget::Refresh() {
    // Counts in 64 bits, so adding Step to an index near the int32_t limit cannot overflow.
    const auto within = [this](int64_t I) { return I >= 0 && I < GetCount(); };
    const int64_t index = GetItemIndex();
    if (NextButton) NextButton->SetEnabled(within(index + Step));
    if (PrevButton) PrevButton->SetEnabled(within(index - Step));
}

void TRangeWidget::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TTableWidget::Update(Sender, Event);
    if (self.Gone() || !Active || !Sender) return;
    // Sender is not null here, so a button that was not set cannot match.
    TButtonWidget* button = Sender == NextButton   ? NextButton
                            : Sender == PrevButton ? PrevButton
                                                   : nullptr;
    // Events sent while the button is down are passed over, so one press and release makes one
    // step.
    if (!button || Event != button->Kind || button->GetDown()) return;
    if (button == NextButton ? StepUp() : StepDown()) Signal(evChange, true);
}

void TTokenWidget::Create(TComponent* Owner, int32_t AIndex) {
    TActonWidget::Create(Owner, AIndex);
    // Allows -1, the index for no selection.
    Minimum = -1;
    Tokens = Make<TTokenList>(this, -1);
}

void TTokenWidget::SetToken(int32_t Token) {
    Tokens->SetToken(Token);
    // A token that is not shown leaves the list's index alone, and the widget then takes that same
    // index again.
    SetItemIndex(Tokens->GetItemIndex());
}

int32_t TTokenWidget::GetToken() const {
    return Tokens ? Tokens->GetToken() : -1;
}

void TTokenWidget::SetClickActon(TActonClick* Acton, bool Own) {
    TActonWidget::SetClickActon(Acton, Own);
    // Applies even if the acton is not owned: a token widget reacts to single clicks.
    if (Acton) Acton->SetSingleClick(true);
}

std::string TTokenWidget::GetName() const {
    return Tokens ? Tokens->GetName() : Name;
}

int32_t TTokenWidget::GetCount() const {
    return Tokens ? Tokens->GetCount() : 0;
}

void TTokenWidget::SetItemIndex(int32_t Value) {
    if (Tokens) {
        // The token list decides which index is valid, and the widget takes over the result.
        Tokens->SetItemIndex(Value);
        Value = Tokens->GetItemIndex();
    }
    TActonWidget::SetItemIndex(Value);
}

void TTokenWidget::BuildMenu() {
    // Gives the menu the same vocabulary, so that tokens mean the same in both.
    if (Menu && Tokens) FillMenu(Tokens->GetIndexWords(), Tokens->Tokens->GetWords());
}
