#pragma once
// The thin control layer: Qt controls with the toolkit behaviour the widgets rely on — panels that
// lay out their children by alignment (top, bottom, left, right, client) and speed buttons with a
// group index and all-up.

#include <QFrame>
#include <QLayout>
#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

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
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* Parent = nullptr, const char* Name = nullptr);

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

private:
    void ReleaseOthers();
    int Group = 0;
    bool AllUp = false;
};

// Colours are kept as 0xBBGGRR and converted here, once.
QColor ColourFromBgr(unsigned Bgr);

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
