/*
 * Drives the scope's channels, sources, views, clock tables and device manager with frames made up
 * in the tests. A frame set on the data-side device reaches a source channel of the capture
 * device, a source picks that channel by device, channel index and row, and a view or select
 * channel reads through the source. Tests that depend on events first build their objects, then
 * call D->Activate(), whose Reset makes logs subscribe and selections settle, and then send frames
 * with NewFrame. Tests of the window arithmetic skip all this and call FetchSamples directly on a
 * frame that was never announced.
 */
#include "scope/Device.h"
#include "acquisition/KyrTime.h"
#include "instrument/DeviceSupport.h"
#include "scope/BufferDevice.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Used as delays and rates, to check that they end in defined counts and ratios.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Busy at all times, so a select channel that reports busy without a source can have it only from
// its device.
class TBusyDevice : public TVirtualDevice {
public:
    using TVirtualDevice::TVirtualDevice;
    bool IsBusy() const override { return true; }
};

// A view tied by hand to channel 0 of a capture device, so it can fetch without any event having
// arrived. The members can use D because the base fixture's constructor has already run.
struct FetchFixture : DeviceFixture {
    TScriptDevice* Capture = MakeSourceDevice(4);
    TDataView* View = Make<TDataView>(D, 0);

    FetchFixture() {
        View->Source->Assign(ChannelOf(Capture, 0));
        View->Enabled = true;
    }
    // Sets the grid that the view wants to fill, independent of the rate at which the channel was
    // sampled.
    void Window(double Rate, int32_t Count, double Start) {
        View->TimeVector->SetRate(Rate);
        View->TimeVector->SetCount(Count);
        View->TimeVector->SetStartTime(Start);
    }
};

} // namespace

TEST_F(FetchFixture, WindowOverTheChannelFrame) {
    struct Case {
        std::string Name;
        double ChannelRate;
        double Delay;
        int32_t Count;
        double Start;
        bool Envelope;
        int32_t HighCount; // -1: as many as the values
        // Lead and Trail count window points without data before and after it, while FirstSample
        // and Length count channel samples. Where data and window overlap at equal rates, the
        // three lengths add up to the window: 3 + 50 + 47 = 100. At twice the rate the 100 points
        // take 200 samples.
        int32_t Lead, FirstSample, Trail, Length;
        bool Fetched;
        // The vectors can hold one sample more than Length, when the channel has one beyond the
        // window: from sample 10 of 200 come 101 values for a length of 100. If the data ends
        // first there is no extra one.
        size_t Values, Mins, Maxes;
        double FirstValue;
    };
    // The window: 100 points at 1 MSa/s from Start. Sample i has value i, envelopes i -+ 0.5.
    const std::vector<Case> cases = {
        {"data 3 points after the window start", 1e6, 3e-6, 50, 0, false, -1, 3, 0, 47, 50, true,
         50, 0, 0, 0},
        {"window inside the data", 1e6, 0, 200, 10e-6, false, -1, 0, 10, 0, 100, true, 101, 0, 0,
         10},
        {"data ends inside the window", 1e6, 0, 50, 0, false, -1, 0, 0, 50, 50, true, 50, 0, 0, 0},
        {"window past the data", 1e6, 0, 50, 1e-3, false, -1, 0, 50, 0, 0, false, 0, 0, 0, 0},
        {"one point fetches nothing", 1e6, 0, 50, 49e-6, false, -1, 0, 49, 99, 1, false, 0, 0, 0,
         0},
        {"channel rate twice the grid's", 2e6, 0, 300, 0, false, -1, 0, 0, 0, 200, true, 201, 0, 0,
         0},
        {"envelope", 1e6, 0, 200, 10e-6, true, -1, 0, 10, 0, 100, true, 101, 101, 101, 10},
        {"short envelope cuts the window", 1e6, 0, 50, 0, true, 30, 0, 0, 50, 30, true, 50, 50, 30,
         0},
        {"infinite delay", 1e6, Inf, 50, 0, false, -1, 100, 0, 0, 0, false, 0, 0, 0, 0},
        {"delay minus infinity", 1e6, -Inf, 50, 0, false, -1, 0, 50, 0, 0, false, 0, 0, 0, 0},
        {"delay not a number", 1e6, NaN, 50, 0, false, -1, 0, 0, 50, 50, true, 50, 0, 0, 0},
    };
    // All cases share one view, so each starts with the results of the one before. A window
    // without enough data must therefore empty the vectors and not just report false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<double> values = Ramp(c.Count), low = values, high = values;
        for (double& v : low)
            v -= 0.5;
        for (double& v : high)
            v += 0.5;
        // Shortens the upper envelope alone. Length then drops to 30, the shortest plane, while
        // the other two vectors keep their 50 entries.
        if (c.HighCount >= 0) high.resize(static_cast<size_t>(c.HighCount));
        SetFrame(Data->GetChannel(0), c.ChannelRate, c.Delay, values, low, high);
        Window(1e6, 100, c.Start);
        View->WantEnvelope = c.Envelope;

        EXPECT_EQ(View->FetchSamples(), c.Fetched);
        EXPECT_EQ(View->Fetched, c.Fetched);
        EXPECT_EQ(View->Lead, c.Lead);
        EXPECT_EQ(View->FirstSample, c.FirstSample);
        EXPECT_EQ(View->Trail, c.Trail);
        EXPECT_EQ(View->Length, c.Length);
        // Fatal on a mismatch, because the first elements are read below.
        ASSERT_EQ(View->Values.size(), c.Values);
        EXPECT_EQ(View->MinValues.size(), c.Mins);
        EXPECT_EQ(View->MaxValues.size(), c.Maxes);
        EXPECT_EQ(View->HasData(), c.Fetched);
        if (c.Values) {
            EXPECT_EQ(View->Values[0], c.FirstValue);
        }
        if (c.Mins && c.Maxes) {
            EXPECT_EQ(View->MinValues[0], c.FirstValue - 0.5) << "plane 1 is the minimum";
            EXPECT_EQ(View->MaxValues[0], c.FirstValue + 0.5) << "plane 2 is the maximum";
        }
    }
}

// A disabled view and a grid of rate 0 are refused before anything is computed, so the values and
// the length of the last fetch stay. This differs from a window past the data, which clears the
// values.
TEST_F(FetchFixture, NothingToFetchLeavesTheWindowAlone) {
    SetFrame(Data->GetChannel(0), 1e6, 0, Ramp(50));
    Window(1e6, 100, 0);
    ASSERT_TRUE(View->FetchSamples());
    const std::vector<double> before = View->Values;

    View->Enabled = false;
    EXPECT_FALSE(View->FetchSamples());
    // Enabled again, so that the zero rate is the one reason left for the next refusal.
    View->Enabled = true;
    Window(0, 100, 0);
    EXPECT_FALSE(View->FetchSamples());
    EXPECT_EQ(View->Values, before);
    EXPECT_EQ(View->Length, 50);
    // The old values are still there, but they no longer count as data after a refused fetch.
    EXPECT_FALSE(View->HasData());
}

TEST_F(FetchFixture, SampleRateSwitchesTheChannelsResamplingOff) {
    TSourceChannel* channel = ChannelOf(Capture, 0);
    SetFrame(Data->GetChannel(0), 1e6, 0, Ramp(50));
    channel->SetResampleRate(4e6);
    ASSERT_TRUE(channel->IsResampling());
    // Asking the view for the rate has an effect on the channel: it ends the resampling to 4 MSa/s
    // and returns the rate of the frame itself.
    EXPECT_EQ(View->GetSampleRate(), 1e6);
    EXPECT_FALSE(channel->IsResampling());
    View->Enabled = false;
    EXPECT_EQ(View->GetSampleRate(), 0.0);
}

TEST_F(FetchFixture, ChannelEventsReachTheViewThroughItsSource) {
    auto* log = Make<TEventLog>(D, 0);
    log->Source = View;
    // Undoes what the fixture set up by hand. The channel, the enabled state and the fetched
    // values can then come only through events.
    View->Source->Assign(nullptr);
    View->Enabled = false;
    Window(1e6, 100, 0);
    D->Activate();

    NewFrame(0, 1e6, 0, Ramp(50));
    EXPECT_EQ(View->GetChannel(), ChannelOf(Capture, 0));
    EXPECT_TRUE(View->Enabled) << "the channel's enabled state";
    EXPECT_TRUE(View->Fetched);
    EXPECT_EQ(View->Values.size(), 50u);
    // One new frame gives exactly one event to the view's listeners, however many steps the view
    // took to handle it.
    EXPECT_EQ(log->Heard, std::vector<TActorEvent>{evChange});

    NewFrame(0, 1e6, 0, Ramp(80));
    EXPECT_EQ(View->Values.size(), 80u) << "a new frame is fetched again";
}

TEST_F(DeviceFixture, SourceFollowsTheChannelOfItsDeviceIndexChannelIndexAndRow) {
    TScriptDevice* capture = MakeSourceDevice(4);
    auto* buffer = CreateWithChannels<TVirtualDevice>(D, nullptr, ChannelClassOf<TBufferChannel>);
    buffer->SetIndex(2);
    // GetChannel answers for the selected row, so the row is switched to make a source channel on
    // row 1 and then switched back for the frames below.
    Data->SetRow(1);
    TSourceChannel* rowOne = TSourceChannel::CreateFor(capture, Data->GetChannel(3));
    Data->SetRow(0);

    // Its index 3 is the channel index that the sources take over, whatever index they are created
    // with.
    auto* owner = Make<TActor>(D, 3);
    struct Case {
        int32_t CreationIndex;
        int32_t Row;
        int32_t DeviceIndex;
        TChannel* Followed;
    };
    TChannel* buffered = nullptr;
    for (TComponent* child : buffer->GetComponents())
        if (auto* channel = dynamic_cast<TChannel*>(child); channel && channel->Index == 3)
            buffered = channel;
    // Creation index 0 leads to the capture device with index 4, and the other indexes tried, 1
    // and 5, to the buffer with index 2. The row separates the two capture channels that share
    // index 3.
    const std::vector<Case> cases = {
        {0, 0, 4, ChannelOf(capture, 3)},
        {1, 0, 2, buffered},
        {5, 0, 2, buffered},
        {0, 1, 4, rowOne},
    };
    std::vector<TSource*> sources;
    for (const Case& c : cases) {
        auto* source = Make<TSource>(owner, c.CreationIndex);
        source->Row = c.Row;
        sources.push_back(source);
    }
    auto* log = Make<TEventLog>(D, 0);
    log->Source = sources[0];
    D->Activate();

    NewFrame(3, 1e6, 0, Ramp(10));
    // Each followed channel sends an event of its own, and then channel 5 sends one although no
    // source follows it.
    buffered->Signal(evUpdate, true);
    rowOne->Signal(evRefresh, false);
    ChannelOf(capture, 5)->Signal(evUpdate, true);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sources[i]->Index, 3) << "the owner's index";
        EXPECT_EQ(sources[i]->ChannelIndex, 3);
        EXPECT_EQ(sources[i]->DeviceIndex, cases[i].DeviceIndex);
        EXPECT_EQ(sources[i]->Channel, cases[i].Followed);
    }
    EXPECT_TRUE(sources[0]->Enabled);
    // The log listens to source 0, so an event leaking in from the buffer, from row 1 or from
    // channel 5 would show up as a second entry.
    EXPECT_EQ(log->Heard, std::vector<TActorEvent>{evChange}) << "passed on as its own";
}

TEST_F(DeviceFixture, SelectChannelForwardsToTheSelectedSource) {
    TScriptDevice* capture = MakeSourceDevice(4);
    auto* scope = Make<TSelectDevice>(D, 0);
    auto* select = Make<TSelectChannel>(scope, 3);
    // Made with two sources, of which the first is selected without any call from the test.
    auto* selector = Make<TSourceSelector>(select, -1, 2);
    auto* log = Make<TEventLog>(D, 0);
    log->Source = select;
    D->Activate();

    EXPECT_EQ(selector->SelectedIndex, 0) << "the first source on the owner's Reset";
    EXPECT_EQ(select->Source, selector->GetSource(0));
    EXPECT_EQ(selector->GetSource(1)->DeviceIndex, 2);
    // The source is already selected, but it has not found its channel before the first frame
    // arrives.
    EXPECT_EQ(select->GetRate(), 0.0) << "a source without a channel";

    NewFrame(3, 2e6, 1e-6, Ramp(40));
    EXPECT_EQ(select->GetRate(), 2e6);
    EXPECT_EQ(select->GetCount(), 40);
    EXPECT_EQ(select->GetDelay(), 1e-6);
    EXPECT_EQ(select->GetSamples(0).size(), 40u);
    EXPECT_TRUE(select->HasSamples());
    select->SetResampleRate(1e6);
    EXPECT_TRUE(ChannelOf(capture, 3)->IsResampling());

    ChannelOf(capture, 3)->Signal(evEnable, false);
    // Select comes from the activation, Change from the new frame, and Update from the Enable
    // signal just sent.
    EXPECT_EQ(log->Heard, (std::vector<TActorEvent>{evSelect, evChange, evUpdate}))
        << "Enable comes out as Update";
    // Written straight to the field without an event, so the select channel must look at the
    // channel's state when asked.
    ChannelOf(capture, 3)->Enabled = false;
    EXPECT_FALSE(select->HasSamples()) << "only an enabled channel has samples";
}

TEST_F(DeviceFixture, ChannelsWithoutAChannelFallBackToTheDefaults) {
    auto* device = Make<TVirtualDevice>(D, 0);
    // Values that differ from every default, so the stamp and trigger below can only come from the
    // device's time.
    device->Time->Stamp = 5.5;
    device->Time->Count = 7;
    auto* select = Make<TSelectChannel>(device, 0);
    auto* busy = Make<TSelectChannel>(Make<TBusyDevice>(D, 0), 0);
    // Tries both ways of having no channel: no source at all, and a source that found nothing to
    // follow.
    for (TSource* source : {static_cast<TSource*>(nullptr), Make<TSource>(D, 0)}) {
        select->Source = source;
        EXPECT_EQ(select->GetRate(), 0.0);
        EXPECT_FALSE(select->SignalsChange());
        EXPECT_FALSE(select->IsBusy());
        EXPECT_FALSE(select->HasSamples());
        EXPECT_TRUE(select->GetSamples(0).empty());
        EXPECT_EQ(select->GetRecord(0), nullptr);
        EXPECT_EQ(select->GetStamp(), 5.5) << "the device time's";
        EXPECT_EQ(select->GetTrigger(), 7);
        EXPECT_EQ(select->GetResampleRatio(), 1.0);
        EXPECT_EQ(select->GetCount(), 0);
        EXPECT_EQ(select->GetFlags(), 0);
        EXPECT_EQ(select->GetRow(), 0);
        EXPECT_EQ(select->GetRange(), 1.0);
        EXPECT_EQ(select->GetFactor(), 1.0);
        EXPECT_FALSE(select->IsOverrange());
        EXPECT_FALSE(select->GetStreamFlag());
        EXPECT_FALSE(select->IsResampling());
        EXPECT_TRUE(select->IsOffsetAtRange());
        // The setters have nowhere to pass their values. Nothing is expected of them except that
        // they return.
        select->SetResampleRate(1e6);
        select->SetScale(2);
        select->SetOffset(1);
    }
    EXPECT_TRUE(busy->IsBusy()) << "the device's";
    // The table finds its device through its owner, here the select channel inside the device.
    // Owned directly by the director, it has none.
    EXPECT_EQ(Make<TSampleClockTable>(select, 0)->Device, device);
    EXPECT_EQ(Make<TSampleClockTable>(D, 0)->Device, nullptr);
}

TEST_F(DeviceFixture, SampleClockTableChoosesClockAndDecimation) {
    struct Case {
        double Rate;
        int32_t Decimation;
        int32_t ClockIndex;
        double Ratio;
    };
    // With a limit of 512, 1 MSa/s is 100 MHz / 100. For 1 kSa/s even the slowest clock would need
    // a decimation of 20000, so that clock is taken undivided and the ratio is 1e3 / 20e6 = 5e-5.
    // For 40 MSa/s, 100 / 40 is cut to 2, which gives 50 MSa/s and a ratio of 0.8. Rates that are
    // zero, negative or not finite keep the defaults.
    const std::vector<Case> cases = {
        {1e6, 100, 0, 1.0}, {1e3, 0, 2, 5e-5}, {40e6, 2, 0, 0.8}, {0, 0, 0, 1.0},
        {-5, 0, 0, 1.0},    {NaN, 0, 0, 1.0},  {Inf, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rate);
        // A new table for each case, so the cases for unusable rates show untouched defaults and
        // not the previous result.
        auto* clock = Make<TSampleClockTable>(D, 0);
        clock->Table = {100e6, 50e6, 20e6};
        clock->SetDecimationLimit(512);
        clock->SetPreferred(0);
        clock->SetRate(c.Rate);
        EXPECT_EQ(clock->Decimation, c.Decimation);
        EXPECT_EQ(clock->ClockIndex, c.ClockIndex);
        EXPECT_EQ(clock->SelectedIndex, c.ClockIndex);
        EXPECT_DOUBLE_EQ(clock->Ratio, c.Ratio);
    }
}

TEST_F(DeviceFixture, SampleClockGuardsItsIndexesAndCopiesTables) {
    auto* clock = Make<TSampleClockTable>(D, 0);
    clock->Table = {100e6, 50e6, 20e6};
    ASSERT_TRUE(clock->SetItemIndex(1));
    clock->Ratio = 0.25;
    // One step outside the table on either side. SetItemIndex reports the refusal, while
    // SetPreferred ignores the index silently.
    for (int32_t index : {-1, 3}) {
        EXPECT_FALSE(clock->SetItemIndex(index));
        clock->SetPreferred(index);
    }
    EXPECT_EQ(clock->ClockIndex, 1);
    EXPECT_EQ(clock->Ratio, 0.25);
    EXPECT_EQ(clock->PreferredIndex, 0);
    EXPECT_EQ(clock->GetClockRate(3), 0.0);
    EXPECT_EQ(clock->GetClockRate(-1), 0.0);

    clock->SetDecimationLimit(-1);
    EXPECT_EQ(clock->DecimationLimit, 0);
    clock->SetDecimationLimit(10);
    // The limit itself is not a valid decimation: with a limit of 10, setting 10 is ignored and
    // the value stays 0.
    clock->SetDecimation(10);
    EXPECT_EQ(clock->Decimation, 0);
    clock->SetDecimation(4);
    // Clock 1 runs at 50 MHz, and divided by 4 that is 12.5 MSa/s.
    EXPECT_EQ(clock->GetRate(), 12.5e6);

    auto* copy = Make<TSampleClockTable>(D, 0);
    copy->Table = {1.0};
    copy->ClockIndex = 0;
    copy->Assign(*clock);
    EXPECT_EQ(copy->Table, clock->Table);
    // Assign takes over the list of clocks but not the choice: the original stands on clock 1 and
    // the copy stays on 0.
    EXPECT_EQ(copy->ClockIndex, 0);

    auto* silent = Make<TSampleClockTable>(D, 0);
    silent->Table = {0.0};
    silent->SetDecimationLimit(512);
    // A ratio cannot be formed with a clock of rate 0, so it has to stay at its neutral value.
    silent->SetRate(1e6);
    EXPECT_EQ(silent->Ratio, 1.0) << "a clock of rate 0";
}

TEST_F(DeviceFixture, DeviceManagerSelectsAndClamps) {
    auto* manager = Make<TDeviceManager>(D, 0);
    EXPECT_EQ(manager->GetSelected(), nullptr);
    EXPECT_EQ(manager->GetDevice(0), nullptr);
    EXPECT_FALSE(manager->SelectDevice(0));
    for (int32_t i = 0; i < 3; ++i)
        manager->Devices.push_back(Make<TVirtualDevice>(manager, i));
    auto* log = Make<TEventLog>(D, 0);
    log->Source = manager->Devices[0];
    // GetSelected falls back to the first device before anything is selected. The selection itself
    // is made later, by the activation.
    EXPECT_EQ(manager->GetSelected(), manager->Devices[0]) << "none selected: the first";

    D->Activate();
    EXPECT_EQ(manager->Selected, 0) << "on its own Reset";
    EXPECT_EQ(log->Heard, std::vector<TActorEvent>{evSelect});

    struct Case {
        int32_t Index;
        bool Result;
        int32_t Selected;
    };
    // The cases run in order on one manager and build on each other. Selecting the current device
    // returns false, as an index outside the list does, which is why 2 succeeds once and fails the
    // second time.
    for (const Case c : {Case{0, false, 0}, Case{-1, false, 0}, Case{3, false, 0}, Case{2, true, 2},
                         Case{2, false, 2}}) {
        EXPECT_EQ(manager->SelectDevice(c.Index), c.Result) << c.Index;
        EXPECT_EQ(manager->Selected, c.Selected) << c.Index;
    }
    EXPECT_EQ(manager->GetSelected(), manager->Devices[2]);
    // Set past the end directly, because SelectDevice would refuse it. GetSelected then answers
    // with the last device.
    manager->Selected = 7;
    EXPECT_EQ(manager->GetSelected(), manager->Devices[2]);

    // Removes the devices from the list and from the manager's components, and returns the
    // selection to none.
    manager->Clear();
    EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_EQ(manager->Selected, -1);
    EXPECT_EQ(manager->ComponentCount(), 0);
    EXPECT_EQ(manager->GetSelected(), nullptr);
}

TEST_F(FetchFixture, FreedChannelsAreForgotten) {
    auto* scope = Make<TSelectDevice>(D, 0);
    auto* select = Make<TSelectChannel>(scope, 0);
    auto* selector = Make<TSourceSelector>(select, -1, 1);
    Window(1e6, 100, 0);
    D->Activate();
    NewFrame(0, 1e6, 0, Ramp(50));
    // Makes sure that the source really holds the channel, since the null checks after the release
    // would otherwise prove nothing.
    ASSERT_EQ(selector->GetSource(0)->Channel, ChannelOf(Capture, 0));

    // View and selector each have a source on this channel, and both must drop their pointer when
    // it goes. The reads that follow would otherwise use a freed object.
    TComponent::Free(ChannelOf(Capture, 0));
    EXPECT_EQ(View->GetChannel(), nullptr);
    EXPECT_FALSE(View->FetchSamples());
    EXPECT_EQ(selector->GetSource(0)->Channel, nullptr);
    EXPECT_FALSE(select->HasSamples());
    // The same rule one level up: the select channel points to a source that the selector owns,
    // and must let go of it too.
    TComponent::Free(selector);
    EXPECT_EQ(select->Source, nullptr);
    EXPECT_EQ(select->GetRate(), 0.0);
}

TEST_F(DeviceFixture, BuilderMakesAChannelAndAViewPerChannelIndex) {
    auto* device = CreateWithChannels<TSelectDevice>(D, DataViewClassOf<TDataView>,
                                                     ChannelClassOf<TSelectChannel>);
    // The builder makes the device without an index of its own, and it then takes that of its
    // owner.
    EXPECT_EQ(device->Index, D->Index) << "made with index -1";
    std::vector<int32_t> channels, views, followed;
    for (TComponent* child : device->GetComponents()) {
        if (auto* channel = dynamic_cast<TSelectChannel*>(child)) {
            EXPECT_EQ(channel->Device, device);
            channels.push_back(channel->Index);
        } else if (auto* view = dynamic_cast<TDataView*>(child)) {
            views.push_back(view->Index);
            // Collected in the order of the components, so the lists below check the sequence as
            // well as the indexes.
            followed.push_back(view->Source->DeviceIndex);
        }
    }
    const std::vector<int32_t> indexes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(channels, indexes);
    EXPECT_EQ(views, indexes);
    // The same rule as for single sources: index 0 leads to device 4 and the others to device 2.
    EXPECT_EQ(followed, (std::vector<int32_t>{4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}))
        << "view 0 follows the capture device, the others the frame buffer";
}
