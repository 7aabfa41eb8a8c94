#pragma once
// Layered off-screen rendering, the engine of every display. The engine keeps a window-sized
// composite and overlay and the panes of the current view, each with its own bitmap that keeps
// old traces for the OVERLAY and DECAY phosphor modes. Changes only mark layers dirty; the next
// Refresh of the engine redraws once: panes cleared or dimmed, artisans drawn into the panes
// (pass 0) and onto the overlay (pass 1), the layers merged and the window told to repaint.

#include "display/Canvas.h"
#include "kernel/Robot.h"
#include "widgets/Mouse.h"
#include "widgets/Widget.h"

#include <QPoint>

#include <array>
#include <memory>
#include <vector>

class QPainter;
class TArtisan;
class TColourMap;
class TPaintBox;
class TPane;

using TVector = std::vector<QPoint>;
using TVectors = std::vector<TVector>;
using TGrid = std::vector<TRect>;

// Style (graticule lines and data drawer: 0 time-domain analog, 1 power spectrum, 2 phase,
// 3 logic, 4 XY), then the cursor kinds of the horizontal and the vertical axis.
using TPaneKind = std::array<uint8_t, 3>;

// Each channel byte c of a pane under DECAY becomes this table's entry: c as 16 bits (c × 257),
// then (3c >> 2) + 1024, rounded back to 8 bits as Qt converts 16-bit channels.
extern const std::array<uint8_t, 256> DecayTable;
void DecayImage(QImage& Image);

class TDisplay : public TWidget {
public:
    using TWidget::TWidget;
};

class TEngine : public TDisplay {
public:
    using TDisplay::TDisplay;

    static constexpr uint8_t PhosphorNormal = 0;
    static constexpr uint8_t PhosphorOverlay = 1;
    static constexpr uint8_t PhosphorDecay = 2;

    TCanvas Composite;
    // A (0, 0, 1), B (1, 2, 3), C (2, 2, 4), D (3, 0, 5), E (4, 1, 1).
    std::array<TPaneKind, 5> PaneKinds{};
    // Drawing order within a pass: the order the artisans were made in.
    std::vector<TArtisan*> Artists;
    // The panes of the current view.
    std::vector<TPane*> Panes;
    TColourMap* ColourMap = nullptr;
    int32_t ViewIndex = 0;
    TCanvas Overlay;
    bool UseOverlay = true;
    bool TriggerDisplay = false;
    // Bit 1: a redraw is due; bit L: layer L is dirty (1 the traces, 2 every pane cleared).
    uint32_t DirtyFlags = 0;
    uint8_t Phosphor = PhosphorNormal;
    double Rate = 0;
    int32_t PixelWidth = 0;
    double Origin = 0;

    // The bitmaps take Rect's size; the control is left where it is.
    virtual void Resize(const TRect& Rect);
    // Layer 1..31 marks it dirty; 0 redraws when something is dirty.
    void Redraw(int32_t Layer);
    void Paint(QPainter& Painter);
    // PixelWidth / Rate, 0 unless Rate is positive and finite.
    double GetXScale() const;
    void SetView(int32_t Index);
    // A colour-map entry at row 0, level 1; black without a map.
    uint32_t MapColour(int32_t Entry) const;
    TPaintBox* PaintBox() const;

    // Follower hears the engine's events before the engine itself does, so that a Refresh has
    // cleared the drawings' points and stepped the dimmers when the engine redraws.
    void AddFollower(TActor* Follower);
    void AddArtist(TArtisan* Artist);
    void RemoveArtist(TArtisan* Artist);
    void RemovePane(TPane* Pane);

    void Activate() override;
    void Deactivate() override;
    // From the control: its size changed.
    void Changed(void* Sender) override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void HookControl(bool On);
    void FullRedraw();
};

// An actor that draws for the nearest engine among its owners. It follows its engine by
// subscription: once anyone subscribes to an engine, its events reach only its subscribers.
class TScribe : public TRobot {
public:
    using TRobot::TRobot;

    TEngine* Engine = nullptr;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TArtist : public TScribe {
public:
    using TScribe::TScribe;

    // The pane rectangle drawn into: 0 main, 1 right strip, 2 bottom strip, 3 corner.
    uint8_t Part = 0;
};

// Owns drawings: the data and cursor managers.
class TManager : public TArtist {
public:
    using TArtist::TArtist;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// A drawing participant; it joins its engine's artists when made and leaves them when freed.
class TArtisan : public TArtist {
public:
    using TArtist::TArtist;

    uint8_t Pass = 1;
    bool Visible = true;
    // The pane being drawn, during a pass.
    TPane* Pane = nullptr;

    // Style 0 pixels, 1 polyline, 2 filled, 3 the stored one; the base answers whether the
    // engine is enabled.
    virtual bool Draw(uint8_t Style);
    // Draws on every pane of the view when APass is this artisan's; true when it visited one.
    virtual bool DrawPass(uint8_t APass);

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;
};

namespace Render {

class TPainter : public TArtisan {
public:
    using TArtisan::TArtisan;

    uint32_t PenColour = 0;
    uint32_t BrushColour = 0;
    uint8_t Style = 1;
    uint8_t ColourIndex = 3;
    double Intensity = 1.0;

    // Colour ColourIndex (Index when not 0, which becomes it) at row Layer, level 1, scaled by
    // Intensity; black without a colour map.
    virtual uint32_t GetColour(int32_t Layer, int32_t Index);
    // Pen and brush on the pane's canvas.
    bool Draw(uint8_t AStyle) override;

    TCanvas* Canvas() const;
};

} // namespace Render

// Draws the segments (styles 0 and 1) or cells (style 2) that GetSegments gives.
class TDrawGrid : public Render::TPainter {
public:
    using TPainter::TPainter;

    virtual TGrid GetSegments(TPane* APane, uint8_t AStyle) = 0;
    bool Draw(uint8_t AStyle) override;
};

// A grid drawing that draws only while enabled.
class TDrawTool : public TDrawGrid {
public:
    using TDrawGrid::TDrawGrid;

    bool DrawPass(uint8_t APass) override;
};

// Draws point lists. They are emptied on each Refresh of the engine (before it redraws) and
// rebuilt per pane by BuildPoints.
class TDrawing : public Render::TPainter {
public:
    using TPainter::TPainter;

    TVectors Points;
    bool Cleared = false;

    virtual bool AcceptsPane(TPane* APane) = 0;
    virtual void BuildPoints(TPane* APane) = 0;
    virtual void ClearPoints();

    bool Draw(uint8_t AStyle) override;
    bool DrawPass(uint8_t APass) override;
    void Update(TActor* Sender, TActorEvent Event) override;
};

// A cursor marker: value in axis units, position 0..1 across the pane. The mouse focus tracks
// its State; its kind gives the axis.
class TDrawCursor : public TDrawing, public TFocusCursor {
public:
    using TDrawing::TDrawing;

    virtual double GetValue() = 0;
    virtual void SetValue(double Value) = 0;
    virtual double GetPosition() = 0;
    virtual void SetPosition(double Position) = 0;
};

struct TPaneDefn {
    TPaneKind Kind{};
    // Drawn straight onto the overlay, with no bitmap of its own.
    uint8_t Direct = 0;
    QPoint Gap;
    // Columns and rows.
    QPoint Span{1, 1};
};

struct TViewDefn {
    std::vector<TPaneDefn> Panes;
    int32_t Columns = 1;
    int32_t Rows = 1;
};

struct TLayoutDefn {
    std::vector<TViewDefn> Views;
    // The most panes any view uses.
    int32_t PaneCount = 0;
    QPoint Gap;
    TRect Margins;
};

class TPane : public TScribe {
public:
    using TScribe::TScribe;

    TPaneDefn Defn;
    // 0 main area, 1 right strip, 2 bottom strip, 3 corner; in window coordinates.
    std::array<TRect, 4> Rects{};
    // Absent for a direct pane.
    std::unique_ptr<TCanvas> Bitmap;
    uint8_t Pass = 0;
    uint8_t Part = 0;
    uint32_t Background = 0;

    // The four rectangles from the cell and the gap; the bitmap takes the main one's size.
    void SetRect(const TRect& Cell);
    void SetDefn(const TPaneDefn& ADefn);
    // The current part's rectangle; in the bitmap's own coordinates unless drawing directly.
    TRect GetRect() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    TCanvas* GetCanvas() const;
    bool IsDirect() const;
    // The pane's own bitmap, none for a direct pane.
    TCanvas* OwnBitmap() const;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Destroy() override;

private:
    void FitBitmap();
};

// Places the panes of the selected view in a grid of cells; State is the selected view.
class TLayout : public TScribe {
public:
    using TScribe::TScribe;

    TLayoutDefn Defn;
    int32_t PaneCount = 0;
    // Owned.
    std::vector<TPane*> Panes;

    void SetLayout(const TLayoutDefn& ADefn);
    // A view outside the layout changes nothing.
    void SelectView(int32_t View);
    void Arrange();

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    friend class TPane;
    int32_t ViewPaneCount() const;
};

// Fades its owner painter in and out, a step on each Refresh of the engine.
class TDimmer : public TScribe {
public:
    using TScribe::TScribe;

    struct TLevel {
        double Level;
        double Step;
    };

    double Intensity = 0;
    // Set: the painter's Enable and Active are not followed.
    bool Hold = false;
    Render::TPainter* Painter = nullptr;
    // State 0 fades down to 0.6 in steps of 0.012, state 1 up to 1.0 in steps of 1/3.
    std::array<TLevel, 2> Levels{{{0.6, 0.6 / 50}, {1.0, 1.0 / 3}}};

    void RequestState(int32_t S) override;
    // One step towards the level of the state; disables the dimmer when it is reached.
    double Step();

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
