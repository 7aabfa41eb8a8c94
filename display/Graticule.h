#pragma once
// The graticule: every pane's frame and, while the grid is on, the line set of the pane's style.
// Its grid settings (divisions per axis and pane kind) are also the vertical scales of the data
// drawers and the time base's divisions, so they live in a settings actor of their own.

#include "display/Render.h"
#include "display/Scope.h"

#include <array>
#include <cstdint>

class TGraticule : public TActor {
public:
    using TActor::TActor;

    virtual int32_t GetSetting(int32_t AIndex) const = 0;
    virtual void SetSetting(int32_t AIndex, int32_t Value) = 0;
    // A setting as a count to divide by: one below 1 counts as 1, so no scale divides by zero.
    int32_t GetDivisor(int32_t AIndex) const;
};

// 0 and 1: columns and rows of a time-domain pane; 2: columns of a spectrum or phase pane;
// 3: rows of a power-spectrum pane (20 dB each); 4: rows of a phase pane; 5: lanes of a logic
// pane; 6: unused.
inline constexpr std::array<int32_t, 7> GridDefaults{10, 8, 10, 8, 4, 8, 0};

// Follows its owner graticule drawing's Enable and signals its own.
class TDisplayGrid : public TGraticule {
public:
    using TGraticule::TGraticule;

    std::array<int32_t, GridDefaults.size()> Settings = GridDefaults;

    // Outside 0..6: reads 0, changes nothing.
    int32_t GetSetting(int32_t AIndex) const override;
    void SetSetting(int32_t AIndex, int32_t Value) override;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Drawn in pass 1, on the overlay in window coordinates: the frame always, the grid lines while
// enabled.
class TDrawGraticule : public TDrawGrid {
public:
    using TDrawGrid::TDrawGrid;

    // Owned; made with the display's index.
    TDisplayGrid* Grid = nullptr;
    int32_t Subdivisions = 5;
    // What GetSegments gives: the line set (true) or the frame.
    bool GridOn = false;
    // 1 on an engine with an overlay, else 0; both draw lines.
    uint8_t GridStyle = 0;

    // The frame with style 1, then the line set with GridStyle.
    bool Draw(uint8_t AStyle) override;
    // Nothing for an empty pane rectangle, or for the line set while disabled.
    TGrid GetSegments(TPane* APane, uint8_t AStyle) override;

    // The GRID button of the same index switches the line set on and off.
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The GRID tool button.
class TGratButton : public TToolButton {
public:
    using TToolButton::TToolButton;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
