#include "display/Graticule.h"

#include "kernel/Rounding.h"

#include <algorithm>

namespace {

// No pane is longer than a canvas side, so more lines than that would only overlap; the limit
// keeps the segment list small whatever a setting holds.
constexpr int64_t MostLines = TCanvas::MaxSide;

// Line I of N across From..To, computed in doubles and rounded.
int32_t Position(int32_t From, int32_t To, int64_t I, int64_t N) {
    return RoundToInt(From + static_cast<double>(I) * (static_cast<double>(To) - From) /
                                 static_cast<double>(N));
}

// The frame leaves the corner (r, b) out, as every excluded end point does.
TGrid Frame(const TRect& R) {
    return {{R.Left, R.Top, R.Right, R.Top},
            {R.Right, R.Top, R.Right, R.Bottom},
            {R.Left, R.Bottom, R.Right, R.Bottom},
            {R.Left, R.Top, R.Left, R.Bottom}};
}

// Rows + 1 full-width lines, then Columns + 1 full-height ones, at equal spacing.
void AddLines(TGrid& Grid, const TRect& R, int64_t Rows, int64_t Columns) {
    for (int64_t i = 0; i <= Rows; ++i) {
        const int32_t y = Position(R.Top, R.Bottom, i, Rows);
        Grid.push_back({R.Left, y, R.Right, y});
    }
    for (int64_t i = 0; i <= Columns; ++i) {
        const int32_t x = Position(R.Left, R.Right, i, Columns);
        Grid.push_back({x, R.Top, x, R.Bottom});
    }
}

int64_t Lines(const TGraticule& Grid, int32_t Setting) {
    return std::min<int64_t>(Grid.GetDivisor(Setting), MostLines);
}

// Divisions with ticks of half-length u on the centre lines, S per division; u1 is not raised to
// 1, so very flat panes get shorter ticks.
TGrid TimeLines(const TRect& R, const TGraticule& Grid, int32_t Subdivisions) {
    const int64_t rows = Lines(Grid, 1), columns = Lines(Grid, 0);
    const int64_t s = std::min<int64_t>(Subdivisions, MostLines / std::max(rows, columns));
    TGrid grid;
    AddLines(grid, R, rows, columns);
    if (s <= 0) return grid;
    const int64_t u1 = TruncToInt<int64_t>((static_cast<double>(R.Bottom) - R.Top) / rows / 12);
    const int64_t u2 = std::max<int64_t>(
        TruncToInt<int64_t>((static_cast<double>(R.Right) - R.Left) / columns / 12), 1);
    const int64_t u = (u1 + u2) / 2;
    const int64_t cx = (int64_t{R.Left} + R.Right) / 2, cy = (int64_t{R.Top} + R.Bottom) / 2;
    const int32_t x1 = NarrowToInt<int32_t>(cx - u), x2 = NarrowToInt<int32_t>(cx + u + 1);
    const int32_t y1 = NarrowToInt<int32_t>(cy - u), y2 = NarrowToInt<int32_t>(cy + u + 1);
    for (int64_t j = 0; j <= s * rows; ++j)
        if (j % s != 0) {
            const int32_t y = Position(R.Top, R.Bottom, j, s * rows);
            grid.push_back({x1, y, x2, y});
        }
    for (int64_t j = 0; j <= s * columns; ++j)
        if (j % s != 0) {
            const int32_t x = Position(R.Left, R.Right, j, s * columns);
            grid.push_back({x, y1, x, y2});
        }
    return grid;
}

} // namespace

int32_t TGraticule::GetDivisor(int32_t AIndex) const {
    return std::max(GetSetting(AIndex), 1);
}

// Grid

void TDisplayGrid::Create(TComponent* Owner, int32_t AIndex) {
    TGraticule::Create(Owner, AIndex);
    AcceptMask |= EventBit(evEnable);
}

int32_t TDisplayGrid::GetSetting(int32_t AIndex) const {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= Settings.size()) return 0;
    return Settings[static_cast<size_t>(AIndex)];
}

void TDisplayGrid::SetSetting(int32_t AIndex, int32_t Value) {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= Settings.size()) return;
    Settings[static_cast<size_t>(AIndex)] = Value;
}

void TDisplayGrid::Update(TActor* Sender, TActorEvent Event) {
    TGraticule::Update(Sender, Event);
    if (Event == evEnable && Sender && Sender == OwnerActor()) SetEnabled(Sender->Enabled);
}

// Drawing

void TDrawGraticule::Create(TComponent* Owner, int32_t AIndex) {
    TDrawGrid::Create(Owner, AIndex);
    AcceptMask |= EventBit(evEnable);
    Pass = 1;
    ColourIndex = 3;
    GridStyle = Engine && Engine->UseOverlay ? 1 : 0;
    Grid = Make<TDisplayGrid>(this, Engine ? Engine->Index : Index);
}

void TDrawGraticule::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TDrawGrid::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* button =
            IsMessage<TGratButton>(EventMask({evReset, evChange, evUpdate}), true, Index))
        SetEnabled(button->GetDown());
}

void TGratButton::Create(TComponent* Owner, int32_t AIndex) {
    TToolButton::Create(Owner, AIndex);
    ToolKey = tkGrid;
}

bool TDrawGraticule::Draw(uint8_t) {
    GridOn = false;
    const bool drew = TDrawGrid::Draw(1);
    GridOn = true;
    TDrawGrid::Draw(GridStyle);
    return drew;
}

TGrid TDrawGraticule::GetSegments(TPane* APane, uint8_t) {
    if (!APane) return {};
    const TRect r = APane->GetRect();
    if (r.IsEmpty()) return {};
    if (!GridOn) return Frame(r);
    if (!Enabled) return {};
    TGrid grid;
    switch (APane->Defn.Kind[0]) {
    case 0:
        return TimeLines(r, *Grid, Subdivisions);
    case 1:
        AddLines(grid, r, Lines(*Grid, 3), Lines(*Grid, 2));
        return grid;
    case 2:
        AddLines(grid, r, Lines(*Grid, 4), Lines(*Grid, 2));
        return grid;
    case 3:
        // The lane boundaries; verticals at l, (l + r) / 2 and r.
        AddLines(grid, r, Lines(*Grid, 5), 2);
        return grid;
    default:
        return Frame(r);
    }
}
