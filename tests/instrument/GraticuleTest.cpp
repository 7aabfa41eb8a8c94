/*
 * Checks the graticule in two ways: by pixels on the composite image that a small engine draws,
 * and by the list of segments that GetSegments returns for a pane. SetUp builds the director,
 * engine, layout and graticule that each test starts from. Pixel checks call Frame, which redraws
 * and fills Shown, and then read it with RowsAt and ColumnsAt. Segment checks call Segments on the
 * layout's own pane or on one from PaneOn. Whole lists are compared in order, so the expected
 * lines stand in the order in which the graticule emits them.
 */
#include "display/Graticule.h"

#include "PixelTest.h"
#include "kernel/Rounding.h"
#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "widgets/Colour.h"

#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr QRgb Line = 0xFF3C3C3C; // colour-map entry 3, ORed onto the pane's 0x101010
constexpr QRgb PaneGrey = 0xFF101010;
constexpr QRgb Margin = 0xFF202020;

// Full-width lines at Ys, then full-height ones at Xs, across R.
TGrid LinesAt(const TRect& R, const std::vector<int32_t>& Ys, const std::vector<int32_t>& Xs) {
    // A segment ends on a coordinate whose own pixel is not painted: {4, 42, 404, 42} covers x 4
    // to 403.
    TGrid grid;
    for (int32_t y : Ys)
        grid.push_back({R.Left, y, R.Right, y});
    for (int32_t x : Xs)
        grid.push_back({x, R.Top, x, R.Bottom});
    return grid;
}

// To is included when a step lands on it: Every(4, 404, 40) gives 11 values, 4, 44 and so on up to
// 404. Step must be above zero, or the loop does not move towards To.
std::vector<int32_t> Every(int32_t From, int32_t To, int32_t Step) {
    std::vector<int32_t> v;
    for (int32_t i = From; i <= To; i += Step)
        v.push_back(i);
    return v;
}

// Records the Enable events that pass down the tree.
class TEnableSpy : public TActor {
public:
    using TActor::TActor;
    std::vector<std::pair<TActor*, bool>> Seen;
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        // The flag is read while the event passes, so an entry keeps the sender's state of that
        // moment and a later switch does not alter it.
        if (Event == evEnable && Sender) Seen.emplace_back(Sender, Sender->Enabled);
    }
};

// The scope display's layout on a 409 x 332 window: one time-domain pane, main rectangle
// (4, 4, 404, 304).
class Graticule : public TPixelTest {
protected:
    TOwned<TTestDirector> Director = MakeOwned<TTestDirector>(-1);
    TEngine* Engine = nullptr;
    TLayout* Layout = nullptr;
    TDrawGraticule* Grat = nullptr;

    void SetUp() override {
        Make<TColourMap>(Director.get(), 0);
        Engine = Make<TEngine>(Director.get(), 2);
        Layout = Make<TLayout>(Engine, 0);
        Grat = Make<TDrawGraticule>(Engine, 0);
        TLayoutDefn defn;
        defn.Views = {{{TPaneDefn{{0, 0, 1}, 0, {}, {1, 1}}}, 1, 1}};
        defn.PaneCount = 1;
        defn.Gap = {0, 24};
        // The width 409 - 4 - 5 leaves 400 and the height 332 - 4 - 4 - 24 leaves 300, from which
        // the pixel positions in the tests are worked out.
        defn.Margins = {4, 4, 5, 4};
        Engine->SetEnabled(true);
        Engine->Resize({0, 0, 409, 332});
        Layout->SetLayout(defn);
        Director->Activate();
    }
    // Shown keeps the image of the last call, so a test that changes the grid calls this again
    // before it reads pixels.
    void Frame() {
        Engine->Redraw(2);
        Engine->Redraw(0);
        Shown = Engine->Composite.Image;
    }
    // The rows of column X, or the columns of row Y, that show a line.
    std::vector<int> RowsAt(int X) const {
        std::vector<int> rows;
        for (int y = 0; y < Shown.height(); ++y)
            if (Shown.pixel(X, y) == Line) rows.push_back(y);
        return rows;
    }
    std::vector<int> ColumnsAt(int Y) const {
        std::vector<int> columns;
        for (int x = 0; x < Shown.width(); ++x)
            if (Shown.pixel(x, Y) == Line) columns.push_back(x);
        return columns;
    }
    // A pane of a style on a rectangle, outside any view.
    TPane* PaneOn(const TRect& R, uint8_t Style) {
        auto* pane = Make<TPane>(Layout, 9);
        pane->Defn.Kind = {Style, 0, 0};
        pane->Rects.fill(R);
        pane->Pass = 1;
        return pane;
    }
    // With On true the result holds lines only while Grat is enabled; with On false it is the bare
    // frame whether Grat is enabled or not.
    TGrid Segments(TPane* Pane, bool On) {
        Grat->GridOn = On;
        return Grat->GetSegments(Pane, 1);
    }
};

TEST_F(Graticule, TheCompositeShowsLinesAndTicks) {
    Grat->SetEnabled(true);
    Frame();
    // Eight divisions of 37.5 pixels, with halves rounded to the even row: 41.5 gives 42, but
    // 116.5 gives 116.
    const std::vector<int> rows{4, 42, 79, 116, 154, 192, 229, 266, 304};
    const std::vector<int> columns = Every(4, 404, 40);
    // Column 30 and row 30 lie between two lines and also between two ticks (28 and 36 across, 26
    // and 34 down), so only the full lines show there.
    EXPECT_EQ(RowsAt(30), rows);
    EXPECT_EQ(ColumnsAt(30), columns);
    for (int y : rows)
        EXPECT_EQ(CountColour(Shown, QRect(4, y, 400, 1), Line), 400) << y;
    for (int x : columns)
        EXPECT_EQ(CountColour(Shown, QRect(x, 4, 1, 300), Line), 300) << x;
    // Seven-pixel ticks, x 201..207 on the vertical centre line, y 151..157 on the horizontal.
    std::vector<int> tickRows, tickColumns;
    // Eight divisions of five parts make 40 steps of 7.5 pixels. The 41 positions include the nine
    // full lines, which cross the tick columns as well.
    for (int j = 0; j <= 40; ++j)
        tickRows.push_back(RoundToInt(4 + j * 300.0 / 40));
    for (int j = 0; j <= 50; ++j)
        tickColumns.push_back(4 + 8 * j);
    EXPECT_EQ(std::vector<int>(tickRows.begin(), tickRows.begin() + 4),
              (std::vector<int>{4, 12, 19, 26}));
    // Column 204 is left out because the centre line itself runs there and would light nearly
    // every row.
    for (int x : {201, 203, 207})
        EXPECT_EQ(RowsAt(x), tickRows) << x;
    for (int y : {151, 153, 157})
        EXPECT_EQ(ColumnsAt(y), tickColumns) << y;
    // One pixel beyond either end of the ticks, only the full lines are left.
    EXPECT_EQ(RowsAt(200), rows);
    EXPECT_EQ(RowsAt(208), rows);
    EXPECT_EQ(ColumnsAt(150), columns);
    EXPECT_EQ(ColumnsAt(158), columns);
    EXPECT_EQ(Shown.pixel(5, 5), PaneGrey);
    // The right and bottom frame lines fall in the margin; the corner pixel is left out.
    EXPECT_EQ(Shown.pixel(404, 304), Margin);
    EXPECT_EQ(Shown.pixel(403, 304), Line);
    EXPECT_EQ(Shown.pixel(404, 303), Line);
    // 9 + 11 lines, then four ticks inside each division: 8 * 4 = 32 on the vertical centre line
    // and 10 * 4 = 40 on the horizontal.
    EXPECT_EQ(Segments(Engine->Panes[0], true).size(), 92u);

    // Switched off, only the frame stays.
    Grat->SetEnabled(false);
    Frame();
    EXPECT_EQ(RowsAt(30), (std::vector<int>{4, 304}));
    EXPECT_EQ(ColumnsAt(30), (std::vector<int>{4, 404}));
    EXPECT_EQ(RowsAt(203), (std::vector<int>{4, 304}));
}

TEST_F(Graticule, LineSetsByPaneStyle) {
    const TRect r{0, 0, 100, 80};
    // The frame runs top, right, bottom, left, unlike the line sets, which give all horizontals
    // first.
    const TGrid frame{{0, 0, 100, 0}, {100, 0, 100, 80}, {0, 80, 100, 80}, {0, 0, 0, 80}};
    struct TCase {
        uint8_t Style;
        TGrid Lines;
    };
    // Style 1 divides the rectangle 10 by 8, style 2 divides it 10 by 4 and style 3 divides it 2
    // by 8. Styles 4 and 9 have no inner lines.
    const TCase cases[] = {
        {1, LinesAt(r, Every(0, 80, 10), Every(0, 100, 10))},
        {2, LinesAt(r, Every(0, 80, 20), Every(0, 100, 10))},
        {3, LinesAt(r, Every(0, 80, 10), {0, 50, 100})},
        {4, frame},
        {9, frame},
    };
    Grat->SetEnabled(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(int{c.Style});
        TPane* pane = PaneOn(r, c.Style);
        EXPECT_EQ(Segments(pane, true), c.Lines);
        EXPECT_EQ(Segments(pane, false), frame);
        Grat->SetEnabled(false);
        EXPECT_TRUE(Segments(pane, true).empty());
        EXPECT_EQ(Segments(pane, false), frame);
        Grat->SetEnabled(true);
        TComponent::Free(pane);
    }
}

// The time-domain set: lines, then ticks on the vertical centre line, then on the horizontal.
TEST_F(Graticule, TicksFollowTheDivisionSize) {
    struct TCase {
        const char* Name;
        TRect Pane;
        int32_t TickLength;
    };
    const TCase cases[] = {
        {"scope pane", {4, 4, 404, 304}, 7},
        {"24 pixels a division", {0, 0, 240, 192}, 5},
        {"flat: u1 stays 0", {0, 0, 400, 20}, 3},
        {"narrow: u2 raised to 1", {0, 0, 30, 300}, 5},
    };
    Grat->SetEnabled(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGrid grid = Segments(PaneOn(c.Pane, 0), true);
        // The count depends on the divisions and not on the pixels: in the flat pane 40 steps
        // share 20 rows, yet no tick is merged or dropped. It is asserted because the loops below
        // index up to 91.
        ASSERT_EQ(grid.size(), 92u);
        const int32_t cx = (c.Pane.Left + c.Pane.Right) / 2;
        const int32_t cy = (c.Pane.Top + c.Pane.Bottom) / 2;
        // A tick reaches u pixels to each side of the centre. For the scope pane cx is 204 and u
        // is 3, so it runs from 201 to an end of 208 and paints 201 to 207.
        const int32_t u = (c.TickLength - 1) / 2;
        // The first 20 entries are the 9 + 11 full lines; the next 32 are the ticks on the
        // vertical centre line.
        for (size_t i = 20; i < 52; ++i) {
            EXPECT_EQ(grid[i].Left, cx - u) << i;
            EXPECT_EQ(grid[i].Right - grid[i].Left, c.TickLength) << i;
            EXPECT_EQ(grid[i].Top, grid[i].Bottom) << i;
        }
        for (size_t i = 52; i < 92; ++i) {
            EXPECT_EQ(grid[i].Top, cy - u) << i;
            EXPECT_EQ(grid[i].Bottom - grid[i].Top, c.TickLength) << i;
            EXPECT_EQ(grid[i].Left, grid[i].Right) << i;
        }
    }
}

TEST_F(Graticule, SettingsAndOddValues) {
    TDisplayGrid* grid = Grat->Grid;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetOwner(), Grat);
    EXPECT_EQ(grid->Index, 2); // the display's
    EXPECT_EQ(Grat->GridStyle, 1);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(grid->GetSetting(i), GridDefaults[static_cast<size_t>(i)]);
    EXPECT_EQ(GridDefaults, (std::array<int32_t, 7>{10, 8, 10, 8, 4, 8, 0}));
    // An index outside 0 to 6 reads as 0, and writing to it must leave the seven real settings as
    // they were.
    for (int32_t i : {-1, 7, INT_MIN, INT_MAX}) {
        grid->SetSetting(i, 3);
        EXPECT_EQ(grid->GetSetting(i), 0) << i;
    }
    EXPECT_EQ(grid->Settings, GridDefaults);
    Grat->SetEnabled(true);

    // The trigger display's grid: two by two, one subdivision, so no ticks.
    const TRect r{0, 0, 100, 80};
    TPane* pane = PaneOn(r, 0);
    grid->SetSetting(0, 2);
    grid->SetSetting(1, 2);
    // A division of one part has no inner position, so no tick is made.
    Grat->Subdivisions = 1;
    EXPECT_EQ(Segments(pane, true), LinesAt(r, {0, 40, 80}, {0, 50, 100}));

    // A setting below 1 divides as 1.
    grid->SetSetting(0, 0);
    grid->SetSetting(1, -5);
    grid->SetSetting(2, 0);
    grid->SetSetting(5, INT_MIN);
    EXPECT_EQ(grid->GetDivisor(1), 1);
    Grat->Subdivisions = 2;
    // One division each way gives just the four edges, and two parts give one tick in the middle
    // of each axis. With u = 7 the ticks start at 50 - 7 = 43 and 40 - 7 = 33 and are 15 long.
    EXPECT_EQ(Segments(pane, true), (TGrid{{0, 0, 100, 0},
                                           {0, 80, 100, 80},
                                           {0, 0, 0, 80},
                                           {100, 0, 100, 80},
                                           {43, 40, 58, 40},
                                           {50, 33, 50, 48}})); // u = (6 + 8) div 2
    // Style 3 keeps its middle line at 50 although settings 0 and 2 are both 0, while its rows
    // fall to a single division.
    pane->Defn.Kind[0] = 3;
    EXPECT_EQ(Segments(pane, true), LinesAt(r, {0, 80}, {0, 50, 100}));

    // Huge settings and subdivisions stay within what a canvas can show.
    for (int32_t i = 0; i < 7; ++i)
        grid->SetSetting(i, INT_MAX);
    for (int32_t s : {INT_MAX, INT_MIN, 0, 1000}) {
        Grat->Subdivisions = s;
        for (uint8_t style = 0; style < 5; ++style) {
            pane->Defn.Kind[0] = style;
            EXPECT_LE(Segments(pane, true).size(), 4u * (TCanvas::MaxSide + 1)) << s;
        }
    }
    grid->SetSetting(1, 20000);
    grid->SetSetting(0, 10);
    pane->Defn.Kind[0] = 0;
    Grat->Subdivisions = INT_MAX;
    // The lines alone are counted: 20001 one way and 11 the other.
    EXPECT_EQ(Segments(pane, true).size(), 20000u + 10 + 2); // no room for ticks
    Frame();

    // A pane smaller than nothing: no segments, nothing drawn.
    for (const TRect& empty : {TRect{4, 4, 404, -20}, TRect{4, 4, 4, 304}, TRect{9, 9, 3, 3}}) {
        EXPECT_TRUE(Segments(PaneOn(empty, 0), true).empty());
        EXPECT_TRUE(Segments(PaneOn(empty, 4), false).empty());
    }
    for (auto& s : grid->Settings)
        s = 8;
    // The margins alone need 9 pixels across and 8 down, more than the window has, so the arranged
    // pane comes out empty.
    Engine->Resize({0, 0, 6, 5});
    Layout->Arrange();
    ASSERT_TRUE(Engine->Panes[0]->Rects[0].IsEmpty());
    Frame();
    EXPECT_EQ(DrawnBox(Shown, Margin), QRect());
}

TEST_F(Graticule, EnablingReachesTheGrid) {
    auto* spy = Make<TEnableSpy>(Director.get(), 0);
    Grat->SetEnabled(true);
    EXPECT_TRUE(Grat->Grid->Enabled);
    Grat->SetEnabled(false);
    EXPECT_FALSE(Grat->Grid->Enabled);
    using TSeen = std::vector<std::pair<TActor*, bool>>;
    // The graticule's own event comes before its grid's, in both directions.
    EXPECT_EQ(spy->Seen,
              (TSeen{{Grat, true}, {Grat->Grid, true}, {Grat, false}, {Grat->Grid, false}}));
    // Another grid's owner does not move this one.
    auto* other = Make<TDrawGraticule>(Engine, 1);
    other->SetEnabled(true);
    EXPECT_FALSE(Grat->Grid->Enabled);
    EXPECT_TRUE(other->Grid->Enabled);
}

TEST_F(Graticule, TheGridButtonOfItsIndexSwitchesTheLines) {
    auto* own = Make<TGratButton>(Director.get(), 0);
    auto* other = Make<TGratButton>(Director.get(), 1);
    EXPECT_EQ(own->ToolKey, tkGrid);
    own->SetDown(true);
    own->Activate();
    EXPECT_TRUE(Grat->Enabled);
    EXPECT_TRUE(Grat->Grid->Enabled);
    // This button is up, so Grat would go off here if it listened to an index other than its own.
    other->Activate();
    other->Signal(evUpdate, true);
    EXPECT_TRUE(Grat->Enabled);
    own->SetDown(false);
    own->Signal(evChange, true);
    EXPECT_FALSE(Grat->Enabled);
    EXPECT_FALSE(Grat->Grid->Enabled);
    // Only Reset, Change and Update count.
    own->SetDown(true);
    own->Signal(evSelect, false);
    EXPECT_FALSE(Grat->Enabled);
}

// Without an overlay the lines go straight onto the composite.
TEST_F(Graticule, WithoutAnOverlay) {
    TComponent::Free(Grat);
    // UseOverlay is cleared before the new graticule is made, which then starts with GridStyle 0
    // where the fixture's first one had 1.
    Engine->UseOverlay = false;
    Grat = Make<TDrawGraticule>(Engine, 0);
    EXPECT_EQ(Grat->GridStyle, 0);
    Grat->SetEnabled(true);
    Frame();
    EXPECT_EQ(ColumnsAt(30), Every(4, 404, 40));
    // The nine lines and 32 ticks, as with the overlay.
    EXPECT_EQ(RowsAt(203).size(), 41u);
}

} // namespace
