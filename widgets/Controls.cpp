/*
 * Adds to Qt widgets edge-aligned layout, BGR colours, captions, grouped buttons and replaceable
 * event hooks. Mouse events of a hooked control pass through an event filter, which turns them
 * into button, shift state and position, works out clicks and fires the hooks. Hooks run through
 * CallHook, so an exception ends in the log, and usually an error box, instead of in Qt's event
 * code. A hook may delete its control, so the filter checks after each one that it still exists.
 * Tooltips and the title are application-wide state kept here.
 */
#include "widgets/Controls.h"

#include "kernel/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetItem>

#include <algorithm>
#include <exception>
#include <string>

// The layout owns its items, not the widgets in them; Qt does not delete the items of a custom
// layout itself.
TAlignLayout::~TAlignLayout() {
    for (auto& e : Items)
        delete e.Item;
}

void TAlignLayout::AddAligned(QWidget* Widget, TAlign Align) {
    addChildWidget(Widget);
    Items.push_back({new QWidgetItem(Widget), Align});
    invalidate();
}

void TAlignLayout::SetAlign(QWidget* Widget, TAlign Align) {
    // One entry per widget: a known widget changes its edge in place, and an unknown one is added.
    // AddAligned itself does not look for duplicates.
    for (auto& e : Items)
        if (e.Item->widget() == Widget) {
            e.Align = Align;
            invalidate();
            return;
        }
    AddAligned(Widget, Align);
}

TAlign TAlignLayout::AlignOf(const QWidget* Widget) const {
    for (auto& e : Items)
        if (e.Item->widget() == Widget) return e.Align;
    return TAlign::None;
}

// Items that come through Qt's own interface get no edge, so setGeometry leaves them where they
// are.
void TAlignLayout::addItem(QLayoutItem* Item) {
    Items.push_back({Item, TAlign::None});
}

QLayoutItem* TAlignLayout::itemAt(int Index) const {
    // Qt walks a layout by counting up until it gets null, so an index past the end must not fail.
    return Index >= 0 && Index < count() ? Items[static_cast<size_t>(Index)].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int Index) {
    if (Index < 0 || Index >= count()) return nullptr;
    QLayoutItem* item = Items[static_cast<size_t>(Index)].Item;
    // Later items move down one index, as Qt expects, and the caller now owns the removed item.
    Items.erase(Items.begin() + Index);
    return item;
}

QSize TAlignLayout::sizeHint() const {
    // Reporting the parent's present size means the layout asks for no size of its own.
    const QWidget* w = parentWidget();
    return w ? w->size() : QSize();
}

// Each pass cuts its strip from the room left by the passes before it. In 200 x 100, a top control
// 20 high takes 200 x 20, a left one 50 wide then gets 50 x 80 below it, and a client gets the
// remaining 150 x 80. Aligned controls keep their own thickness and are stretched along the edge.
void TAlignLayout::setGeometry(const QRect& Rect) {
    QLayout::setGeometry(Rect);
    QRect room = Rect;
    // isHidden, unlike a test for visibility, still counts children whose parent has not been
    // shown yet.
    auto visible = [](const Entry& e) { return e.Item->widget() && !e.Item->widget()->isHidden(); };
    // Within one edge, the control nearer that edge goes first.
    auto pass = [&](TAlign align, auto key, bool ascending) {
        std::vector<const Entry*> list;
        for (auto& e : Items)
            if (e.Align == align && visible(e)) list.push_back(&e);
        // Sorted on the positions before this pass moves anything; controls at equal positions
        // keep the order in which they were added.
        std::stable_sort(list.begin(), list.end(), [&](const Entry* a, const Entry* b) {
            return ascending ? key(a) < key(b) : key(a) > key(b);
        });
        for (const Entry* e : list) {
            QWidget* w = e->Item->widget();
            const QSize s = w->size();
            switch (align) {
            case TAlign::Top:
                w->setGeometry(room.left(), room.top(), room.width(), s.height());
                room.setTop(room.top() + s.height());
                break;
            case TAlign::Bottom:
                // QRect's bottom is the last row inside it, hence the + 1: with rows 0 to 99 and a
                // height of 20 the control starts at 80, and the room then ends at 79.
                w->setGeometry(room.left(), room.bottom() + 1 - s.height(), room.width(),
                               s.height());
                room.setBottom(room.bottom() - s.height());
                break;
            case TAlign::Left:
                w->setGeometry(room.left(), room.top(), s.width(), room.height());
                room.setLeft(room.left() + s.width());
                break;
            case TAlign::Right:
                w->setGeometry(room.right() + 1 - s.width(), room.top(), s.width(), room.height());
                room.setRight(room.right() - s.width());
                break;
            case TAlign::Client:
                // The room is not reduced, so several client controls lie on top of each other.
                w->setGeometry(room);
                break;
            case TAlign::None:
                break;
            }
        }
    };
    auto y = [](const Entry* e) { return e->Item->widget()->y(); };
    auto x = [](const Entry* e) { return e->Item->widget()->x(); };
    pass(TAlign::Top, y, true);
    pass(TAlign::Bottom, y, false);
    pass(TAlign::Left, x, true);
    pass(TAlign::Right, x, false);
    pass(TAlign::Client, x, true);
}

TPanel::TPanel(QWidget* Parent, const char* Name) : QFrame(Parent), Layout(new TAlignLayout(this)) {
    if (Name) setObjectName(Name);
    setFrameStyle(QFrame::NoFrame);
}

void TPanel::Place(QWidget* Child, TAlign Align) {
    if (Child->parentWidget() != this) Child->setParent(this);
    // An unaligned child is not handed to the layout and keeps its own position. It needs show()
    // because setParent hides a widget.
    if (Align == TAlign::None) {
        Child->show();
        return;
    }
    Layout->SetAlign(Child, Align);
}

void TPanel::SetBevelLowered(bool Lowered) {
    setFrameStyle(Lowered ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& Text) {
    if (Text == CaptionText) return;
    CaptionText = Text;
    update();
}

void TPanel::SetColour(unsigned Bgr) {
    if (Background == Bgr) return;
    Background = Bgr;
    QPalette p = palette();
    p.setColor(QPalette::All, QPalette::Window, ColourFromBgr(Bgr));
    setPalette(p);
    // A child widget does not fill its background by default; without this the parent would show
    // through instead of the new colour.
    setAutoFillBackground(true);
}

void TPanel::SetFontColour(unsigned Bgr) {
    if (CaptionColour == Bgr) return;
    CaptionColour = Bgr;
    QPalette p = palette();
    // The Disabled group is left alone, so the caption of a disabled panel keeps its disabled
    // colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, ColourFromBgr(Bgr));
    setPalette(p);
}

void TPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (CaptionText.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, CaptionText);
}

// True when the hook ran to its end. Quiet stops at the log; the paint hook uses it because an
// error box opened during painting could cause further paints.
bool CallHook(const char* Where, const std::function<void()>& Hook, bool Quiet) {
    std::string text;
    try {
        Hook();
        return true;
    } catch (const std::exception& e) {
        // Copied because the exception is gone after the catch block, while the log and the box
        // come later.
        text = e.what();
    } catch (...) {
        text = "Unknown error";
    }
    qWarning("%s: %s", Where, text.c_str());
    if (Quiet) return false;
    try {
        ShowMessageDialog(std::string_view(text), mtError, mbOK);
    } catch (...) {
        qWarning("%s: the error box failed", Where);
    }
    return false;
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton Button) {
    switch (Button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    case Qt::BackButton:
        return mbExtra1;
    case Qt::ForwardButton:
        return mbExtra2;
    // Move events carry no button and land here too, so a move hook must read the held buttons
    // from Shift, not from Button.
    default:
        return mbLeft;
    }
}

TMouseInfo InfoOf(const QMouseEvent& Event) {
    TMouseInfo info;
    info.Button = ButtonOf(Event.button());
    const Qt::KeyboardModifiers keys = Event.modifiers();
    // On a press the held buttons include the new one, on a release they no longer do: releasing
    // left alone gives mbLeft without ssLeft.
    const Qt::MouseButtons held = Event.buttons();
    info.Shift = (keys & Qt::ShiftModifier ? ssShift : 0) | (keys & Qt::AltModifier ? ssAlt : 0) |
                 (keys & Qt::ControlModifier ? ssCtrl : 0) | (held & Qt::LeftButton ? ssLeft : 0) |
                 (held & Qt::RightButton ? ssRight : 0) | (held & Qt::MiddleButton ? ssMiddle : 0);
    // Relative to the control; while a button is held the pointer may be outside it, so values can
    // be negative or beyond its size.
    const QPoint at = Event.position().toPoint();
    info.X = at.x();
    info.Y = at.y();
    return info;
}

} // namespace

TControlHooks::TControlHooks(QWidget* AControl) : QObject(AControl), Control(AControl) {
    // As a child of the control the object is deleted with it, and Find can discover it there
    // without a separate table.
    setObjectName("ControlHooks");
    Control->installEventFilter(this);
}

// Created on first use, then found again, so repeated calls share one set of hooks. Control must
// not be null here, whereas Find accepts null.
TControlHooks& TControlHooks::Of(QWidget* Control) {
    if (TControlHooks* hooks = Find(Control)) return *hooks;
    return *new TControlHooks(Control);
}

TControlHooks* TControlHooks::Find(const QWidget* Control) {
    if (!Control) return nullptr;
    for (QObject* child : Control->children())
        if (auto* hooks = dynamic_cast<TControlHooks*>(child)) return hooks;
    return nullptr;
}

void TControlHooks::SetOnMouseMove(TMouseHook Hook) {
    MoveHook = std::move(Hook);
    // Without tracking Qt reports moves only while a button is held; removing the hook turns
    // tracking off again.
    Control->setMouseTracking(static_cast<bool>(MoveHook));
}

bool TControlHooks::HasMouseHooks() const {
    return OnClick || OnDblClick || OnMouseDown || OnMouseUp || MoveHook;
}

// False means the hook deleted the control and this object with it, so the caller must return
// without touching a member. A missing hook or one that threw still gives true. The hook is called
// through a copy because it may replace or clear itself while running.
template <class H, class... A>
bool TControlHooks::Fire(const char* Where, const H& Hook, A&&... Args) {
    if (!Hook) return true;
    const QPointer<TControlHooks> self(this);
    const H hook = Hook;
    CallHook(Where, [&] { hook(Control, std::forward<A>(Args)...); });
    return !self.isNull();
}

// Qt hands a disabled control its mouse events too, only to drop them; the hooks see them first
// and must keep quiet.
bool TControlHooks::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != Control) return false;
    const QEvent::Type type = Event->type();
    if (type == QEvent::ContextMenu) {
        // Without a menu, or on a disabled control, Qt handles the request as usual.
        if (!PopupMenu || !Control->isEnabled()) return false;
        PopupMenu->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    if (!Control->isEnabled() || !HasMouseHooks()) return false;
    // A button makes its own clicks and down state from these events.
    const bool take = !qobject_cast<QAbstractButton*>(Control);
    auto& mouse = *static_cast<QMouseEvent*>(Event);
    TMouseInfo info = InfoOf(mouse);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (info.Button == mbLeft) {
            Pressed = true;
            AfterDouble = false;
        }
        // Returning true keeps Qt from passing the event on to a control that no longer exists.
        if (!Fire("mouse down", OnMouseDown, info)) return true;
        break;
    case QEvent::MouseButtonDblClick:
        info.Shift |= ssDouble;
        if (info.Button == mbLeft) {
            // Qt sends press, release, double click, release. The hooks thus see down, click, up,
            // then down with ssDouble, double click, up; these flags keep the last release from
            // counting as a second click.
            Pressed = false;
            AfterDouble = true;
        }
        if (!Fire("mouse down", OnMouseDown, info)) return true;
        if (info.Button == mbLeft && !Fire("double click", OnDblClick)) return true;
        break;
    case QEvent::MouseButtonRelease: {
        // A click needs a left press and release on the control; dragging off before the release
        // cancels it. It is worked out before the flags are cleared and fires ahead of mouse up.
        const bool click = info.Button == mbLeft && Pressed && !AfterDouble &&
                           Control->rect().contains(info.X, info.Y);
        if (info.Button == mbLeft) {
            Pressed = false;
            AfterDouble = false;
        }
        if (click && !Fire("click", OnClick)) return true;
        if (!Fire("mouse up", OnMouseUp, info)) return true;
        break;
    }
    default:
        if (!Fire("mouse move", MoveHook, info)) return true;
        break;
    }
    return take;
}

// Other kinds of widget, and null, are left alone. Buttons and labels are compared first to spare
// a needless update; a panel compares for itself.
void SetControlCaption(QWidget* Control, const QString& Text) {
    if (auto* panel = qobject_cast<TPanel*>(Control))
        panel->SetCaption(Text);
    else if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
        if (button->text() != Text) button->setText(Text);
    } else if (auto* label = qobject_cast<QLabel*>(Control)) {
        if (label->text() != Text) label->setText(Text);
    }
}

QString ControlCaption(const QWidget* Control) {
    if (auto* panel = qobject_cast<const TPanel*>(Control)) return panel->Caption();
    if (auto* button = qobject_cast<const QAbstractButton*>(Control)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(Control)) return label->text();
    return {};
}

namespace {

constexpr int16_t crCross = -3;

} // namespace

void SetPointer(QWidget* Control, int16_t Code) {
    if (!Control) return;
    // Only the cross is told apart. Other codes show the arrow, and PointerOf reads an arrow back
    // as 0.
    const Qt::CursorShape shape = Code == crCross ? Qt::CrossCursor : Qt::ArrowCursor;
    if (Control->cursor().shape() != shape) Control->setCursor(shape);
}

int16_t PointerOf(const QWidget* Control) {
    return Control && Control->cursor().shape() == Qt::CrossCursor ? crCross : 0;
}

TSpeedButton::TSpeedButton(QWidget* Parent, const char* Name) : QToolButton(Parent) {
    if (Name) setObjectName(Name);
    setCheckable(true);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Qt calls nextCheckState before it emits clicked, so the hook sees the new down state.
    connect(this, &QToolButton::clicked, this, [this] {
        if (const auto hook = OnClick) CallHook("click", [&] { hook(this); });
    });
}

void TSpeedButton::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Without a press the release that follows is no click either.
    if (NoDoubleClicks)
        Event->accept();
    else
        QToolButton::mouseDoubleClickEvent(Event);
}

void TSpeedButton::SetGroupIndex(int Index) {
    Group = Index;
    if (Group == 0) setChecked(false);
}

void TSpeedButton::SetDown(bool Value) {
    // Without a group a button cannot stay down. In a group, SetDown(false) releases the button
    // whatever AllUp says, unlike a click.
    if (Group == 0) Value = false;
    setChecked(Value);
    if (Value) ReleaseOthers();
}

// Replaces Qt's plain toggle on a click. With buttons A down and B up in one group, clicking B
// swaps them; clicking A again changes nothing unless AllUp is set, which lets it come up.
void TSpeedButton::nextCheckState() {
    if (Group == 0) return;
    if (isChecked()) {
        if (AllUp) setChecked(false);
        return;
    }
    setChecked(true);
    ReleaseOthers();
}

void TSpeedButton::ReleaseOthers() {
    if (Group == 0 || !parentWidget()) return;
    // Only direct children of the same parent count, so equal group numbers on different panels do
    // not interact. setChecked emits no clicked, so the released buttons' OnClick hooks stay
    // silent.
    for (auto* other : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->Group == Group) other->setChecked(false);
}

QColor ColourFromBgr(unsigned Bgr) {
    // Red is the lowest byte: 0x28B0FF gives red 255, green 176, blue 40.
    return QColor(static_cast<int>(Bgr & 0xFF), static_cast<int>((Bgr >> 8) & 0xFF),
                  static_cast<int>((Bgr >> 16) & 0xFF));
}

TShape::TShape(QWidget* Parent, const char* Name) : QWidget(Parent) {
    if (Name) setObjectName(Name);
}

void TShape::SetBrushColour(unsigned Bgr) {
    if (Bgr == Brush) return;
    Brush = Bgr;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColourFromBgr(Brush));
    // The outline reaches one pixel past the given size, hence the - 1. A 21 x 11 widget gets side
    // 10 at x 5, y 0, filling columns 5 to 15 and rows 0 to 10. A widget one pixel wide or high
    // draws nothing.
    const int side = std::min(width(), height()) - 1;
    if (side > 0)
        painter.drawEllipse((width() - 1 - side) / 2, (height() - 1 - side) / 2, side, side);
}

TPaintBox::TPaintBox(QWidget* Parent, const char* Name) : QWidget(Parent) {
    if (Name) setObjectName(Name);
    // Qt then does not clear the box before painting, so a paint hook must cover the whole area;
    // without a hook the box fills itself with the window colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const auto hook = OnPaint)
        CallHook(
            "paint", [&] { hook(this, painter); }, true);
    else
        painter.fillRect(rect(), palette().window());
}

void TPaintBox::resizeEvent(QResizeEvent*) {
    // The box already has its new size when the hook runs.
    if (const auto hook = OnResize) CallHook("resize", [&] { hook(this); });
}

namespace {

class THintFilter : public QObject {
public:
    // Installed on the application, it sees events before their receivers do and swallows just the
    // tooltip ones.
    bool eventFilter(QObject*, QEvent* Event) override { return Event->type() == QEvent::ToolTip; }
};

// Set exactly while hints are off; ApplicationHints reads its state from this pointer.
THintFilter* hintFilter = nullptr;

} // namespace

void SetApplicationHints(bool Enabled) {
    // Returning when nothing changes keeps a second filter from being installed and the first from
    // being lost.
    if (!qApp || Enabled == ApplicationHints()) return;
    if (Enabled) {
        qApp->removeEventFilter(hintFilter);
        delete hintFilter;
        hintFilter = nullptr;
    } else {
        hintFilter = new THintFilter;
        qApp->installEventFilter(hintFilter);
    }
}

bool ApplicationHints() {
    return hintFilter == nullptr;
}

namespace {

QString& Title() {
    // Built on first use, so it is ready even for a call made while other statics are being
    // initialised.
    static QString title;
    return title;
}

} // namespace

void SetApplicationTitle(const QString& ATitle) {
    Title() = ATitle;
}

QString ApplicationTitle() {
    // Setting an empty title brings the application name back.
    return Title().isEmpty() ? QCoreApplication::applicationName() : Title();
}
