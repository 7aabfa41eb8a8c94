#pragma once
// An off-screen bitmap and its drawing primitives. The data drawers feed up to a million points
// a frame, so every primitive writes the image's scanlines itself, clipped to the clip rectangle;
// only text goes through QPainter. Coordinates may lie anywhere in the 32-bit range: what falls
// outside the clip is dropped, never wrapped.

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

// Left and top included, right and bottom excluded.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    // For rectangles of window size; far-off ones are for clipping only.
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

class TCanvas {
public:
    TCanvas();

    // Always Format_RGB32.
    QImage Image;
    // Colours as 0xBBGGRR; the drawing colours are converted once, when set.
    uint32_t PenColour = 0;
    uint32_t BrushColour = 0;
    QFont Font;

    int32_t Width() const { return Image.width(); }
    int32_t Height() const { return Image.height(); }
    // No window is larger: X11 stops at 32767 pixels a side, and 2^26 pixels is an 8K screen
    // twice over.
    static constexpr int32_t MaxSide = 32767;
    static constexpr int64_t MaxArea = int64_t{1} << 26;

    // A new image of that size, filled with black, clipped to the whole. A negative side counts
    // as 0, a longer one as MaxSide; a larger area gives an empty image.
    void SetSize(int32_t AWidth, int32_t AHeight);
    // The clip, limited to the image.
    void SetClip(const TRect& Rect);
    void ResetClip();
    const TRect& Clip() const { return ClipRect; }

    void SetPenColour(uint32_t Bgr);
    void SetBrushColour(uint32_t Bgr);
    // Takes another canvas's pen, brush and font.
    void TakeTools(const TCanvas& Other);

    // In the pen colour.
    void Pixel(int32_t X, int32_t Y);
    void Pixels(std::span<const QPoint> Points);
    // The end point is not drawn.
    void Line(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    // Each segment as Line: the last point is not drawn.
    void Polyline(std::span<const QPoint> Points);

    // In the brush colour.
    void FillRect(const TRect& Rect);
    // Pixels Top..Bottom - 1 of column X.
    void ColumnSpan(int32_t X, int32_t Top, int32_t Bottom);
    // The whole clip in a colour, the brush left as it is.
    void Fill(uint32_t Bgr);
    // The closed outline filled with the brush by non-zero winding, a pixel inside when its
    // centre is, then outlined with the pen.
    void Polygon(std::span<const QPoint> Points);
    void FillPolygon(std::span<const QPoint> Points);

    // The whole of Source with its top left at (X, Y): copied (SRCCOPY) or ORed in (SRCPAINT).
    void Copy(int32_t X, int32_t Y, const TCanvas& Source);
    void CopyOr(int32_t X, int32_t Y, const TCanvas& Source);

    // A canvas placed with its top left at (X, Y).
    struct TPlaced {
        int32_t X = 0;
        int32_t Y = 0;
        const TCanvas* Canvas = nullptr;
    };
    // Fill(Bgr), then Copy of each of Sources in order, then CopyOr(0, 0, *Over) when Over is
    // given, done a row at a time so that each row is written once from cache.
    void Compose(uint32_t Bgr, std::span<const TPlaced> Sources, const TCanvas* Over);

    // Text in the font, the given colour and Qt alignment Flags, within Rect.
    void Text(const TRect& Rect, int Flags, const QString& AText, uint32_t Bgr);

private:
    void HorizontalSpan(int64_t Y, int64_t X1, int64_t X2, QRgb Colour);
    void ColumnPixels(int64_t X, int64_t Top, int64_t Bottom, QRgb Colour);
    template <class F> void Blend(int32_t X, int32_t Y, const TCanvas& Source, F Op);

    TRect ClipRect;
    QRgb Pen;
    QRgb Brush;
};
