/*
 * Draws pixels, lines, filled shapes, image copies and text into a 32-bit QImage. SetSize and
 * SetClip keep ClipRect inside the image, and the primitives cut their work to it before they form
 * an address, so the inner loops write through raw pointers without further tests. Horizontal runs
 * end in HorizontalSpan and FillPixels, vertical ones in ColumnPixels. Sums and differences of
 * coordinates are taken in 64 bits, in ClipSteps partly in 128, so that values at the ends of the
 * 32-bit range do not wrap. Image is public, but a size change has to go through SetSize, which
 * refits the clip.
 */
#include "display/Canvas.h"

#include "widgets/Controls.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Wide enough for the products of two full 32-bit ranges.
__extension__ typedef __int128 TWide;

// Ceiling of A / B for B > 0.
TWide CeilDiv(TWide A, TWide B) {
    // Integer division truncates towards zero, which already is the ceiling for a negative A: -3 /
    // 2 gives -1. A positive A needs B - 1 added first: 3 / 2 gives 2.
    return A >= 0 ? (A + B - 1) / B : -((-A) / B);
}

QRgb Rgb(uint32_t Bgr) {
    return ColourFromBgr(Bgr).rgb();
}

// The first pixel whose centre lies at or right of X, limited to Lo..Hi so that far-off
// coordinates convert safely.
int64_t FirstCentre(double X, int64_t Lo, int64_t Hi) {
    // The centre of pixel n is n + 0.5, so n is the least integer not below X - 0.5: X = 2.5 gives
    // 2, X = 2.6 gives 3.
    const double c = std::ceil(X - 0.5);
    // Written as a negated test so that a NaN also returns Lo and never reaches the cast.
    if (!(c > static_cast<double>(Lo))) return Lo;
    if (c >= static_cast<double>(Hi)) return Hi;
    return static_cast<int64_t>(c);
}

// The steps of a line whose pixels lie inside the clip, first..last, and the minor coordinate
// and remainder at the first; false when none does.
bool ClipSteps(int64_t a0, int64_t b0, int64_t sa, int64_t sb, int64_t A, int64_t B, int64_t aLo,
               int64_t aHi, int64_t bLo, int64_t bHi, int64_t& first, int64_t& last, int64_t& b,
               int64_t& r) {
    // Steps whose major coordinate is inside.
    first = sa > 0 ? aLo - a0 : a0 - aHi + 1;
    last = sa > 0 ? aHi - 1 - a0 : a0 - aLo;
    first = std::max<int64_t>(first, 0);
    // Step A would be the end point, which Line does not draw.
    last = std::min<int64_t>(last, A - 1);
    if (B > 0) {
        // Minor offsets k inside, and the steps that give them.
        const int64_t kLo = sb > 0 ? bLo - b0 : b0 - bHi + 1;
        const int64_t kHi = sb > 0 ? bHi - 1 - b0 : b0 - bLo;
        if (kLo > kHi) return false;
        // Step i has minor offset floor((2iB + A) / 2A), which reaches kLo once i >= (2 kLo - 1) A
        // / 2B. With A = 10, B = 3 and kLo = 1 that is 10 / 6, so step 2: step 1 gives 16 / 20 =
        // 0, step 2 gives 22 / 20 = 1.
        const TWide iLo = CeilDiv((TWide{2} * kLo - 1) * A, TWide{2} * B);
        // The last step before the offset becomes kHi + 1. With A = 10, B = 3 and kHi = 1, 30 / 6
        // = 5 is the first step too far, so 4 is the last.
        const TWide iHi = CeilDiv((TWide{2} * kHi + 1) * A, TWide{2} * B) - 1;
        // Compared in 128 bits before narrowing, as iLo may not fit 64. When it lies past last,
        // last + 1 marks the range as empty for the test below.
        if (iLo > first) first = iLo > last ? last + 1 : static_cast<int64_t>(iLo);
        if (iHi < last) last = iHi < first ? first - 1 : static_cast<int64_t>(iHi);
    } else if (b0 < bLo || b0 >= bHi) {
        return false;
    }
    if (first > last) return false;
    // Recreates the state Line's loop would have on reaching step first, so a clipped line lights
    // the same pixels as the unclipped one. For A = 10, B = 3, first = 2: n = 22, one minor step
    // taken, remainder 2.
    const TWide n = TWide{2} * first * B + A;
    b = b0 + sb * static_cast<int64_t>(n / (TWide{2} * A));
    r = static_cast<int64_t>(n % (TWide{2} * A));
    return true;
}

// Eight pixels at a time: the whole-window fills and merges of every frame run at memory speed.
typedef QRgb TOctet __attribute__((vector_size(32)));

// Whole octets first, then the rest singly: 19 pixels take two octets and three single writes. The
// octets go through memcpy because To need not be 32-byte aligned.
void FillPixels(QRgb* To, size_t N, QRgb Colour) {
    TOctet octet;
    for (int k = 0; k < 8; ++k)
        octet[k] = Colour;
    size_t i = 0;
    for (; i + 8 <= N; i += 8)
        std::memcpy(To + i, &octet, sizeof octet);
    for (; i < N; ++i)
        To[i] = Colour;
}

void OrPixels(QRgb* To, const QRgb* From, size_t N) {
    size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        TOctet a, b;
        std::memcpy(&a, To + i, sizeof a);
        std::memcpy(&b, From + i, sizeof b);
        a |= b;
        std::memcpy(To + i, &a, sizeof a);
    }
    for (; i < N; ++i)
        To[i] |= From[i];
}

} // namespace

// Rgb(0) matches the zero PenColour and BrushColour of the class. SetSize gives even the empty
// image its RGB32 format.
TCanvas::TCanvas() : Pen(Rgb(0)), Brush(Rgb(0)) {
    SetSize(0, 0);
}

void TCanvas::SetSize(int32_t AWidth, int32_t AHeight) {
    int32_t width = std::clamp(AWidth, 0, MaxSide);
    int32_t height = std::clamp(AHeight, 0, MaxSide);
    // Both sides may pass the clamp and still be too much together: 8192 x 8192 is exactly MaxArea
    // and stays, 32767 x 32767 becomes 0 x 0.
    if (int64_t{width} * height > MaxArea) width = height = 0;
    Image = QImage(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    Image.fill(Qt::black);
    // The old clip may reach beyond the new image, so it must not outlive it. Pen, brush and font
    // are kept.
    ResetClip();
}

void TCanvas::SetClip(const TRect& Rect) {
    ClipRect = {std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Width()),
                std::min(Rect.Bottom, Height())};
    // An empty result is stored as all zeros, so a rectangle wholly outside the image leaves no
    // stray edges, and row or column tests against the clip fail for any coordinate.
    if (ClipRect.IsEmpty()) ClipRect = {};
}

void TCanvas::ResetClip() {
    SetClip({0, 0, Width(), Height()});
}

// PenColour and Pen must change together: drawing uses Pen, so assigning the public PenColour
// alone has no effect on lines. SetBrushColour keeps the same pair for the brush.
void TCanvas::SetPenColour(uint32_t Bgr) {
    PenColour = Bgr;
    Pen = Rgb(Bgr);
}

void TCanvas::SetBrushColour(uint32_t Bgr) {
    BrushColour = Bgr;
    Brush = Rgb(Bgr);
}

// The setters are used so that the converted colours follow. The clip is not taken over.
void TCanvas::TakeTools(const TCanvas& Other) {
    SetPenColour(Other.PenColour);
    SetBrushColour(Other.BrushColour);
    Font = Other.Font;
}

void TCanvas::Pixel(int32_t X, int32_t Y) {
    if (X < ClipRect.Left || X >= ClipRect.Right || Y < ClipRect.Top || Y >= ClipRect.Bottom)
        return;
    reinterpret_cast<QRgb*>(Image.scanLine(Y))[X] = Pen;
}

void TCanvas::Pixels(std::span<const QPoint> Points) {
    if (ClipRect.IsEmpty()) return;
    // Non-const bits() detaches a shared image, so the pointer is fetched once for the batch
    // instead of calling scanLine for each point.
    uchar* bits = Image.bits();
    const qsizetype stride = Image.bytesPerLine();
    for (const QPoint& p : Points)
        if (p.x() >= ClipRect.Left && p.x() < ClipRect.Right && p.y() >= ClipRect.Top &&
            p.y() < ClipRect.Bottom)
            reinterpret_cast<QRgb*>(bits + p.y() * stride)[p.x()] = Pen;
}

// Pixels X1..X2 of row Y, both included.
void TCanvas::HorizontalSpan(int64_t Y, int64_t X1, int64_t X2, QRgb Colour) {
    // An all-zero clip fails this test for any Y, so callers need not check for it.
    if (Y < ClipRect.Top || Y >= ClipRect.Bottom) return;
    X1 = std::max<int64_t>(X1, ClipRect.Left);
    X2 = std::min<int64_t>(X2, ClipRect.Right - 1);
    // Covers spans wholly left or right of the clip as well as reversed ones.
    if (X1 > X2) return;
    QRgb* row = reinterpret_cast<QRgb*>(Image.scanLine(static_cast<int>(Y)));
    FillPixels(row + X1, static_cast<size_t>(X2 - X1 + 1), Colour);
}

// Bresenham's line, with the pixels outside the clip skipped in closed form: pixel i of n lies
// at major + i and minor + floor((2 i B + A) / 2A), A and B the major and minor extents.
void TCanvas::Line(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (ClipRect.IsEmpty()) return;
    // The difference of two 32-bit values can need 33 bits.
    const int64_t dx = int64_t{X2} - X1;
    const int64_t dy = int64_t{Y2} - Y1;
    if (dx == 0 && dy == 0) return;
    if (dy == 0) {
        // Leaves out X2 whichever way the line runs: 2 to 5 covers 2..4, and 5 to 2 covers 3..5.
        HorizontalSpan(Y1, dx > 0 ? X1 : int64_t{X2} + 1, dx > 0 ? int64_t{X2} - 1 : X1, Pen);
        return;
    }
    if (dx == 0) {
        if (X1 < ClipRect.Left || X1 >= ClipRect.Right) return;
        // Rows are half-open here. Going up, from Y1 = 5 to Y2 = 2, they run from 3 up to but not
        // including 6, which leaves out Y2.
        const int64_t top = std::max<int64_t>(dy > 0 ? Y1 : int64_t{Y2} + 1, ClipRect.Top);
        const int64_t bottom = std::min<int64_t>(dy > 0 ? Y2 : int64_t{Y1} + 1, ClipRect.Bottom);
        ColumnPixels(X1, top, bottom, Pen);
        return;
    }
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t a0 = xMajor ? X1 : Y1, b0 = xMajor ? Y1 : X1;
    const int64_t da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const int64_t sa = da > 0 ? 1 : -1, sb = db > 0 ? 1 : -1;
    const int64_t A = std::abs(da), B = std::abs(db);
    const int64_t aLo = xMajor ? ClipRect.Left : ClipRect.Top;
    const int64_t aHi = xMajor ? ClipRect.Right : ClipRect.Bottom;
    const int64_t bLo = xMajor ? ClipRect.Top : ClipRect.Left;
    const int64_t bHi = xMajor ? ClipRect.Bottom : ClipRect.Right;
    // A remainder starting at A, half of 2A, makes the minor coordinate round to the nearest
    // pixel.
    int64_t first = 0, last = A - 1, b = b0, r = A;
    // A line with both ends inside needs no clipping: the common case, and the wide divisions
    // below cost more than its pixels.
    const bool inside = X1 >= ClipRect.Left && X1 < ClipRect.Right && X2 >= ClipRect.Left &&
                        X2 < ClipRect.Right && Y1 >= ClipRect.Top && Y1 < ClipRect.Bottom &&
                        Y2 >= ClipRect.Top && Y2 < ClipRect.Bottom;
    if (!inside && !ClipSteps(a0, b0, sa, sb, A, B, aLo, aHi, bLo, bHi, first, last, b, r)) return;
    int64_t a = a0 + sa * first;
    uchar* bits = Image.bits();
    const qsizetype stride = Image.bytesPerLine();
    for (int64_t i = first; i <= last; ++i) {
        const int64_t x = xMajor ? a : b, y = xMajor ? b : a;
        reinterpret_cast<QRgb*>(bits + y * stride)[x] = Pen;
        // As B <= A, one subtraction is enough per step. From (0, 0) to (4, 2) the pixels are
        // (0,0), (1,1), (2,1), (3,2). Ties round towards the end point, so the reverse line may
        // light different pixels.
        r += 2 * B;
        if (r >= 2 * A) {
            r -= 2 * A;
            b += sb;
        }
        a += sa;
    }
}

void TCanvas::Polyline(std::span<const QPoint> Points) {
    // Each joint is drawn once, as the start of the next segment. Starting at 1 makes an empty or
    // one-point list draw nothing.
    for (size_t i = 1; i < Points.size(); ++i)
        Line(Points[i - 1].x(), Points[i - 1].y(), Points[i].x(), Points[i].y());
}

void TCanvas::FillRect(const TRect& Rect) {
    // Rows are cut to the clip before the loop, so a huge rectangle costs only its visible rows.
    const int64_t bottom = std::min<int64_t>(Rect.Bottom, ClipRect.Bottom);
    for (int64_t y = std::max<int64_t>(Rect.Top, ClipRect.Top); y < bottom; ++y)
        HorizontalSpan(y, Rect.Left, int64_t{Rect.Right} - 1, Brush);
}

void TCanvas::ColumnSpan(int32_t X, int32_t Top, int32_t Bottom) {
    if (X < ClipRect.Left || X >= ClipRect.Right) return;
    ColumnPixels(X, std::max(Top, ClipRect.Top), std::min(Bottom, ClipRect.Bottom), Brush);
}

// Rows Top..Bottom - 1 of column X, inside the clip: the traces' column spans, one pointer step
// a row.
void TCanvas::ColumnPixels(int64_t X, int64_t Top, int64_t Bottom, QRgb Colour) {
    // Callers clip X and the rows beforehand; an inverted range, as from a span wholly outside,
    // ends here.
    if (Top >= Bottom) return;
    const qsizetype stride = Image.bytesPerLine();
    uchar* at = Image.bits() + Top * stride + X * static_cast<qsizetype>(sizeof(QRgb));
    for (int64_t y = Top; y < Bottom; ++y, at += stride)
        *reinterpret_cast<QRgb*>(at) = Colour;
}

void TCanvas::Fill(uint32_t Bgr) {
    const QRgb colour = Rgb(Bgr);
    for (int32_t y = ClipRect.Top; y < ClipRect.Bottom; ++y)
        HorizontalSpan(y, ClipRect.Left, ClipRect.Right - 1, colour);
}

void TCanvas::Polygon(std::span<const QPoint> Points) {
    FillPolygon(Points);
    // The outline comes after the fill so that the pen covers the brush along the border. Polyline
    // leaves the last point undrawn, and the closing line below starts on it.
    Polyline(Points);
    if (Points.size() > 1)
        Line(Points.back().x(), Points.back().y(), Points.front().x(), Points.front().y());
}

// Scanlines through the pixel centres, with an active edge list: each row's crossings sorted
// by x, and the spans where the winding number is not zero filled.
void TCanvas::FillPolygon(std::span<const QPoint> Points) {
    if (Points.size() < 3 || ClipRect.IsEmpty()) return;
    struct TEdge {
        int64_t Top, Bottom; // the rows it crosses, clipped
        // The unclipped upper end and the x step per row; cutting Top to the clip must not shift
        // the edge.
        double X0, Y0, Slope;
        // 1 when the outline runs down this edge, -1 when it runs up.
        int Dir;
    };
    std::vector<TEdge> edges;
    edges.reserve(Points.size());
    for (size_t i = 0; i < Points.size(); ++i) {
        const QPoint& p = Points[i];
        const QPoint& q = Points[(i + 1) % Points.size()];
        // A horizontal edge passes through no row centre, and its slope would divide by zero.
        if (p.y() == q.y()) continue;
        const QPoint& upper = p.y() < q.y() ? p : q;
        const QPoint& lower = p.y() < q.y() ? q : p;
        // An edge owns rows upper.y to lower.y - 1, whose centres lie between its ends, so a
        // vertex shared by two edges is not counted twice in a row.
        const int64_t top = std::max<int64_t>(upper.y(), ClipRect.Top);
        const int64_t bottom = std::min<int64_t>(lower.y(), ClipRect.Bottom);
        if (top >= bottom) continue;
        const double slope = (static_cast<double>(lower.x()) - upper.x()) /
                             (static_cast<double>(lower.y()) - upper.y());
        edges.push_back({top, bottom, static_cast<double>(upper.x()),
                         static_cast<double>(upper.y()), slope, q.y() > p.y() ? 1 : -1});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.Top < b.Top; });
    // Kept in x order from row to row: outlines move little between rows, so the insertion sort
    // below mostly only checks.
    struct TActive {
        double X;
        // Points into edges, which must not grow or be reordered from here on.
        const TEdge* Edge;
    };
    std::vector<TActive> active, merged;
    active.reserve(edges.size());
    merged.reserve(edges.size());
    const int64_t lo = int64_t{ClipRect.Left} - 1, hi = int64_t{ClipRect.Right} + 1;
    size_t next = 0;
    int64_t y = edges.front().Top;
    while (next < edges.size() || !active.empty()) {
        // Jumps over rows without edges. With active empty, the loop condition guarantees that
        // next is valid.
        if (active.empty() && edges[next].Top > y) y = edges[next].Top;
        const double centre = static_cast<double>(y) + 0.5;
        size_t kept = 0;
        // Drops finished edges in place and computes X afresh from the upper end, so no rounding
        // error builds up. An edge from (10, 4) with slope 0.5 has X = 10.25 on row 4.
        for (const TActive& a : active)
            if (a.Edge->Bottom > y)
                active[kept++] = {a.Edge->X0 + (centre - a.Edge->Y0) * a.Edge->Slope, a.Edge};
        active.resize(kept);
        // Edges that cross each other a lot (a zigzag outline) go to a full sort instead.
        const auto byX = [](const TActive& a, const TActive& b) { return a.X < b.X; };
        size_t moves = 0;
        // Stopping early is harmless: each insertion is completed, so active still holds every
        // edge for the full sort.
        for (size_t i = 1; i < active.size() && moves <= 4 * active.size(); ++i) {
            const TActive a = active[i];
            size_t j = i;
            for (; j > 0 && active[j - 1].X > a.X; --j)
                active[j] = active[j - 1];
            active[j] = a;
            moves += i - j;
        }
        if (moves > 4 * active.size()) std::sort(active.begin(), active.end(), byX);
        // Edges starting on this row are merged in, in one pass.
        if (next < edges.size() && edges[next].Top <= y) {
            for (; next < edges.size() && edges[next].Top <= y; ++next) {
                const TEdge& e = edges[next];
                active.push_back({e.X0 + (centre - e.Y0) * e.Slope, &e});
            }
            // The first kept entries are already in order, and those from here on are the new
            // ones. Merging needs a second buffer, hence merged and the swap.
            const auto fresh = active.begin() + static_cast<ptrdiff_t>(kept);
            std::sort(fresh, active.end(), byX);
            merged.resize(active.size());
            std::merge(active.begin(), fresh, fresh, active.end(), merged.begin(), byX);
            active.swap(merged);
        }
        int winding = 0;
        double start = 0;
        for (const TActive& a : active) {
            const int before = winding;
            winding += a.Edge->Dir;
            if (before == 0 && winding != 0) {
                start = a.X;
            } else if (before != 0 && winding == 0) {
                // The right crossing's first centre is excluded, so shapes sharing an edge do not
                // both fill a pixel. A span from 2.25 to 5.5 fills pixels 2..4.
                HorizontalSpan(y, FirstCentre(start, lo, hi), FirstCentre(a.X, lo, hi) - 1, Brush);
            }
        }
        ++y;
    }
}

template <class F> void TCanvas::Blend(int32_t X, int32_t Y, const TCanvas& Source, F Op) {
    const int64_t left = std::max<int64_t>(X, ClipRect.Left);
    const int64_t right = std::min<int64_t>(int64_t{X} + Source.Width(), ClipRect.Right);
    const int64_t top = std::max<int64_t>(Y, ClipRect.Top);
    const int64_t bottom = std::min<int64_t>(int64_t{Y} + Source.Height(), ClipRect.Bottom);
    // Past this test both images have the rows and columns in question, so Op gets at least one
    // pixel. The clip of Source plays no part.
    if (left >= right || top >= bottom) return;
    for (int64_t y = top; y < bottom; ++y) {
        QRgb* to = reinterpret_cast<QRgb*>(Image.scanLine(static_cast<int>(y))) + left;
        const QRgb* from =
            reinterpret_cast<const QRgb*>(Source.Image.constScanLine(static_cast<int>(y - Y))) +
            (left - X);
        Op(to, from, static_cast<size_t>(right - left));
    }
}

void TCanvas::Copy(int32_t X, int32_t Y, const TCanvas& Source) {
    Blend(X, Y, Source,
          [](QRgb* To, const QRgb* From, size_t N) { std::memcpy(To, From, N * sizeof(QRgb)); });
}

void TCanvas::CopyOr(int32_t X, int32_t Y, const TCanvas& Source) {
    Blend(X, Y, Source, OrPixels);
}

void TCanvas::Compose(uint32_t Bgr, std::span<const TPlaced> Sources, const TCanvas* Over) {
    if (ClipRect.IsEmpty()) return;
    const QRgb colour = Rgb(Bgr);
    // Without Over both limits are 0, so the OR step below is skipped on every row.
    const int64_t overRight = Over ? std::min<int64_t>(Over->Width(), ClipRect.Right) : 0;
    const int64_t overBottom = Over ? std::min<int64_t>(Over->Height(), ClipRect.Bottom) : 0;
    for (int32_t y = ClipRect.Top; y < ClipRect.Bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(Image.scanLine(y));
        FillPixels(row + ClipRect.Left, static_cast<size_t>(ClipRect.Width()), colour);
        for (const TPlaced& source : Sources) {
            // The row within the source. Its Canvas pointer is used unchecked and must not be
            // null.
            const int64_t sy = int64_t{y} - source.Y;
            if (sy < 0 || sy >= source.Canvas->Height()) continue;
            const int64_t left = std::max<int64_t>(source.X, ClipRect.Left);
            const int64_t right =
                std::min<int64_t>(int64_t{source.X} + source.Canvas->Width(), ClipRect.Right);
            if (left >= right) continue;
            const QRgb* from = reinterpret_cast<const QRgb*>(
                                   source.Canvas->Image.constScanLine(static_cast<int>(sy))) +
                               (left - source.X);
            // Later sources overwrite earlier ones where they overlap.
            std::memcpy(row + left, from, static_cast<size_t>(right - left) * sizeof(QRgb));
        }
        // Done last, so that Over is ORed onto the finished row. It sits at (0, 0), so both rows
        // share the same x offset.
        if (y < overBottom && ClipRect.Left < overRight)
            OrPixels(row + ClipRect.Left,
                     reinterpret_cast<const QRgb*>(Over->Image.constScanLine(y)) + ClipRect.Left,
                     static_cast<size_t>(overRight - ClipRect.Left));
    }
}

void TCanvas::Text(const TRect& Rect, int Flags, const QString& AText, uint32_t Bgr) {
    if (ClipRect.IsEmpty() || Rect.IsEmpty()) return;
    QPainter painter(&Image);
    painter.setClipRect(QRect(ClipRect.Left, ClipRect.Top, ClipRect.Width(), ClipRect.Height()));
    painter.setFont(Font);
    painter.setPen(ColourFromBgr(Bgr));
    const auto extent = [](int32_t From, int32_t To) {
        // A rectangle spanning the whole 32-bit range is 2^32 - 1 wide, too much for an int.
        // Beyond the cap of 2^24, centred or right-aligned text is placed by the capped extent.
        return static_cast<int>(std::min<int64_t>(int64_t{To} - From, 1 << 24));
    };
    painter.drawText(
        QRect(Rect.Left, Rect.Top, extent(Rect.Left, Rect.Right), extent(Rect.Top, Rect.Bottom)),
        Flags, AText);
}
