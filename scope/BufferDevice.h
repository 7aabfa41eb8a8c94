#pragma once
// The frame buffer: a virtual device that records the frames of another device as data records
// and replays them, channel by channel, on the ticks of a clock; and the control that drives it.

#include "scope/DataChannel.h"
#include "scope/VirtualDevice.h"

class TKyrBuffer;
class TBufferDevice;

// A channel whose frame is its own record, with the envelopes beside it.
class TBufferChannel : public TDataChannel {
public:
    using TDataChannel::TDataChannel;

    std::vector<double> MinPlane;
    std::vector<double> MaxPlane;

    // Filled apart from Record, which holds the frame that the planes come from.
    TKyrRecord* GetRecord(int32_t Index) override;
    double GetDelay() const override;
    double GetStamp() const override;
    int32_t GetTrigger() const override;
    double GetFactor() const override;
    double GetDataRate() const override;
    int32_t GetDataCount() const override;
    // The record's own rate means no resampling.
    void SetResampleRate(double Rate) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    const std::vector<double>& GetDataPlane(int32_t I) const override;

private:
    TKyrRecordData* Output = nullptr;
};

// Takes its frames from its buffer device's buffer.
class TReplayChannel : public TBufferChannel {
public:
    using TBufferChannel::TBufferChannel;

    void Update(TActor* Sender, TActorEvent Event) override;

private:
    // Takes the current record and the envelope records after it, moving the buffer past them.
    void TakeRecord(TBufferDevice& Owner);
};

class TBuffer : public TActor {
public:
    using TActor::TActor;

    TKyrBuffer* Data = nullptr;

    int32_t GetCount() const;
    int32_t GetCapacity() const;
    void SetCapacity(int32_t C);
    TKyrRecordData* GetCurrent() const;
    TKyrRecordData* Next();
    void SetPosition(int32_t P);
    int32_t GetPosition() const;
    // A copy; false for a record without data.
    bool Add(const TKyrRecord* Record);
    // Planes 0, 1 and 2 of the channel; true when any was added.
    bool AddChannel(TChannel* Channel);
    // Drops the oldest record.
    void Pop();
    void Clear();
    bool IsFull() const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TBufferDevice : public TVirtualDevice {
public:
    using TVirtualDevice::TVirtualDevice;

    enum : int32_t {
        bsIdle = 0,
        bsStopped = 1,
        bsRecording = 6,
        bsReplaying = 7,
        bsReplayToEnd = 8
    };

    // The clock whose cycles pace replay.
    int32_t ClockIndex = 0;
    // The index of the device whose channels are recorded.
    int32_t FollowedDevice = 0;
    TBuffer* Buffer = nullptr;
    // The trigger field of the frame being replayed.
    int32_t ReplayFrame = -1;
    int32_t ReplayCount = 0;

    // Counting down to 0 disables the device.
    void SetReplayCount(int32_t N);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void Replay();
};

class TBufferControl : public TRobot {
public:
    using TRobot::TRobot;

    enum : int32_t { bcClear = 0, bcReplay = 1, bcShowFrame = 3 };

    int32_t FrameCount = 0;
    int32_t Frame = 0;

    // Frame clamped to the frames held; 0 without any.
    int32_t GetFrame() const;

    void Update(TActor* Sender, TActorEvent Event) override;
};
