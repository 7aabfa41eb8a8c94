/*
 * Works out panel colours from state and repaints when that state changes. A palette picks an
 * entry, the colour map scales its base colour by row and level, and the colour widget puts row 0
 * on the caption and row 1 on the background of its panel. Palettes hold the map whose reset or
 * update they last received and notify after a change; the widget is its palette's Handler while
 * it follows it. Until a map has arrived, the panel keeps its colours.
 */
#include "widgets/Colour.h"

#include "kernel/Director.h"
#include "kernel/Rounding.h"
#include "kernel/SysDefs.h"
#include "widgets/Acton.h"
#include "widgets/Controls.h"

#include <algorithm>

const std::array<uint32_t, BaseColourCount> BaseColours = {
    0x000000, 0x202020, 0x101010, 0x3C3C3C, 0x404040, 0x443838, 0x383844, 0x7C7C7C, 0x28B0FF,
    0xA4FFC8, 0xF0F0F0, 0x0088CC, 0x00FF00, 0x0000FF, 0xFFFF00, 0x8A8AFF, 0xF2AEF4, 0xA2C5EF,
    0x00FFFF, 0x00FF00, 0xFFD000, 0xFC30FF, 0x00FFFF, 0x00FF00, 0x66C7FF, 0xFC30FF, 0xFFFFFF,
    0x3365AB, 0x0000FF, 0x24AFFF, 0x00FFFF, 0x76DD00, 0xF6C700, 0xFF00FF};
const std::array<double, 2> RowFactors = {1.0, 0.525};
const std::array<double, 3> LevelFactors = {1.25, 1.0, 0.7};

namespace {

// The entry's position in a table of Size, limited to it.
size_t Limited(int32_t I, size_t Size) {
    // Limiting in 64 bits before the cast turns -1 into 0 rather than a huge size_t; 40 in a table
    // of 34 gives 33. Size must be at least 1.
    return static_cast<size_t>(std::clamp<int64_t>(I, 0, static_cast<int64_t>(Size) - 1));
}

// I modulo N, never negative.
uint8_t Modulo(int32_t I, int32_t N) {
    // The C++ remainder keeps the sign of I: -1 % 34 is -1, and adding 34 before the second
    // remainder gives 33. N must be positive and at most 256 to fit the result.
    return static_cast<uint8_t>((I % N + N) % N);
}

} // namespace

uint32_t ScaleColour(uint32_t C, double F) {
    uint32_t scaled = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Limiting each byte keeps an overflow out of its neighbour: 0xFF times 1.25 would be 319
        // and becomes 255. Bits 24 to 31 are dropped.
        const int32_t byte = RoundToInt(static_cast<double>((C >> shift) & 0xFF) * F);
        scaled |= static_cast<uint32_t>(std::clamp(byte, 0, 255)) << shift;
    }
    return scaled;
}

void TColourMap::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // A dim background, row 1 and level 2, gets 0.7 * 0.525 = 0.3675.
    for (size_t r = 0; r < Factors.size(); ++r)
        for (size_t c = 0; c < Factors[r].size(); ++c)
            Factors[r][c] = LevelFactors[c] * RowFactors[r];
    Colours = BaseColours;
}

uint32_t TColourMap::GetColour(int32_t I) const {
    return Colours[Limited(I, Colours.size())];
}

uint32_t TColourMap::LevelColour(int32_t I, int32_t Row, int32_t Level) const {
    const auto& row = Factors[Limited(Row, Factors.size())];
    return ScaleColour(GetColour(I), row[Limited(Level, row.size())]);
}

uint32_t TPalette::GetColour(int32_t Row, double Scale) const {
    if (!ColourMap || Entries.empty()) return 0;
    const int32_t at = GetEntry();
    const TEntry& e = Entries[at >= 0 && static_cast<size_t>(at) < Entries.size() ? at : 0];
    // The level is applied and limited before Scale: a bright text byte of 255 stays 255, so a
    // Scale of 0.2 gives 51, not 64.
    const uint32_t c = ColourMap->LevelColour(e.Colour, Row, e.Level);
    return Scale == 1.0 ? c : ScaleColour(c, Scale);
}

void TPalette::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    if (auto* map = IsClassMessage<TColourMap>(EventMask({evReset, evUpdate}), true)) {
        ColourMap = map;
        Notify(this, evDefault);
    }
}

TBinaryPalette::TBinaryPalette(TComponent* Owner, int AIndex) : TPalette(Owner, AIndex) {
    Entries = {{0, 2}, {0, 1}};
}

void TBinaryPalette::SetIndex(int32_t Value) {
    TPalette::SetIndex(Value);
    for (TEntry& e : Entries)
        e.Colour = Modulo(Value, BaseColourCount);
}

// A token widget compares its token; values that reach their default through arithmetic count
// as at the default.
void TBinaryPalette::Update(TActor* Sender, TActorEvent Event) {
    TPalette::Update(Sender, Event);
    // Frozen stops only the tracking of the default; the base call above has already taken a new
    // map.
    if (Frozen) return;
    constexpr TEventMask events =
        EventMask({evReset, evChange, evUpdate, evSelect, evActive, evStatus, evRefresh});
    auto* owner = dynamic_cast<TRealWidget*>(OwnerActor());
    if (!owner || !IsClassMessage<TRealWidget>(events, MessageSender == owner)) return;
    auto* token = dynamic_cast<TTokenWidget*>(owner);
    const bool atDefault = token ? token->GetToken() == owner->GetDefault()
                                 : SameValue(owner->GetValue(), owner->GetDefault());
    if (Enabled == atDefault) return;
    // Set before the notification, because receivers read the entry through Enabled.
    Enabled = atDefault;
    Notify(this, evDefault);
}

// Disabled always gives entry 0, dim. Enabled with Flag gives entry 2, bright; without Flag, mode
// 0 gives entry 1, normal, and a higher mode entry 0.
const int32_t TModePalette::EntryTable[2][2][2] = {{{0, 0}, {0, 0}}, {{1, 2}, {0, 2}}};

TModePalette::TModePalette(TComponent* Owner, int AIndex) : TPalette(Owner, AIndex) {
    Entries = {{0, 2}, {0, 1}, {0, 0}};
    // Positions 0 to 15 hold 18 to 33, the last base colour, and 16 to 31 repeat them.
    for (size_t i = 0; i < ModeColours.size(); ++i)
        ModeColours[i] = static_cast<uint8_t>(i % 16 + 18);
}

int32_t TModePalette::GetEntry() const {
    return EntryTable[Enabled ? 1 : 0][Mode > 0 ? 1 : 0][Flag ? 1 : 0];
}

void TModePalette::SetIndex(int32_t Value) {
    TPalette::SetIndex(Value);
    for (TEntry& e : Entries)
        e.Colour = ModeColours[Modulo(Value, static_cast<int32_t>(ModeColours.size()))];
}

TColorWidget* TColorWidget::CreateWithPalette(TComponent* Owner, TPalette* APalette) {
    auto* widget = Make<TColorWidget>(Owner, -1);
    widget->SetPalette(APalette);
    return widget;
}

void TColorWidget::SetPalette(TPalette* APalette) {
    ReleasePalette();
    Palette = APalette;
    if (Palette) Palette->Handler = this;
}

// A palette that this widget no longer follows sends its events to the director again.
void TColorWidget::ReleasePalette() {
    // A palette that another widget has since taken over keeps that widget as its Handler.
    if (Palette && Palette->Handler == this) Palette->Handler = Director;
}

// The panel repaints only when a colour changes.
void TColorWidget::Refresh() {
    auto* panel = dynamic_cast<TPanel*>(Control);
    // Without a map GetColour returns 0, which would paint the panel black.
    if (!panel || !Palette || !Palette->ColourMap) return;
    panel->SetFontColour(Palette->GetColour(0, 1.0));
    panel->SetColour(Palette->GetColour(1, 1.0));
}

void TColorWidget::Update(TActor* Sender, TActorEvent Event) {
    TWidget::Update(Sender, Event);
    if (Palette &&
        IsMessage<TPalette>(EventMask({evReset, evUpdate, evEnable}), MessageSender == Palette, -1))
        Refresh();
}

void TColorWidget::Destroy() {
    // Must come before the base tears the widget down, or the palette would go on sending events
    // to it.
    ReleasePalette();
    TWidget::Destroy();
}
