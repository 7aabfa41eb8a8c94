/*
 * Compares nine widget frames with a table of their controls and then exercises the behaviour of
 * single frames. Each frame is built in a window of its own and its designed state is recorded
 * before it is shown; the controls are then found by parent and object name and compared row by
 * row. The table's order counts too, as it is matched against the order of each parent's children.
 * The later tests change button counts, coupling modes, heights and enabled states, and check that
 * neighbouring frames and child controls follow. Layout requests are posted, so tests that read
 * laid-out positions after building or showing something send them first.
 */
#include "widgets/WidgetBand.h"
#include "widgets/WidgetButtons.h"
#include "widgets/WidgetCapture.h"
#include "widgets/WidgetChannel.h"
#include "widgets/WidgetCursor.h"
#include "widgets/WidgetRange.h"
#include "widgets/WidgetTimeBase.h"
#include "widgets/WidgetTrigger.h"
#include "widgets/WidgetWave.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The kind of control that a row expects. IsKind maps each value to a class.
enum TKind { Panel, Button, Shape, Label, Paint, Range };

// Red is in the lowest byte, as in the other colours of the controls: 0x800000 is a dark blue and
// 0x008080 is red and green mixed.
constexpr unsigned Navy = 0x800000, Olive = 0x008080, Silver = 0xC0C0C0;
// Stands for a panel without a colour. It is negative, so it cannot be mistaken for a real colour,
// black included.
constexpr long None = -1;

// One expected control. The position is relative to the parent, and names need to be unique only
// among the children of one parent: Prev and Next occur in several ranges.
struct Row {
    const char* Frame;
    TKind Kind;
    const char* Name;
    const char* Parent; // "" for the frame
    int Left, Top, Width, Height;
    const char* Caption;
    // Group and AllUp are compared for buttons only and Colour for panels only. In other rows
    // their values have no effect.
    int Group;
    // The control's own settings, not their effect. A button inside a hidden panel still has
    // Visible true.
    bool AllUp, Enabled, Visible;
    TAlign Align;
    long Colour;
};

constexpr TAlign N = TAlign::None, Cl = TAlign::Client, T = TAlign::Top, L = TAlign::Left,
                 R = TAlign::Right;

// Every row of the nine layouts, as laid out: aligned children take their parent's room.
const Row Rows[] = {
    {"Buttons", Panel, "Panel", "", 0, 0, 115, 24, "", 0, false, true, true, Cl, None},
    // The template gets group 1, all up and top 2 (the gap) at construction.
    {"Buttons", Button, "Buton", "Panel", 3, 2, 54, 22, "BUTTON", 1, true, false, true, N, None},

    {"Range", Button, "Prev", "", 0, 0, 22, 22, "", 0, false, false, true, L, None},
    {"Range", Button, "Next", "", 101, 0, 22, 22, "", 0, false, false, true, R, None},
    {"Range", Panel, "Display", "", 22, 0, 79, 22, "", 0, false, false, true, N, None},

    {"Channel", Panel, "InputPanel", "", 0, 0, 136, 112, "", 0, false, true, true, Cl, None},
    {"Channel", Shape, "Light", "InputPanel", 6, 8, 15, 15, "", 0, false, true, true, N, None},
    {"Channel", Button, "Enable", "InputPanel", 7, 84, 59, 21, "ON", 1, true, false, true, N, None},
    {"Channel", Range, "InputScale", "InputPanel", 6, 55, 123, 25, "", 0, false, true, true, N,
     None},
    {"Channel", Button, "Prev", "InputScale", 101, 0, 22, 25, "", 0, false, true, true, R, None},
    {"Channel", Button, "Next", "InputScale", 0, 0, 22, 25, "", 0, false, true, true, L, None},
    {"Channel", Panel, "Display", "InputScale", 21, 0, 80, 25, "", 0, false, true, true, N, None},
    {"Channel", Button, "Coupling", "InputPanel", 50, 84, 36, 21, "AC", 99, true, false, true, N,
     None},
    {"Channel", Panel, "ProbeScale", "InputPanel", 94, 6, 35, 20, "", 0, false, true, true, N,
     None},
    {"Channel", Panel, "BNCSource", "InputPanel", 60, 6, 32, 20, "", 0, false, true, true, N, None},
    {"Channel", Panel, "InputOffset", "InputPanel", 70, 29, 59, 23, "", 0, false, true, true, N,
     None},
    {"Channel", Panel, "Title", "InputPanel", 24, 6, 32, 20, "", 0, false, true, true, N, None},
    {"Channel", Button, "Zero", "InputPanel", 70, 84, 59, 21, "ZERO", 99, true, false, true, N,
     None},
    {"Channel", Panel, "InputRange", "InputPanel", 7, 29, 59, 23, "", 0, false, true, true, N,
     None},

    {"Cursor", Panel, "Panel", "", 0, 0, 172, 110, "", 0, false, true, true, R, None},
    {"Cursor", Panel, "IDX", "Panel", 6, 82, 88, 22, "FREQUENCY", 0, false, false, true, N, None},
    {"Cursor", Panel, "XD", "Panel", 6, 56, 88, 22, "PERIOD", 0, false, false, true, N, None},
    {"Cursor", Panel, "XM", "Panel", 6, 31, 88, 22, "-", 0, false, true, true, N, Navy},
    {"Cursor", Panel, "XP", "Panel", 6, 6, 88, 22, "-", 0, false, true, true, N, Navy},
    {"Cursor", Panel, "YP", "Panel", 97, 6, 70, 22, "-", 0, false, true, true, N, Olive},
    {"Cursor", Panel, "YM", "Panel", 97, 31, 70, 22, "-", 0, false, true, true, N, Olive},
    {"Cursor", Panel, "YD", "Panel", 97, 56, 70, 22, "VOLTAGE", 0, false, false, true, N, None},
    {"Cursor", Panel, "DYDX", "Panel", 97, 82, 70, 22, "DV / DT", 0, false, false, true, N, None},

    {"Time", Panel, "TimebasePanel", "", 0, 0, 172, 110, "", 0, false, true, true, Cl, None},
    {"Time", Button, "RepeatButton", "TimebasePanel", 7, 84, 76, 21, "REPEAT", 142, true, false,
     true, N, None},
    {"Time", Button, "TraceButton", "TimebasePanel", 89, 84, 76, 21, "TRACE", 143, true, false,
     true, N, None},
    {"Time", Range, "Value", "TimebasePanel", 7, 55, 158, 25, "", 0, false, true, true, N, None},
    {"Time", Button, "Prev", "Value", 136, 0, 22, 25, "", 0, false, true, true, R, None},
    {"Time", Button, "Next", "Value", 0, 0, 22, 25, "", 0, false, true, true, L, None},
    {"Time", Panel, "Display", "Value", 21, 0, 115, 25, "", 0, false, true, true, N, None},
    {"Time", Panel, "Zoom", "TimebasePanel", 2, 2, 165, 52, "", 0, false, true, true, N, None},
    {"Time", Shape, "Led", "Zoom", 4, 6, 15, 15, "", 0, false, true, true, N, None},
    {"Time", Panel, "Offset", "Zoom", 5, 27, 159, 23, "OFFSET", 0, false, false, true, N, None},
    {"Time", Panel, "Scale", "Zoom", 119, 4, 45, 20, "", 0, false, true, true, N, None},
    {"Time", Panel, "Intro", "Zoom", 71, 4, 45, 20, "", 0, false, true, true, N, None},
    {"Time", Panel, "Frame", "Zoom", 24, 4, 44, 20, "LIVE", 0, false, false, true, N, None},

    {"Trigger", Panel, "TriggerPanel", "", 0, 0, 172, 224, "", 0, false, true, true, T, None},
    {"Trigger", Button, "TriggerModeRising", "TriggerPanel", 6, 200, 48, 18, "RISE", 21, false,
     false, true, N, None},
    {"Trigger", Button, "TriggerModeLevel", "TriggerPanel", 118, 200, 48, 18, "STATE", 78, true,
     false, true, N, None},
    {"Trigger", Button, "TriggerModeFalling", "TriggerPanel", 62, 200, 48, 18, "FALL", 21, false,
     false, true, N, None},
    {"Trigger", Button, "AutoButton", "TriggerPanel", 126, 5, 40, 17, "AUTO", 85, true, false, true,
     N, None},
    {"Trigger", Panel, "TriggerType", "TriggerPanel", 76, 5, 47, 18, "NORM", 0, false, true, true,
     N, Navy},
    {"Trigger", Shape, "TriggerLed", "TriggerPanel", 6, 6, 15, 15, "", 0, false, true, true, N,
     None},
    {"Trigger", Label, "TriggerLabel", "TriggerPanel", 25, 8, 53, 15, "TRIGGER", 0, false, true,
     true, N, None},
    {"Trigger", Panel, "Analog2Panel", "TriggerPanel", 6, 177, 160, 17, "", 0, false, true, false,
     N, None},
    {"Trigger", Button, "AnalogTriggerChA2", "Analog2Panel", 0, 0, 48, 18, "CH A", 8, false, false,
     true, N, None},
    {"Trigger", Button, "AnalogTriggerChB2", "Analog2Panel", 56, 0, 48, 18, "CH B", 8, false, false,
     true, N, None},
    {"Trigger", Button, "DigitalTrigger2", "Analog2Panel", 112, 0, 48, 18, "LOGIC", 8, false, false,
     true, N, None},
    {"Trigger", Panel, "Analog4Panel", "TriggerPanel", 6, 177, 160, 17, "", 0, false, true, false,
     N, None},
    {"Trigger", Button, "AnalogTriggerChA4", "Analog4Panel", 0, 0, 20, 18, "A", 8, false, false,
     true, N, None},
    {"Trigger", Button, "AnalogTriggerChC4", "Analog4Panel", 56, 0, 20, 18, "C", 8, false, false,
     true, N, None},
    {"Trigger", Button, "AnalogTriggerChB4", "Analog4Panel", 28, 0, 20, 18, "B", 8, false, false,
     true, N, None},
    {"Trigger", Button, "AnalogTriggerChD4", "Analog4Panel", 84, 0, 20, 18, "D", 8, false, false,
     true, N, None},
    {"Trigger", Button, "DigitalTrigger4", "Analog4Panel", 112, 0, 48, 18, "LOGIC", 8, false, false,
     true, N, None},
    {"Trigger", Panel, "TriggerConditionDisplay", "TriggerPanel", 6, 152, 77, 20, "-", 0, false,
     true, true, N, 26471},
    {"Trigger", Panel, "Filter", "TriggerPanel", 90, 152, 76, 20, "FILTER", 0, false, false, true,
     N, None},
    {"Trigger", Panel, "TriggerDisplayPanel", "TriggerPanel", 6, 25, 161, 123, "", 0, false, true,
     true, N, None},
    // Inside the 2-pixel bevel, with the bit panel hidden.
    {"Trigger", Paint, "TriggerDisplay", "TriggerDisplayPanel", 2, 2, 157, 119, "", 0, false, true,
     true, Cl, None},
    {"Trigger", Panel, "TriggerBitPanel", "TriggerDisplayPanel", 2, 2, 21, 119, "", 0, false, true,
     false, L, None},
    {"Trigger", Button, "tr8", "TriggerBitPanel", 3, 3, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr7", "TriggerBitPanel", 3, 17, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr6", "TriggerBitPanel", 3, 31, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr5", "TriggerBitPanel", 3, 45, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr4", "TriggerBitPanel", 3, 59, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr3", "TriggerBitPanel", 3, 73, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr2", "TriggerBitPanel", 3, 87, 18, 14, "X", 0, false, false, true, N,
     None},
    {"Trigger", Button, "tr1", "TriggerBitPanel", 3, 101, 18, 14, "X", 0, false, false, true, N,
     None},

    {"Band", Panel, "PanelBand", "", 0, 0, 172, 98, "", 0, false, true, true, Cl, None},
    {"Band", Label, "TitleFrequency", "PanelBand", 35, 8, 126, 17, "FOCUS FREQUENCY", 0, false,
     true, true, N, None},
    {"Band", Label, "TitleBandWidth", "PanelBand", 25, 53, 145, 17, "ANALYSIS BANDWIDTH", 0, false,
     true, true, N, None},
    {"Band", Panel, "DisplayEdge", "PanelBand", 7, 25, 159, 21, "-", 0, false, true, true, N,
     5921370},
    {"Band", Range, "BandWidth", "PanelBand", 6, 69, 158, 21, "", 0, false, true, true, N, None},
    {"Band", Button, "Prev", "BandWidth", 0, 0, 22, 21, "", 0, false, true, true, L, None},
    {"Band", Button, "Next", "BandWidth", 136, 0, 22, 21, "", 0, false, true, true, R, None},
    // Between Prev and Next, off Prev's clicks.
    {"Band", Panel, "Display", "BandWidth", 21, 0, 115, 21, "", 0, false, true, true, N, None},

    {"Capture", Panel, "Panel", "", 0, 0, 172, 110, "", 0, false, true, true, R, None},
    {"Capture", Shape, "Led", "Panel", 6, 8, 15, 15, "", 0, false, true, true, N, None},
    {"Capture", Panel, "SampleRate", "Panel", 88, 31, 78, 22, "-", 0, false, true, true, N, 108},
    {"Capture", Panel, "CaptureDuration", "Panel", 7, 31, 78, 22, "-", 0, false, true, true, N,
     Navy},
    {"Capture", Panel, "DataRecorder", "Panel", 7, 82, 78, 22, "-", 0, false, true, true, N,
     6309217},
    {"Capture", Panel, "DataMode", "Panel", 88, 82, 78, 22, "-", 0, false, true, true, N, 6309217},
    {"Capture", Panel, "DisplayMode", "Panel", 88, 56, 78, 22, "-", 0, false, true, true, N,
     6309217},
    {"Capture", Panel, "PhosphorMode", "Panel", 7, 56, 78, 22, "-", 0, false, true, true, N,
     6309217},
    {"Capture", Panel, "ViewMode", "Panel", 26, 5, 140, 23, "-", 0, false, true, true, N, 6309217},

    {"Wave", Panel, "WavePanel", "", 0, 0, 174, 224, "", 0, false, true, true, Cl, None},
    {"Wave", Shape, "LedWave", "WavePanel", 7, 6, 15, 15, "", 0, false, true, true, N, None},
    {"Wave", Label, "LabelWave", "WavePanel", 34, 8, 138, 15, "FUNCTION GENERATOR", 0, false, true,
     true, N, None},
    {"Wave", Panel, "BorderWaveDisplay", "WavePanel", 6, 25, 161, 123, "", 0, false, true, true, N,
     None},
    {"Wave", Paint, "WaveDisplay", "BorderWaveDisplay", 2, 2, 157, 119, "", 0, false, true, true, N,
     None},
    {"Wave", Panel, "Frequency", "WavePanel", 6, 174, 88, 20, "-", 0, false, true, true, N, Silver},
    {"Wave", Panel, "Symmetry", "WavePanel", 97, 174, 70, 20, "-", 0, false, true, true, N, Silver},
    {"Wave", Panel, "Amplitude", "WavePanel", 6, 198, 88, 20, "-", 0, false, true, true, N, Silver},
    {"Wave", Panel, "Offset", "WavePanel", 97, 198, 70, 20, "-", 0, false, true, true, N, Silver},
    {"Wave", Panel, "Waveform", "WavePanel", 6, 150, 88, 20, "-", 0, false, true, true, N, Silver},
    {"Wave", Panel, "Output", "WavePanel", 97, 150, 70, 20, "-", 0, false, true, true, N, Silver},
};

// What a frame sets up in its constructor, before a window or a layout has acted on it.
struct Design {
    QSize Size;
    bool Enabled, Visible;
};

// The nine frames, each laid out in a shown window of its own.
struct Frames {
    // Owns the windows, and through Qt's parent relation the frames in them. ByName only points
    // into these windows and is valid as long as they are.
    std::map<std::string, std::unique_ptr<QWidget>> Windows;
    std::map<std::string, TFrame*> ByName;
    std::map<std::string, Design> Designed;

    template <class F> void Add(const char* Name) {
        auto window = std::make_unique<QWidget>();
        // Larger than every frame; the largest is 174 by 224.
        window->resize(200, 240);
        auto* frame = new F(window.get());
        // Read before show(), which would wipe out the difference between a frame that starts
        // hidden, as the button column does, and one that does not.
        Designed[Name] = {frame->size(), frame->isEnabled(), !frame->isHidden()};
        frame->show();
        window->show();
        ByName[Name] = frame;
        // Moving the pointer does not move the widget, so the frame's address in ByName stays
        // right.
        Windows[Name] = std::move(window);
    }
    Frames() {
        Add<TFrameButtons>("Buttons");
        Add<TFrameRange>("Range");
        Add<TFrameChannel>("Channel");
        Add<TFrameCursor>("Cursor");
        Add<TFrameTimeBase>("Time");
        Add<TFrameTrigger>("Trigger");
        Add<TFrameBand>("Band");
        Add<TFrameCapture>("Capture");
        Add<TFrameWave>("Wave");
        for (auto& [name, window] : Windows)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get())) << name;
        // Showing the windows only posts layout requests. Sending them now gives the aligned
        // controls their final geometry before a test reads it.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QWidget* Parent(const Row& R) const {
        TFrame* frame = ByName.at(R.Frame);
        // An empty name means the frame itself. Otherwise the whole frame is searched, as a parent
        // may itself be nested, such as InputScale inside InputPanel. The result is null when
        // nothing has that name.
        return *R.Parent ? frame->findChild<QWidget*>(R.Parent) : frame;
    }
    QWidget* Control(const Row& R) const {
        QWidget* parent = Parent(R);
        // Only direct children count, so a control that sits under the wrong parent is reported as
        // missing and not found by accident.
        return parent ? parent->findChild<QWidget*>(R.Name, Qt::FindDirectChildrenOnly) : nullptr;
    }
};

bool IsKind(QWidget* C, TKind Kind) {
    switch (Kind) {
    case Panel:
        // A nested frame would also pass the cast to a panel. It is left out here, so that a range
        // put where the table wants a plain panel is noticed.
        return qobject_cast<TPanel*>(C) && !qobject_cast<TFrame*>(C);
    case Button:
        return qobject_cast<TSpeedButton*>(C);
    case Shape:
        return qobject_cast<TShape*>(C);
    case Label:
        return qobject_cast<QLabel*>(C);
    case Paint:
        return qobject_cast<TPaintBox*>(C);
    case Range:
        return qobject_cast<TFrameRange*>(C);
    }
    return false;
}

TAlign AlignOf(QWidget* C) {
    // The alignment is kept by the parent's layout and not by the control. A parent with no
    // layout, or one of another class, aligns nothing, which reads as None.
    auto* layout = dynamic_cast<TAlignLayout*>(C->parentWidget()->layout());
    return layout ? layout->AlignOf(C) : TAlign::None;
}

} // namespace

TEST(Frames, EveryControlOfTheNineLayouts) {
    Frames f;
    // Two frames differ from the rest: the button column starts hidden and the range starts
    // disabled. The range's width of 123 is its right button's position of 101 plus 22.
    const std::map<std::string, Design> designed = {
        {"Buttons", {{115, 24}, true, false}}, {"Range", {{123, 22}, false, true}},
        {"Channel", {{136, 112}, true, true}}, {"Cursor", {{172, 110}, true, true}},
        {"Time", {{172, 110}, true, true}},    {"Trigger", {{172, 224}, true, true}},
        {"Band", {{172, 98}, true, true}},     {"Capture", {{172, 110}, true, true}},
        {"Wave", {{174, 224}, true, true}},
    };
    for (const auto& [name, d] : designed) {
        EXPECT_EQ(f.Designed[name].Size, d.Size) << name;
        EXPECT_EQ(f.Designed[name].Enabled, d.Enabled) << name;
        EXPECT_EQ(f.Designed[name].Visible, d.Visible) << name;
    }
    std::map<QWidget*, QStringList> order;
    for (const Row& r : Rows) {
        const std::string at = std::string(r.Frame) + "." + r.Name;
        QWidget* c = f.Control(r);
        // Ends the test at the first missing control, as everything below uses the pointer.
        ASSERT_NE(c, nullptr) << at;
        // Collects the names under each parent in table order, for the comparison after this loop.
        order[c->parentWidget()] << r.Name;
        EXPECT_TRUE(IsKind(c, r.Kind)) << at;
        EXPECT_EQ(c->geometry(), QRect(r.Left, r.Top, r.Width, r.Height)) << at;
        EXPECT_EQ(ControlCaption(c), r.Caption) << at;
        // This attribute is set by a control's own setEnabled(false). isEnabled() would also be
        // false below a disabled parent and so could not tell the two apart.
        EXPECT_EQ(!c->testAttribute(Qt::WA_ForceDisabled), r.Enabled) << at;
        // isVisible() would be false for everything inside a hidden panel, such as the buttons of
        // Analog2Panel, although those are not hidden themselves.
        EXPECT_EQ(!c->isHidden(), r.Visible) << at;
        EXPECT_EQ(AlignOf(c), r.Align) << at;
        if (auto* b = qobject_cast<TSpeedButton*>(c)) {
            EXPECT_EQ(b->GroupIndex(), r.Group) << at;
            EXPECT_EQ(b->AllowAllUp(), r.AllUp) << at;
            EXPECT_FALSE(b->Down()) << at;
        }
        if (auto* p = qobject_cast<TPanel*>(c)) {
            // The marker becomes an empty optional, so a panel without a colour is told apart from
            // one set to 0, which is black.
            const std::optional<unsigned> colour =
                r.Colour == None ? std::nullopt : std::optional(static_cast<unsigned>(r.Colour));
            EXPECT_EQ(p->Colour(), colour) << at;
        }
        if (auto* s = qobject_cast<TShape*>(c)) {
            EXPECT_EQ(s->BrushColour(), 0u) << at;
        }
    }
    // Created in table order, so that later rows lie on top.
    for (const auto& [parent, names] : order) {
        // Qt lists children in order of creation. Layouts and unnamed widgets are passed over. As
        // the lists must be equal, a named control that the table lacks under one of these parents
        // fails as well.
        QStringList children;
        for (QObject* o : parent->children())
            if (o->isWidgetType() && !o->objectName().isEmpty()) children << o->objectName();
        EXPECT_EQ(children, names) << parent->objectName().toStdString();
    }
}

TEST(Frames, ArrowsPointOutwards) {
    Frames f;
    struct Case {
        const char* Frame;
        const char* Range;
        Qt::ArrowType Prev, Next;
    };
    // Prev is the left button in the plain range and in the band, but the right one in the channel
    // and time frames. The arrow goes with the side and not with the name.
    for (const Case& c : {Case{"Range", "", Qt::LeftArrow, Qt::RightArrow},
                          Case{"Channel", "InputScale", Qt::RightArrow, Qt::LeftArrow},
                          Case{"Time", "Value", Qt::RightArrow, Qt::LeftArrow},
                          Case{"Band", "BandWidth", Qt::LeftArrow, Qt::RightArrow}}) {
        TFrame* frame = f.ByName.at(c.Frame);
        // An empty name stands for the frame that is a range itself; the others contain one.
        auto* range =
            *c.Range ? frame->findChild<TFrameRange*>(c.Range) : qobject_cast<TFrameRange*>(frame);
        ASSERT_NE(range, nullptr) << c.Frame;
        EXPECT_EQ(range->Prev->arrowType(), c.Prev) << c.Frame;
        EXPECT_EQ(range->Next->arrowType(), c.Next) << c.Frame;
    }
}

TEST(Frames, TheTriggerBitsSitLeftOfTheDisplayInsideTheBevel) {
    Frames f;
    auto* trigger = static_cast<TFrameTrigger*>(f.ByName.at("Trigger"));
    // The bit panel is hidden by design and takes no room until it is shown, so the display has
    // the full width up to this point.
    trigger->TriggerBitPanel->show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(trigger->TriggerBitPanel->geometry(), QRect(2, 2, 21, 119));
    // The display gives up the bit panel's 21 pixels on the left: it starts at 2 + 21 = 23 and
    // keeps 157 - 21 = 136 of its width. The height does not change.
    EXPECT_EQ(trigger->TriggerDisplay->geometry(), QRect(23, 2, 136, 119));
    // The array counts up from tr1, while on screen tr8 is at the top and tr1 at the bottom.
    EXPECT_EQ(trigger->TriggerBits[0]->objectName(), "tr1");
    EXPECT_EQ(trigger->TriggerBits[7]->objectName(), "tr8");
}

TEST(Frames, StepButtonsCountEveryQuickClick) {
    Frames f;
    auto* channel = static_cast<TFrameChannel*>(f.ByName.at("Channel"));
    auto* time = static_cast<TFrameTimeBase*>(f.ByName.at("Time"));
    auto* range = static_cast<TFrameRange*>(f.ByName.at("Range"));
    auto* buttons = static_cast<TFrameButtons*>(f.ByName.at("Buttons"));
    std::vector<TSpeedButton*> fast = {channel->Enable,
                                       channel->Coupling,
                                       channel->InputScale->Prev,
                                       channel->InputScale->Next,
                                       time->RepeatButton,
                                       time->TraceButton,
                                       range->Prev,
                                       range->Next,
                                       buttons->Buton};
    for (QWidget* w : f.ByName.at("Trigger")->findChildren<TSpeedButton*>())
        fast.push_back(static_cast<TSpeedButton*>(w));
    // Nine buttons are listed by hand and twenty found in the trigger frame: four for mode and
    // auto, three and five for the two channel panels, and eight bits. The count keeps the loop
    // from passing because the search found too few.
    EXPECT_EQ(fast.size(), 9u + 20u);
    for (TSpeedButton* b : fast)
        EXPECT_FALSE(b->NoDoubleClicks) << b->objectName().toStdString();
    // The one exception here: two quick presses on Zero count as a single click.
    EXPECT_TRUE(channel->Zero->NoDoubleClicks);
}

namespace {

// Two button columns stacked at the top of a panel, as in the main window.
struct Column {
    QWidget Window;
    // Host and both frames start as children of Window, which is declared first and frees whatever
    // is below it. Place then hands the frames to Host's layout.
    TPanel* Host = new TPanel(&Window);
    TFrameButtons* Mode = new TFrameButtons(&Window);
    TFrameButtons* Tools = new TFrameButtons(&Window);

    Column() {
        Host->resize(115, 300);
        for (TFrameButtons* frame : {Mode, Tools}) {
            // A button frame starts hidden, and a hidden one would take no room in the column.
            frame->show();
            Host->Place(frame, TAlign::Top);
        }
        // Puts the second frame below the first one's designed height of 24, so that the order of
        // the two from top to bottom is plain.
        Tools->move(0, 24);
        Window.show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

} // namespace

TEST(FrameButtons, ClonesTheTemplateAndSizesTheColumn) {
    Column c;
    TFrameButtons& f = *c.Mode;
    TSpeedButton* buton = f.Buton;
    // The template is changed before cloning to show what is copied: tool tip and enabled state
    // pass to the clones, the pressed state does not.
    buton->setToolTip("Scope modes");
    buton->setEnabled(true);
    buton->SetDown(true);
    // Button 0 is the template itself, so a count of three adds two clones.
    EXPECT_EQ(f.GetButton(0), buton);
    f.SetButtonCount(3);
    ASSERT_EQ(f.Buttons.size(), 3u);
    // The heights in this test fit 12 + 24 x count: 84 for three buttons, 60 for two and 12 for
    // none.
    EXPECT_EQ(f.height(), 84);
    EXPECT_FALSE(f.isHidden());
    // The frame below follows the new height.
    EXPECT_EQ(c.Tools->y(), 84);
    for (int i = 1; i < 3; ++i) {
        TSpeedButton* b = f.GetButton(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parentWidget(), f.Panel);
        // Each clone sits 24 below the one before, so at 26 and 50. The last ends at 72, which
        // leaves 12 of the 84 pixels below it.
        EXPECT_EQ(b->geometry(), QRect(3, 2 + i * 24, 54, 22)) << i;
        // Each button has a group of its own, so pressing one does not release another, and each
        // can be let up again.
        EXPECT_EQ(b->GroupIndex(), i + 1);
        EXPECT_TRUE(b->AllowAllUp());
        EXPECT_EQ(b->text(), "BUTTON");
        EXPECT_EQ(b->toolTip(), "Scope modes");
        EXPECT_EQ(b->font(), buton->font());
        EXPECT_EQ(b->icon().isNull(), buton->icon().isNull());
        EXPECT_EQ(b->arrowType(), buton->arrowType());
        EXPECT_TRUE(b->isEnabled());
        EXPECT_FALSE(b->isHidden());
        EXPECT_FALSE(b->NoDoubleClicks);
        EXPECT_FALSE(b->Down());
        EXPECT_FALSE(b->OnClick);
    }
    f.SetButtonCount(2);
    // A smaller count shrinks the frame but keeps the buttons already made, so pointers to them
    // stay valid.
    EXPECT_EQ(f.Buttons.size(), 3u);
    EXPECT_EQ(f.height(), 60);
    EXPECT_EQ(c.Tools->y(), 60);
    // A negative count is taken as 0.
    f.SetButtonCount(-4);
    EXPECT_EQ(f.Count, 0);
    EXPECT_EQ(f.height(), 12);
    // 3 is the first index past the buttons that still exist; a negative index gives null as well.
    for (int i : {3, 4, -1})
        EXPECT_EQ(f.GetButton(i), nullptr) << i;
}

TEST(FrameChannel, CouplingModes) {
    struct Case {
        int Mode;
        const char* Caption;
        int OnWidth, ZeroLeft, ZeroWidth, TitleWidth, ProbeLeft, ProbeWidth;
        bool Source;
    };
    // Zero ends at 129 in each mode, as 89 + 40 or 70 + 59, and so does ProbeScale with 94 + 35 or
    // 70 + 59. At 40 wide, Enable ends at 47 and leaves room for Coupling at 50. The hidden
    // BNCSource makes way for the wider title and probe panels.
    for (const Case& c :
         {Case{0, "AC", 40, 89, 40, 34, 94, 35, true}, Case{1, "RF", 40, 89, 40, 42, 70, 59, false},
          Case{2, "-", 59, 70, 59, 42, 70, 59, false},
          Case{7, "RF", 40, 89, 40, 34, 94, 35, true}}) {
        TFrameChannel f(nullptr);
        // An unknown mode is applied after mode 1 to tell what it changes: the caption stays RF,
        // while title, probe and source panels return to their places of mode 0.
        if (c.Mode == 7) f.SetCouplingMode(1);
        f.SetCouplingMode(c.Mode);
        EXPECT_EQ(f.Coupling->text(), c.Caption) << c.Mode;
        EXPECT_EQ(f.Enable->width(), c.OnWidth) << c.Mode;
        EXPECT_EQ(f.Zero->geometry(), QRect(c.ZeroLeft, 84, c.ZeroWidth, 21)) << c.Mode;
        EXPECT_EQ(f.Title->width(), c.TitleWidth) << c.Mode;
        EXPECT_EQ(f.ProbeScale->geometry(), QRect(c.ProbeLeft, 6, c.ProbeWidth, 20)) << c.Mode;
        // The frame has no window and is never shown, so isVisible() would be false in each case.
        // isHidden() tells what the mode has set.
        EXPECT_EQ(!f.BNCSource->isHidden(), c.Source) << c.Mode;
    }
}

TEST(FrameCursor, ValueAndMeterPanels) {
    TFrameCursor f(nullptr);
    EXPECT_EQ(f.GetCursorPanel(0, 0), f.XM);
    EXPECT_EQ(f.GetCursorPanel(0, 1), f.XP);
    // Column 2 gives the same panel as column 0 on both axes. Past it, and for an axis other than
    // 0 and 1, the answer is null.
    EXPECT_EQ(f.GetCursorPanel(0, 2), f.XM);
    EXPECT_EQ(f.GetCursorPanel(1, 0), f.YM);
    EXPECT_EQ(f.GetCursorPanel(1, 1), f.YP);
    EXPECT_EQ(f.GetCursorPanel(1, 2), f.YM);
    for (auto [axis, column] : {std::pair{-1, 0}, {2, 0}, {0, 3}, {1, -1}})
        EXPECT_EQ(f.GetCursorPanel(axis, column), nullptr) << axis << " " << column;
    // The meter index counts in this order, not in the order in which the frame creates the
    // panels.
    const std::vector<TPanel*> meters = {f.XD, f.YD, f.IDX, f.DYDX};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.GetMeterPanel(i), meters[static_cast<size_t>(i)]);
    EXPECT_EQ(f.GetMeterPanel(-1), nullptr);
    EXPECT_EQ(f.GetMeterPanel(4), nullptr);
}

TEST(FrameTimeBase, TheReducedHeightKeepsTheLowerControls) {
    QWidget window;
    auto* host = new TPanel(&window);
    host->resize(172, 300);
    auto* band = new TFrameBand(&window);
    auto* time = new TFrameTimeBase(&window);
    // The frame placed first gets the bottom edge and the next one lies on top of it. In a host
    // 300 high the time frame therefore starts at 300 - 98 - 110 = 92.
    host->Place(band, TAlign::Bottom);
    host->Place(time, TAlign::Bottom);
    window.show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(time->Heights[0], 110);
    EXPECT_EQ(time->Heights[1], 58);
    ASSERT_EQ(time->y(), 300 - 98 - 110);
    // The second pass shows that switching back and forth does not let the controls drift.
    for (int pass = 0; pass < 2; ++pass) {
        time->SelectHeight(1);
        EXPECT_EQ(time->SelectedHeight, 1);
        EXPECT_EQ(time->height(), 58);
        EXPECT_EQ(time->y(), 300 - 98 - 58);
        // The frame loses 110 - 58 = 52 pixels at the top, so what remains moves up by as much:
        // Value from 55 to 3 and the buttons from 84 to 32. Zoom, which fills the part that goes,
        // is hidden.
        EXPECT_EQ(time->Value->geometry(), QRect(7, 3, 158, 25));
        EXPECT_EQ(time->RepeatButton->y(), 32);
        EXPECT_EQ(time->TraceButton->y(), 32);
        EXPECT_TRUE(time->Zoom->isHidden());
        for (int outside : {-1, 2}) {
            // An index without a height is ignored, and the frame stays as it was.
            time->SelectHeight(outside);
            EXPECT_EQ(time->height(), 58);
            EXPECT_EQ(time->SelectedHeight, 1);
        }
        time->SelectHeight(0);
        EXPECT_EQ(time->height(), 110);
        EXPECT_EQ(time->y(), 300 - 98 - 110);
        EXPECT_EQ(time->Value->y(), 55);
        EXPECT_EQ(time->TraceButton->y(), 84);
        EXPECT_FALSE(time->Zoom->isHidden());
    }
}

TEST(FrameRange, EnablingTakesItsThreeControlsAlong) {
    QWidget window;
    auto* channel = new TFrameChannel(&window);
    auto* designed = new TFrameRange(&window);
    window.show();
    TFrameRange* nested = channel->InputScale;
    // Reads whether each control can be used, in the order Prev, Next, Display.
    auto enabled = [](TFrameRange* r) {
        return std::vector<bool>{r->Prev->isEnabled(), r->Next->isEnabled(),
                                 r->Display->isEnabled()};
    };
    const std::vector<bool> all(3, true), none(3, false);
    // A range on its own starts disabled together with its controls, while the one inside a
    // channel starts enabled.
    EXPECT_EQ(enabled(designed), none);
    designed->setEnabled(true);
    EXPECT_EQ(enabled(designed), all);
    EXPECT_EQ(enabled(nested), all);
    nested->setEnabled(false);
    EXPECT_EQ(enabled(nested), none);
    nested->setEnabled(true);
    EXPECT_EQ(enabled(nested), all);
    // A parent's state is Qt's own business: the frame's explicit one stays as it was.
    nested->Next->setEnabled(false);
    channel->setEnabled(false);
    channel->setEnabled(true);
    EXPECT_EQ(enabled(nested), (std::vector<bool>{true, false, true}));
}
