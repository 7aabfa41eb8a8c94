/*
 * Fills a panel with controls from a table of rows and keeps them by name. Build resolves a row's
 * parent, makes the control or finds it in a nested frame, and passes it to Apply, which reads the
 * notes and sets geometry, state and alignment. Rows are taken in order, so a parent's row must
 * come before those of its children. A faulty row throws and leaves the controls already made in
 * place. The name map does not own them; their Qt parents do.
 */
#include "widgets/Frame.h"

#include "widgets/WidgetRange.h"

#include <QLabel>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace {

constexpr unsigned clNavy = 0x800000;
constexpr unsigned clOlive = 0x008080;
constexpr unsigned clSilver = 0xC0C0C0;

// The defaults are what a row without notes gets. Align and Colour can be unset, so an override
// row that omits them changes neither; Enabled, and for a speed button Group and AllUp, are
// applied each time, so an override must repeat them.
struct TNotes {
    std::optional<TAlign> Align;
    bool Enabled = true;
    bool Visible = true;
    int Group = 0;
    bool AllUp = false;
    std::optional<unsigned> Colour;
    bool Glyph = false;
    int Bevel = 0;
};

[[noreturn]] void LayoutFault(const TLayoutRow& Row, const QString& What) {
    throw std::logic_error(QString("layout row %1: %2").arg(Row.Name, What).toStdString());
}

TNotes ReadNotes(const TLayoutRow& Row) {
    static const std::map<QString, TAlign> aligns = {{"alTop", TAlign::Top},
                                                     {"alBottom", TAlign::Bottom},
                                                     {"alLeft", TAlign::Left},
                                                     {"alRight", TAlign::Right},
                                                     {"alClient", TAlign::Client}};
    static const std::map<QString, unsigned> colours = {
        {"clNavy", clNavy}, {"clOlive", clOlive}, {"clSilver", clSilver}};
    TNotes notes;
    // The separator is a comma and a space: "alTop,hidden" would be one unknown note.
    for (const QString& note : QString(Row.Notes).split(", ", Qt::SkipEmptyParts)) {
        const QString word = note.section(' ', 0, 0);
        const QString arg = note.section(' ', 1);
        bool number = false;
        // "colour 255" parses as decimal 0x0000FF, red; "colour clNavy" leaves number false and is
        // looked up by name.
        const unsigned value = arg.toUInt(&number);
        // Whole notes are matched before the word and number forms. "circle" is accepted without
        // effect, as TShape draws nothing else, and "group x" falls through to the fault.
        if (aligns.count(note))
            notes.Align = aligns.at(note);
        else if (note == "disabled")
            notes.Enabled = false;
        else if (note == "hidden")
            notes.Visible = false;
        else if (note == "all up")
            notes.AllUp = true;
        else if (note == "glyph")
            notes.Glyph = true;
        else if (note == "circle")
            continue;
        else if (word == "group" && number)
            notes.Group = static_cast<int>(value);
        else if (word == "bevel" && number)
            notes.Bevel = static_cast<int>(value);
        else if (word == "colour" && (number || colours.count(arg)))
            notes.Colour = number ? value : colours.at(arg);
        else
            LayoutFault(Row, "unknown note " + note);
    }
    return notes;
}

QWidget* MakeControl(const TLayoutRow& Row, TPanel* Parent) {
    switch (Row.Kind) {
    case TLayoutRow::Panel:
        return new TPanel(Parent, Row.Name);
    case TLayoutRow::Button:
        return new TSpeedButton(Parent, Row.Name);
    case TLayoutRow::Shape: {
        auto* shape = new TShape(Parent, Row.Name);
        // Black, in place of TShape's own white.
        shape->SetBrushColour(0);
        return shape;
    }
    case TLayoutRow::Label: {
        auto* label = new QLabel(Parent);
        label->setObjectName(Row.Name);
        return label;
    }
    case TLayoutRow::PaintBox:
        return new TPaintBox(Parent, Row.Name);
    case TLayoutRow::Range: {
        auto* range = new TFrameRange(Parent);
        range->setObjectName(Row.Name);
        return range;
    }
    }
    return nullptr;
}

TAlign AlignIn(TPanel* Parent, QWidget* Control) {
    // TAlignLayout has no Q_OBJECT, which rules out qobject_cast.
    auto* layout = dynamic_cast<TAlignLayout*>(Parent->layout());
    return layout ? layout->AlignOf(Control) : TAlign::None;
}

} // namespace

TFrame::TFrame(QWidget* Owner, int Width, int Height) : TPanel(Owner) {
    // The size must be set before Build runs, since Apply may compare a glyph's position with the
    // parent's width.
    resize(Width, Height);
}

QWidget* TFrame::Named(const std::string& Name) const {
    const auto at = Controls.find(Name);
    return at == Controls.end() ? nullptr : at->second;
}

void TFrame::Build(std::initializer_list<TLayoutRow> Rows) {
    for (const TLayoutRow& row : Rows) {
        // A parent that exists but is no TPanel, such as a button, also gives null here and
        // faults.
        auto* parent = *row.Parent ? qobject_cast<TPanel*>(Named(row.Parent)) : this;
        if (!parent) LayoutFault(row, QString("no panel ") + row.Parent);
        auto* nested = parent != this ? qobject_cast<TFrame*>(parent) : nullptr;
        // A name the nested frame lacks gives a new control, parented there but registered in this
        // frame.
        QWidget* control = nested ? nested->Named(row.Name) : nullptr;
        if (!control) {
            if (Named(row.Name)) LayoutFault(row, "a second control of this name");
            control = MakeControl(row, parent);
            Controls[row.Name] = control;
        }
        Apply(row, control, parent);
    }
}

void TFrame::Apply(const TLayoutRow& Row, QWidget* Control, TPanel* Parent) {
    const TNotes notes = ReadNotes(Row);
    // Comes before Place, which keeps the current size along the free axis: an alTop row 30 high
    // stays 30 high while its width follows the parent.
    Control->setGeometry(Row.Left, Row.Top, Row.Width, Row.Height);
    if (*Row.Caption) SetControlCaption(Control, Row.Caption);
    Control->setEnabled(notes.Enabled);
    // Only hides; an override without "hidden" does not show a control again.
    if (!notes.Visible) Control->hide();
    if (auto* button = qobject_cast<TSpeedButton*>(Control)) {
        button->SetGroupIndex(notes.Group);
        button->SetAllowAllUp(notes.AllUp);
    }
    if (auto* panel = qobject_cast<TPanel*>(Control)) {
        if (notes.Colour) panel->SetColour(*notes.Colour);
        if (notes.Bevel > 0) {
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panel->setLineWidth(notes.Bevel);
        }
    }
    if (notes.Align) Parent->Place(Control, *notes.Align);
    if (notes.Glyph) {
        if (auto* button = qobject_cast<QToolButton*>(Control)) {
            // Read after Place, so it sees this row's alignment or, for an override without one,
            // the alignment set earlier.
            const TAlign side = AlignIn(Parent, Control);
            // Left or right alignment decides; otherwise the row's centre does. Left 10 and width
            // 20 in a parent 200 wide give 20 < 100, a left arrow.
            const bool left =
                side == TAlign::Left ||
                (side != TAlign::Right && Row.Left + Row.Width / 2 < Parent->width() / 2);
            button->setArrowType(left ? Qt::LeftArrow : Qt::RightArrow);
        }
    }
}

void TFrame::SetFrameHeight(int Height) {
    resize(width(), Height);
    if (QWidget* parent = parentWidget())
        if (QLayout* layout = parent->layout()) {
            // activate() does nothing on a layout that still counts as up to date, so it is
            // invalidated first; the siblings then move at once.
            layout->invalidate();
            layout->activate();
        }
}

// Null entries are skipped, so results of Find can be passed unchecked.
void TFrame::AllowFastClicks(std::initializer_list<TSpeedButton*> Buttons) {
    for (TSpeedButton* button : Buttons)
        if (button) button->NoDoubleClicks = false;
}
