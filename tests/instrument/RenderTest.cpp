/*
 * Renders a small engine into images and checks single pixels, pane rectangles and redraw
 * bookkeeping. A layout divides the window into panes; drawings made under the engine supply
 * points for each pane, pass 0 goes to the pane bitmaps and pass 1 to an overlay, and both are
 * merged into the composite that the tests read. Start sets the layout, activates the director and
 * sizes the engine, in that order, and Frame then asks for a layer and draws it. The test drawing
 * keeps its points until they are cleared, so a test that changes a shape must clear them or send
 * a refresh.
 */
#include "display/Render.h"

#include "CountingBox.h"
#include "PixelTest.h"
#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "widgets/Colour.h"
#include "widgets/Controls.h"
#include "widgets/Mouse.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QRgba64>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr uint32_t Green = 0x00FF00; // colour-map entry 12
// Red is in the low byte, the reverse of QRgb, so RgbOf converts these values before they are
// compared with image pixels.
constexpr uint32_t Red = 0x0000FF;   // entry 13
constexpr QRgb Margin = 0xFF202020;
constexpr QRgb PaneGrey = 0xFF101010;

// An engine on a paint box whose Resize tells the layout, as the displays' engine does.
class TTestEngine : public TEngine {
public:
    TTestEngine(TComponent* Owner, int AIndex, TPaintBox* ABox)
        : TEngine(Owner, AIndex), Box(ABox) {}
    TPaintBox* Box;
    void Bind() override {
        // The control is set before the base class binds, so that it is there to bind to.
        SetControl(Box);
        TEngine::Bind();
    }
    void Resize(const TRect& Rect) override {
        TEngine::Resize(Rect);
        // Signalled after the base class has taken the new size, because the layout arranges its
        // panes in answer to it.
        Signal(evSize, true);
    }
};

// Draws Shape, given relative to the pane rectangle's top left, on every pane; counts builds.
class TTestDrawing : public TDrawing {
public:
    using TDrawing::TDrawing;
    TVectors Shape;
    int Builds = 0;
    bool AcceptsPane(TPane*) override { return true; }
    void BuildPoints(TPane* APane) override {
        // Existing points are kept, so Builds rises only after the points were cleared. An empty
        // Shape leaves Points empty, and then every call counts as a build.
        if (!Points.empty()) return;
        ++Builds;
        const TRect r = APane->GetRect();
        // Copied on purpose: the offset is added to the copy, and Shape stays relative to the pane
        // for the next build.
        for (TVector v : Shape) {
            for (QPoint& p : v)
                p += QPoint(r.Left, r.Top);
            Points.push_back(v);
        }
    }
};

// A cursor marker of one axis, as the cursor tools are.
class TTestCursor : public TDrawCursor {
public:
    TTestCursor(TComponent* Owner, int AIndex, int32_t AAxis)
        : TDrawCursor(Owner, AIndex), Axis(AAxis) {}
    int32_t Axis;
    // Value and position share this one number, so the cursor needs no scale.
    double Value = 0;
    int32_t GetAxis() const override { return Axis; }
    double GetValue() override { return Value; }
    void SetValue(double AValue) override { Value = AValue; }
    double GetPosition() override { return Value; }
    void SetPosition(double Position) override { Value = Position; }
    bool AcceptsPane(TPane*) override { return true; }
    void BuildPoints(TPane*) override {}
};

TPaneDefn PaneOf(TPaneKind Kind, uint8_t Direct = 0, QPoint Span = {1, 1}) {
    return {Kind, Direct, {}, Span};
}

// The scope display's layout: one-pane and two-pane views, margins (4, 4, 5, 4), gap (0, 24).
TLayoutDefn ScopeLayout() {
    TLayoutDefn defn;
    // View 0 is a single pane; view 1 stacks two panes in one column and two rows.
    defn.Views = {{{PaneOf({0, 0, 1})}, 1, 1}, {{PaneOf({0, 0, 1}), PaneOf({3, 0, 5})}, 1, 2}};
    defn.PaneCount = 2;
    defn.Gap = {0, 24};
    defn.Margins = {4, 4, 5, 4};
    return defn;
}

class RenderEngine : public TPixelTest {
protected:
    // Declared before the director and so destroyed after it: the engine must not outlive the box
    // it is bound to.
    std::unique_ptr<TCountingBox> Box = std::make_unique<TCountingBox>();
    TOwned<TTestDirector> Director = MakeOwned<TTestDirector>(-1);
    TColourMap* Map = nullptr;
    TTestEngine* Engine = nullptr;
    TLayout* Layout = nullptr;

    void SetUp() override {
        Map = Make<TColourMap>(Director.get(), 0);
        Box->resize(409, 332);
        Engine = Make<TTestEngine>(Director.get(), 0, Box.get());
        Layout = Make<TLayout>(Engine, 0);
    }
    void TearDown() override {
        // A test that never took a frame still hands over its composite. This comes before the
        // base class call, since Shown belongs to the base.
        if (Shown.isNull()) Shown = Engine->Composite.Image;
        TPixelTest::TearDown();
    }
    void Start(const TLayoutDefn& Defn = ScopeLayout(), int Width = 409, int Height = 332) {
        // The layout is defined before activation, and the resize comes last, when there are panes
        // to arrange.
        Layout->SetLayout(Defn);
        Director->Activate();
        Engine->Resize({0, 0, Width, Height});
    }
    // A drawing on the panes (pass 0) or the overlay (pass 1) in a colour-map entry.
    TTestDrawing* Drawing(uint8_t Pass, uint8_t Colour, uint8_t Style, TVectors Shape) {
        auto* d = Make<TTestDrawing>(Engine, 0);
        d->Pass = Pass;
        d->ColourIndex = Colour;
        d->Style = Style;
        d->Shape = std::move(Shape);
        // Made after activation, it is activated as the tree's actors were.
        if (Engine->Active) d->Activate();
        return d;
    }
    void Frame(int32_t Layer = 1) {
        // The first call names the layer that is due; the second, with 0, carries the drawing out.
        Engine->Redraw(Layer);
        Engine->Redraw(0);
        Shown = Engine->Composite.Image;
    }
    QRgb At(int X, int Y) const { return Engine->Composite.Image.pixel(X, Y); }
};

} // namespace

TEST_F(RenderEngine, LayoutsPlaceThePanes) {
    Start();
    ASSERT_EQ(Engine->Panes.size(), 1u);
    const TPane* main = Engine->Panes[0];
    // The margins take 409 by 332 down to 400 by 324. The gap of 24 is cut from the bottom of the
    // cell, giving a main area 300 high with a strip from 304 to 328 below it.
    EXPECT_EQ(main->Rects[0], (TRect{4, 4, 404, 304}));
    EXPECT_EQ(main->Rects[2], (TRect{4, 304, 404, 328}));
    EXPECT_TRUE(main->Rects[1].IsEmpty());
    EXPECT_TRUE(main->Rects[3].IsEmpty());
    EXPECT_EQ(main->Bitmap->Width(), 400);
    EXPECT_EQ(main->Bitmap->Height(), 300);
    // The layout holds PaneCount panes although this view hands only one of them to the engine.
    EXPECT_EQ(Layout->Panes.size(), 2u);
    // The engine's Mode selects the two-pane view; a view outside the layout changes nothing.
    Engine->SetView(1);
    ASSERT_EQ(Engine->Panes.size(), 2u);
    EXPECT_EQ(Layout->State, 1);
    // Each of the two rows is 324 / 2 = 162 high, less the gap of 24, which leaves 138: the first
    // pane runs from 4 to 142, the second from 166 to 304.
    EXPECT_EQ(Engine->Panes[0]->Rects[0], (TRect{4, 4, 404, 142}));
    EXPECT_EQ(Engine->Panes[1]->Rects[0], (TRect{4, 166, 404, 304}));
    EXPECT_EQ(Engine->Panes[1]->Defn.Kind, (TPaneKind{3, 0, 5}));
    Layout->SelectView(7);
    Layout->SelectView(-1);
    EXPECT_EQ(Layout->State, 1);
    EXPECT_EQ(Engine->Panes.size(), 2u);
    // A resize arranges them again.
    Engine->Resize({0, 0, 209, 132});
    // A height of 132 leaves 124 inside the margins and 62 for each row, so the second pane starts
    // at 4 + 62 = 66 and, 38 high, ends at 104.
    EXPECT_EQ(Engine->Panes[1]->Rects[0], (TRect{4, 66, 204, 104}));
}

TEST_F(RenderEngine, LayoutEdgeCases) {
    struct TCase {
        const char* Name;
        int Width, Height;
        TViewDefn View;
        int32_t PaneCount;
        std::vector<TRect> Mains; // of the panes the view takes
    };
    // A 100 by 50 window leaves 91 by 42 inside the margins. Cells are rounded down, so two
    // columns are 45 wide and a span over both ends at 94, not 95; three rows are 14 high. Column
    // and row counts below one act as one, and a pane that finds no free cell still counts but has
    // an empty rectangle.
    const TCase cases[] = {
        {"zero gap", 100, 50, {{PaneOf({0, 0, 1})}, 1, 1}, 1, {{4, 4, 95, 46}}},
        {"no columns or rows", 100, 50, {{PaneOf({0, 0, 1})}, 0, -3}, 1, {{4, 4, 95, 46}}},
        {"smaller than margins", 6, 5, {{PaneOf({0, 0, 1})}, 1, 1}, 1, {{4, 4, 4, 4}}},
        {"spans clipped, no cell left",
         100,
         50,
         {{PaneOf({0, 0, 1}, 0, {5, 9}), PaneOf({3, 0, 5})}, 2, 2},
         2,
         {{4, 4, 94, 46}, {}}},
        {"spans fill around",
         100,
         50,
         {{PaneOf({0, 0, 1}, 0, {1, 2}), PaneOf({3, 0, 5}), PaneOf({4, 1, 1})}, 2, 2},
         3,
         {{4, 4, 49, 46}, {49, 4, 94, 25}, {49, 25, 94, 46}}},
        {"at most PaneCount panes",
         100,
         50,
         {{PaneOf({0, 0, 1}), PaneOf({3, 0, 5}), PaneOf({4, 1, 1})}, 1, 3},
         2,
         {{4, 4, 95, 18}, {4, 18, 95, 32}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLayoutDefn defn;
        defn.Views = {c.View};
        defn.PaneCount = c.PaneCount;
        defn.Margins = {4, 4, 5, 4};
        auto* layout = Make<TLayout>(Engine, 1);
        // Sizes the engine while the new layout has no views yet, so the panes have to be arranged
        // by SetLayout itself.
        Engine->Resize({0, 0, c.Width, c.Height});
        layout->SetLayout(defn);
        ASSERT_EQ(Engine->Panes.size(), c.Mains.size());
        for (size_t i = 0; i < c.Mains.size(); ++i) {
            const TPane* pane = Engine->Panes[i];
            EXPECT_EQ(pane->Rects[0], c.Mains[i]) << i;
            // Without a gap the other three parts of a pane have no room.
            for (int part = 1; part < 4; ++part)
                EXPECT_TRUE(pane->Rects[static_cast<size_t>(part)].IsEmpty()) << i;
        }
        // Freeing the layout must take its panes out of the engine; otherwise the next case would
        // start with leftovers.
        TComponent::Free(layout);
        EXPECT_TRUE(Engine->Panes.empty());
    }
}

TEST_F(RenderEngine, NormalFramesDrawEachPrimitive) {
    Start();
    Drawing(0, 12, 1, {{{10, 10}, {50, 10}}});
    Drawing(0, 12, 2, {{{10, 30}, {20, 30}, {20, 40}, {10, 40}}});
    std::vector<QPoint> star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit the five points in pentagram order, so the outline crosses
        // itself and goes twice round the centre. The centre is checked below, and an even-odd
        // fill would leave it grey.
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(static_cast<int>(std::lround(200 + 40 * std::cos(angle))),
                          static_cast<int>(std::lround(150 + 40 * std::sin(angle))));
    }
    Drawing(0, 12, 2, {star});
    Drawing(0, 18, 0, {{{300, 200}}});
    Frame();
    EXPECT_EQ(At(0, 0), Margin);
    EXPECT_EQ(At(408, 331), Margin);
    EXPECT_EQ(At(4, 4), PaneGrey);
    EXPECT_EQ(At(4, 310), Margin); // the info strip is not a pane bitmap
    // The pane's (10, 10) is the window's (14, 14).
    EXPECT_EQ(CountColour(Shown, QRect(0, 14, 409, 1), RgbOf(Green)), 40);
    EXPECT_EQ(At(14, 14), RgbOf(Green));
    // The line from 10 to 50 covers 40 pixels, 14 to 53 in the window; its end point is not drawn.
    EXPECT_EQ(At(53, 14), RgbOf(Green));
    EXPECT_EQ(At(54, 14), PaneGrey);
    // The crop starts at the pane's (0, 20), which moves the square to (10, 10). Unlike the line,
    // the polygon includes its far edge, hence 11 pixels each way.
    EXPECT_EQ(DrawnBox(Shown.copy(QRect(4, 24, 100, 60)), PaneGrey), QRect(10, 10, 11, 11));
    EXPECT_EQ(At(204, 154), RgbOf(ScaleColour(Green, 0.525))); // the brush is row 1
    EXPECT_EQ(At(304, 204), qRgb(255, 255, 0));
    // The window shows the composite.
    EXPECT_TRUE(Engine->Active);
    // Converted so that both images have the same pixel format when compared.
    const QImage window = Box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(window.size(), Shown.size());
    EXPECT_TRUE(window == Shown);
}

TEST_F(RenderEngine, OverlayKeepsOldTracesUntilLayerTwo) {
    Start();
    Engine->Phosphor = TEngine::PhosphorOverlay;
    TTestDrawing* line = Drawing(0, 12, 1, {{{10, 10}, {50, 10}}});
    Frame(2);
    line->Shape = {{{10, 20}, {50, 20}}};
    // Without this the drawing would keep its old points and ignore the new shape.
    line->ClearPoints();
    Frame();
    EXPECT_EQ(At(20, 14), RgbOf(Green));
    EXPECT_EQ(At(20, 24), RgbOf(Green));
    line->ClearPoints();
    Frame(2);
    // Layer 2 wipes the traces left over, so only the line's present position remains.
    EXPECT_EQ(At(20, 14), PaneGrey);
    EXPECT_EQ(At(20, 24), RgbOf(Green));
}

TEST_F(RenderEngine, DecayDimsTowardsThePaneBackground) {
    Start();
    Engine->Phosphor = TEngine::PhosphorDecay;
    // Gives the panes their background before test patches are painted straight onto the bitmap.
    Frame(2);
    TCanvas& bitmap = *Engine->Panes[0]->Bitmap;
    bitmap.SetClip({0, 0, 10, 10});
    bitmap.Fill(0xFFFFFF);
    bitmap.SetClip({10, 0, 20, 10});
    bitmap.Fill(0);
    bitmap.ResetClip();
    Frame();
    // One frame takes white from 255 to 195 (0xC3) and black from 0 up to 4, while the background
    // value 16 maps to itself and stays put.
    EXPECT_EQ(At(4, 4), 0xFFC3C3C3);
    EXPECT_EQ(At(14, 4), 0xFF040404);
    EXPECT_EQ(At(100, 100), PaneGrey);

    // The table is what 16-bit channels give, converted as Qt converts them.
    QImage bytes(256, 1, QImage::Format_RGB32);
    for (int c = 0; c < 256; ++c)
        bytes.setPixel(c, 0, qRgb(c, c, c));
    QImage wide = bytes.convertToFormat(QImage::Format_RGBA64);
    for (int c = 0; c < 256; ++c) {
        QRgba64* p = reinterpret_cast<QRgba64*>(wide.scanLine(0)) + c;
        // Worked for 255: the 16-bit value 65535 becomes 49151 + 1024 = 50175, which is 195 in 8
        // bits. The added 1024 makes 16 the resting value, so dark pixels rise towards it instead
        // of fading to black.
        const auto dim = [](quint16 v) { return static_cast<quint16>(((3 * v) >> 2) + 1024); };
        *p = QRgba64::fromRgba64(dim(p->red()), dim(p->green()), dim(p->blue()), p->alpha());
    }
    const QImage back = wide.convertToFormat(QImage::Format_RGB32);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(qRed(back.pixel(c, 0)), DecayTable[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(DecayTable[255], 195);
    EXPECT_EQ(DecayTable[0], 4);
    EXPECT_EQ(DecayTable[16], 16);
}

TEST_F(RenderEngine, PassOneOrsTheOverlayOntoThePanes) {
    TLayoutDefn defn = ScopeLayout();
    defn.Views.push_back({{PaneOf({0, 0, 1}, 1)}, 1, 1});
    Start(defn);
    // Both dots land on the window's (14, 14), green by way of the pane bitmap and red by way of
    // the overlay, so ORing them gives yellow.
    TTestDrawing* under = Drawing(0, 12, 0, {{{10, 10}}});
    // Pass 1 draws in window coordinates: the pane's main rectangle starts at (4, 4).
    TTestDrawing* over = Drawing(1, 13, 0, {{{10, 10}}});
    Frame();
    EXPECT_EQ(At(14, 14), qRgb(255, 255, 0));
    // The overlay itself holds only the red dot; the merge is done in the composite.
    EXPECT_EQ(Engine->Overlay.Image.pixel(14, 14), RgbOf(Red));
    // A direct pane has no bitmap: its pass-0 drawing lands on the overlay where it shows.
    TComponent::Free(over);
    Engine->SetView(2);
    ASSERT_EQ(Engine->Panes.size(), 1u);
    EXPECT_EQ(Engine->Panes[0]->OwnBitmap(), nullptr);
    // The points were built for the pane of the former view and have to be built again for this
    // one.
    under->ClearPoints();
    Frame(2);
    EXPECT_EQ(Engine->Overlay.Image.pixel(14, 14), RgbOf(Green));
    // No pane bitmap covers this spot now, so the green is ORed with the margin grey beneath it.
    EXPECT_EQ(At(14, 14), RgbOf(Green) | Margin);
    // Without the overlay, direct drawing goes onto the composite, which is not merged again.
    Engine->UseOverlay = false;
    // A marker: if the overlay were still merged or cleared, the red at (20, 20) would show in the
    // composite or vanish from the overlay.
    Engine->Overlay.Fill(Red);
    under->ClearPoints();
    Frame(2);
    EXPECT_EQ(At(14, 14), RgbOf(Green));
    EXPECT_EQ(At(20, 20), Margin);
    EXPECT_EQ(Engine->Overlay.Image.pixel(20, 20), RgbOf(Red));
    EXPECT_EQ(At(4, 4), Margin);
}

TEST_F(RenderEngine, RedrawsOnlyWhatIsDue) {
    Start();
    Drawing(0, 12, 1, {{{10, 10}, {50, 10}}});
    Box->show();
    Frame();
    QCoreApplication::processEvents();
    const QImage before = Engine->Composite.Image.copy();
    // Paints over the finished picture, so that any drawing at all would show as a change from
    // this red.
    Engine->Composite.Fill(Red);
    const QImage marked = Engine->Composite.Image.copy();
    Box->Paints = 0;
    // 32 and -1 name no layer and 0 asks for nothing, so the picture and the flags must stay as
    // they are.
    for (int32_t layer : {32, -1, 0}) {
        Engine->Redraw(layer);
        Engine->Redraw(0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Engine->Composite.Image, marked);
    EXPECT_EQ(Box->Paints, 0);
    EXPECT_EQ(Engine->DirtyFlags, 0u);
    Engine->SetEnabled(false);
    Frame();
    EXPECT_EQ(Engine->Composite.Image, marked);
    // A request made while the engine is disabled is dropped, not saved up, so the next picture
    // needs a new Frame after enabling.
    EXPECT_EQ(Engine->DirtyFlags, 0u);
    Engine->SetEnabled(true);
    Frame();
    QCoreApplication::processEvents();
    EXPECT_EQ(Engine->Composite.Image, before);
    EXPECT_GT(Box->Paints, 0);
}

TEST_F(RenderEngine, WithoutAColourMapEverythingIsBlack) {
    // Freed before activation, so the engine comes up with no map to look colours up in.
    TComponent::Free(Map);
    Start();
    Drawing(0, 12, 1, {{{10, 10}, {50, 10}}});
    Frame();
    EXPECT_EQ(Engine->ColourMap, nullptr);
    EXPECT_EQ(DrawnBox(Shown, 0), QRect());
}

TEST_F(RenderEngine, ARefreshRedrawsWhatMovedBeforeIt) {
    Start();
    TTestDrawing* line = Drawing(0, 12, 1, {{{10, 10}, {50, 10}}});
    Frame();
    EXPECT_EQ(line->Builds, 1);
    line->Shape = {{{10, 60}, {50, 60}}};
    Engine->Redraw(1);
    // The refresh clears the points and draws the pending layer at once. That is why the new shape
    // appears although the test calls neither ClearPoints nor Redraw(0).
    Engine->Signal(evRefresh, true);
    Shown = Engine->Composite.Image;
    EXPECT_EQ(line->Builds, 2);
    EXPECT_EQ(At(20, 14), PaneGrey);
    EXPECT_EQ(At(20, 64), RgbOf(Green));
    // Nothing dirty: the Refresh clears the points but draws nothing.
    Engine->Signal(evRefresh, true);
    EXPECT_EQ(line->Builds, 2);
    EXPECT_TRUE(line->Cleared);
}

TEST_F(RenderEngine, FreedArtisansAndPanesLeaveTheLists) {
    Start();
    TTestDrawing* first = Drawing(0, 12, 1, {});
    TTestDrawing* second = Drawing(1, 12, 1, {});
    // Drawings of both passes share one list, in the order they were made.
    ASSERT_EQ(Engine->Artists, (std::vector<TArtisan*>{first, second}));
    TComponent::Free(first);
    EXPECT_EQ(Engine->Artists, (std::vector<TArtisan*>{second}));
    TComponent::Free(Layout);
    EXPECT_TRUE(Engine->Panes.empty());
    Frame(2);
    // With no panes left, the margin colour fills the place where the pane was.
    EXPECT_EQ(At(4, 4), Margin);
}

TEST_F(RenderEngine, TheControlHooksFollowActivation) {
    QWidget parent;
    parent.resize(300, 200);
    Box->setParent(&parent);
    Box->setGeometry(2, 2, 128, 64);
    Start();
    parent.show();
    Box->resize(130, 70);
    EXPECT_EQ(Box->pos(), QPoint(2, 2));
    EXPECT_EQ(Engine->Composite.Width(), 130);
    EXPECT_EQ(Engine->Overlay.Height(), 70);
    // 130 by 70 leaves 121 by 62 inside the margins, and the gap cuts the height to 38: right edge
    // 125, bottom 42.
    EXPECT_EQ(Engine->Panes[0]->Rects[0], (TRect{4, 4, 125, 42}));
    EXPECT_TRUE(Box->OnPaint && Box->OnResize);
    Engine->Deactivate();
    EXPECT_FALSE(Box->OnPaint || Box->OnResize);
    Box->resize(100, 50);
    // With the hooks gone, resizing the box no longer reaches the engine.
    EXPECT_EQ(Engine->Composite.Width(), 130);
    // The parent is a local and would delete its child when it goes, but the box belongs to the
    // fixture's unique_ptr, so it has to be detached first.
    Box->setParent(nullptr);
}

TEST_F(RenderEngine, ScalesAndOddWindows) {
    Start();
    struct TCase {
        double Rate;
        int32_t Width;
        double Scale;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The scale is width over rate: 800 / 1e6 = 8e-4. A rate that is zero, negative, infinite or
    // not a number gives 0.
    for (const TCase& c : {TCase{1e6, 800, 8e-4}, TCase{0, 800, 0}, TCase{-5, 800, 0},
                           TCase{inf, 800, 0}, TCase{std::nan(""), 800, 0}}) {
        Engine->Rate = c.Rate;
        Engine->PixelWidth = c.Width;
        EXPECT_DOUBLE_EQ(Engine->GetXScale(), c.Scale) << c.Rate;
    }
    // A triangle whose corners lie far outside the window, but which still covers the pane's
    // origin, so clipping is put to work.
    Drawing(0, 12, 2, {{{-40000, -40000}, {40000, 5}, {5, 40000}}});
    // Ranges from an empty window to one of 1048576 pixels a side. The usual size comes last, to
    // show that the engine draws properly again after the odd ones.
    for (const TRect& window : {TRect{0, 0, 0, 0}, TRect{0, 0, 3, 2}, TRect{5, 5, 1, 1},
                                TRect{0, 0, 1 << 20, 1 << 20}, TRect{0, 0, 409, 332}}) {
        Engine->Resize(window);
        Frame(2);
    }
    EXPECT_EQ(At(4, 4), RgbOf(ScaleColour(Green, 0.525)));
}

TEST_F(RenderEngine, DimmersFadeTheirPainter) {
    TTestDrawing* band = Drawing(0, 12, 2, {});
    auto* dimmer = Make<TDimmer>(band, 0);
    Start();
    // Marks a layer and refreshes, which is one step of a running fade.
    auto refresh = [&] {
        Engine->Redraw(1);
        Engine->Signal(evRefresh, true);
    };
    dimmer->Intensity = 0.6;
    dimmer->RequestState(1);
    ASSERT_TRUE(dimmer->Enabled);
    refresh();
    EXPECT_NEAR(band->Intensity, 0.6 + 1.0 / 3, 1e-12);
    EXPECT_NE(Engine->DirtyFlags & 2u, 0u); // the dimmer's Update asks for a redraw
    // Fading in adds a third for each refresh: 0.6, then 0.933, and the next step stops at 1.0,
    // where the dimmer turns itself off.
    refresh();
    EXPECT_EQ(band->Intensity, 1.0);
    EXPECT_FALSE(dimmer->Enabled);

    dimmer->RequestState(0);
    int steps = 0;
    // The limit of 100 ends the loop even if the fade never finishes.
    while (dimmer->Enabled && steps < 100) {
        refresh();
        ++steps;
        if (dimmer->Enabled) {
            EXPECT_TRUE(band->Visible) << steps;
        }
    }
    EXPECT_EQ(steps, 34);
    // The band stays visible until the last step. It is then hidden with its intensity back at the
    // starting 0.6, not left at the faded value.
    EXPECT_EQ(band->Intensity, 0.6);
    EXPECT_FALSE(band->Visible);

    // It follows its painter's Enable unless held; a non-finite intensity ends at once.
    band->SetEnabled(true);
    EXPECT_EQ(dimmer->State, 1);
    EXPECT_TRUE(band->Visible);
    dimmer->Intensity = std::nan("");
    refresh();
    EXPECT_EQ(band->Intensity, 1.0);
    EXPECT_FALSE(dimmer->Enabled);
    // With Hold set, disabling the band must not start a fade out, so the dimmer stays in state 1.
    dimmer->Hold = true;
    band->SetEnabled(false);
    EXPECT_EQ(dimmer->State, 1);
    EXPECT_FALSE(dimmer->Enabled);
}

// Hovered or captured cursors of either axis show the cross-hair until the last one lets go.
TEST_F(RenderEngine, TheMouseFocusTracksDrawnCursors) {
    auto* focus = Make<TMouseFocus>(Director.get(), 0);
    auto* point = Make<TTestCursor>(Engine, 1, 0);
    auto* mark = Make<TTestCursor>(Engine, 2, 0);
    auto* level = Make<TTestCursor>(Engine, 3, 1);
    Start();
    EXPECT_EQ(point->SubscriberCount(), 1);
    struct TStep {
        TTestCursor* Cursor;
        int32_t State;
        int32_t Focus;
        int16_t Pointer;
    };
    // States 2 and 3 hold the cross-hair, 0 and 1 let go. When point lets go, mark still holds it;
    // level joins from the other axis and keeps it after mark has left. Only the last step returns
    // focus and pointer to 0.
    for (const TStep& step :
         {TStep{point, 2, 3, -3}, TStep{mark, 3, 3, -3}, TStep{point, 1, 3, -3},
          TStep{level, 2, 3, -3}, TStep{mark, 0, 3, -3}, TStep{level, 1, 0, 0}}) {
        step.Cursor->SetState(step.State, false);
        EXPECT_EQ(focus->State, step.Focus) << step.Cursor->Index << " " << step.State;
        EXPECT_EQ(focus->GetFocus(), step.Pointer);
    }
    EXPECT_EQ(focus->CursorSets, (std::array<uint32_t, 2>{0, 0}));
    level->SetState(3, false);
    // The sets are chosen by axis and hold one bit for each cursor index: level has axis 1 and
    // index 3, so bit 3 of the second set is on.
    EXPECT_EQ(focus->CursorSets[1], 1u << 3);
}
