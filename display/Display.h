#pragma once
// The instrument's three displays on one engine: the main scope display, the trigger display with
// the band where the trigger fires, and the generator's preview. Each has the seven view layouts,
// a column rate, a column count and a time origin, and redraws at most once a frame-clock tick.
// The info line draws the measured values under each pane.

#include "display/Render.h"
#include "display/View.h"
#include "widgets/Acton.h"
#include "widgets/Colour.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCaptureEngine;
class TDataView;
class TCaptureTrigger;
class TDisplayGrid;
class TDisplayView;
class TDrawGraticule;
class TGratButton;
class TModeGroup;
class TTokenList;

class TDisplayEngine : public TEngine {
public:
    using TEngine::TEngine;

    static constexpr uint8_t DisplaySmooth = 0;
    static constexpr uint8_t DisplaySharp = 1;
    static constexpr uint8_t DisplayPoints = 2;

    static constexpr uint8_t DataEnhanced = 2;
    static constexpr uint8_t DataWideBand = 4;

    // 2 in SMOOTH, else 1.
    int32_t Divisor = 2;
    // 0 RAW DATA, 1 DECIMATED, 2 ENHANCED, 3 MIN MAX, 4 WIDE BAND.
    uint8_t DataMode = 0;
    // 0 SMOOTH, 1 SHARP, 2 POINTS.
    uint8_t DisplayMode = DisplaySmooth;
    // The graticule's settings; none until the cast gives it.
    TDisplayGrid* Grid = nullptr;
    // PixelWidth is not recomputed on resize.
    bool FixedWidth = false;
    int32_t Multiplier = 2;
    // Owned; holds the seven views.
    TLayout* Layout = nullptr;
    // Owned; the time grid of the data views that follow this display.
    TDisplayView* View = nullptr;

    // The seven views, two panes each at most, every pane one cell and not direct.
    virtual void BuildLayouts(TLayoutDefn& Defn);
    // The owned managers of class M, in cast order.
    template <class M> std::vector<M*> Managers() const {
        std::vector<M*> found;
        for (TComponent* child : GetComponents())
            if (auto* man = dynamic_cast<M*>(child)) found.push_back(man);
        return found;
    }
    // Grid setting I, or its default without a grid; never below 1.
    int32_t GridDivisor(int32_t I) const;
    // PixelWidth := overlay width × Multiplier div Divisor, unless FixedWidth.
    void ComputePixelWidth();
    // The engine's resize, then the column count, then Size.
    void Resize(const TRect& Rect) override;
    // A control already sized gets no resize from the toolkit: the bitmaps and the column count
    // take its size here.
    void Activate() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The display's time grid: Rate, PixelWidth and Origin as rate, count and start time. Through it
// the time base learns the display's column count.
class TDisplayView : public TView {
public:
    using TView::TView;

    TDisplayEngine* Display = nullptr;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// "NORMAL, OVERLAY, DECAY" on the capture frame's PhosphorMode panel; its palette is lit while
// the phosphor is at NORMAL.
class TPhosphorMode : public TTokenWidget {
public:
    using TTokenWidget::TTokenWidget;

    static constexpr const char* Vocabulary = "NORMAL,OVERLAY,DECAY";

    TBinaryPalette* Palette = nullptr;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// "SMOOTH, SHARP, POINTS" of one scope mode (its Index) on the capture frame's DisplayMode panel.
class TDisplayMode : public TTokenWidget {
public:
    using TTokenWidget::TTokenWidget;

    static constexpr const char* Vocabulary = "SMOOTH,SHARP,POINTS";

    void Bind() override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Lit while the active display-mode selector is off SMOOTH.
class TDisplayModePalette : public TBinaryPalette {
public:
    using TBinaryPalette::TBinaryPalette;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// What the info line reads of the on-screen values, by vocabulary index of the info keys.
struct TInfoValue {
    std::string Key;
    int32_t ColourEntry = 0;
    std::string Text;
};

class TInfoValues {
public:
    virtual ~TInfoValues() = default;
    // None for an index that holds no value.
    virtual std::optional<TInfoValue> GetInfoValue(int32_t Index) const = 0;
};

// The info line: in the bottom strip of each pane, the values of the pane style's key list in
// equal shares.
class TDrawInfo : public TArtisan {
public:
    using TArtisan::TArtisan;

    static constexpr const char* InfoKeys =
        "TB,BF,FB,BW,FS,FT,TT,TH,TL,TS,SA,SB,SC,SD,VA,VB,VC,VD,VM,VP,MM,MP,TM,TP,FM,FP";
    static const std::array<const char*, 12> ShownKeys;
    // The key list by [pane style][horizontal cursors shown][vertical cursors shown].
    static constexpr int32_t ListTable[5][2][2] = {{{0, 0}, {0, 0}},
                                                   {{4, 6}, {5, 7}},
                                                   {{8, 8}, {9, 9}},
                                                   {{10, 10}, {11, 11}},
                                                   {{0, 0}, {0, 0}}};

    // Owned; list 0's vocabulary is shared by the others.
    std::array<TTokenList*, 12> KeyLists{};
    uint8_t HorizontalShown = 0;
    uint8_t VerticalShown = 0;
    // Not owned; nothing is drawn without it.
    const TInfoValues* Values = nullptr;

    // The cursor panel's Enabled state sets both selectors.
    void SetCursorsShown(bool Shown);
    // The key list of a pane style; none outside 0..4.
    TTokenList* ListOf(uint8_t Style) const;

    bool Draw(uint8_t AStyle) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Where the trigger fires, over the trigger display's time-domain panes: above or below the level
// for a comparator, the matching codes for a band or a pattern.
class TTriggerBand : public TDrawTool {
public:
    using TDrawTool::TDrawTool;

    uint8_t Level = 0;
    uint8_t Mask = 0;
    // 1 rising, -1 falling, 0 the codes that match Level outside Mask.
    int32_t Direction = 0;

    // Takes the capture trigger's current entry and device trigger.
    void Follow(const TCaptureTrigger& Trigger);
    TGrid GetSegments(TPane* APane, uint8_t AStyle) override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TScopeDisplay : public TDisplayEngine {
public:
    using TDisplayEngine::TDisplayEngine;

    // One display-mode selector per scope mode.
    TModeGroup* DisplayModes = nullptr;
    TDisplayModePalette* DisplayModePalette = nullptr;
    TPhosphorMode* PhosphorMode = nullptr;
    TDrawInfo* Info = nullptr;
    TDrawGraticule* Graticule = nullptr;
    TGratButton* GratButton = nullptr;
    // Until the scope's own views come: one data view per channel on this display, following
    // the first capture device.
    static constexpr int32_t InterimChannels = 12;
    static constexpr int32_t InterimDevice = 4;
    std::array<TDataView*, InterimChannels> DataViews{};

    // The one place that chooses the device the interim views follow.
    void FollowDevice(int32_t Device);
    // Margins (4, 4, 5, 4) and a 24-pixel bottom strip for the info line.
    void BuildLayouts(TLayoutDefn& Defn) override;
    // The time origin: Origin, then Point.
    void SetOrigin(double Value);
    // The capture's data mode: DataMode, then Mode.
    void SetDataMode(int32_t Index);
    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TAuxDisplay : public TDisplayEngine {
public:
    using TDisplayEngine::TDisplayEngine;
};

class TTriggerDisplay : public TAuxDisplay {
public:
    using TAuxDisplay::TAuxDisplay;

    // The Source of the current trigger entry.
    int32_t TriggerKind = 0;
    TTriggerBand* Band = nullptr;
    TDrawGraticule* Graticule = nullptr;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void TakeRate(const TCaptureEngine& Engine);
};

class TPreviewDisplay : public TAuxDisplay {
public:
    using TAuxDisplay::TAuxDisplay;

    TDrawGraticule* Graticule = nullptr;

    void Bind() override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// 0 the scope display, 1 the trigger display, 2 the preview; none for any other index.
TDisplayEngine* CreateDisplay(TComponent* Owner, int32_t Index);
