#pragma once
// The colour scheme that shows state on the panels: 34 base colours and a 2 x 3 table of
// brightness factors (row 0 text, row 1 background; levels 0 bright, 1 normal, 2 dim). A palette
// picks a base colour and a level for its current entry; a colour widget paints its control's
// caption and background from its palette. Colours are 0xBBGGRR.

#include "widgets/Widget.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int BaseColourCount = 34;
extern const std::array<uint32_t, BaseColourCount> BaseColours;
extern const std::array<double, 2> RowFactors;
extern const std::array<double, 3> LevelFactors;

// Each of C's red, green and blue bytes times F, rounded and limited to 0..255.
uint32_t ScaleColour(uint32_t C, double F);

class TColourMap : public TActor {
public:
    using TActor::TActor;

    static constexpr int Count = BaseColourCount;

    std::array<uint32_t, Count> Colours{};
    std::array<std::array<double, 3>, 2> Factors{};

    // Colour I, with I limited to 0..Count - 1.
    uint32_t GetColour(int32_t I) const;
    // Colour I scaled by the factor at [Row, Level], each limited to the table.
    uint32_t LevelColour(int32_t I, int32_t Row, int32_t Level) const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The running instrument's colour map.
class TScopeColour : public TColourMap {
public:
    using TColourMap::TColourMap;
};

class TPalette : public TActor {
public:
    struct TEntry {
        uint8_t Colour;
        uint8_t Level;
    };

    using TActor::TActor;

    // The map last seen to reset or update; none before.
    TColourMap* ColourMap = nullptr;
    int32_t Entry = 0;
    std::vector<TEntry> Entries;

    virtual int32_t GetEntry() const { return Entry; }
    // Row 0 text, 1 background, of the entry at GetEntry (entry 0 for one outside the entries),
    // scaled again by Scale unless it is 1.0; 0 without a colour map.
    uint32_t GetColour(int32_t Row, double Scale) const;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// Entry 1 (level 1) while enabled, entry 0 (level 2) while disabled. Under a value widget it is
// enabled exactly while the widget's value is at its default; Frozen stops that.
class TBinaryPalette : public TPalette {
public:
    explicit TBinaryPalette(TComponent* Owner, int AIndex = 0);

    bool Frozen = false;

    int32_t GetEntry() const override { return Enabled ? 1 : 0; }
    // The base colour is the index modulo the base colours.
    void SetIndex(int32_t Value) override;
    void Update(TActor* Sender, TActorEvent Event) override;
};

// Three levels of one mode colour, chosen by Enabled, the mode and Flag.
class TModePalette : public TPalette {
public:
    explicit TModePalette(TComponent* Owner, int AIndex = 0);

    // Entries by [Enabled][mode][Flag]; a mode above 1 reads as 1.
    static const int32_t EntryTable[2][2][2];
    // Position i holds base colour i mod 16 + 18.
    std::array<uint8_t, 32> ModeColours{};
    uint8_t Mode = 0;

    int32_t GetEntry() const override;
    // The mode colour is the index modulo the mode colours.
    void SetIndex(int32_t Value) override;
};

// Paints its control's caption (row 0) and background (row 1) from its palette, whose events it
// receives. A control that is not a panel, or a palette without a colour map, is left as it is.
// The palette is made before the widget (it is the argument of CreateWithPalette) and outlives it.
class TColorWidget : public TWidget {
public:
    using TWidget::TWidget;

    TPalette* Palette = nullptr;

    // A colour widget with index -1 that follows APalette.
    static TColorWidget* CreateWithPalette(TComponent* Owner, TPalette* APalette);
    void SetPalette(TPalette* APalette);

    void Refresh() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Destroy() override;

private:
    void ReleasePalette();
};
