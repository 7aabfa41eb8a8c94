/*
 * Records frames of a capture device into a buffer and plays them back through replay channels.
 * CaptureFrame raises a frame on the followed device, the buffer device copies its planes into
 * records while its state is recording, and in a replay state clock cycles move the buffer
 * position and hand records to the channels. A control drives the same device through its own
 * states, and two logs note the events of the device and of replay channel 0. Since both
 * directions share one buffer and one state, a test records first and then switches to replay.
 */
#include "scope/BufferDevice.h"
#include "acquisition/KyrBuffer.h"
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrTime.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Clock.h"

#include <string>

namespace {

// The members are initialized in declaration order after the base, so D exists for all of them and
// Device is ready when the constructor looks up Replay(0).
struct BufferFixture : DeviceFixture {
    TScriptDevice* Capture = MakeSourceDevice(4);
    TBufferDevice* Device = MakeBufferDevice();
    TClock* Clock = Make<TClock>(D, 0);
    TBufferControl* Control = Make<TBufferControl>(D, 2);
    TEventLog* DeviceLog = Make<TEventLog>(D, 0);
    TEventLog* ReplayLog = Make<TEventLog>(D, 0);

    BufferFixture() {
        // With a divider of 1 a single call of Cycle is a full clock cycle; the wrapping test sets
        // 2 and then needs two calls.
        Clock->SetDivider(1);
        DeviceLog->Source = Device;
        ReplayLog->Source = Replay(0);
        D->Activate();
    }
    TBufferDevice* MakeBufferDevice() {
        auto* device =
            CreateWithChannels<TBufferDevice>(D, nullptr, ChannelClassOf<TReplayChannel>);
        device->SetIndex(2);
        // Matches the index given to Capture above, which makes that device the source of the
        // recorded frames.
        device->FollowedDevice = 4;
        return device;
    }
    // Searches the device's children for the replay channel with index C and returns null if there
    // is none.
    TReplayChannel* Replay(int32_t C) const {
        for (TComponent* child : Device->GetComponents())
            if (auto* channel = dynamic_cast<TReplayChannel*>(child);
                channel && channel->Index == C)
                return channel;
        return nullptr;
    }
    // Frame Trigger on the given channels: analog ones with envelopes, logic ones without.
    void CaptureFrame(int32_t Trigger, const std::vector<int32_t>& Channels) {
        // Records take their trigger number from this count, so it has to be set before the frames
        // are raised.
        Data->GetTime()->Count = Trigger;
        for (int32_t c : Channels) {
            // Length, and for analog channels also rate and delay, differ by channel, so data that
            // ends up on the wrong channel shows in the comparisons.
            const std::vector<double> values = Ramp(64 + c, 1.0 + Trigger);
            if (c < 4) {
                std::vector<double> low = values, high = values;
                for (double& v : low)
                    v -= 1;
                for (double& v : high)
                    v += 1;
                NewFrame(c, 1e6 * (c + 1), c * 1e-6, values, low, high);
            } else {
                NewFrame(c, 1e6, 0, values);
            }
        }
    }
    void Cycle() { Clock->Changed(nullptr); }
    // Lists the records in buffer order as trigger/channel/type, where type 0 is the samples, 1
    // the minimum and 2 the maximum envelope.
    std::vector<std::string> Held() const {
        std::vector<std::string> held;
        for (int32_t i = 0; i < Device->Buffer->GetCount(); ++i) {
            const TKyrRecordData* r = Device->Buffer->Data->GetItem(i);
            held.push_back(std::to_string(r->Trigger) + "/" + std::to_string(r->Channel) + "/" +
                           std::to_string(r->Type));
        }
        return held;
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(BufferFixture, RecordsTheFollowedDevicesFramesWhileRecording) {
    EXPECT_EQ(Device->Buffer->GetCapacity(), 36);
    EXPECT_FALSE(Device->Enabled);
    CaptureFrame(1, {0, 4});
    EXPECT_EQ(Device->Buffer->GetCount(), 0) << "state 0 records nothing";

    // Recording depends on the state alone: the device is still disabled here and takes the frame
    // all the same.
    Device->SetState(TBufferDevice::bsRecording, false);
    CaptureFrame(2, {0, 4});
    EXPECT_EQ(Held(), (Strings{"2/0/0", "2/0/1", "2/0/2", "2/4/0"}));
    // FrameCount counts records, not triggers: one trigger gave three planes for channel 0 and one
    // for channel 4.
    EXPECT_EQ(Control->FrameCount, 4);
    const TKyrRecordData* maximum = Device->Buffer->Data->GetItem(2);
    std::vector<double> expected = Ramp(64, 3.0);
    for (double& v : expected)
        v += 1;
    EXPECT_EQ(maximum->Data, expected) << "a copy of the maximum envelope";
    EXPECT_EQ(maximum->Rate, 1e6);
}

TEST_F(BufferFixture, ReplaysOnClockCyclesAndWraps) {
    Device->SetState(TBufferDevice::bsRecording, false);
    for (int32_t trigger : {1, 2, 3})
        CaptureFrame(trigger, {0, 4});
    Clock->SetDivider(2);
    Device->Enabled = true;
    Device->SetState(TBufferDevice::bsReplaying, false);
    EXPECT_TRUE(Replay(0)->Enabled) << "replay channels follow state 7";
    EXPECT_EQ(ReplayLog->Heard, std::vector<TActorEvent>{evEnable});
    ReplayLog->Heard.clear();
    Cycle();
    EXPECT_EQ(Device->ReplayFrame, -1) << "not a clock cycle";
    // The second call completes a cycle of the divider, and that one cycle replays all four
    // records of trigger 1.
    Cycle();
    EXPECT_EQ(Device->ReplayFrame, 1);
    EXPECT_EQ(Replay(0)->Record->Trigger, 1);
    EXPECT_EQ(Replay(0)->MinPlane.size(), 64u);
    EXPECT_EQ(Replay(4)->Record->Trigger, 1);
    EXPECT_EQ(Device->Buffer->GetPosition(), 4) << "past the frame's records";
    EXPECT_EQ(ReplayLog->Heard, std::vector<TActorEvent>{evUpdate}) << "a complete frame";

    // After trigger 3 the position wraps to the start of the buffer, so trigger 1 comes round
    // again.
    for (int32_t trigger : {2, 3, 1}) {
        Cycle();
        Cycle();
        EXPECT_EQ(Device->ReplayFrame, trigger);
        EXPECT_EQ(Replay(0)->Record->Trigger, trigger);
    }
    EXPECT_EQ(Device->Buffer->GetCount(), 12) << "replay removes nothing";

    Device->Enabled = false;
    Cycle();
    Cycle();
    EXPECT_EQ(Device->ReplayFrame, 1) << "state 7 replays only while enabled";
    // Changing the state keeps the position, so replay goes on with trigger 2 after the 1 shown
    // last.
    Device->SetState(TBufferDevice::bsReplayToEnd, false);
    Cycle();
    Cycle();
    EXPECT_EQ(Device->ReplayFrame, 2) << "state 8 replays regardless";
    EXPECT_EQ(Device->State, TBufferDevice::bsReplayToEnd);

    Device->SetState(TBufferDevice::bsStopped, false);
    EXPECT_FALSE(Replay(0)->Enabled);
}

TEST_F(BufferFixture, ReplayToTheEndStopsAtTheFirstEmptyCycle) {
    Device->SetState(TBufferDevice::bsReplayToEnd, false);
    Cycle();
    EXPECT_EQ(Device->State, TBufferDevice::bsStopped);
    EXPECT_EQ(Replay(0)->Record->GetCount(), 0);
}

TEST_F(BufferFixture, ControlStatesDriveTheDevice) {
    Control->SetState(TBufferControl::bcReplay, false);
    EXPECT_EQ(Device->State, TBufferDevice::bsStopped) << "nothing to replay";
    // Leaves bcReplay, so that the same request further down is a change of state again.
    Control->SetState(TBufferControl::bcClear, false);

    Device->SetState(TBufferDevice::bsRecording, false);
    CaptureFrame(1, {0, 1});
    // Both channels are analog, so 2 * 3 planes make six records with indexes 0 to 5.
    ASSERT_EQ(Control->FrameCount, 6);
    Control->SetState(TBufferControl::bcReplay, false);
    EXPECT_EQ(Device->State, TBufferDevice::bsReplayToEnd);

    DeviceLog->Heard.clear();
    Control->Frame = 50;
    // The requested 50 is limited to the last record on reading, and to 0 once the buffer is
    // empty.
    EXPECT_EQ(Control->GetFrame(), 5);
    Control->SetState(TBufferControl::bcShowFrame, false);
    EXPECT_EQ(Device->Buffer->GetPosition(), 5);
    EXPECT_EQ(DeviceLog->Heard, std::vector<TActorEvent>{evPoint});

    Control->SetState(TBufferControl::bcClear, false);
    EXPECT_EQ(Device->Buffer->GetCount(), 0);
    EXPECT_EQ(Control->FrameCount, 0) << "told by the device's default event";
    EXPECT_EQ(Control->GetFrame(), 0);
}

TEST_F(BufferFixture, ReplayCountDisablesTheDeviceAtZero) {
    Device->Enabled = true;
    Device->ReplayCount = 2;
    Device->SetState(TBufferDevice::bsReplaying, false);
    DeviceLog->Heard.clear();
    // Nothing was recorded, yet each cycle still counts down. The second one reaches zero and
    // disables the device, which sends evEnable before that cycle's evUpdate.
    Cycle();
    EXPECT_TRUE(Device->Enabled);
    Cycle();
    EXPECT_FALSE(Device->Enabled);
    EXPECT_EQ(Device->ReplayCount, 0);
    EXPECT_EQ(DeviceLog->Heard, (std::vector<TActorEvent>{evUpdate, evEnable, evUpdate}));

    Device->Enabled = true;
    // A negative count is stored as 0 and does not switch the device off.
    Device->SetReplayCount(-3);
    EXPECT_EQ(Device->ReplayCount, 0);
    EXPECT_TRUE(Device->Enabled) << "only a count that runs out disables";
}

TEST_F(BufferFixture, ReplayPassesOverRecordsItCannotShow) {
    auto add = [this](int32_t Channel, uint8_t Type, int32_t Count) {
        auto record = MakeOwned<TKyrRecordData>();
        record->Trigger = 1;
        record->Channel = Channel;
        record->Type = Type;
        record->Rate = 1e6;
        record->SetCount(Count);
        return Device->Buffer->Add(record.get());
    };
    EXPECT_FALSE(add(0, 0, 0)) << "no data";
    // The buffer accepts channels 20 and -1, but no replay channel has those indexes, so replay
    // steps over them.
    ASSERT_TRUE(add(20, 0, 5));
    ASSERT_TRUE(add(-1, 0, 5));
    ASSERT_TRUE(add(0, 0, 5));
    // Three samples do not match the five of the main record, so this minimum is left out while
    // the maximum after it is still taken.
    ASSERT_TRUE(add(0, 1, 3));
    ASSERT_TRUE(add(0, 2, 5));
    Device->SetState(TBufferDevice::bsReplayToEnd, false);
    // One cycle passes all five records and wraps to position 0, so a second cycle must give the
    // same result.
    for (int i = 0; i < 2; ++i) {
        Cycle();
        EXPECT_EQ(Replay(0)->Record->GetCount(), 5);
        EXPECT_EQ(Replay(0)->Record->Type, 0) << "a short envelope is not taken as a frame";
        EXPECT_TRUE(Replay(0)->MinPlane.empty());
        EXPECT_EQ(Replay(0)->MaxPlane.size(), 5u);
        EXPECT_EQ(Device->Buffer->GetPosition(), 0);
    }
}

TEST_F(BufferFixture, RoundTripOfAllTwelveChannels) {
    const std::vector<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Device->SetState(TBufferDevice::bsRecording, false);
    CaptureFrame(7, all);
    // Four analog channels with three planes and eight logic channels with one make 4 * 3 + 8 = 20
    // records, all replayed in one cycle because they share trigger 7.
    ASSERT_EQ(Device->Buffer->GetCount(), 20);
    Device->SetState(TBufferDevice::bsReplayToEnd, false);
    Cycle();

    for (int32_t c : all) {
        SCOPED_TRACE(c);
        TSourceChannel* live = ChannelOf(Capture, c);
        TReplayChannel* replay = Replay(c);
        EXPECT_EQ(replay->GetTrigger(), 7);
        EXPECT_EQ(replay->GetDataRate(), live->GetDataRate());
        EXPECT_EQ(replay->GetDelay(), live->GetDelay());
        EXPECT_EQ(replay->GetCount(), live->GetCount());
        for (int32_t plane = 0; plane < 3; ++plane)
            EXPECT_EQ(replay->GetSamples(plane), live->GetSamples(plane)) << plane;
        EXPECT_EQ(replay->GetSamples(1).empty(), c >= 4);
    }

    TReplayChannel* replay = Replay(1);
    replay->SetResampleRate(replay->Record->Rate);
    EXPECT_FALSE(replay->IsResampling()) << "its own record's rate";
    // Channel 1 was captured at 2e6 with 65 samples; at half that rate 32.5 remain, cut to 32.
    replay->SetResampleRate(1e6);
    EXPECT_TRUE(replay->IsResampling());
    EXPECT_EQ(replay->GetCount(), 32);
    EXPECT_EQ(replay->GetFactor(), 1.0);
    EXPECT_EQ(replay->GetSamples(2).size(), 32u);
}

TEST_F(BufferFixture, BufferKeepsWholePlanesUpToItsCapacity) {
    TBuffer* buffer = Device->Buffer;
    EXPECT_FALSE(buffer->AddChannel(ChannelOf(Capture, 0))) << "no frame yet";
    EXPECT_FALSE(buffer->AddChannel(nullptr));
    EXPECT_FALSE(buffer->Add(nullptr));
    Device->SetState(TBufferDevice::bsRecording, false);
    // Twelve triggers with three planes each fill the 36 places exactly, so nothing has been
    // pushed out yet.
    for (int32_t trigger = 1; trigger <= 12; ++trigger)
        CaptureFrame(trigger, {0});
    EXPECT_EQ(buffer->GetCount(), 36);
    EXPECT_TRUE(buffer->IsFull());
    buffer->SetPosition(1);
    EXPECT_FALSE(buffer->IsFull()) << "not at the start";
    buffer->SetPosition(0);
    // Three new records push out the three of trigger 1, which leaves the buffer starting at a
    // main record.
    CaptureFrame(13, {0});
    EXPECT_EQ(Held().front(), "2/0/0") << "the oldest make room";
    // Pop removes a single record and not a whole frame, so the minimum of trigger 2 is now in
    // front.
    buffer->Pop();
    EXPECT_EQ(buffer->GetCount(), 35);
    EXPECT_EQ(Held().front(), "2/0/1");
    EXPECT_FALSE(buffer->IsFull());
}
