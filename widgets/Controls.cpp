#include "widgets/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidgetItem>

#include <algorithm>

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

void TAlignLayout::addItem(QLayoutItem* Item) {
    Items.push_back({Item, TAlign::None});
}

QLayoutItem* TAlignLayout::itemAt(int Index) const {
    return Index >= 0 && Index < count() ? Items[static_cast<size_t>(Index)].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int Index) {
    if (Index < 0 || Index >= count()) return nullptr;
    QLayoutItem* item = Items[static_cast<size_t>(Index)].Item;
    Items.erase(Items.begin() + Index);
    return item;
}

QSize TAlignLayout::sizeHint() const {
    const QWidget* w = parentWidget();
    return w ? w->size() : QSize();
}

void TAlignLayout::setGeometry(const QRect& Rect) {
    QLayout::setGeometry(Rect);
    QRect room = Rect;
    auto visible = [](const Entry& e) { return e.Item->widget() && !e.Item->widget()->isHidden(); };
    // Within one edge, the control nearer that edge goes first.
    auto pass = [&](TAlign align, auto key, bool ascending) {
        std::vector<const Entry*> list;
        for (auto& e : Items)
            if (e.Align == align && visible(e)) list.push_back(&e);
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
    setAutoFillBackground(true);
}

void TPanel::SetFontColour(unsigned Bgr) {
    if (CaptionColour == Bgr) return;
    CaptionColour = Bgr;
    QPalette p = palette();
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

TSpeedButton::TSpeedButton(QWidget* Parent, const char* Name) : QToolButton(Parent) {
    if (Name) setObjectName(Name);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick) OnClick(this);
    });
}

void TSpeedButton::SetGroupIndex(int Index) {
    Group = Index;
    if (Group == 0) setChecked(false);
}

void TSpeedButton::SetDown(bool Value) {
    if (Group == 0) Value = false;
    setChecked(Value);
    if (Value) ReleaseOthers();
}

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
    for (auto* other : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->Group == Group) other->setChecked(false);
}

QColor ColourFromBgr(unsigned Bgr) {
    return QColor(static_cast<int>(Bgr & 0xFF), static_cast<int>((Bgr >> 8) & 0xFF),
                  static_cast<int>((Bgr >> 16) & 0xFF));
}

TPaintBox::TPaintBox(QWidget* Parent, const char* Name) : QWidget(Parent) {
    if (Name) setObjectName(Name);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (OnPaint)
        OnPaint(this, painter);
    else
        painter.fillRect(rect(), palette().window());
}

void TPaintBox::resizeEvent(QResizeEvent*) {
    if (OnResize) OnResize(this);
}

namespace {

class THintFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* Event) override { return Event->type() == QEvent::ToolTip; }
};

THintFilter* hintFilter = nullptr;

} // namespace

void SetApplicationHints(bool Enabled) {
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
