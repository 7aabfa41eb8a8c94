/*
 * Drives the mode switch, tool row, view selectors, a range widget and the device list through the
 * widgets of a test form. A test sets the scope model's masks and Start activates the director; a
 * click on a mode button then changes the switch's state, and the groups that follow the switch
 * select the member for that mode. Later changes of the model reach the rows through a signal. The
 * device tests write a probe file before Start, because starting opens the devices named in it.
 */
#include "display/Scope.h"

#include "acquisition/KyrManager.h"
#include "kernel/ManualApplication.h"
#include "kernel/SIUnit.h"
#include "kernel/Words.h"
#include "link/KyrConManFile.h"
#include "link/KyrSpec.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "scope/Machine.h"
#include "scope/ScopeModel.h"
#include "support/Environment.h"
#include "support/FakePty.h"
#include "support/TempDir.h"
#include "support/TestDirector.h"
#include "widgets/Controls.h"
#include "widgets/MainForm.h"
#include "widgets/WidgetRange.h"

#include <QAction>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The frames that the switch, the rows and the view selectors bind to.
class TTestForm : public TMainForm {
public:
    TTestForm() {
        ModeFrame = new TFrameButtons(this);
        ToolsFrame = new TFrameButtons(this);
        CaptureFrame = new TFrameCapture(this);
        StatusBar = new QStatusBar(this);
    }
};

// App and Form are members and so outlive the components: the destructor body frees D, and the
// components with it, before the members are destroyed.
struct ModesFixture : ::testing::Test {
    TManualApplication App;
    TTestForm Form;
    TTestDirector* D = nullptr;
    TScopeModel* Model = nullptr;
    TScopeDevices* Devices = nullptr;
    TSwitch* Switch = nullptr;
    TScopeTools* Tools = nullptr;

    // In the instrument's order.
    explicit ModesFixture(bool WithDevices = false) {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        D->Form = &Form;
        Model = Make<TScopeModel>(D, 0);
        Make<TScopeColour>(D, 0);
        if (WithDevices) Devices = Make<TScopeDevices>(D, 0);
        Switch = Make<TSwitch>(D, 0);
        Tools = Make<TScopeTools>(D, 0);
    }
    ~ModesFixture() override {
        // A test that powers off by itself leaves null here through std::exchange, so the director
        // is not freed twice.
        if (D) TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    // Starts with a model that allows the modes of Mask.
    void Start(int32_t Mask) {
        Model->ModeMask = Mask;
        // With the model's starting flags a mask of 0xFF would come out as 0x1F; the full set lets
        // BAND, SSO and SCAN through as well. Both fields are written before Activate so that the
        // first build of the mode row sees them.
        Model->Flags = 0x1FFF;
        D->Activate();
    }
    // The tests write the model's fields directly, and that notifies nobody; the rows rebuild on
    // this signal.
    void ModelUpdate() { Model->Signal(evUpdate, true); }

    std::vector<std::string> Captions(TFrameButtons* Frame) const {
        std::vector<std::string> captions;
        for (int i = 0; i < Frame->Count; ++i)
            captions.push_back(ControlCaption(Frame->GetButton(i)).toStdString());
        return captions;
    }
    TViewMode* View(int Mode) const {
        // The group keeps a slot for each mode, so the mode number is the index. The result is
        // null for an empty slot or a member of another class.
        return dynamic_cast<TViewMode*>(Switch->Views->Members[static_cast<size_t>(Mode)]);
    }
    TViewMode* ActiveView() const { return dynamic_cast<TViewMode*>(Switch->Views->Selected); }
    void ClickViewPanel() {
        TPanel* panel = Form.CaptureFrame->ViewMode;
        TControlHooks::Of(panel).OnClick(panel);
    }
    std::string ViewCaption() const { return Form.CaptureFrame->ViewMode->Caption().toStdString(); }
};

using TWords = std::vector<std::string>;

TEST(ScopeModeRecords, TheTableAndTheStates) {
    const std::vector<std::array<int, 5>> expected{
        {0, 0, 0, 0, 0}, {2, 1, 0, 1, 1}, {3, 2, 0, 2, 2}, {4, 3, 0, 3, 2},
        {7, 4, 0, 4, 0}, {0, 5, 1, 5, 3}, {6, 6, 0, 6, 4}, {5, 7, 0, 7, 0},
    };
    static_assert(sizeof(TScopeModeRecord) == 5);
    for (int m = 0; m < ScopeModeCount; ++m) {
        const TScopeModeRecord& r = ScopeModeRecords[static_cast<size_t>(m)];
        EXPECT_EQ((std::array<int, 5>{r.AcquisitionMode, r.TimeGroup, r.TimeBaseMode,
                                      r.TimeWidgetKind, r.TimeValueKind}),
                  expected[static_cast<size_t>(m)])
            << m;
        EXPECT_EQ(ScopeModeStates[static_cast<size_t>(m)], m);
    }
    EXPECT_EQ(ModeButtonCount, 6);
    EXPECT_EQ(ToolButtonCount, 10);
}

TEST_F(ModesFixture, TheSwitchStartsInScopeAndReadsItsOwnRecords) {
    Start(0xFF);
    EXPECT_EQ(Switch->GetState(), smScope);
    EXPECT_EQ(Switch->GetModeCount(), 8);
    EXPECT_EQ(ActiveView(), View(smScope));
    // With all modes allowed the buttons carry modes 0 to 5 in order, so button 5 is BAND. Button
    // and mode numbers part as soon as a lower mode is masked out.
    Form.ModeFrame->GetButton(5)->click();
    EXPECT_EQ(Switch->ScopeMode, smBand);
    EXPECT_EQ(Switch->GetState(), smBand);
    EXPECT_EQ(Switch->GetTimeGroup(), 5);
    EXPECT_EQ(Switch->GetTimeBaseMode(), 1);
    // A number outside 0 to 7 gives the record of the current mode, here BAND. Comparing addresses
    // proves it is the same record and not an equal one.
    for (int outside : {8, -1, 1000})
        EXPECT_EQ(&Switch->GetModeRecord(outside), &Switch->GetModeRecord(smBand)) << outside;
    EXPECT_EQ(Switch->GetModeRecord(smWave).AcquisitionMode, 7);

    struct TCase {
        std::vector<int> Members;
        int Mode;
    };
    // Capability 5 or 6 gives CHOP acquisition mode 1, otherwise it is 2. Members 4 and 7 are the
    // neighbours on either side, and running them after a 1 shows that the mode is set back.
    for (const TCase& c : {TCase{{}, 2}, TCase{{5}, 1}, TCase{{6}, 1}, TCase{{4, 7}, 2}}) {
        TKyrCapabilities capabilities;
        for (int m : c.Members)
            capabilities.set(static_cast<size_t>(m));
        Switch->SetChopMode(capabilities);
        EXPECT_EQ(Switch->GetModeRecord(smChop).AcquisitionMode, c.Mode);
    }
    // Each switch keeps its own copy.
    EXPECT_EQ(ScopeModeRecords[smChop].AcquisitionMode, 2);
}

TEST_F(ModesFixture, WithoutChopTheSecondButtonIsMixed) {
    // Seven modes are left for six buttons: the modes after CHOP move up one, SSO takes the sixth
    // button and SCAN finds no room.
    Start(0xFF & ~(1 << smChop));
    EXPECT_EQ(Captions(Form.ModeFrame), (TWords{"SCOPE", "MIXED", "LOGIC", "WAVE", "BAND", "SSO"}));
    Form.ModeFrame->GetButton(1)->click();
    EXPECT_EQ(Switch->GetState(), smMixed);
    EXPECT_EQ(ActiveView(), View(smMixed));
    EXPECT_EQ(ViewCaption(), "MIXED SIGNAL SCOPE");
    EXPECT_FALSE(View(smScope)->Active);
}

TEST_F(ModesFixture, TheFrameShowsAtMostSixModes) {
    struct TCase {
        int32_t Mask;
        TWords Shown;
    };
    Start(0xFF);
    // 0xC1 is bits 0, 6 and 7. SSO and SCAN get buttons there because the modes before them are
    // absent; under 0xFF the row is full at BAND.
    for (const TCase& c : {
             TCase{0xFF, {"SCOPE", "CHOP", "MIXED", "LOGIC", "WAVE", "BAND"}},
             TCase{0x01, {"SCOPE"}},
             TCase{0xC1, {"SCOPE", "SSO", "SCAN"}},
         }) {
        Model->ModeMask = c.Mask;
        ModelUpdate();
        EXPECT_EQ(Captions(Form.ModeFrame), c.Shown) << c.Mask;
        const int n = static_cast<int>(c.Shown.size());
        EXPECT_EQ(Switch->Modes->GetCount(), n);
        const TSpeedButton* first = Form.ModeFrame->GetButton(0);
        // Each shown button takes its height plus 2, with the top offset of the first and 10 more
        // added once. For three buttons 20 high starting at 8 that is 3 * 22 + 8 + 10 = 84.
        EXPECT_EQ(Form.ModeFrame->height(), n * (first->height() + 2) + first->y() + 10);
        // The form is not shown, so isVisible would be false for each button; isVisibleTo asks
        // whether the button would appear if the form were.
        for (int i = 0; i < ModeButtonCount; ++i)
            EXPECT_EQ(Form.ModeFrame->GetButton(i)->isVisibleTo(&Form), i < n) << c.Mask << i;
    }
}

// A rebuild keeps the mode the user chose while it is shown; then SCOPE.
TEST_F(ModesFixture, ARebuildKeepsTheSelectedMode) {
    Start(0xFF);
    Form.ModeFrame->GetButton(2)->click();
    ASSERT_EQ(Switch->GetState(), smMixed);
    // Without CHOP the MIXED button moves from 2 to 1. The selection has to follow the mode, since
    // keeping index 2 would silently switch to LOGIC.
    Model->ModeMask = 0xFF & ~(1 << smChop);
    ModelUpdate();
    EXPECT_EQ(Switch->GetState(), smMixed);
    EXPECT_EQ(Switch->Modes->GetItemIndex(), 1);
    EXPECT_TRUE(Form.ModeFrame->GetButton(1)->Down());
    EXPECT_FALSE(Form.ModeFrame->GetButton(2)->Down());
    Model->ModeMask = 0x01;
    ModelUpdate();
    EXPECT_EQ(Switch->GetState(), smScope);
    EXPECT_TRUE(Form.ModeFrame->GetButton(0)->Down());
    // A second Reset of the model gives the same row.
    Model->Signal(evReset, false);
    EXPECT_EQ(Captions(Form.ModeFrame), TWords{"SCOPE"});
    // No selection leaves the mode alone.
    Model->ModeMask = 0xFF;
    ModelUpdate();
    Form.ModeFrame->GetButton(3)->click();
    Switch->Modes->SetItemIndex(-1);
    Switch->Modes->Notify(Switch->Modes, evDefault);
    EXPECT_EQ(Switch->GetState(), smLogic);
    EXPECT_EQ(Switch->ScopeMode, smLogic);
}

TEST_F(ModesFixture, TheToolRowShowsTheModelsOptions) {
    Start(0x01);
    EXPECT_EQ(Form.ToolsFrame->Count, 0);
    EXPECT_EQ(Tools->GetCount(), 0);
    auto* cursor = Make<TToolButton>(D, 0);
    cursor->ToolKey = tkCursor;
    auto* grid = Make<TToolButton>(D, 0);
    grid->ToolKey = tkGrid;
    for (TToolButton* b : {cursor, grid}) {
        b->SetEnabled(true);
        b->Activate();
    }
    struct TCase {
        int32_t Options;
        TWords Shown;
    };
    for (const TCase& c : {
             TCase{0x2F, {"MACRO", "CURSOR", "GRID", "SAVE", "WAVE"}},
             TCase{
                 0x3FF,
                 {"MACRO", "CURSOR", "GRID", "SAVE", "LOAD", "WAVE", "CAL", "POD", "HIDE", "LOG"}},
             TCase{0x300, {"HIDE", "LOG"}},
             TCase{0x0, {}},
             TCase{0x0C, {"GRID", "SAVE"}},
         }) {
        Model->Options = c.Options;
        ModelUpdate();
        // The captions come from the option bits and need no TToolButton behind them: MACRO and
        // SAVE appear though this test made just CURSOR and GRID.
        EXPECT_EQ(Captions(Form.ToolsFrame), c.Shown) << c.Options;
        EXPECT_EQ(Tools->GetItemIndex(), -1);
    }
    // GRID moved to the first button; CURSOR, hidden, kept the button it had.
    EXPECT_EQ(grid->Control, Form.ToolsFrame->GetButton(0));
    EXPECT_EQ(cursor->Control, Form.ToolsFrame->GetButton(1));
    Model->Options = 0x06;
    ModelUpdate();
    // The two toggle on their own, and the widgets follow.
    Form.ToolsFrame->GetButton(0)->click();
    Form.ToolsFrame->GetButton(1)->click();
    EXPECT_TRUE(cursor->GetDown());
    EXPECT_TRUE(grid->GetDown());
    Form.ToolsFrame->GetButton(0)->click();
    EXPECT_FALSE(cursor->GetDown());
    EXPECT_TRUE(grid->GetDown());
    // A rebuild puts the down state back on the button.
    Model->Options = 0x04;
    ModelUpdate();
    // Button 0 was CURSOR's and had been released, while GRID was down on button 1. A rebuild that
    // moved the caption alone would leave the button up.
    EXPECT_TRUE(Form.ToolsFrame->GetButton(0)->Down());
    EXPECT_EQ(grid->Control, Form.ToolsFrame->GetButton(0));
}

TEST_F(ModesFixture, EachModeOffersItsViews) {
    Start(0xFF);
    const std::vector<TWords> expected{
        {"OSCILLOSCOPE", "MIXED DOMAIN SCOPE", "SPECTRUM ANALYZER", "VECTORSCOPE",
         "PHASE ANALYZER"},
        {"OSCILLOSCOPE", "MIXED DOMAIN SCOPE", "SPECTRUM ANALYZER", "VECTORSCOPE",
         "PHASE ANALYZER"},
        {"MIXED SIGNAL SCOPE", "LOGIC ANALYZER", "OSCILLOSCOPE"},
        {"LOGIC ANALYZER"},
        {"OSCILLOSCOPE", "MIXED DOMAIN SCOPE", "SPECTRUM ANALYZER", "VECTORSCOPE",
         "PHASE ANALYZER"},
        {"SPECTRUM ANALYZER", "MIXED DOMAIN SCOPE", "OSCILLOSCOPE", "PHASE ANALYZER"},
        {"OSCILLOSCOPE", "MIXED DOMAIN SCOPE", "SPECTRUM ANALYZER", "VECTORSCOPE",
         "PHASE ANALYZER"},
        {"OSCILLOSCOPE", "MIXED DOMAIN SCOPE", "SPECTRUM ANALYZER", "VECTORSCOPE",
         "MIXED SIGNAL SCOPE", "LOGIC ANALYZER"},
    };
    // GetView gives the number of the view itself, not its place in the mode's list: MIXED SIGNAL
    // SCOPE is 3, LOGIC ANALYZER 2 and SPECTRUM ANALYZER 4, though each of them comes first in its
    // own mode, at item index 0.
    const std::vector<int> firstView{0, 0, 3, 2, 0, 4, 0, 0};
    for (int m = 0; m < ScopeModeCount; ++m) {
        TViewMode* view = View(m);
        ASSERT_TRUE(view) << m;
        EXPECT_EQ(view->Index, m);
        EXPECT_EQ(SplitCommaText(view->Tokens->Tokens->GetWords()),
                  expected[static_cast<size_t>(m)])
            << m;
        EXPECT_EQ(view->GetItemIndex(), 0);
        EXPECT_EQ(view->GetView(), firstView[static_cast<size_t>(m)]);
        EXPECT_EQ(view->Menu->ItemCount(),
                  static_cast<int>(expected[static_cast<size_t>(m)].size()));
    }
    // LOGIC's only view stays on a click.
    Form.ModeFrame->GetButton(smLogic)->click();
    ASSERT_EQ(ActiveView(), View(smLogic));
    EXPECT_EQ(ViewCaption(), "LOGIC ANALYZER");
    ClickViewPanel();
    EXPECT_EQ(View(smLogic)->GetView(), 2);
    EXPECT_EQ(ViewCaption(), "LOGIC ANALYZER");
}

TEST_F(ModesFixture, ClicksToggleTheFirstTwoViewsAndTheMenuChooses) {
    Start(0xFF);
    TViewMode* view = View(smScope);
    ASSERT_TRUE(view->Active);
    auto* colour = Form.CaptureFrame->ViewMode;
    TPalette* palette = nullptr;
    for (TComponent* c : Switch->Views->GetComponents())
        if (auto* p = dynamic_cast<TViewModePalette*>(c)) palette = p;
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->GetEntry(), 0);
    const auto defaultColour = colour->Colour();
    // Two empty colours compare equal, so without a value here the later match would prove
    // nothing.
    EXPECT_TRUE(defaultColour.has_value());

    ClickViewPanel();
    // The first two entries of SCOPE's list are views 0 and 6, and a click swaps between them.
    // Palette entry 1 goes with the second view and, below, with VECTORSCOPE too.
    EXPECT_EQ(view->GetView(), 6);
    EXPECT_EQ(ViewCaption(), "MIXED DOMAIN SCOPE");
    EXPECT_EQ(palette->GetEntry(), 1);
    EXPECT_NE(colour->Colour(), defaultColour);
    ClickViewPanel();
    EXPECT_EQ(view->GetName(), "OSCILLOSCOPE");
    EXPECT_EQ(palette->GetEntry(), 0);
    EXPECT_EQ(colour->Colour(), defaultColour);
    view->Menu->Item(3)->trigger();
    EXPECT_EQ(ViewCaption(), "VECTORSCOPE");
    EXPECT_EQ(view->GetView(), 1);
    EXPECT_EQ(palette->GetEntry(), 1);
    // VECTORSCOPE is item 3, outside the pair that clicks swap, so the click goes back to item 0
    // and not on to item 4.
    ClickViewPanel();
    EXPECT_EQ(ViewCaption(), "OSCILLOSCOPE");
    EXPECT_EQ(view->Menu->GetItemIndex(), 0);
}

TEST_F(ModesFixture, TheModeGroupMovesTheViewPanelToTheNewMode) {
    Start(0xFF);
    ClickViewPanel();
    ASSERT_EQ(View(smScope)->GetView(), 6);
    Form.ModeFrame->GetButton(smBand)->click();
    EXPECT_FALSE(View(smScope)->Active);
    EXPECT_TRUE(View(smBand)->Active);
    EXPECT_EQ(ViewCaption(), "SPECTRUM ANALYZER");
    // Clicks reach the new mode's selector only.
    ClickViewPanel();
    // BAND went from 4 to 6. SCOPE was on 6 already, and a click that had reached both would have
    // swapped it back to 0.
    EXPECT_EQ(View(smBand)->GetView(), 6);
    EXPECT_EQ(View(smScope)->GetView(), 6);
    ClickViewPanel();
    EXPECT_EQ(View(smBand)->GetView(), 4);
    EXPECT_EQ(View(smScope)->GetView(), 6);
    Form.ModeFrame->GetButton(smScope)->click();
    EXPECT_EQ(ViewCaption(), "MIXED DOMAIN SCOPE");
}

TEST_F(ModesFixture, AModeMaskMakesOnlyItsMembers) {
    // 0x09 is bits 0 and 3. The group still has eight slots so that a mode number can index it;
    // slots outside the mask stay null, and switching to such a mode selects nothing.
    auto* group = Make<TModeGroup>(D, -1, 0x09, MemberClassOf<TViewMode>);
    ASSERT_EQ(group->Count(), 8);
    for (int m = 0; m < ScopeModeCount; ++m)
        EXPECT_EQ(group->Members[static_cast<size_t>(m)] != nullptr, m == 0 || m == 3) << m;
    Start(0xFF);
    Form.ModeFrame->GetButton(smMixed)->click();
    EXPECT_EQ(group->Selected, nullptr);
    Form.ModeFrame->GetButton(smLogic)->click();
    EXPECT_EQ(group->Selected, group->Members[3]);
}

TEST_F(ModesFixture, AContextGroupFollowsTheSwitch) {
    auto* group = Make<TContextGroup>(D, 0);
    // Members 0 to 2 answer to SCOPE, CHOP and MIXED. LOGIC is 3, past the end, so changing to it
    // deactivates the old member and selects none.
    for (int m = 0; m < 3; ++m)
        group->Add(Make<TActor>(D, m));
    Start(0xFF);
    EXPECT_EQ(group->SelectedIndex, 0);
    EXPECT_TRUE(group->Members[0]->Active);
    Form.ModeFrame->GetButton(smMixed)->click();
    EXPECT_EQ(group->SelectedIndex, 2);
    EXPECT_FALSE(group->Members[0]->Active);
    EXPECT_TRUE(group->Members[2]->Active);
    Form.ModeFrame->GetButton(smLogic)->click();
    EXPECT_EQ(group->Selected, nullptr);
    EXPECT_FALSE(group->Members[2]->Active);
}

TSIVarTable Steps(const std::vector<double>& Values) {
    TSIVarTable table = TSIVarTable::CreateTable(SINoPrefix, Values);
    table.Unit = "s";
    table.UpdateRange();
    return table;
}

// Bound to a range frame of its own.
template <class W> class TOnFrame : public W {
public:
    using W::W;
    // The frame travels through a static because Bind takes no argument. It has to be set before
    // Bind runs, and each W has its own.
    static TFrameRange* Next;
    void Bind() override {
        this->SetControl(Next);
        W::Bind();
    }
};
template <class W> TFrameRange* TOnFrame<W>::Next = nullptr;

TEST_F(ModesFixture, AFrameRangeWidgetStepsOnItsFrame) {
    TFrameRange& frame = *new TFrameRange(&Form);
    TOnFrame<TClickRangeWidget>::Next = &frame;
    auto* widget = TClickRangeWidget::CreateKeyed<TOnFrame<TClickRangeWidget>>(D, 3, 0);
    widget->SetTable(Steps({1e-3, 2e-3, 5e-3}));
    widget->BuildMenu();
    widget->SetItemIndex(0);
    EXPECT_EQ(widget->Key, 3);
    ASSERT_TRUE(widget->ClickActon);
    EXPECT_FALSE(widget->ClickActon->SingleClick);
    EXPECT_EQ(widget->ClickActon->Control, frame.Display);
    EXPECT_EQ(widget->Menu->Control, frame.Display);
    EXPECT_EQ(widget->Menu->ItemCount(), 3);
    frame.setEnabled(false);
    D->Activate();
    EXPECT_TRUE(frame.isEnabled());
    widget->Refresh();
    // The index runs from 0 to 2 and the button at an end is off: Prev at 0, and Next once two
    // clicks have reached 2.
    EXPECT_FALSE(frame.Prev->isEnabled());
    frame.Next->click();
    EXPECT_EQ(widget->GetItemIndex(), 1);
    frame.Next->click();
    EXPECT_EQ(widget->GetItemIndex(), 2);
    EXPECT_FALSE(frame.Next->isEnabled());
    frame.Prev->click();
    EXPECT_EQ(widget->GetItemIndex(), 1);
    widget->Signal(evChange, true);
    EXPECT_EQ(frame.Display->Caption().toStdString(), widget->GetName());
    // At index 1 Next would be usable, so its being off here comes from Deactivate and not from
    // the end of the table.
    widget->Deactivate();
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_FALSE(frame.Next->isEnabled());
    widget->Activate();
    EXPECT_TRUE(frame.Display->isEnabled());
}

} // namespace

namespace {

// The instrument's device side over the probe file of a user folder of its own; fallbacks that
// reach nothing off this machine.
struct DevicesFixture : ModesFixture {
    TTempDir Temp;
    TEnvironment HomeVar{"HOME", (Temp / "home").c_str()};
    TEnvironment ConfigVar{"XDG_CONFIG_HOME", (Temp / "xdg").c_str()};
    // Copied before the constructor body replaces the two globals, so the destructor can give them
    // back to the tests that follow.
    TKyrServerAlias SavedAlias = KyrServerAliases[0];
    std::string SavedGroup = KyrMulticastGroup;
    TFakePty Silent;

    // The base makes the components before this class sets the environment. That is early enough,
    // since the devices are opened when Start activates the director.
    DevicesFixture() : ModesFixture(true) {
        KyrServerAliases[0] = {"SERVER", "", ""};
        KyrMulticastGroup = "127.0.0.2";
    }
    ~DevicesFixture() override {
        KyrServerAliases[0] = SavedAlias;
        KyrMulticastGroup = SavedGroup;
    }
    // A link that opens without identifying, to a device that gives no ID: no driver.
    void ProbeSilent() {
        Silent.Protocol.SetModelID("");
        Probe("TTY:" + Silent.Name() + ":115200:-\n");
    }
    void Probe(const std::string& Lines) {
        const std::string dir = Temp / "xdg/korvane";
        std::filesystem::create_directories(dir);
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // written out before Start reads it.
        std::ofstream(dir + "/" + KyrProbeFileName) << Lines;
    }
    std::vector<int32_t> Indexes() const {
        std::vector<int32_t> indexes;
        for (TDevice* device : Devices->Devices)
            indexes.push_back(device->Index);
        return indexes;
    }
};

} // namespace

TEST_F(DevicesFixture, TheModelsLimitOpensOneDeviceAtIndexFour) {
    Probe("NIL:QM022600\nNIL:QM010803\n");
    Start(0xFF);
    // The file names two devices and the limit lets one through, the first. Capture devices count
    // from 4; indexes 0 to 2 belong to the scope, trigger and frame buffer devices.
    ASSERT_EQ(Indexes(), std::vector<int32_t>{4});
    EXPECT_EQ(Devices->ScopeDevice->Index, 0);
    EXPECT_EQ(Devices->TriggerDevice->Index, 1);
    EXPECT_EQ(Devices->FrameBuffer->Index, 2);
    EXPECT_EQ(Devices->WaveDevice, nullptr);
    EXPECT_EQ(Devices->DriverManager->GetCount(), 1);
    EXPECT_EQ(Devices->Selected, 0);
    EXPECT_TRUE(Devices->Devices[0]->Active);
    EXPECT_TRUE(Devices->Devices[0]->Enabled);
    ASSERT_NE(Devices->DeviceModel, nullptr);
    EXPECT_TRUE(Devices->DeviceModel->Active);
    // The connected captions of the modes this model has (no CHOP, no LOGIC), on the mode the
    // switch was in.
    EXPECT_EQ(Captions(Form.ModeFrame), (TWords{"SCOPE", "MIXED", "WAVE", "BAND", "RF", "SCAN"}));
    // The index words keep all eight modes by number, whatever the buttons show. With a device
    // connected CHOP reads DUAL and SSO reads RF.
    EXPECT_EQ(SplitCommaText(Switch->Modes->GetIndexWords()),
              (TWords{"SCOPE", "DUAL", "MIXED", "LOGIC", "WAVE", "BAND", "RF", "SCAN"}));
    EXPECT_EQ(Switch->GetState(), smScope);
    EXPECT_TRUE(Form.ModeFrame->GetButton(0)->Down());
    EXPECT_EQ(Devices->Master->GetCount(), 1);
    EXPECT_EQ(Devices->Master->GetName(), Devices->Devices[0]->GetName());
    EXPECT_EQ(Devices->Master->GetItemIndex(), 0);
    const auto& capabilities =
        dynamic_cast<TCaptureDevice*>(Devices->Devices[0])->GetModel()->Capabilities;
    EXPECT_EQ(Switch->GetModeRecord(smChop).AcquisitionMode,
              capabilities[5] || capabilities[6] ? 1 : 2);
    // A second Reset of the scope model opens the devices again, to the same list and row.
    Model->Signal(evReset, false);
    ASSERT_EQ(Indexes(), std::vector<int32_t>{4});
    EXPECT_TRUE(Devices->Devices[0]->Enabled);
    EXPECT_EQ(Devices->Master->GetCount(), 1);
    EXPECT_EQ(Captions(Form.ModeFrame), (TWords{"SCOPE", "MIXED", "WAVE", "BAND", "RF", "SCAN"}));
}

TEST_F(DevicesFixture, TwoDevicesAreListedAndTheMenuSelects) {
    Probe("NIL:QM022600\nNIL:QM010803\n");
    Start(0xFF);
    // The second round must come out like the first: indexes 4 and 5 again, not 6 and 7, and two
    // drivers, not four.
    for (int round = 0; round < 2; ++round) {
        // Opening again frees the old devices and drivers first.
        Devices->OpenDevices(2);
        Devices->Notify(Devices, evReset);
        ASSERT_EQ(Indexes(), (std::vector<int32_t>{4, 5})) << round;
        EXPECT_EQ(Devices->DriverManager->GetCount(), 2);
        EXPECT_EQ(Devices->Selected, 0);
        EXPECT_TRUE(Devices->Devices[0]->Enabled);
        EXPECT_FALSE(Devices->Devices[1]->Enabled);
        ASSERT_EQ(Devices->Master->Menu->ItemCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Devices->Master->Menu->Item(i)->text().toStdString(),
                      Devices->Devices[static_cast<size_t>(i)]->GetName());
    }
    Devices->Master->Menu->Item(1)->trigger();
    EXPECT_EQ(Devices->Selected, 1);
    EXPECT_EQ(Devices->Master->GetItemIndex(), 1);
    EXPECT_FALSE(Devices->Devices[0]->Enabled);
    EXPECT_TRUE(Devices->Devices[1]->Enabled);
    Devices->Master->Menu->Item(0)->trigger();
    EXPECT_TRUE(Devices->Devices[0]->Enabled);
    EXPECT_EQ(Devices->Master->Menu->GetItemIndex(), 0);
    // Power off: every driver joins before its device goes.
    TComponent::Free(std::exchange(D, nullptr));
}

TEST_F(DevicesFixture, NoDriverMakesNoCaptureDeviceButADeviceModel) {
    ProbeSilent();
    Start(0xFF);
    EXPECT_TRUE(Devices->Devices.empty());
    EXPECT_EQ(Devices->DriverManager->GetCount(), 0);
    ASSERT_NE(Devices->DeviceModel, nullptr);
    EXPECT_TRUE(Devices->DeviceModel->Active);
    EXPECT_EQ(Devices->Master->GetCount(), 0);
    // With no driver the device model restricts nothing, so the row has the first six of all eight
    // modes, with CHOP under its unconnected caption.
    EXPECT_EQ(Captions(Form.ModeFrame),
              (TWords{"SCOPE", "CHOP", "MIXED", "LOGIC", "WAVE", "BAND"}));
    // Frees the instrument while the temporary folder and the fake terminal still exist. Left to
    // the base destructor, it would happen after this fixture's members are gone.
    TComponent::Free(std::exchange(D, nullptr));
}

TEST_F(DevicesFixture, DeviceNamesOfAnyBytesAreOneEntryEach) {
    ProbeSilent();
    Start(0x01);
    // A comma, quotes, an empty name, a duplicate and a difference in case: splitting the names as
    // comma text or merging equal ones would change the count of five.
    const std::vector<std::string> names{"A,B", "\"q\" x", "", "A,B", "a,b"};
    Devices->Master->SetNames(names);
    ASSERT_EQ(Devices->Master->GetCount(), 5);
    ASSERT_EQ(Devices->Master->Menu->ItemCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Devices->Master->Menu->Item(i)->text().toStdString(),
                  names[static_cast<size_t>(i)]);
    // Item 3 has the same name as item 0. The index must be 3, so the choice goes by position and
    // not by a search for the name.
    Devices->Master->Menu->Item(3)->trigger();
    EXPECT_EQ(Devices->Master->GetItemIndex(), 3);
    EXPECT_EQ(Devices->Master->GetName(), "A,B");
}
