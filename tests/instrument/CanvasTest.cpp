/*
 * Draws on small TCanvas images and compares them, pixel by pixel or by count, with areas worked
 * out by hand or with slow reference models. ReferenceLine and WindingInside supply the expected
 * lines and fills, while Drawn and Inside turn images and clips into pixel sets that can be
 * compared. Blank gives the tests a fresh canvas with a red pen and a green brush, so colour tells
 * an outline from a fill. TRect is half-open here, whereas a QRect built from two points includes
 * both.
 */
#include "display/Canvas.h"

#include "PixelTest.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Red sits in the low byte and blue in the third, the reverse of QRgb, so RgbOf must convert
// before any comparison with image pixels.
constexpr uint32_t Red = 0x0000FF;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t Blue = 0xFF0000;

using TPixels = std::set<std::pair<int64_t, int64_t>>;

// The pixels a line from P to Q covers on an unbounded plane: n = max(|dx|, |dy|) steps, the
// minor coordinate rounded half up at each.
// Only the pixels within Bounds are kept.
TPixels ReferenceLine(int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, const TRect& Bounds) {
    TPixels out;
    const int64_t dx = X2 - X1, dy = Y2 - Y1;
    // Equal points give n = 0: the loop does not run and the division by 2 * n is not reached.
    // Stopping before i = n leaves out Q.
    const int64_t n = std::max(std::abs(dx), std::abs(dy));
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t a = std::abs(xMajor ? dy : dx);
    const int64_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    for (int64_t i = 0; i < n; ++i) {
        // Integer form of floor(i * a / n + 1/2). From (0,0) to (4,2), n = 4 and a = 2 give 0, 1,
        // 1, 2 for i = 0 to 3. The distance from P is rounded before its sign is applied, so a tie
        // moves away from P in either direction.
        const int64_t minor = (2 * i * a + n) / (2 * n);
        const int64_t x = xMajor ? X1 + sx * i : X1 + (dx == 0 ? 0 : sx * minor);
        const int64_t y = xMajor ? Y1 + (dy == 0 ? 0 : sy * minor) : Y1 + sy * i;
        if (x >= Bounds.Left && x < Bounds.Right && y >= Bounds.Top && y < Bounds.Bottom)
            out.insert({x, y});
    }
    return out;
}

// Scans the whole image rather than the clip, so a pixel drawn outside the clip turns up as a
// surplus entry in the comparison.
TPixels Drawn(const TCanvas& Canvas, uint32_t Bgr) {
    TPixels out;
    for (int y = 0; y < Canvas.Height(); ++y)
        for (int x = 0; x < Canvas.Width(); ++x)
            if (Canvas.Image.pixel(x, y) == RgbOf(Bgr)) out.insert({x, y});
    return out;
}

TPixels Inside(const TPixels& Pixels, const TRect& R) {
    TPixels out;
    for (const auto& [x, y] : Pixels)
        if (x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom) out.insert({x, y});
    return out;
}

// Whether the point lies on an edge that crosses its row: a tie either way.
bool OnCrossingEdge(const std::vector<QPoint>& P, double X, double Y) {
    for (size_t i = 0; i < P.size(); ++i) {
        const QPointF a = P[i], b = P[(i + 1) % P.size()];
        // Integer vertices and half-pixel points are exact in a double, so comparing with 0 works.
        // For the edge (10,10) to (20,20) and the point (10.5,10.5) this is 10 * 0.5 - 0.5 * 10 =
        // 0.
        const double cross = (b.x() - a.x()) * (Y - a.y()) - (X - a.x()) * (b.y() - a.y());
        if (cross == 0 && std::min(a.y(), b.y()) <= Y && Y < std::max(a.y(), b.y())) return true;
    }
    return false;
}

// Non-zero winding number of the outline around the point (X, Y).
bool WindingInside(const std::vector<QPoint>& P, double X, double Y) {
    int winding = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        const QPointF a = P[i], b = P[(i + 1) % P.size()];
        const double cross = (b.x() - a.x()) * (Y - a.y()) - (X - a.x()) * (b.y() - a.y());
        // Counts the edges right of the point that cross its row, up or down by their direction.
        // The half-open tests keep a vertex on the row from counting twice where the outline
        // passes through. For the square (10,10), (20,10), (20,20), (10,20) and the point (15,15),
        // only the right side counts, with cross = 0 * 5 + 5 * 10 = 50.
        if (a.y() <= Y && b.y() > Y && cross > 0) ++winding;
        if (a.y() > Y && b.y() <= Y && cross < 0) --winding;
    }
    return winding != 0;
}

TCanvas Blank(int W, int H) {
    TCanvas canvas;
    canvas.SetSize(W, H);
    canvas.SetPenColour(Red);
    canvas.SetBrushColour(Green);
    return canvas;
}

class Canvas : public TPixelTest {};

} // namespace

TEST_F(Canvas, LinesLeaveOutTheirEndAndPixelsClip) {
    struct TCase {
        QPoint From, To;
        QRect Covered; // every pixel of it, nothing else
    };
    const TCase cases[] = {
        {{10, 10}, {50, 10}, QRect(QPoint(10, 10), QPoint(49, 10))},
        {{50, 10}, {10, 10}, QRect(QPoint(11, 10), QPoint(50, 10))},
        {{5, 3}, {5, 20}, QRect(QPoint(5, 3), QPoint(5, 19))},
        {{5, 20}, {5, 3}, QRect(QPoint(5, 4), QPoint(5, 20))},
        {{7, 7}, {7, 7}, QRect()},
    };
    for (const TCase& c : cases) {
        TCanvas canvas = Blank(64, 32);
        canvas.Line(c.From.x(), c.From.y(), c.To.x(), c.To.y());
        Shown = canvas.Image;
        EXPECT_EQ(DrawnBox(canvas.Image, 0), c.Covered) << c.From.x() << "," << c.From.y();
        // Once the bounding box matches, a count equal to its area rules out gaps: 40 by 1 gives
        // 40. The empty QRect expects 0.
        EXPECT_EQ(CountColour(canvas.Image, canvas.Image.rect(), RgbOf(Red)),
                  c.Covered.width() * c.Covered.height());
    }
    TCanvas canvas = Blank(64, 32);
    const std::vector<QPoint> points = {{10, 10}, {50, 10}};
    canvas.Polyline(points);
    EXPECT_EQ(DrawnBox(canvas.Image, 0), QRect(QPoint(10, 10), QPoint(49, 10)));
    TCanvas dots = Blank(64, 32);
    dots.SetClip({0, 0, 60, 32});
    const std::vector<QPoint> scattered = {{0, 0}, {63, 31}, {59, 31}, {-1, 5}, {5, 32}};
    dots.Pixels(scattered);
    dots.Pixel(3, 4);
    dots.Pixel(60, 4);
    // The three are (0,0), (59,31) and (3,4). (63,31) and (60,4) are in the image but not left of
    // the clip's edge at 60; the other two miss the image.
    EXPECT_EQ(CountColour(dots.Image, dots.Image.rect(), RgbOf(Red)), 3);
    EXPECT_EQ(dots.Image.pixel(59, 31), RgbOf(Red));
}

// Sloped lines hit exactly the reference pixels, whether clipped by the image, by a clip
// rectangle, or coming from far outside.
TEST_F(Canvas, ClippedLinesKeepTheirPixels) {
    std::mt19937 random(7);
    const TRect clip{40, 25, 170, 140};
    for (int round = 0; round < 160; ++round) {
        const int32_t range = round < 100 ? 260 : 32767;
        std::uniform_int_distribution<int32_t> coordinate(-range, range);
        const int32_t x1 = coordinate(random), y1 = coordinate(random);
        const int32_t x2 = coordinate(random), y2 = coordinate(random);
        const TPixels reference = ReferenceLine(x1, y1, x2, y2, {0, 0, 200, 160});
        TCanvas whole = Blank(200, 160);
        whole.Line(x1, y1, x2, y2);
        TCanvas clipped = Blank(200, 160);
        clipped.SetClip(clip);
        clipped.Line(x1, y1, x2, y2);
        ASSERT_EQ(Drawn(whole, Red), Inside(reference, {0, 0, 200, 160}))
            << x1 << "," << y1 << " " << x2 << "," << y2;
        // Clipping must not move the line: restarting it at the clip's border with fresh rounding
        // could pick other pixels than counting from its true start.
        ASSERT_EQ(Drawn(clipped, Red), Inside(reference, clip))
            << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    TCanvas far = Blank(200, 160);
    // The difference between these ends is 2^32 - 1, too large for 32 bits. ReferenceLine would
    // take that many steps, so chosen pixels and full rows are checked instead.
    far.Line(lo, lo, hi, hi);
    far.Line(lo, 50, hi, 50);
    far.Line(30, lo, 30, hi);
    // Follows x + y = 100, hence the samples (100,0) and (60,40) below; (0,0) and (159,159) belong
    // to the diagonal x = y.
    far.Line(100 + (1 << 30), -(1 << 30), 100 - (1 << 30), 1 << 30);
    Shown = far.Image;
    for (const QPoint p : {QPoint(0, 0), QPoint(159, 159), QPoint(100, 0), QPoint(60, 40)})
        EXPECT_EQ(far.Image.pixel(p), RgbOf(Red)) << p.x() << "," << p.y();
    EXPECT_EQ(CountColour(far.Image, QRect(0, 50, 200, 1), RgbOf(Red)), 200);
    EXPECT_EQ(CountColour(far.Image, QRect(30, 0, 1, 160), RgbOf(Red)), 160);
}

TEST_F(Canvas, RectanglesAndColumnsLeaveOutRightAndBottom) {
    TCanvas canvas = Blank(40, 30);
    canvas.FillRect({2, 3, 12, 8});
    canvas.ColumnSpan(20, 5, 9);
    canvas.FillRect({-100000, 25, 100000, 100000});
    Shown = canvas.Image;
    EXPECT_EQ(CountColour(canvas.Image, QRect(2, 3, 10, 5), RgbOf(Green)), 50);
    EXPECT_EQ(CountColour(canvas.Image, QRect(20, 5, 1, 4), RgbOf(Green)), 4);
    EXPECT_EQ(CountColour(canvas.Image, QRect(0, 25, 40, 5), RgbOf(Green)), 200);
    // 50 + 4 + 200: the total shows that nothing spilled beyond the three areas.
    EXPECT_EQ(CountColour(canvas.Image, canvas.Image.rect(), RgbOf(Green)), 254);
}

TEST_F(Canvas, PolygonsFillPixelCentresByNonZeroWinding) {
    TCanvas square = Blank(40, 40);
    const std::vector<QPoint> box = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    square.FillPolygon(box);
    // Centres 10.5 to 19.5 lie inside, so the fill stops at 19. The outline that Polygon adds
    // reaches 20, which makes the next box 11 by 11 and leaves 9 by 9 green.
    EXPECT_EQ(DrawnBox(square.Image, 0), QRect(10, 10, 10, 10));
    square.Polygon(box);
    Shown = square.Image;
    EXPECT_EQ(DrawnBox(square.Image, 0), QRect(10, 10, 11, 11));
    EXPECT_EQ(CountColour(square.Image, QRect(11, 11, 9, 9), RgbOf(Green)), 81);

    // A pentagram: its centre has winding number 2, so it is filled.
    std::vector<QPoint> star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit every second corner of a pentagon, so the edges cross. The
        // first point is (50,10), the top, as y grows downwards.
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(static_cast<int>(std::lround(50 + 40 * std::cos(angle))),
                          static_cast<int>(std::lround(50 + 40 * std::sin(angle))));
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-20, 120);
    std::vector<std::vector<QPoint>> shapes = {star};
    // Small shapes, and zigzags of many crossing edges.
    for (int round = 0; round < 34; ++round) {
        std::vector<QPoint> random_shape;
        for (int i = 0; i < (round < 30 ? 3 + round % 9 : 300); ++i)
            random_shape.emplace_back(coordinate(random), coordinate(random));
        shapes.push_back(random_shape);
    }
    for (const auto& shape : shapes) {
        TCanvas canvas = Blank(100, 100);
        canvas.FillPolygon(shape);
        Shown = canvas.Image;
        // Pixels are judged at their centres, hence + 0.5. Centres exactly on an edge are skipped,
        // as the fill may take them or not.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (!OnCrossingEdge(shape, x + 0.5, y + 0.5)) {
                    ASSERT_EQ(canvas.Image.pixel(x, y) == RgbOf(Green),
                              WindingInside(shape, x + 0.5, y + 0.5))
                        << x << "," << y;
                }
    }
    TCanvas canvas = Blank(100, 100);
    canvas.FillPolygon(star);
    // An even-odd fill would leave this pixel bare, so it tells the two rules apart.
    EXPECT_EQ(canvas.Image.pixel(50, 50), RgbOf(Green));
}

TEST_F(Canvas, FarOffOutlinesAreClippedNotWrapped) {
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    TCanvas canvas = Blank(50, 40);
    canvas.SetClip({5, 5, 45, 35});
    const std::vector<QPoint> huge = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    canvas.Polygon(huge);
    Shown = canvas.Image;
    EXPECT_EQ(CountColour(canvas.Image, QRect(5, 5, 40, 30), RgbOf(Green)), 1200);
    EXPECT_EQ(CountColour(canvas.Image, canvas.Image.rect(), RgbOf(Green)), 1200);
    // A spike far above that comes back: only what it covers inside is drawn.
    TCanvas spike = Blank(50, 40);
    const std::vector<QPoint> tall = {{10, 30}, {20, -32767}, {30, 30}};
    spike.FillPolygon(tall);
    // No tie check is needed: at row 0 the sides have leaned in by less than 0.01 of a pixel from
    // x = 10 and x = 30, far from any centre.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(spike.Image.pixel(x, y) == RgbOf(Green),
                      WindingInside(tall, x + 0.5, y + 0.5));
}

TEST_F(Canvas, CopiesReplaceOrCombine) {
    TCanvas target = Blank(20, 10);
    target.Fill(Green);
    TCanvas source = Blank(8, 4);
    source.Fill(Red);
    // OR keeps the green and adds red, which gives yellow; Copy replaces the green. The three
    // areas do not overlap, so each can be counted alone.
    target.CopyOr(2, 2, source);
    target.Copy(-4, 7, source);
    target.Copy(18, -2, source);
    Shown = target.Image;
    EXPECT_EQ(target.Image.pixel(2, 2), qRgb(255, 255, 0));
    EXPECT_EQ(CountColour(target.Image, target.Image.rect(), qRgb(255, 255, 0)), 8 * 4);
    // At (-4,7) the 8 by 4 source keeps columns 0 to 3 and rows 7 to 9, so 12 pixels; at (18,-2)
    // it keeps 2 by 2.
    EXPECT_EQ(CountColour(target.Image, QRect(0, 7, 4, 3), RgbOf(Red)), 12);
    EXPECT_EQ(CountColour(target.Image, QRect(18, 0, 2, 2), RgbOf(Red)), 4);
    EXPECT_EQ(target.Image.pixel(4, 7), RgbOf(Green));
    EXPECT_EQ(target.Image.pixel(1, 9), RgbOf(Red));
}

// The one-pass merge gives what the fill, the copies in order and the OR give, sources off the
// edges and overlapping included.
TEST_F(Canvas, ComposeMatchesFillCopiesAndOr) {
    TCanvas first = Blank(12, 9), second = Blank(30, 4), over = Blank(20, 14);
    first.Fill(Red);
    second.Fill(Blue);
    over.Fill(0);
    over.Line(0, 0, 19, 13);
    over.Line(0, 13, 19, 0);
    // The sources overlap in rows 5 and 6, columns 3 to 14, where the later one must win. The
    // entries hold pointers, so the canvases must outlive the list.
    const std::vector<TCanvas::TPlaced> sources{{3, -2, &first}, {-5, 5, &second}};
    TCanvas expected = Blank(24, 16), composed = Blank(24, 16);
    expected.Fill(Green);
    for (const TCanvas::TPlaced& s : sources)
        expected.Copy(s.X, s.Y, *s.Canvas);
    expected.CopyOr(0, 0, over);
    composed.Compose(Green, sources, &over);
    Shown = composed.Image;
    EXPECT_EQ(composed.Image, expected.Image);
    // The canvas still holds the first result, so the fill alone must replace every pixel of it.
    composed.Compose(Green, {}, nullptr);
    EXPECT_EQ(CountColour(composed.Image, composed.Image.rect(), RgbOf(Green)), 24 * 16);
}

TEST_F(Canvas, TextStaysInsideTheClip) {
    TCanvas canvas = Blank(120, 30);
    canvas.Font = QFont("Liberation Sans");
    canvas.Font.setPixelSize(14);
    // Without antialiasing the glyph pixels take the full text colour, which the exact count of
    // blue below needs.
    canvas.Font.setStyleStrategy(QFont::NoAntialias);
    canvas.SetClip({0, 0, 60, 30});
    canvas.Text({2, 0, 120, 30}, Qt::AlignLeft | Qt::AlignVCenter, "VA = 1.00 V  TB = 2 ms", Blue);
    Shown = canvas.Image;
    const QRect box = DrawnBox(canvas.Image, 0);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), 2);
    EXPECT_LE(box.right(), 59);
    EXPECT_NEAR(box.center().y(), 15, 3);
    EXPECT_GT(CountColour(canvas.Image, box, RgbOf(Blue)), 20);
}

// An image of no size, or a clip that misses it, takes every operation and draws nothing.
TEST_F(Canvas, EmptyImagesAndClipsDrawNothing) {
    const std::vector<QPoint> points = {{-5, -5}, {100, 3}, {3, 100}};
    TCanvas source = Blank(4, 4);
    for (int round = 0; round < 2; ++round) {
        TCanvas canvas = Blank(round == 0 ? 0 : 10, round == 0 ? 0 : 10);
        if (round == 1) canvas.SetClip({20, 20, 30, 30});
        canvas.Pixel(1, 1);
        canvas.Line(-5, -5, 100, 100);
        canvas.Line(0, 3, 9, 3);
        canvas.Polyline(points);
        canvas.Polygon(points);
        canvas.FillRect({0, 0, 10, 10});
        canvas.ColumnSpan(1, 0, 10);
        canvas.Fill(Red);
        canvas.Copy(0, 0, source);
        canvas.CopyOr(0, 0, source);
        canvas.Text({0, 0, 10, 10}, Qt::AlignLeft, "x", Red);
        // In round 1 the rectangle given to SetClip is not empty itself, so Clip must report only
        // what is left of it within the image.
        EXPECT_TRUE(canvas.Clip().IsEmpty());
        if (round == 1) {
            Shown = canvas.Image;
            EXPECT_EQ(CountColour(canvas.Image, canvas.Image.rect(), qRgb(0, 0, 0)), 100);
        }
    }
}
