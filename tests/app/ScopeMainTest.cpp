/*
 * Drives the whole instrument through the main form: the power button builds and ends it, and the
 * tests read the panels, the status line and the actors behind them. One test runs on the real Qt
 * loop; the ManualScope ones step a fake clock with App.Run, so nothing moves between steps except
 * what a call does itself. Actors are looked up in the instrument's component tree with Find, and
 * are then set, signalled or subscribed to directly. A power cycle replaces that tree, so actor
 * pointers must be fetched again after it, while the form's own widgets stay.
 */
#include "app/ScopeMain.h"
#include "app/QelMain.h"
#include "app/QtApplication.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrManager.h"
#include "acquisition/KyrRequest.h"
#include "display/Display.h"
#include "display/Recorder.h"
#include "display/RecorderFile.h"
#include "display/Scope.h"
#include "instrument/PixelTest.h"
#include "kernel/Clock.h"
#include "kernel/Dialogs.h"
#include "kernel/ManualApplication.h"
#include "kernel/Path.h"
#include "link/KyrConManFile.h"
#include "link/KyrLink.h"
#include "link/KyrLinkIdent.h"
#include "scope/Capture.h"
#include "scope/CaptureDevice.h"
#include "scope/Machine.h"
#include "scope/ScopeModel.h"
#include "scope/Timebase.h"
#include "support/CaptureWire.h"
#include "support/Environment.h"
#include "support/FakePty.h"
#include "support/OwnedComponent.h"
#include "support/TempDir.h"
#include "widgets/Colour.h"
#include "widgets/Controls.h"
#include "widgets/FileDialog.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace {

// Searches depth first in GetComponents order and returns the first match, or null. Root itself is
// not tested, and a component is tried before its children, so with several of one type the order
// of creation decides which is found.
template <class T> T* Find(TComponent* Root) {
    for (TComponent* c : Root->GetComponents()) {
        if (auto* hit = dynamic_cast<T*>(c)) return hit;
        if (auto* deeper = Find<T>(c)) return deeper;
    }
    return nullptr;
}

// Counts the Updates of the clocks it is subscribed to.
class TUpdateCount : public TActor {
public:
    using TActor::TActor;
    int Count = 0;
    // The base class sees each event first. Only evUpdate from a TClock is counted, so updates
    // from other actors and other events of the same clock leave Count alone.
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        if (Event == evUpdate && dynamic_cast<TClock*>(Sender)) ++Count;
    }
};

// Runs the instrument on the fake clock of a manual application.
struct ManualScope : ::testing::Test {
    // Declared before Form, so it is destroyed after it and the form never outlives the
    // application that the seam points to.
    TManualApplication App;
    TFormQel Form;
    ManualScope() {
        // The seam must be in place before the click, because power on builds the instrument,
        // which hangs its idle handler on the application.
        SetApplicationSeam(&App);
        Form.PWRButton->click();
    }
    ~ManualScope() override {
        // The button toggles, so this is a power off only if the test left the power on. That is
        // why tests that switch off click once more at their end. The seam is cleared last, as the
        // instrument still needs it while it closes.
        Form.PWRButton->click();
        SetApplicationSeam(nullptr);
    }
    // Null while the power is off, and a different object after each power on.
    TScope* Scope() { return Form.Instrument(); }
};

} // namespace

TEST(RunningInstrument, PowerCyclesOnTheQtLoop) {
    TFormQel form;
    // Made after the form and so destroyed before it, since it holds a pointer to the form.
    TQtApplication seam(&form);
    form.show();
    for (int i = 0; i < 100; ++i) {
        form.PWRButton->click();
        // Checked before any event is processed: the click itself has to build the instrument.
        ASSERT_NE(form.Instrument(), nullptr);
        QCoreApplication::processEvents();
        // The suite's simulated device is chosen at once; a rate may follow it.
        EXPECT_TRUE(form.StatusText().startsWith("QEL 2.8 ZE22R QM022600 SIMULATION"))
            << form.StatusText().toStdString();
        EXPECT_TRUE(form.Instrument()->Active);
        EXPECT_TRUE(form.Instrument()->Enabled);
        EXPECT_FALSE(form.TimeTriggerPanel->isHidden());
        EXPECT_FALSE(form.InputCapturePanel->isHidden());
        form.PWRButton->click();
        QCoreApplication::processEvents();
        // A fatal check, since an instrument left over would make the next round's click start
        // from the wrong state.
        ASSERT_EQ(form.Instrument(), nullptr);
        EXPECT_EQ(form.StatusText(), "NOT CONNECTED");
        EXPECT_TRUE(form.TimeTriggerPanel->isHidden());
        EXPECT_TRUE(form.InputCapturePanel->isHidden());
    }
}

TEST_F(ManualScope, FirstUpdateArrivesOnTheFirstIdle) {
    EXPECT_TRUE(App.HasIdleHandler());
    // Power on only queues the update. The single idle pass below has to deliver it and leave
    // nothing pending.
    EXPECT_NE(Scope()->Pending, 0u);
    App.Idle();
    EXPECT_EQ(Scope()->Pending, 0u);
}

// Each actor's name is its class name from its creation.
TEST_F(ManualScope, ActorsAreCreatedInTheirOrder) {
    // Only direct children that are actors are listed; nested actors and plain components are left
    // out. The order also decides what Find meets first, so a new actor belongs in this list at
    // its place of creation.
    QStringList names;
    for (TComponent* c : Scope()->GetComponents())
        if (auto* actor = dynamic_cast<TActor*>(c)) names << QString::fromStdString(actor->Name);
    EXPECT_EQ(names.join(","),
              "TStudio,TPathMan,TScopeModel,TScopeStatus,TScopeColour,TScopeDevices,TFormLayout,"
              "TSwitch,TScopeTools,TScopeDisplay,TTriggerDisplay,TPreviewDisplay,TTimeControl,"
              "TRecorderControl,TMachineControl,TScopeUnknown,TIdle");
}

// The time base starts enabled on the switch's start; the Zoom panel goes only in BAND.
TEST_F(ManualScope, TimeControlFollowsTheSwitch) {
    auto* base = Find<TTimeBase>(Scope());
    auto* scopeSwitch = Find<TSwitch>(Scope());
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->Enabled);
    EXPECT_FALSE(Form.TimeFrame->Zoom->isHidden());
    scopeSwitch->ScopeMode = smBand;
    scopeSwitch->SetState(smBand, false);
    // No idle pass or clock step lies between the switch and these checks, so the time base and
    // the Zoom panel must follow within the SetState call.
    EXPECT_EQ(base->TimeBaseMode, 1);
    EXPECT_TRUE(Form.TimeFrame->Zoom->isHidden());
}

// REPEAT is down at power on, so the instrument runs at once; power off lets the controls go.
// POWER opens the simulated device, which holds the frame clock at 20 Hz.
TEST_F(ManualScope, RunControlBindsTheTimeFrameAndRunsFromPowerOn) {
    // The frame belongs to the form and can still be read after the power off below; the control
    // belongs to the instrument and cannot.
    TFrameTimeBase* frame = Form.TimeFrame;
    auto* control = Find<TMachineControl>(Scope());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->State, 1);
    for (TSpeedButton* button : {frame->TraceButton, frame->RepeatButton}) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(button->Down());
    }
    EXPECT_TRUE(frame->Frame->isEnabled());
    // Twenty frames a second is one every 50 ms, which is ten of the 5 ms steps that other tests
    // run by.
    EXPECT_EQ(control->Clock->Divider, 10);
    Form.PWRButton->click();
    // The loop variable hides the outer control, which went with the instrument at the click
    // above.
    for (QWidget* control :
         {static_cast<QWidget*>(frame->TraceButton), static_cast<QWidget*>(frame->RepeatButton),
          static_cast<QWidget*>(frame->Frame)})
        EXPECT_FALSE(control->isEnabled());
    Form.PWRButton->click();
}

TEST_F(ManualScope, ZoomHidesBothSidePanelsAndPowerOffHidesThemAnyway) {
    auto* zoom = Find<TFormZoom>(Scope());
    ASSERT_NE(zoom, nullptr);
    zoom->SetEnabled(true);
    EXPECT_TRUE(Form.TimeTriggerPanel->isHidden());
    EXPECT_TRUE(Form.InputCapturePanel->isHidden());
    zoom->SetEnabled(false);
    EXPECT_FALSE(Form.TimeTriggerPanel->isHidden());
    // Zoom is off again and the trigger panel is on view here, so the hiding checked below can
    // only come from the power off.
    Form.PWRButton->click();
    EXPECT_TRUE(Form.TimeTriggerPanel->isHidden());
    EXPECT_TRUE(Form.InputCapturePanel->isHidden());
    Form.PWRButton->click();
}

// The suite's probe file names one simulated device.
TEST_F(ManualScope, PowerOnTheSimulatedDeviceShowsItsModesToolsAndView) {
    // Joins the captions of the first Count buttons in their order, so a missing, extra or
    // misplaced button all show up in one comparison.
    const auto captions = [](const TFrameButtons* Frame) {
        QStringList texts;
        for (int i = 0; i < Frame->Count; ++i)
            texts << ControlCaption(Frame->GetButton(i));
        return texts.join(",").toStdString();
    };
    EXPECT_EQ(Form.StatusText(), "QEL 2.8 ZE22R QM022600 SIMULATION");
    EXPECT_EQ(captions(Form.ModeFrame), "SCOPE,MIXED,WAVE");
    EXPECT_TRUE(Form.ModeFrame->GetButton(0)->Down());
    EXPECT_EQ(captions(Form.ToolsFrame), "CURSOR,GRID,SAVE");
    TPanel* view = Form.CaptureFrame->ViewMode;
    EXPECT_EQ(view->Caption(), "OSCILLOSCOPE");
    // Calls the panel's click handler directly through its hooks, without a mouse event. One click
    // moves on to the next view of the current mode.
    TControlHooks::Of(view).OnClick(view);
    EXPECT_EQ(view->Caption(), "MIXED DOMAIN SCOPE");
    // The second mode button is MIXED, whose first view is its own.
    Form.ModeFrame->GetButton(1)->click();
    EXPECT_EQ(view->Caption(), "MIXED SIGNAL SCOPE");
}

// The connected device's tables: seconds per division and zoom at their start entries.
TEST_F(ManualScope, TimeFrameShowsTheDevicesTimeBase) {
    TFrameTimeBase* frame = Form.TimeFrame;
    auto* base = Find<TTimeBase>(Scope());
    EXPECT_EQ(frame->Value->Display->Caption(), "50 us/Div");
    EXPECT_EQ(frame->Scale->Caption(), "ZOOM");
    EXPECT_DOUBLE_EQ(base->GetSecondsPerDiv(), 50e-6);
    // Kept before the step so that the change is tested as a ratio: twice the time per division,
    // from 50 to 100 us, halves the sample rate.
    const double rate = base->GetSampleRate();
    frame->Value->Next->click();
    EXPECT_EQ(frame->Value->Display->Caption(), "100 us/Div");
    EXPECT_DOUBLE_EQ(base->GetSampleRate(), rate / 2);
    // The device's engine takes it into the current slot's request.
    auto* capture = Find<TCapture>(Scope());
    // The clock has not run since the click, so the request must already hold the new rate, count
    // and size.
    ASSERT_NE(capture, nullptr);
    EXPECT_DOUBLE_EQ(capture->GetRequest()->FRate, rate / 2);
    EXPECT_EQ(capture->GetRequest()->FCount, base->GetSampleCount());
    EXPECT_EQ(capture->GetRequest()->FSize, base->GetBufferCount());
    // REPEAT is down: the engine runs by itself and hands the request to the driver's capture.
    App.Run(200'000, true);
    auto* device = Find<TCaptureDevice>(Scope());
    // Tested link by link in one condition, which stops at the first null before it is
    // dereferenced.
    ASSERT_TRUE(device && device->Driver && device->Driver->Capture);
    const TKyrCapture& driven = *device->Driver->Capture;
    EXPECT_EQ(driven.FCount, base->GetSampleCount());
    EXPECT_EQ(driven.FSize, base->GetBufferCount());
    // FSpan carries the clock rate here, not the sample rate that went into the request's FRate.
    EXPECT_DOUBLE_EQ(driven.FSpan, base->GetClockRate());
}

TEST_F(ManualScope, TheHideToolButtonZoomsTheDisplay) {
    auto* model = Find<TScopeModel>(Scope());
    ASSERT_NE(model, nullptr);
    model->Options = 0x100;
    // The signal after the assignment is what the listeners act on: they rebuild the tool row, and
    // HIDE becomes its first button.
    model->Signal(evUpdate, true);
    TSpeedButton* hide = Form.ToolsFrame->GetButton(0);
    EXPECT_EQ(ControlCaption(hide), "HIDE");
    EXPECT_TRUE(hide->isEnabled());
    hide->click();
    EXPECT_TRUE(Form.TimeTriggerPanel->isHidden());
    EXPECT_TRUE(Form.InputCapturePanel->isHidden());
    hide->click();
    EXPECT_FALSE(Form.TimeTriggerPanel->isHidden());
    // Leaves the display zoomed on purpose, so that the rebuild below has a pressed button and
    // hidden panels to preserve.
    hide->click();
    // The row's rebuild moves HIDE to the second button, still down.
    model->Options = 0x104;
    model->Signal(evUpdate, true);
    // Fetched by index again, because the pointer kept in hide was taken for the first place,
    // which another tool now has.
    EXPECT_EQ(ControlCaption(Form.ToolsFrame->GetButton(1)), "HIDE");
    EXPECT_TRUE(Form.ToolsFrame->GetButton(1)->Down());
    EXPECT_TRUE(Form.InputCapturePanel->isHidden());
    Form.ToolsFrame->GetButton(1)->click();
    EXPECT_FALSE(Form.InputCapturePanel->isHidden());
    EXPECT_FALSE(Form.TimeTriggerPanel->isHidden());
}

TEST_F(ManualScope, LayoutFollowsTheNumberOfAnalogInputs) {
    struct Case {
        std::string Spec;
        QSize Size;
    };
    // A device model announces the devices by its Reset.
    for (const Case& c :
         {Case{"NIL:QM034600", QSize(776, 559)}, Case{"NIL:QM010803", QSize(676, 461)}}) {
        SCOPED_TRACE(c.Spec);
        TKyrManager drivers(nullptr);
        // The manager must find exactly one device for the spec, otherwise the size below would be
        // that of some other layout.
        ASSERT_EQ(drivers.ScanDevices(10, c.Spec, true), 1);
        TDeviceModel* devices = TDeviceModel::CreateFromDevices(Scope(), &drivers);
        devices->Activate();
        EXPECT_EQ(Form.minimumSize(), c.Size);
        // Freed inside the round, before the manager that it was created from goes out of scope.
        TComponent::Free(devices);
    }
}

TEST_F(ManualScope, StatusLineNamesTheDeviceAndShowsTheRateAtMostOnceASecond) {
    auto* status = Find<TScopeStatus>(Scope());
    ASSERT_NE(status, nullptr);
    // A simulated device shows SIMULATION in place of its identity and leaves out the link. For a
    // real one, as in the next call, both the identity and the link are shown.
    status->DeviceChosen("QN006220", "SIMULATE", "NIL:");
    EXPECT_EQ(Form.StatusText(), "QEL 2.8 ZE22R QN006220 SIMULATION");
    status->DeviceChosen("QN006220", "AB12CD34", "USB:/dev/ttyUSB0");
    EXPECT_EQ(Form.StatusText(), "QEL 2.8 ZE22R QN006220 AB12CD34 USB:/dev/ttyUSB0");

    // Two seconds pass first, so the limit of one change a second cannot hold back the first rate.
    App.Run(2'000'000, false);
    // Each call takes a tenth of the new rate and nine tenths of the old average. From 0, 10000
    // gives 1000; then 20000 gives 900 + 2000 = 2900.
    status->CaptureCompleted(10000); // smoothed to 1000
    EXPECT_EQ(status->ShownRate, 1000);
    const QString shown = Form.StatusText();
    EXPECT_TRUE(shown.endsWith("B/s")) << shown.toStdString();
    status->CaptureCompleted(20000); // 2900: more than 1 %, but within the second
    EXPECT_EQ(Form.StatusText(), shown);
    EXPECT_EQ(status->ShownRate, 1000);
    App.Run(1'100'000, false);
    // Feeding the average back leaves it unchanged, 2610 + 290 = 2900, so the value shown is
    // exactly the one that was held back before.
    status->CaptureCompleted(2900);
    EXPECT_NE(Form.StatusText(), shown);
    EXPECT_DOUBLE_EQ(status->ShownRate, 2900);
}

TEST_F(ManualScope, UnknownModelIsWarnedOnceAfter500ClockUpdates) {
    int shown = 0;
    std::u16string text;
    // The handler refers to this test's local variables, so the previous one has to be put back
    // before they go.
    auto previous =
        SetMessageDialogHandler([&](std::u16string_view t, TMsgDlgType, TMsgDlgButtons) {
            ++shown;
            text = t;
            return static_cast<int>(mrOk);
        });
    auto* warning = Find<TScopeUnknown>(Scope());
    ASSERT_EQ(warning->Clock, Find<TFrameClock>(Scope()));

    // A recognised device first: 600 updates, more than the limit of 500, must pass without a
    // message.
    warning->DeviceChosen(3, "QN006220");
    App.Run(5000 * 600, true);
    EXPECT_EQ(shown, 0);

    // The frame clock ticks every 5 ms after an idle pass.
    warning->DeviceChosen(0, "XY123456");
    // Stops one update short of the limit. The single step after it must bring the message, which
    // pins the count to exactly 500.
    App.Run(5000 * 499, true);
    EXPECT_EQ(shown, 0);
    App.Run(5000, true);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(text.find(u"The connected Korvane is a XY123456 which is not recognised"),
              std::u16string::npos);
    // Well past another 500 updates, to show that the warning does not come back for the same
    // device.
    App.Run(5000 * 600, true);
    EXPECT_EQ(shown, 1);
    SetMessageDialogHandler(previous);
}

TEST_F(ManualScope, TheRecorderPanelReadsRecorderFromPowerOn) {
    TPanel* panel = Form.CaptureFrame->DataRecorder;
    EXPECT_EQ(panel->Caption(), "RECORDER");
    // A colour that was never set reads as 0 here and so fails the comparison.
    EXPECT_EQ(panel->FontColour().value_or(0), 0x005F8Fu);
}

// The simulated device's operator opens the data file on the tenth frame-clock Update, then plays.
TEST_F(ManualScope, TheOperatorPlaysTenFrameClockTicksAfterPowerOnTheSimulatedDevice) {
    auto* recorder = Find<Recorder::TRecorderControl>(Scope());
    auto* devices = Find<TScopeDevices>(Scope());
    TFrameClock* clock = Find<TMachineControl>(Scope())->Clock;
    ASSERT_TRUE(recorder && devices && clock);
    EXPECT_EQ(Form.CaptureFrame->DataRecorder->Caption(), "RECORDER");
    EXPECT_TRUE(recorder->User->Enabled);
    // Owned by the instrument, so it is freed with it. It is subscribed before the clock first
    // runs and therefore counts from power on.
    auto* updates = Make<TUpdateCount>(Scope(), 0);
    updates->Activate();
    clock->Subscribe(updates, true);
    // Ends as soon as the recorder leaves state 0. The limit of 100 steps, half a second of fake
    // time, keeps a recorder that never starts from hanging the test.
    for (int i = 0; i < 100 && recorder->RecState->State == 0; ++i)
        App.Run(5000, true);
    EXPECT_EQ(updates->Count, 10);
    EXPECT_EQ(recorder->RecState->State, 10);
    EXPECT_EQ(Form.CaptureFrame->DataRecorder->Caption(), "Play");
    EXPECT_EQ(recorder->MachineMode->State, 2);
    EXPECT_EQ(devices->FrameBuffer->State, TBufferDevice::bsReplaying);
}

// The program's folder is the build's, where the demo data file is written beside it.
TEST_F(ManualScope, TheOperatorReplaysTheDemoFileRoundAndPowerOffEndsIt) {
    int dialogs = 0;
    // Counts each file dialog and answers it as cancelled. The count must stay 0, as the operator
    // is to open the file without asking.
    const TFileDialogRunner oldRunner = SetFileDialogRunner([&](TOpenDialog&) {
        ++dialogs;
        return false;
    });
    auto* recorder = Find<Recorder::TRecorderControl>(Scope());
    auto* devices = Find<TScopeDevices>(Scope());
    auto* paths = Find<TPathMan>(Scope());
    auto* file = Find<Recorder::TRecFile>(Scope());
    TFrameClock* clock = Find<TMachineControl>(Scope())->Clock;
    ASSERT_TRUE(recorder && devices && paths && file && clock);
    const std::string demo = paths->RootDir + "/WaveData/Korvane.csv";
    ASSERT_EQ(file->FileName, demo);

    // Each line's record by trigger and channel.
    std::map<std::pair<int32_t, int32_t>, TOwned<TKyrRecordData>> lines;
    {
        auto reader = MakeOwned<TKyrDataRecord>(0);
        std::ifstream in(demo);
        ASSERT_TRUE(in) << demo;
        for (std::string line; std::getline(in, line);) {
            if (reader->IsHeaderOrComment(line)) continue;
            ASSERT_TRUE(reader->ParseRecordLine(line));
            const TKyrRecordData* r = reader->GetCurrent();
            // A second line with the same trigger and channel would replace the first, so the size
            // check below also finds duplicates. The record is copied because the reader goes on
            // to parse the next line.
            auto& copy = lines[{r->Trigger, r->Channel}];
            copy = MakeOwned<TKyrRecordData>();
            copy->Assign(r);
        }
    }
    // 60 triggers with 12 channels each, 720 records.
    ASSERT_EQ(lines.size(), 60u * 12u);

    // Live until the playback: the scope display follows the capture device.
    auto* display = Find<TScopeDisplay>(Scope());
    ASSERT_NE(display, nullptr);
    // Device index 4 is the live capture device; once the replay runs, the same views must read
    // index 2.
    for (const TDataView* view : display->DataViews)
        EXPECT_EQ(view->Source->DeviceIndex, 4);

    auto* updates = Make<TUpdateCount>(Scope(), 0);
    updates->Activate();
    clock->Subscribe(updates, true);
    while (updates->Count < 10 && recorder->RecState->State == 0)
        App.Run(5000, true);
    EXPECT_EQ(updates->Count, 10) << "opened on the tenth Update";
    EXPECT_EQ(file->State, fsReading);
    EXPECT_EQ(dialogs, 0);

    TFrameBuffer* buffer = devices->FrameBuffer;
    // Collected in component order, which the later checks rely on: the first and last entries
    // stand for the whole frame, and entry c must be the channel shown by data view c.
    std::vector<TReplayChannel*> channels;
    for (TComponent* child : buffer->GetComponents())
        if (auto* channel = dynamic_cast<TReplayChannel*>(child)) channels.push_back(channel);
    ASSERT_EQ(channels.size(), 12u);

    // Each replay cycle shows the next frame on every channel.
    std::vector<int32_t> shown;
    int unequal = 0, passes = 0;
    // Steps of 5 ms are run until 130 frame changes have been seen. The limit on passes ends the
    // test if the playback stops.
    for (int32_t frame = buffer->ReplayFrame; shown.size() < 130 && passes < 100000; ++passes) {
        App.Run(5000, true);
        if (buffer->ReplayFrame == frame) continue;
        frame = buffer->ReplayFrame;
        const TKyrRecord& first = *channels[0]->Record;
        // The first and the last channel must carry the same trigger, which shows that the frame
        // changed as a whole.
        EXPECT_EQ(channels[11]->Record->Trigger, first.Trigger);
        shown.push_back(first.Trigger);
        for (const TReplayChannel* channel : channels) {
            const TKyrRecord& r = *channel->Record;
            const auto line = lines.find({r.Trigger, r.Channel});
            // The missing record is tested first, so the comparisons after it never use an end
            // iterator. Each channel adds at most 1, and one check after the loop covers all 1560
            // comparisons.
            unequal += line == lines.end() || r.Channel != channel->Index ||
                       r.GetCount() != line->second->GetCount() || r.Rate != line->second->Rate ||
                       r.Delay != line->second->Delay || r.Factor != line->second->Factor ||
                       r.Offset != line->second->Offset || r.Range != line->second->Range ||
                       r.Data != line->second->Data;
        }
    }
    // Two full rounds of 60 and the first 10 of a third make the 130 frames, so the step from 60
    // back to 1 is crossed twice.
    std::vector<int32_t> expected;
    for (const int32_t last : {60, 60, 10})
        for (int32_t t = 1; t <= last; ++t)
            expected.push_back(t);
    EXPECT_EQ(shown, expected) << "no gap and no repeat";
    EXPECT_EQ(unequal, 0);
    TPanel* panel = Form.CaptureFrame->DataRecorder;
    EXPECT_EQ(recorder->RecState->State, 12);
    EXPECT_EQ(panel->Caption(), "PLAYING");
    EXPECT_EQ(panel->FontColour().value_or(0), 0x00FF00u);
    EXPECT_EQ(panel->Colour().value_or(0), 0x00A700u);

    // The scope display shows the replay.
    for (size_t c = 0; c < channels.size(); ++c) {
        const TDataView* view = display->DataViews[c];
        EXPECT_EQ(view->Source->DeviceIndex, 2);
        EXPECT_EQ(view->GetChannel(), channels[c]) << c;
    }

    Form.PWRButton->click();
    // Power off in the middle of the playback must end the instrument and, as the next line
    // checks, ask nothing.
    EXPECT_EQ(Scope(), nullptr);
    EXPECT_EQ(dialogs, 0);
    // Put back only after the power off, so that a dialog opened while closing would still have
    // been counted.
    SetFileDialogRunner(oldRunner);
    Form.PWRButton->click();
}

// The playing states replay the frame buffer; every other state is live or recording.
TEST_F(ManualScope, TheScopeDisplayFollowsTheFrameBufferExactlyWhileReplaying) {
    auto* recorder = Find<Recorder::TRecorderControl>(Scope());
    auto* display = Find<TScopeDisplay>(Scope());
    ASSERT_TRUE(recorder && display);
    // The states end as 12, 0, 10, 6, 3, 9, 12 and 3, so the source must be 2, 4, 2, 4, 4, 4, 2
    // and 4: it changes in both directions several times.
    for (const int32_t s : {12, 0, 10, 6, 11, 9, 4, 3}) {
        // The operator may move on at once: 11 pauses to 3, 4 plays on to 12.
        recorder->RecState->SetState(s, true);
        // Worked out from the state that was reached, not the one asked for, since SetState may
        // move on before it returns.
        const int32_t followed = recorder->RecState->State >= 10 ? 2 : 4;
        for (const TDataView* view : display->DataViews)
            EXPECT_EQ(view->Source->DeviceIndex, followed) << s;
    }
}

// The simulated device's channels never signal: closing must not leave the replay on screen.
TEST_F(ManualScope, ClosingThePlaybackShowsTheDeviceAtOnce) {
    auto* recorder = Find<Recorder::TRecorderControl>(Scope());
    auto* devices = Find<TScopeDevices>(Scope());
    auto* display = Find<TScopeDisplay>(Scope());
    ASSERT_TRUE(recorder && devices && display);
    // True only when each view has data and reads from a replay channel; one view still on the
    // live device is enough to go on waiting.
    const auto replaying = [&] {
        for (const TDataView* view : display->DataViews)
            if (!view->HasData() || !dynamic_cast<TReplayChannel*>(view->GetChannel()))
                return false;
        return true;
    };
    for (int i = 0; i < 100000 && !replaying(); ++i)
        App.Run(5000, true);
    ASSERT_TRUE(replaying());
    // Copies of the values, because the views change when the playback closes.
    std::vector<std::vector<double>> shown;
    for (const TDataView* view : display->DataViews)
        shown.push_back(view->Values);

    recorder->RecState->SetState(0, true);
    // The clock is not run after SetState, so the views must already be back on the device.
    ASSERT_EQ(recorder->RecState->State, 0);
    TDevice* device = devices->GetDevice(0);
    ASSERT_TRUE(device && device->Index == 4);
    for (size_t c = 0; c < shown.size(); ++c) {
        const TDataView* view = display->DataViews[c];
        const TChannel* channel = view->GetChannel();
        ASSERT_NE(channel, nullptr) << c;
        EXPECT_EQ(channel->Device, device) << c;
        EXPECT_EQ(channel->Index, int32_t(c));
        // A view may be empty or hold new data, but must not still show the replay's values.
        EXPECT_FALSE(view->HasData() && view->Values == shown[c]) << c;
    }
}

// The probe file names the fake device's terminal: its frames reach the scope display's pane.
TEST_F(ManualScope, TheFourChannelDeviceOnAPseudoTerminalDrawsChannelA) {
    // The probe file is read at power on, so the instrument goes off first and comes back once the
    // new file and the environment are in place.
    Form.PWRButton->click();
    {
        TFakePty pty;
        LoadFourWaveDevice(pty.Protocol, 18);
        TTempDir temp;
        std::filesystem::create_directories(temp / "xdg/korvane");
        std::ofstream(temp / "xdg/korvane/" + KyrProbeFileName) << "TTY:" << pty.Name() << "\n";
        const TEnvironment config("XDG_CONFIG_HOME", (temp / "xdg").c_str());
        Form.MainDisplay->resize(409, 332);
        Form.PWRButton->click();
        ASSERT_NE(Scope(), nullptr);
        auto* display = Find<TScopeDisplay>(Scope());
        auto* map = Find<TColourMap>(Scope());
        ASSERT_TRUE(display && map);
        // The colour that the lit pixels below are compared with, taken from the instrument's own
        // map.
        const QRgb a = RgbOf(map->LevelColour(18, 0, 1));
        const auto lit = [&] {
            // Counts the pixels that contain all the colour bits of a; further bits, as from
            // something drawn over it, do not matter, and alpha is masked out. The min calls keep
            // the scan inside a smaller image.
            const QImage& image = display->Composite.Image;
            int n = 0;
            for (int y = 4; y < std::min(image.height(), 304); ++y)
                for (int x = 4; x < std::min(image.width(), 404); ++x)
                    n += (image.pixel(x, y) & a & 0xFFFFFF) == (a & 0xFFFFFF);
            return n;
        };
        for (int i = 0; i < 2000 && lit() < 200; ++i)
            App.Run(5000, true);
        EXPECT_GE(lit(), 200) << Form.StatusText().toStdString();
        EXPECT_NE(Form.StatusText().toStdString().find(pty.Name()), std::string::npos)
            << Form.StatusText().toStdString();
        // Must come before the block ends, while the terminal that the open device talks to still
        // exists.
        Form.PWRButton->click();
    }
    // Outside the block the environment is restored, so this power on finds the suite's own probe
    // file again.
    Form.PWRButton->click();
}

TEST_F(ManualScope, PowerOffInAnyRecorderStateFreesCleanly) {
    for (int32_t s = 0; s < Recorder::RecStateCount; ++s) {
        // Looked up in each round, because every power cycle builds a new recorder.
        auto* control = Find<Recorder::TRecorderControl>(Scope());
        ASSERT_NE(control, nullptr);
        control->RecState->SetState(s, true);
        Form.PWRButton->click();
        ASSERT_EQ(Scope(), nullptr) << s;
        Form.PWRButton->click();
    }
}

TEST_F(ManualScope, StatusLineShowsTheDeviceOnAPseudoTerminal) {
    TFakePty pty;
    pty.Protocol.SetModelID("QM010803");
    TKyrManager drivers(nullptr);
    ASSERT_EQ(drivers.ScanDevices(1, "TTY:" + pty.Name(), true), 1);
    TKyrLink& link = *drivers.GetDevice(0)->Link;
    std::string ident, spec;
    // Identity and link text are read from the link itself, so the expected line fits whatever
    // name the terminal was given.
    ReadLinkIdent(link, ident);
    GetLinkSpecText(link, spec);
    ASSERT_FALSE(ident.empty());
    auto* device = TKorvaneDevice::CreateForDriver(Scope(), 4, drivers.GetDevice(0));
    device->Activate();
    // Selecting the device is what puts it on the status line. It is freed below before the
    // manager and the terminal go.
    device->Signal(evSelect, false);
    EXPECT_EQ(Form.StatusText().toStdString(), "QEL 2.8 ZE22R QM010803 " + ident + " " + spec);
    TComponent::Free(device);
}
