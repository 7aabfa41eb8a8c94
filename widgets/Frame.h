#pragma once
// The frame: a panel designed once and placed several times in the main window, made at its
// designed size and filled from its layout table, row by row (later rows lie on top).
// A row's notes: an alignment (alTop, alBottom, alLeft, alRight, alClient), "disabled",
// "hidden", "group N", "all up", "colour N" (0xBBGGRR as a decimal or clNavy, clOlive, clSilver),
// "glyph" (an arrow pointing outwards), "circle" (a shape's look) and "bevel N" (a sunken border
// N pixels wide, inside which aligned children sit). A row whose parent is a nested frame and
// whose name is one of that frame's controls changes that control; an override without an
// alignment keeps the nested frame's.

#include "widgets/Controls.h"

#include <initializer_list>
#include <map>
#include <string>

struct TLayoutRow {
    enum TKind { Panel, Button, Shape, Label, PaintBox, Range };
    TKind Kind;
    const char* Name;
    // The frame itself when empty.
    const char* Parent;
    int Left, Top, Width, Height;
    const char* Caption;
    const char* Notes;
};

class TFrame : public TPanel {
    Q_OBJECT
public:
    TFrame(QWidget* Owner, int Width, int Height);

    // A control of this frame's own table, none for another name or kind.
    QWidget* Named(const std::string& Name) const;
    template <class C> C* Find(const std::string& Name) const {
        return qobject_cast<C*>(Named(Name));
    }

protected:
    // Throws std::logic_error for a row that names an unknown parent or note.
    void Build(std::initializer_list<TLayoutRow> Rows);
    // A frame is not told when it changes its own size: it re-runs its parent's alignment.
    void SetFrameHeight(int Height);
    // Quick repeated clicks on these each arrive as a click.
    static void AllowFastClicks(std::initializer_list<TSpeedButton*> Buttons);

private:
    void Apply(const TLayoutRow& Row, QWidget* Control, TPanel* Parent);
    std::map<std::string, QWidget*> Controls;
};
