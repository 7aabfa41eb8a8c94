#pragma once
// The thin control layer: Qt controls with the toolkit behaviour the widgets rely on — panels that
// lay out their children by alignment (top, bottom, left, right, client), speed buttons with a
// group index and all-up, shapes, paint boxes — and the hook set that any control gets for its
// click, double click, mouse and popup menu events. Every hook runs through CallHook.

#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMenu;

// Runs a hook that a control, a menu or a timer calls: an exception it raises goes no further than
// here (never into Qt's event loop) and is reported to the trace and, unless Quiet (painting, where
// a modal box would paint again), in an error box; the program goes on. False when it failed.
bool CallHook(const char* Where, const std::function<void()>& Hook, bool Quiet = false);

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

// Keys and buttons held during a mouse event; ssDouble marks the press of a double click.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
constexpr TShiftState ssDouble = 1u << 6;

// A mouse event in the control's own pixels.
struct TMouseInfo {
    TMouseButton Button = mbLeft;
    TShiftState Shift = 0;
    int X = 0;
    int Y = 0;
};

using TClickHook = std::function<void(QWidget*)>;
using TMouseHook = std::function<void(QWidget*, const TMouseInfo&)>;

// The hooks of one control, any QWidget; single slots, the last one set wins. A click is a left
// press and release inside the control; a double click is a mouse down with ssDouble and
// OnDblClick, and the release after it is no click. Nothing fires while the control is disabled.
// PopupMenu opens on the context-menu event (a right press), without a nested loop. A control that
// has any mouse hook takes its mouse events for itself (they reach no parent), except a button,
// which goes on handling its own: a speed button's click is its OnClick, with its double-click
// style.
class TControlHooks : public QObject {
public:
    // The control's hook set, made on first use; it goes with the control.
    static TControlHooks& Of(QWidget* Control);
    static TControlHooks* Find(const QWidget* Control);

    TClickHook OnClick;
    TClickHook OnDblClick;
    TMouseHook OnMouseDown;
    TMouseHook OnMouseUp;
    QPointer<QMenu> PopupMenu;

    // A move hook turns mouse tracking on, so that moves without a button arrive too.
    void SetOnMouseMove(TMouseHook Hook);
    const TMouseHook& OnMouseMove() const { return MoveHook; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    explicit TControlHooks(QWidget* Control);
    bool HasMouseHooks() const;
    // Runs Hook (through a copy, so that it may replace itself); false when this hook set is gone.
    template <class H, class... A> bool Fire(const char* Where, const H& Hook, A&&... Args);

    QWidget* Control;
    TMouseHook MoveHook;
    bool Pressed = false;
    bool AfterDouble = false;
};

// Sets the caption of a panel, a button or a label; other controls have none. ControlCaption is
// the caption shown, empty for a control without one.
void SetControlCaption(QWidget* Control, const QString& Text);
QString ControlCaption(const QWidget* Control);

// The toolkit's pointer codes: 0 the default arrow, -3 the cross-hair; any other shows the arrow.
void SetPointer(QWidget* Control, int16_t Code);
int16_t PointerOf(const QWidget* Control);

enum class TAlign { None, Top, Bottom, Left, Right, Client };

// Lays children out edge by edge: top ones first, then bottom, left, right, and the client one
// fills what remains. Hidden children take no room. Children with TAlign::None keep their own
// geometry and are not managed.
class TAlignLayout : public QLayout {
public:
    explicit TAlignLayout(QWidget* Parent) : QLayout(Parent) { setContentsMargins(0, 0, 0, 0); }
    ~TAlignLayout() override;

    void AddAligned(QWidget* Widget, TAlign Align);
    void SetAlign(QWidget* Widget, TAlign Align);
    TAlign AlignOf(const QWidget* Widget) const;

    void addItem(QLayoutItem* Item) override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    int count() const override { return static_cast<int>(Items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& Rect) override;

private:
    struct Entry {
        QLayoutItem* Item;
        TAlign Align;
    };
    std::vector<Entry> Items;
};

// A panel (optionally bevelled) whose children are placed by alignment.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* Parent = nullptr, const char* Name = nullptr);

    // Puts Child under this panel with the given alignment; the child's current size is kept
    // along the axis the alignment leaves free.
    void Place(QWidget* Child, TAlign Align);
    void SetBevelLowered(bool Lowered);

    // The caption, centred in the client area in the panel's font.
    void SetCaption(const QString& Text);
    QString Caption() const { return CaptionText; }
    // Background (kept while disabled) and caption colour (a disabled panel shows the style's
    // disabled text), as 0xBBGGRR; none until set, the style's own. Each repaints only on a change.
    void SetColour(unsigned Bgr);
    void SetFontColour(unsigned Bgr);
    std::optional<unsigned> Colour() const { return Background; }
    std::optional<unsigned> FontColour() const { return CaptionColour; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TAlignLayout* Layout;
    QString CaptionText;
    std::optional<unsigned> Background;
    std::optional<unsigned> CaptionColour;
};

// A speed button: with a nonzero GroupIndex it stays down when clicked and pushes up the other
// buttons of its group under the same parent; with AllowAllUp a click on a down button lifts it.
// With NoDoubleClicks (the default) the second press of a double click is no click; without it
// every press and release is one. It takes no focus, so keys never reach it.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* Parent = nullptr, const char* Name = nullptr);

    int Tag = 0;
    bool NoDoubleClicks = true;

    int GroupIndex() const { return Group; }
    void SetGroupIndex(int Index);
    bool AllowAllUp() const { return AllUp; }
    void SetAllowAllUp(bool Value) { AllUp = Value; }
    bool Down() const { return isChecked(); }
    // Sets the state as a click would leave it, without a click event.
    void SetDown(bool Value);

    // The single click hook; the last one set wins.
    std::function<void(TSpeedButton*)> OnClick;

protected:
    void nextCheckState() override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void ReleaseOthers();
    int Group = 0;
    bool AllUp = false;
};

// Colours are kept as 0xBBGGRR and converted here, once.
QColor ColourFromBgr(unsigned Bgr);

// A shape: a circle inscribed in the control, drawn with a black pen and the brush colour
// (0xBBGGRR, white until set); it repaints only on a change.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* Parent = nullptr, const char* Name = nullptr);
    void SetBrushColour(unsigned Bgr);
    unsigned BrushColour() const { return Brush; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    unsigned Brush = 0xFFFFFF;
};

// A paint box: an opaque surface whose drawing is done by a single paint hook, with a single
// hook told of each change of its size.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* Parent = nullptr, const char* Name = nullptr);
    std::function<void(TPaintBox*, QPainter&)> OnPaint;
    std::function<void(TPaintBox*)> OnResize;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
};

// The application's hints (tool tips) on or off, for every control at once.
void SetApplicationHints(bool Enabled);
bool ApplicationHints();

// The application's title, as the custom message box shows it. Kept apart from Qt's application
// display name, which Qt would append to the title of every other window.
void SetApplicationTitle(const QString& Title);
QString ApplicationTitle();
