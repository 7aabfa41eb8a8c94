#pragma once
// Actons turn a control's clicks, presses and drags into numbered gestures; acton widgets are
// index widgets driven by their actons and an optional token menu: a stepped parameter, a table of
// SI values (with Prev and Next buttons in a range widget) and a token list.
// Gestures: 0 default action, 1 step up, 2 step down, 3 press, 4 drag, 5 drag end, 7 refused.

#include "widgets/Widget.h"

#include <memory>
#include <string>

class TButtonWidget;
class TMouseWidget;
class TParameter;
class TReal;
class TSIVarTable;
class TTokenList;
class TTokenMenu;

using TGestureSet = uint32_t;

constexpr TGestureSet GestureBit(int Gesture) {
    return Gesture >= 0 && Gesture < 32 ? TGestureSet{1} << Gesture : 0;
}

class TActon : public TWidget {
public:
    using TWidget::TWidget;

    uint8_t Gesture = 0;
    TGestureSet Accepted = 0x3E;
    bool Mirror = false;

protected:
    // Active and Value are not in the default accept mask; without them no drag gets out.
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Fires gesture 0 on its control's click (single click) or double click.
class TActonClick : public TActon {
public:
    using TActon::TActon;

    bool SingleClick = false;

    void SetSingleClick(bool Value);
    void Activate() override;
    void Deactivate() override;
    void Changed(void* Sender) override;

private:
    void Hook(bool On);
};

// Presses in the left or right zone step, a drag follows the pointer: State and Value of its
// mouse widget become Active, Change and Value with the gesture set.
class TActonMouse : public TActon {
public:
    using TActon::TActon;

    bool Invert = false;
    TMouseWidget* MouseWidget = nullptr;
    bool Horizontal = false;
    int32_t Zone = 0;
    int32_t PixelsPerUnit = 50;
    double Scale = 0;
    // The value at the press (the base).
    TReal* DragValue = nullptr;

    // A kind not accepted becomes 7; the mirror swaps 1 and 2.
    void SetGesture(int Kind);
    // Value change per pixel: X / PixelsPerUnit, negated with Invert.
    void SetScale(double X);
    void ResetDrag();
    // The base plus scale times the distance from the press, within the drag value's range.
    double GetDragValue() const;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TActonWidget : public TIndexWidget {
public:
    using TIndexWidget::TIndexWidget;

    TTokenMenu* Menu = nullptr;
    TActonClick* ClickActon = nullptr;
    TActonMouse* MouseActon = nullptr;
    uint8_t Gesture = 0;
    TGestureSet AcceptedGestures = 0x7F;
    bool ExternalMenu = false;

    virtual void SetMenu(TTokenMenu* AMenu, bool External);
    virtual void SetMouseActon(TActonMouse* Acton, bool Own);
    virtual void SetClickActon(TActonClick* Acton, bool Own);
    // True when the widget's value followed the event.
    virtual bool ActonEvent(TActorEvent Event);
    virtual void Commit(int AGesture);
    virtual void BuildMenu() {}
    // The menu position of an index (Direction 1) and the index of a menu position (0).
    virtual int32_t MapIndex(int32_t AIndex, int /*Direction*/) { return AIndex; }

    void SetItemIndex(int32_t Value) override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    // The menu shows these comma texts, takes the widget's entry and sends its events here.
    void FillMenu(const std::string& Vocabulary, const std::string& Shown);
    // Follows the mouse acton's drag; at the press the drag starts from the value, Unit per
    // PixelsPerUnit pixels.
    bool FollowDrag(TActorEvent Event, double Unit);
};

class TParamWidget : public TActonWidget {
public:
    using TActonWidget::TActonWidget;

    TParameter* Parameter = nullptr;
    bool Direct = false;
    bool ShareName = false;

    double GetValue() const override;
    void SetValue(double AValue) override;
    void SetDefault(double AValue) override;
    // The table's length with a value table, else the base's.
    int32_t GetCount() const override;
    int32_t GetItemIndex() const override;
    // With a value table an index outside it changes nothing.
    void SetItemIndex(int32_t Value) override;
    // False also when the parameter stayed where it was.
    bool StepUp() override;
    bool StepDown() override;
    bool DefaultAction() override;
    std::string GetName() const override;
    void SetName(const std::string& Text) override;
    bool ActonEvent(TActorEvent Event) override;
    void BuildMenu() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TTableWidget : public TActonWidget {
public:
    explicit TTableWidget(TComponent* Owner, int AIndex = 0);
    ~TTableWidget() override;

    std::unique_ptr<TSIVarTable> Table;

    void SetTable(const TSIVarTable& ATable);
    int32_t GetCount() const override;
    std::string GetName() const override;
    double GetValue() const override;
    void SetValue(double AValue) override;
    void SetDefault(double AValue) override;
    void SetItemIndex(int32_t Value) override;
    bool StepUp() override;
    bool StepDown() override;
    bool ActonEvent(TActorEvent Event) override;
    void BuildMenu() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    bool Snap(bool Up);
};

// A table widget stepped also by the Prev and Next buttons of a range frame.
class TRangeWidget : public TTableWidget {
public:
    using TTableWidget::TTableWidget;

    TButtonWidget* NextButton = nullptr;
    TButtonWidget* PrevButton = nullptr;

    void SetNextButton(TButtonWidget* Button);
    void SetPrevButton(TButtonWidget* Button);
    // Each button is enabled while its step stays within the table.
    void Refresh() override;
    void Update(TActor* Sender, TActorEvent Event) override;

private:
    void AttachButton(TButtonWidget* Button);
};

class TTokenWidget : public TActonWidget {
public:
    using TActonWidget::TActonWidget;

    TTokenList* Tokens = nullptr;

    virtual void SetToken(int32_t Token);
    virtual int32_t GetToken() const;
    // Token widgets answer a single click.
    void SetClickActon(TActonClick* Acton, bool Own) override;
    std::string GetName() const override;
    int32_t GetCount() const override;
    void SetItemIndex(int32_t Value) override;
    void BuildMenu() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
