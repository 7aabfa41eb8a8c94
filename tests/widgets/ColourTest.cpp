/*
 * Takes a colour from the scaling table to painted pixels. The map scales a base colour by a
 * factor chosen by row and level, a palette turns its state into an entry that names colour and
 * level, and a colour widget puts row 0 on its panel as the caption and row 1 as the background.
 * Components are made under a director, and its Activate gives the palettes their map; a palette
 * made later, or used without Activate, gets ColourMap by hand. The last tests count paint events
 * and compare a grabbed image with the computed colours.
 */
#include "widgets/Colour.h"

#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "widgets/Controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A value widget on its own panel, as a zoom or a channel setting is.
class TPanelValue : public TRealWidget {
public:
    TPanelValue(TComponent* Owner, int AIndex, TPanel* APanel)
        : TRealWidget(Owner, AIndex), Panel(APanel) {}
    // The panel is set first, so that the base class binds with the control already in place. A
    // colour widget made under this one ends up with the same panel as its Control.
    void Bind() override {
        SetControl(Panel);
        TRealWidget::Bind();
    }
    // Not owned here. The tests declare the panel, or the window that holds it, before the
    // director, so that it is destroyed after the components that point to it.
    TPanel* Panel;
};

// Counts what its palette sends it.
class TCountingColour : public TColorWidget {
public:
    using TColorWidget::TColorWidget;
    int Notifications = 0;
    // Counts before forwarding, and only what comes from the widget's own palette. The base class
    // still gets each event, so the panel is coloured as usual.
    void Update(TActor* Sender, TActorEvent Event) override {
        if (Sender == Palette) ++Notifications;
        TColorWidget::Update(Sender, Event);
    }
};

// The map's colours hold red in the lowest byte and blue in the third, the reverse of QRgb.
// 0x5E5E00 therefore becomes red 0, green 0x5E, blue 0x5E.
QRgb Rgb(uint32_t Bgr) {
    return qRgb(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF);
}

// A panel with a caption in a font drawn without smoothing, so that every caption pixel has the
// caption colour.
TPanel* CaptionPanel(QWidget* Parent, int Left) {
    auto* panel = new TPanel(Parent);
    QFont f("Liberation Sans");
    f.setPixelSize(14);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);
    panel->setFont(f);
    panel->setGeometry(Left, 0, 60, 24);
    panel->SetCaption("1.0");
    return panel;
}

// The panel's pixels in Image are background or caption; the caption is there and centred.
void ExpectPainted(const QImage& Image, const QRect& Rect, QRgb Background, QRgb Caption) {
    // Starts null. Uniting a null rectangle with a pixel's rectangle gives that pixel, so this
    // grows into the bounding box of the caption pixels and stays empty when there are none.
    QRect text;
    int others = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x) {
            // Alpha is forced to opaque on both sides of the comparison, so that only the colour
            // channels count.
            const QRgb p = Image.pixel(x, y) | 0xFF000000;
            if (p == (Caption | 0xFF000000))
                text |= QRect(x, y, 1, 1);
            else if (p != (Background | 0xFF000000))
                ++others;
        }
    // A panel filled wholly with the caption colour would pass the other checks, as it has no
    // foreign pixels and a centred box. The corner pixel rules that out.
    EXPECT_EQ(QColor(Image.pixel(Rect.topLeft())).rgb(), QColor(Background).rgb());
    EXPECT_EQ(others, 0);
    // Ends the function here when no caption was found, because the centre of an empty box says
    // nothing.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LE(std::abs(text.center().x() - Rect.center().x()), 2);
    EXPECT_LE(std::abs(text.center().y() - Rect.center().y()), 2);
}

} // namespace

TEST(Colours, ScalingAndLevels) {
    auto map = MakeOwned<TColourMap>(0);
    EXPECT_EQ(TColourMap::Count, 34);
    // With row 1's middle factor of 0.525, the outer two are 0.525 x 1.25 = 0.65625 and 0.525 x
    // 0.7 = 0.3675.
    EXPECT_DOUBLE_EQ(map->Factors[1][0], 0.65625);
    EXPECT_DOUBLE_EQ(map->Factors[1][2], 0.3675);
    struct TRow {
        int32_t Colour, Row, Level;
        uint32_t Expected;
    };
    // The fourth case gives the result of the first: row 5 is limited to 1 and level 9 to 2. In
    // the last, colour -3 is limited to colour 0, which is black at this level.
    const std::vector<TRow> rows = {
        {14, 1, 2, 0x5E5E00},                         // 0xFF x 0.3675 = 93.71
        {12, 0, 0, 0x00FF00},                         // 0xFF x 1.25 clamped
        {10, 1, 1, 0x7E7E7E},                         // 0xF0 x 0.525 = 126
        {14, 5, 9, 0x5E5E00},                         // row and level limited to the table
        {33, -1, -1, 0xFF00FF}, {40, 0, 1, 0xFF00FF}, // colour limited to 0..33
        {-3, 0, 1, 0x000000},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(map->LevelColour(r.Colour, r.Row, r.Level), r.Expected)
            << r.Colour << " " << r.Row << " " << r.Level;
    EXPECT_EQ(ScaleColour(0x020206, 1.25), 0x020208u); // 7.5 -> 8, 2.5 -> 2: ties to even
    // Each channel is limited to 0..255 after scaling: 0x80 x -1 = -128 becomes 0, and 0x80 x 3 =
    // 384 becomes 255.
    EXPECT_EQ(ScaleColour(0x808080, -1.0), 0x000000u);
    EXPECT_EQ(ScaleColour(0x808080, 3.0), 0xFFFFFFu);
}

TEST(Colours, PalettesPickBaseColourAndLevel) {
    auto director = MakeOwned<TTestDirector>(-1);
    auto* map = Make<TColourMap>(director.get(), 0);

    // 40 lies outside the colours 0..33 and gives both entries colour 6, not the 33 to which the
    // map would limit it. An index in range, such as the 14 used further down, is taken as the
    // colour itself.
    auto* binary = Make<TBinaryPalette>(director.get(), 40);
    EXPECT_EQ(binary->Entries[0].Colour, 6);
    EXPECT_EQ(binary->Entries[1].Colour, 6);
    auto* mode = Make<TModePalette>(director.get(), 35);
    for (const TPalette::TEntry& e : mode->Entries)
        EXPECT_EQ(e.Colour, 21);

    // Before a colour map: colour 0.
    EXPECT_EQ(binary->GetColour(0, 1.0), 0u);
    director->Activate();
    ASSERT_EQ(binary->ColourMap, map);
    ASSERT_EQ(mode->ColourMap, map);

    // The first argument of GetColour is the row. A binary palette that is not enabled reads level
    // 2, an enabled one level 1.
    EXPECT_EQ(binary->GetColour(1, 1.0), map->LevelColour(6, 1, 2));
    binary->Enabled = true;
    EXPECT_EQ(binary->GetColour(1, 1.0), map->LevelColour(6, 1, 1));
    // The second argument scales once more, after the level colour has been rounded and limited.
    // Multiplying both factors first could round differently.
    EXPECT_EQ(binary->GetColour(0, 0.5), ScaleColour(map->LevelColour(6, 0, 1), 0.5));
    EXPECT_EQ(binary->GetColour(7, 1.0), map->LevelColour(6, 1, 1));

    // An entry outside the palette's entries reads entry 0.
    auto* plain = Make<TPalette>(director.get(), 0);
    // Entries are colour and level. Entry 5 of two falls back to {14, 2}, which in row 1 is 0xFF x
    // 0.3675, so 0x5E in both channels; {12, 0} would give a different colour.
    plain->Entries = {{14, 2}, {12, 0}};
    plain->Entry = 5;
    plain->ColourMap = map;
    EXPECT_EQ(plain->GetColour(1, 1.0), 0x5E5E00u);
}

TEST(Colours, ModePaletteTable) {
    struct TRow {
        bool Enabled;
        uint8_t Mode;
        bool Flag;
        int32_t Entry;
    };
    // Without Enabled the entry is 0 whatever the rest says. With it, Flag gives entry 2 in either
    // mode, and without Flag mode 0 gives 1 and a higher mode 0.
    const std::vector<TRow> rows = {
        {false, 0, false, 0}, {false, 0, true, 0},  {false, 1, false, 0}, {false, 1, true, 0},
        {true, 0, false, 1},  {true, 0, true, 2},   {true, 1, false, 0},  {true, 1, true, 2},
        {true, 2, false, 0},  {true, 255, true, 2}, // a mode above 1 reads as 1
    };
    auto director = MakeOwned<TTestDirector>(-1);
    auto* map = Make<TColourMap>(director.get(), 0);
    auto* palette = Make<TModePalette>(director.get(), 3);
    palette->ColourMap = map;
    for (const TRow& r : rows) {
        palette->Enabled = r.Enabled;
        palette->Mode = r.Mode;
        palette->Flag = r.Flag;
        EXPECT_EQ(palette->GetEntry(), r.Entry) << r.Enabled << int(r.Mode) << r.Flag;
        // The levels run against the entries: entry 0 reads level 2, entry 1 level 1 and entry 2
        // level 0.
        const int32_t level = 2 - r.Entry;
        EXPECT_EQ(palette->GetColour(1, 1.0), map->LevelColour(21, 1, level));
    }
}

TEST(Colours, ValueAtItsDefaultColoursItsPanel) {
    TPanel panel;
    auto director = MakeOwned<TTestDirector>(-1);
    auto* map = Make<TScopeColour>(director.get(), 0);
    auto* zoom = Make<TPanelValue>(director.get(), 0, &panel);
    zoom->SetValue(1.0);
    zoom->SetDefault(1.0);
    auto* palette = Make<TBinaryPalette>(zoom, 14);
    auto* colour = Make<TCountingColour>(zoom, -1);
    colour->SetPalette(palette);
    ASSERT_EQ(colour->Control, &panel);
    director->Activate();

    EXPECT_TRUE(palette->Enabled);
    EXPECT_EQ(panel.FontColour(), map->LevelColour(14, 0, 1));
    EXPECT_EQ(panel.Colour(), map->LevelColour(14, 1, 1));

    // Activation may have notified the widget already, so counting starts afresh here.
    colour->Notifications = 0;
    zoom->SetValue(2.0);
    zoom->Changed(nullptr);
    EXPECT_EQ(palette->GetEntry(), 0);
    EXPECT_EQ(colour->Notifications, 1);
    EXPECT_EQ(panel.FontColour(), map->LevelColour(14, 0, 2));
    EXPECT_EQ(panel.Colour(), map->LevelColour(14, 1, 2));
    // A second Changed with the same value leaves the entry at 0, and an unchanged entry sends no
    // notification.
    zoom->Changed(nullptr);
    EXPECT_EQ(colour->Notifications, 1);

    // Back at the default through arithmetic.
    double v = 0;
    // Ten additions of 0.1 give a double just below 1.0, so the comparison with the default has to
    // allow for rounding. The assertion below makes sure that the sum really differs.
    for (int i = 0; i < 10; ++i)
        v += 0.1;
    ASSERT_NE(v, 1.0);
    zoom->SetValue(v);
    zoom->Changed(nullptr);
    EXPECT_EQ(palette->GetEntry(), 1);
    EXPECT_EQ(colour->Notifications, 2);

    // A frozen palette keeps its entry and stays silent, although 3.0 is off the default.
    palette->Frozen = true;
    zoom->SetValue(3.0);
    zoom->Changed(nullptr);
    EXPECT_EQ(palette->GetEntry(), 1);
    EXPECT_EQ(colour->Notifications, 2);

    // A palette that outlives its colour widget notifies its director again.
    TComponent::Free(colour);
    // Freeing the colour widget must not leave the palette with a handler that is gone. The value
    // is still 3.0, so after thawing one Changed takes the entry to 0.
    EXPECT_EQ(palette->Handler, director.get());
    palette->Frozen = false;
    zoom->Changed(nullptr);
    EXPECT_EQ(palette->GetEntry(), 0);
}

TEST(Colours, WithoutAColourMapThePanelIsLeftAlone) {
    TPanel panel;
    auto director = MakeOwned<TTestDirector>(-1);
    auto* zoom = Make<TPanelValue>(director.get(), 0, &panel);
    auto* palette = Make<TBinaryPalette>(zoom, 14);
    TColorWidget::CreateWithPalette(zoom, palette);
    director->Activate();
    EXPECT_TRUE(palette->Enabled);
    EXPECT_EQ(palette->GetColour(1, 1.0), 0u);
    // GetColour answers 0 without a map, which is also plain black. The panel must stay uncoloured
    // instead of being painted with that.
    EXPECT_EQ(panel.Colour(), std::nullopt);
    EXPECT_EQ(panel.FontColour(), std::nullopt);
}

TEST(Colours, PanelRepaintsOnlyOnAChange) {
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            // Returning false lets the paint event go on to the panel, so counting does not alter
            // what is painted.
            if (Event->type() == QEvent::Paint) ++Paints;
            return false;
        }
    } counter;
    TPanel panel;
    panel.resize(60, 24);
    panel.installEventFilter(&counter);
    panel.SetCaption("A");
    panel.SetColour(0x123456);
    panel.SetFontColour(0x654321);
    panel.show();
    QCoreApplication::processEvents();
    // How often a window paints when it first appears depends on the platform, so later counts are
    // compared with this one.
    const int first = counter.Paints;
    ASSERT_GT(first, 0);
    panel.SetCaption("A");
    panel.SetColour(0x123456);
    panel.SetFontColour(0x654321);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Paints, first);
    panel.SetColour(0x123457);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.Paints, first);
}

// The first picture of a coloured window: a value panel and a row of panels in each palette
// state, background and caption pixels as computed.
TEST(Colours, GrabbedPanelsShowThePaletteColours) {
    QWidget row;
    row.resize(7 * 64, 24);
    std::vector<TPanel*> panels;
    for (int i = 0; i < 7; ++i)
        panels.push_back(CaptionPanel(&row, i * 64));

    auto director = MakeOwned<TTestDirector>(-1);
    auto* map = Make<TScopeColour>(director.get(), 0);
    // Binary palettes: at the default, off it, and at it on a disabled panel.
    std::vector<TPanelValue*> values;
    for (int i = 0; i < 3; ++i) {
        auto* value = Make<TPanelValue>(director.get(), 0, panels[static_cast<size_t>(i)]);
        // The middle panel is off its default and reads level 2; the outer two are at it and read
        // level 1.
        value->SetValue(i == 1 ? 0.5 : 1.0);
        value->SetDefault(1.0);
        TColorWidget::CreateWithPalette(value, Make<TBinaryPalette>(value, 14));
        values.push_back(value);
    }
    // Mode palettes at entries 0, 1 and 2, and the plain red of the BGR form.
    struct TModeState {
        bool Enabled;
        uint8_t Mode;
        bool Flag;
    };
    const TModeState states[] = {{false, 0, false}, {true, 0, false}, {true, 0, true}};
    std::vector<TModePalette*> modes;
    for (int i = 0; i < 3; ++i) {
        auto* host = Make<TPanelValue>(director.get(), 0, panels[static_cast<size_t>(3 + i)]);
        auto* palette = Make<TModePalette>(host, 3);
        // The bit is added to the mask, so the events that the palette accepts already are kept.
        palette->AcceptMask |= EventBit(evEnable);
        TColorWidget::CreateWithPalette(host, palette);
        modes.push_back(palette);
    }
    panels[6]->SetColour(0x0000FF);
    panels[6]->SetFontColour(0xFF0000);
    director->Activate();
    // SetEnabled comes last, so that the entry is worked out with Mode and Flag already in place.
    for (int i = 0; i < 3; ++i) {
        const TModeState& s = states[i];
        modes[static_cast<size_t>(i)]->Mode = s.Mode;
        modes[static_cast<size_t>(i)]->Flag = s.Flag;
        modes[static_cast<size_t>(i)]->SetEnabled(s.Enabled);
    }
    // Disabling the value widget disables its panel. The background keeps the palette's colour,
    // while the caption is drawn in the style's disabled text colour, read from the panel below.
    values[2]->SetEnabled(false);
    ASSERT_FALSE(panels[2]->isEnabled());

    // Shown behind another window: the inactive colour group paints.
    row.show();
    QWidget front;
    front.show();
    front.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(row.isActiveWindow());
    const QImage image = row.grab().toImage();
    const QRgb disabledText =
        panels[2]->palette().color(QPalette::Disabled, QPalette::WindowText).rgb();
    struct TExpected {
        QRgb Background, Caption;
    };
    const TExpected expected[] = {
        {Rgb(map->LevelColour(14, 1, 1)), Rgb(map->LevelColour(14, 0, 1))},
        {Rgb(map->LevelColour(14, 1, 2)), Rgb(map->LevelColour(14, 0, 2))},
        {Rgb(map->LevelColour(14, 1, 1)), disabledText},
        {Rgb(map->LevelColour(21, 1, 2)), Rgb(map->LevelColour(21, 0, 2))},
        {Rgb(map->LevelColour(21, 1, 1)), Rgb(map->LevelColour(21, 0, 1))},
        {Rgb(map->LevelColour(21, 1, 0)), Rgb(map->LevelColour(21, 0, 0))},
        {qRgb(255, 0, 0), qRgb(0, 0, 255)},
    };
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPainted(image, panels[i]->geometry(), expected[i].Background, expected[i].Caption);
    }
}
