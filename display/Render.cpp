/*
 * Events drive the drawing here. Dirty marks collect in the engine's DirtyFlags until its own
 * evRefresh reaches Update, which then runs one FullRedraw; painting the control afterwards only
 * copies the finished composite. Scribes find their engine through their owners and subscribe
 * ahead of it, so drawings and dimmers have handled a Refresh by the time the redraw begins. The
 * layout decides which panes the engine lists and where they lie, and each artisan sets Part and
 * Pass on a pane before drawing, which selects both the canvas and the coordinate system. Engine,
 * artisans and panes hold plain pointers to each other, so the Destroy methods take an object off
 * those lists before the base runs.
 */
#include "display/Render.h"

#include "widgets/Colour.h"
#include "widgets/Controls.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The result pulls every channel towards a dark grey, not to black: 255 becomes 195 and 0 becomes
// 4. Entries 14 to 17 map to themselves, so repeated decay settles there, bright values stopping
// at 17 and dark ones at 14.
constexpr std::array<uint8_t, 256> MakeDecayTable() {
    std::array<uint8_t, 256> table{};
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t wide = ((3 * (c * 257)) >> 2) + 1024;
        // Subtracting wide >> 8 and adding 0x80 before the shift rounds the 16-bit value to 8
        // bits. For c = 255, wide is 50175, and (50175 - 195 + 128) >> 8 gives 195.
        table[c] = static_cast<uint8_t>((wide - (wide >> 8) + 0x80) >> 8);
    }
    return table;
}

// Callers compute in 64 bits and narrow here, so an extreme coordinate saturates at the int32_t
// limits instead of wrapping.
int32_t Limited(int64_t Value) {
    return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

} // namespace

const std::array<uint8_t, 256> DecayTable = MakeDecayTable();

// Works in place and expects 32-bit pixels, because rows are read as QRgb. Alpha is kept; only the
// three colour channels go through the table.
void DecayImage(QImage& Image) {
    const int width = Image.width(), height = Image.height();
    const qsizetype stride = Image.bytesPerLine();
    uchar* bits = Image.bits();
    for (int y = 0; y < height; ++y) {
        // Rows are found by the byte stride, since a scan line may be longer than width pixels.
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            row[x] = (p & 0xFF000000u) | (uint32_t{DecayTable[(p >> 16) & 0xFF]} << 16) |
                     (uint32_t{DecayTable[(p >> 8) & 0xFF]} << 8) | DecayTable[p & 0xFF];
        }
    }
}

// Engine

void TEngine::Create(TComponent* Owner, int32_t AIndex) {
    TDisplay::Create(Owner, AIndex);
    PaneKinds = {{{0, 0, 1}, {1, 2, 3}, {2, 2, 4}, {3, 0, 5}, {4, 1, 1}}};
    UseOverlay = true;
    AcceptMask |= EventMask({evConfig, evMode, evRefresh, evSize});
}

TPaintBox* TEngine::PaintBox() const {
    return dynamic_cast<TPaintBox*>(Control);
}

// Both callbacks capture this, so they must be cleared before the engine stops serving the
// control. A control that is not a TPaintBox is left alone.
void TEngine::HookControl(bool On) {
    TPaintBox* box = PaintBox();
    if (!box) return;
    if (On) {
        box->OnPaint = [this](TPaintBox*, QPainter& Painter) { Paint(Painter); };
        box->OnResize = [this](TPaintBox* Box) { Changed(Box); };
    } else {
        box->OnPaint = nullptr;
        box->OnResize = nullptr;
    }
}

void TEngine::Activate() {
    TDisplay::Activate();
    // Active is tested after the base call, so the callbacks are set only if activation took
    // effect.
    if (Active) HookControl(true);
}

void TEngine::Deactivate() {
    // Unhooked first, so no paint or resize callback can enter the engine while the base
    // deactivates.
    HookControl(false);
    TDisplay::Deactivate();
}

// The control reports its own size; setting its geometry from here would move a control that
// is not at its parent's origin and report the resize again.
void TEngine::Changed(void* Sender) {
    if (Sender && Sender == Control) {
        Resize({0, 0, Control->width(), Control->height()});
        return;
    }
    TDisplay::Changed(Sender);
}

// An inverted or empty rectangle gives size 0. The difference is taken in 64 bits: Right
// 2147483647 with Left -1 would overflow 32 bits and is limited to 2147483647.
void TEngine::Resize(const TRect& Rect) {
    const int32_t width = Rect.Right > Rect.Left ? Limited(int64_t{Rect.Right} - Rect.Left) : 0;
    const int32_t height = Rect.Bottom > Rect.Top ? Limited(int64_t{Rect.Bottom} - Rect.Top) : 0;
    // The same size keeps the last frame on show.
    if (width == Composite.Width() && height == Composite.Height()) return;
    Composite.SetSize(width, height);
    Overlay.SetSize(width, height);
}

// Copies the last finished frame and draws nothing new, so a repaint between redraws is cheap and
// leaves the dirty marks untouched.
void TEngine::Paint(QPainter& Painter) {
    if (Enabled) Painter.drawImage(0, 0, Composite.Image);
}

// A NaN Rate fails the comparison and an infinite one fails isfinite, so both give 0. PixelWidth
// 500 at Rate 250 gives 2.
double TEngine::GetXScale() const {
    return Rate > 0 && std::isfinite(Rate) ? PixelWidth / Rate : 0;
}

void TEngine::SetView(int32_t Index) {
    if (Index == ViewIndex) return;
    // Stored before the signal because layouts answer evMode by reading ViewIndex.
    ViewIndex = Index;
    Signal(evMode, true);
}

uint32_t TEngine::MapColour(int32_t Entry) const {
    return ColourMap ? ColourMap->LevelColour(Entry, 0, 1) : 0;
}

void TEngine::AddFollower(TActor* Follower) {
    if (Follower == this) return;
    Subscribe(Follower, true);
    if (!Started) return;
    // Leaving and rejoining puts the engine behind the new follower among its subscribers. Before
    // the start this is not needed, as the engine subscribes itself on its own evReset.
    Subscribe(this, false);
    Subscribe(this, true);
}

// A second registration is ignored, so an artisan is not drawn twice in a pass.
void TEngine::AddArtist(TArtisan* Artist) {
    if (std::find(Artists.begin(), Artists.end(), Artist) == Artists.end())
        Artists.push_back(Artist);
}

void TEngine::RemoveArtist(TArtisan* Artist) {
    std::erase(Artists, Artist);
}

void TEngine::RemovePane(TPane* Pane) {
    std::erase(Panes, Pane);
}

// Marking layer 1 sets bit 1 alone (value 2); layer 2 sets 4 | 2 = 6, which also makes FullRedraw
// clear the panes. A disabled engine neither records marks nor redraws.
void TEngine::Redraw(int32_t Layer) {
    if (Layer < 0 || Layer > 31 || !Enabled) return;
    if (Layer > 0)
        DirtyFlags |= (uint32_t{1} << Layer) | 2u;
    else if (DirtyFlags & 2u)
        FullRedraw();
}

void TEngine::FullRedraw() {
    Composite.ResetClip();
    Overlay.ResetClip();
    // With an overlay nothing draws on the composite itself, so its fill, the pane copies and
    // the merge wait until the overlay is done and run as one pass.
    if (UseOverlay)
        Overlay.Fill(MapColour(0));
    else
        Composite.Fill(MapColour(1));
    // Layer 2 forces a clear in any phosphor mode. With PhosphorOverlay and no such mark neither
    // branch runs, so the bitmaps keep their old traces under the new ones.
    if (Phosphor == PhosphorNormal || (DirtyFlags & 4u)) {
        for (TPane* pane : Panes)
            if (TCanvas* bitmap = pane->OwnBitmap()) {
                bitmap->ResetClip();
                bitmap->Fill(pane->Background);
            }
    } else if (Phosphor == PhosphorDecay) {
        for (TPane* pane : Panes)
            if (TCanvas* bitmap = pane->OwnBitmap()) DecayImage(bitmap->Image);
    }
    // By position: an artisan may join or leave while the others draw.
    if (Enabled)
        for (size_t i = 0; i < Artists.size(); ++i)
            Artists[i]->DrawPass(0);
    // Pane bitmaps must be copied after pass 0 has filled them and before pass 1, which draws on
    // the composite itself and would otherwise be covered.
    if (!UseOverlay)
        for (TPane* pane : Panes)
            if (TCanvas* bitmap = pane->OwnBitmap())
                Composite.Copy(pane->Rects[0].Left, pane->Rects[0].Top, *bitmap);
    for (size_t i = 0; i < Artists.size(); ++i)
        Artists[i]->DrawPass(1);
    if (UseOverlay) {
        std::vector<TCanvas::TPlaced> sources;
        for (TPane* pane : Panes)
            if (TCanvas* bitmap = pane->OwnBitmap())
                sources.push_back({pane->Rects[0].Left, pane->Rects[0].Top, bitmap});
        Composite.ResetClip();
        Composite.Compose(MapColour(1), sources, &Overlay);
    }
    if (Control) Control->update();
    // Cleared before the signal, so a layer marked in response to it stays due for the next
    // Refresh.
    DirtyFlags = 0;
    Signal(DefaultEvent, false);
}

void TEngine::Update(TActor* Sender, TActorEvent Event) {
    TDisplay::Update(Sender, Event);
    if (auto* map = IsClassMessage<TColourMap>(EventBit(evReset), true)) {
        // The map is in place before evConfig is raised, since panes answer that event by taking
        // their background from MapColour.
        ColourMap = map;
        SetPending(evConfig, false);
    } else if (IsMessageWhere<TDimmer>(EventBit(evUpdate), [this](TDimmer* Dimmer, TActorEvent) {
                   // Dimmers of other engines are ignored; a step of one of this engine's own
                   // makes the traces due for redrawing.
                   return Dimmer->Engine == this;
               })) {
        Redraw(1);
    } else if (IsMessage<TEngine>(EventBit(evReset), MessageSender == this, -1)) {
        // Its scribes subscribe, and the engine still hears its own Refresh.
        Subscribe(this, true);
    } else if (IsMessage<TEngine>(EventBit(evRefresh), MessageSender == this, -1)) {
        // The tree saw the Refresh first: drawings have cleared their points, dimmers stepped.
        Redraw(0);
    }
}

// Scribes

void TScribe::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    for (TActor* up = OwnerActor(); up; up = up->OwnerActor())
        if (auto* engine = dynamic_cast<TEngine*>(up)) {
            Engine = engine;
            break;
        }
    // Made after its engine's Reset.
    if (Engine && Engine->Started) Engine->AddFollower(this);
}

void TScribe::Update(TActor* Sender, TActorEvent Event) {
    TRobot::Update(Sender, Event);
    if (Engine && Sender == Engine && Event == evReset) Engine->AddFollower(this);
}

void TManager::Create(TComponent* Owner, int32_t AIndex) {
    TArtist::Create(Owner, AIndex);
    AcceptMask |= EventBit(evEnable);
}

// Registration follows the base call because that is where Engine is found.
void TArtisan::Create(TComponent* Owner, int32_t AIndex) {
    TArtist::Create(Owner, AIndex);
    if (Engine) Engine->AddArtist(this);
}

void TArtisan::Destroy() {
    if (Engine) Engine->RemoveArtist(this);
    TArtist::Destroy();
}

bool TArtisan::Draw(uint8_t) {
    return Engine && Engine->Enabled;
}

// The result tells whether a pane was visited, not whether Draw succeeded on it. Pane is set only
// inside the loop, so Canvas() gives null outside a pass.
bool TArtisan::DrawPass(uint8_t APass) {
    if (!Engine || !Engine->Enabled || APass != Pass) return false;
    bool visited = false;
    for (size_t i = 0; i < Engine->Panes.size(); ++i) {
        Pane = Engine->Panes[i];
        // Part and Pass must be set before Draw, because GetCanvas and GetRect depend on them. A
        // pass 0 artisan with Part 1, for example, draws on the engine's canvas in window
        // coordinates, not in the pane's bitmap.
        Pane->Part = Part;
        Pane->Pass = APass;
        Draw(3);
        visited = true;
    }
    Pane = nullptr;
    return visited;
}

// Index 0 means "keep the current colour", so entry 0 cannot be selected this way. A new index is
// remembered even when there is no map.
uint32_t Render::TPainter::GetColour(int32_t Layer, int32_t Index) {
    if (Index != 0) ColourIndex = static_cast<uint8_t>(Index);
    if (!Engine || !Engine->ColourMap) return 0;
    return ScaleColour(Engine->ColourMap->LevelColour(ColourIndex, Layer, 1), Intensity);
}

TCanvas* Render::TPainter::Canvas() const {
    return Pane ? Pane->GetCanvas() : nullptr;
}

// One-pixel solid lines and plain pixels are all the canvas draws, whatever the style.
bool Render::TPainter::Draw(uint8_t AStyle) {
    TCanvas* canvas = Canvas();
    if (!TArtisan::Draw(AStyle) || !canvas) return false;
    // Style 3 asks for the stored style; any other value replaces it for later calls too.
    if (AStyle != 3) Style = AStyle;
    PenColour = GetColour(0, 0);
    BrushColour = GetColour(1, 0);
    canvas->SetPenColour(PenColour);
    canvas->SetBrushColour(BrushColour);
    return true;
}

// Uses Style, not AStyle, because the base call has already resolved 3. In the line styles a TRect
// holds two end points, not an area.
bool TDrawGrid::Draw(uint8_t AStyle) {
    if (!TPainter::Draw(AStyle)) return false;
    TCanvas* canvas = Canvas();
    for (const TRect& r : GetSegments(Pane, Style)) {
        if (Style == 2)
            canvas->FillRect(r);
        else
            canvas->Line(r.Left, r.Top, r.Right, r.Bottom);
    }
    return true;
}

bool TDrawTool::DrawPass(uint8_t APass) {
    return Enabled && TDrawGrid::DrawPass(APass);
}

// Cleared avoids repeated work until DrawPass has visited a pane again.
void TDrawing::ClearPoints() {
    if (Cleared) return;
    Points.clear();
    Cleared = true;
}

// All lists that BuildPoints leaves in Points are drawn on this pane. Nothing is emptied here
// between panes, so lists from an earlier pane of the same pass are drawn again unless BuildPoints
// removes them.
bool TDrawing::Draw(uint8_t AStyle) {
    if (!Visible || !Pane || !AcceptsPane(Pane) || !TPainter::Draw(AStyle)) return false;
    BuildPoints(Pane);
    TCanvas* canvas = Canvas();
    for (const TVector& points : Points) {
        if (Style == 2) {
            canvas->Polygon(points);
        } else if (Style == 1) {
            canvas->Polyline(points);
        } else {
            canvas->Pixels(points);
        }
    }
    return true;
}

bool TDrawing::DrawPass(uint8_t APass) {
    const bool drew = TPainter::DrawPass(APass);
    if (drew) Cleared = false;
    return drew;
}

void TDrawing::Update(TActor* Sender, TActorEvent Event) {
    TPainter::Update(Sender, Event);
    // A drawing that is both hidden and disabled keeps its points.
    if ((Visible || Enabled) &&
        IsMessage<TEngine>(EventBit(evRefresh), MessageSender == Engine, -1))
        ClearPoints();
}

// Panes

void TPane::SetRect(const TRect& Cell) {
    const int32_t gx = Defn.Gap.x(), gy = Defn.Gap.y();
    Rects.fill(Cell);
    Rects[0].Right = Limited(int64_t{Cell.Right} - gx);
    Rects[0].Bottom = Limited(int64_t{Cell.Bottom} - gy);
    Rects[1].Left = Rects[0].Right;
    Rects[1].Bottom = Rects[0].Bottom;
    Rects[2].Top = Rects[0].Bottom;
    Rects[2].Right = Rects[0].Right;
    Rects[3].Left = Rects[0].Right;
    Rects[3].Top = Rects[0].Bottom;
    FitBitmap();
}

// A new size starts from the background.
void TPane::FitBitmap() {
    if (!Bitmap) return;
    const int32_t width = std::max(Rects[0].Right - Rects[0].Left, 0);
    const int32_t height = std::max(Rects[0].Bottom - Rects[0].Top, 0);
    // An unchanged size returns early so that accumulated traces survive a new arrangement.
    if (Bitmap->Width() == width && Bitmap->Height() == height) return;
    Bitmap->SetSize(width, height);
    Bitmap->Fill(Background);
}

// A pane that turns direct keeps its bitmap, but OwnBitmap hides it until a later definition uses
// it again.
void TPane::SetDefn(const TPaneDefn& ADefn) {
    Defn = ADefn;
    if (!Defn.Direct && !Bitmap) {
        Bitmap = std::make_unique<TCanvas>();
        if (Engine) Bitmap->TakeTools(Engine->Overlay);
        FitBitmap();
    }
    Part = 0;
}

// The bitmap covers only the main area, so strips and the corner go to the engine's canvas, as
// does everything in pass 1.
bool TPane::IsDirect() const {
    return Pass == 1 || Part != 0 || Defn.Direct != 0;
}

TCanvas* TPane::OwnBitmap() const {
    return Defn.Direct ? nullptr : Bitmap.get();
}

// Main rectangle (100, 50, 300, 200) comes back as (0, 0, 200, 150) when drawing into the bitmap,
// and unchanged when direct. This must agree with GetCanvas, or drawings land at the wrong offset.
TRect TPane::GetRect() const {
    const TRect r = Rects[std::min<size_t>(Part, Rects.size() - 1)];
    if (IsDirect()) return r;
    return {0, 0, std::max(r.Right - r.Left, 0), std::max(r.Bottom - r.Top, 0)};
}

int32_t TPane::GetWidth() const {
    const TRect r = GetRect();
    return std::max(r.Right - r.Left, 0);
}

int32_t TPane::GetHeight() const {
    const TRect r = GetRect();
    return std::max(r.Bottom - r.Top, 0);
}

TCanvas* TPane::GetCanvas() const {
    if (TCanvas* own = OwnBitmap(); own && !IsDirect()) return own;
    if (!Engine) return nullptr;
    return Engine->UseOverlay ? &Engine->Overlay : &Engine->Composite;
}

void TPane::Update(TActor* Sender, TActorEvent Event) {
    TScribe::Update(Sender, Event);
    // The new background shows at the next fill; nothing is repainted here.
    if (Engine && IsMessage<TEngine>(EventBit(evConfig), MessageSender == Engine, -1))
        Background = Engine->MapColour(2);
}

void TPane::Destroy() {
    if (Engine) Engine->RemovePane(this);
    // The layout's list is pruned while the owner can still be reached, before the base destroys
    // the scribe.
    if (auto* layout = dynamic_cast<TLayout*>(OwnerActor())) std::erase(layout->Panes, this);
    TScribe::Destroy();
}

// Layout

void TLayout::SetLayout(const TLayoutDefn& ADefn) {
    Defn = ADefn;
    for (TViewDefn& view : Defn.Views)
        for (TPaneDefn& pane : view.Panes)
            pane.Gap = Defn.Gap;
    PaneCount = std::max(Defn.PaneCount, 0);
    while (static_cast<int32_t>(Panes.size()) < PaneCount) {
        TPane* pane = Make<TPane>(this, static_cast<int32_t>(Panes.size()));
        pane->Handler = this;
        Panes.push_back(pane);
    }
    SelectView(0);
}

int32_t TLayout::ViewPaneCount() const {
    if (State < 0 || static_cast<size_t>(State) >= Defn.Views.size()) return 0;
    const size_t n = std::min({Defn.Views[static_cast<size_t>(State)].Panes.size(),
                               static_cast<size_t>(PaneCount), Panes.size()});
    return static_cast<int32_t>(n);
}

void TLayout::SelectView(int32_t View) {
    if (View < 0 || static_cast<size_t>(View) >= Defn.Views.size()) return;
    const TViewDefn& view = Defn.Views[static_cast<size_t>(View)];
    const size_t n = std::min({view.Panes.size(), static_cast<size_t>(PaneCount), Panes.size()});
    for (size_t i = 0; i < n; ++i)
        Panes[i]->SetDefn(view.Panes[i]);
    // The engine sees just the panes this view uses, so the others are neither cleared nor drawn.
    if (Engine) Engine->Panes.assign(Panes.begin(), Panes.begin() + static_cast<ptrdiff_t>(n));
    // State has to change before Arrange, which looks up the view through it.
    SetState(View, false);
    Arrange();
}

// Cells are walked row by row, left to right; each free one takes the next pane, whose span
// (clipped to the table) is marked taken. Panes left without a cell get an empty rectangle.
void TLayout::Arrange() {
    const int32_t n = ViewPaneCount();
    if (n == 0 || !Engine) return;
    const TViewDefn& view = Defn.Views[static_cast<size_t>(State)];
    const int64_t columns = std::max(view.Columns, 1);
    const int64_t rows = std::max(view.Rows, 1);
    const TRect& m = Defn.Margins;
    const int64_t width = int64_t{Engine->Overlay.Width()} - m.Left - m.Right;
    const int64_t height = int64_t{Engine->Overlay.Height()} - m.Top - m.Bottom;
    // Integer division leaves the remainder unused at the right and bottom: 800 pixels in 3
    // columns give cells of 266 and 2 spare pixels.
    const int64_t cellWidth = std::max<int64_t>(width, 0) / columns;
    const int64_t cellHeight = std::max<int64_t>(height, 0) / rows;
    std::vector<bool> taken;
    int32_t next = 0;
    for (int64_t r = 0; r < rows && next < n; ++r)
        for (int64_t c = 0; c < columns && next < n; ++c) {
            if (taken.empty()) taken.assign(static_cast<size_t>(columns * rows), false);
            if (taken[static_cast<size_t>(r * columns + c)]) continue;
            TPane* pane = Panes[static_cast<size_t>(next++)];
            // At least one cell and no more than remain: a span of 3 starting at column 2 of 4
            // becomes 2.
            const int64_t spanColumns = std::clamp<int64_t>(pane->Defn.Span.x(), 1, columns - c);
            const int64_t spanRows = std::clamp<int64_t>(pane->Defn.Span.y(), 1, rows - r);
            for (int64_t y = r; y < r + spanRows; ++y)
                for (int64_t x = c; x < c + spanColumns; ++x)
                    taken[static_cast<size_t>(y * columns + x)] = true;
            const int64_t left = m.Left + c * cellWidth, top = m.Top + r * cellHeight;
            pane->SetRect({Limited(left), Limited(top), Limited(left + spanColumns * cellWidth),
                           Limited(top + spanRows * cellHeight)});
        }
    while (next < n)
        Panes[static_cast<size_t>(next++)]->SetRect({});
}

void TLayout::Update(TActor* Sender, TActorEvent Event) {
    TScribe::Update(Sender, Event);
    if (!Engine || MessageSender != Engine) return;
    // A mode change reselects the view and so also arranges it; a size change only moves the
    // panes.
    if (MessageEvent == evMode)
        SelectView(Engine->ViewIndex);
    else if (MessageEvent == evSize)
        Arrange();
}

// Dimmer

void TDimmer::Create(TComponent* Owner, int32_t AIndex) {
    TScribe::Create(Owner, AIndex);
    // The engine listens for this event from its dimmers and marks the traces dirty.
    DefaultEvent = evUpdate;
    Painter = dynamic_cast<Render::TPainter*>(OwnerActor());
    // The painter's Enable is what the dimmer follows.
    if (Painter) Painter->AcceptMask |= EventBit(evEnable);
}

// Enabling restarts the stepping that Step ended. The current state or one without a level is
// ignored, so repeated requests do not disturb a running fade.
void TDimmer::RequestState(int32_t S) {
    if (S < 0 || static_cast<size_t>(S) >= Levels.size() || S == State) return;
    SetEnabled(true);
    SetState(S, false);
}

// The last step lands exactly on the level, which makes the equality test below dependable. Up
// from 0.6 gives about 0.933, then 1.0; down from 1.0 takes 34 steps, the last going from about
// 0.604 to 0.6. A non-finite intensity jumps straight to the level.
double TDimmer::Step() {
    const TLevel& level = Levels[State > 0 ? 1 : 0];
    double i = Intensity;
    if (!std::isfinite(i))
        i = level.Level;
    else if (i > level.Level)
        i = i - level.Step >= level.Level ? std::min(i - level.Step, 1.0) : level.Level;
    else if (i < level.Level)
        i = std::clamp(i + level.Step, 0.0, level.Level);
    Intensity = i;
    if (i == level.Level) SetEnabled(false);
    SetPending(DefaultEvent, false);
    return i;
}

void TDimmer::Update(TActor* Sender, TActorEvent Event) {
    TScribe::Update(Sender, Event);
    if (!Painter) return;
    if (Enabled && Engine && IsMessage<TEngine>(EventBit(evRefresh), MessageSender == Engine, -1)) {
        // Step may disable the dimmer, so the Enabled test after it detects that the fade has just
        // ended.
        Painter->Intensity = Step();
        // Hidden once a fade down has ended.
        if (!Hold && !Enabled && State == 0) Painter->Visible = false;
    } else if (!Hold && MessageSender == Painter &&
               (MessageEvent == evEnable || MessageEvent == evActivate)) {
        if (Painter->Enabled || Painter->Active) {
            RequestState(1);
            // Shown at once so the rise is visible, whereas on the way down the painter stays
            // visible until the fade is over.
            Painter->Visible = true;
        } else {
            RequestState(0);
        }
    }
}
