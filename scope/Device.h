#pragma once
// The scope's device model: devices, their channels, the sources that follow a channel by
// (device index, channel index, row), sample clocks, and the data views through which displays,
// cursors and meters read a channel's current frame.

#include "kernel/Group.h"
#include "kernel/Robot.h"

#include <cstdint>
#include <string>
#include <vector>

class TKyrRecord;
class TKyrTime;
class TKyrVector;
class TSource;

class TDevice : public TRobot {
public:
    using TRobot::TRobot;

    // Frames a repeated run makes on this device before the run control stops; 0 = no limit.
    int32_t RepeatLimit = 0;

    virtual TKyrTime* GetTime() const = 0;
    virtual bool IsBusy() const { return false; }
    virtual int32_t GetChannelCount() const = 0;
};

class TDeviceActor : public TActor {
public:
    using TActor::TActor;

    // The owner when it is a device, else the owner's device; set at creation.
    TDevice* Device = nullptr;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The property operations every display and meter reads. Sample arrays are returned by
// reference: they stay valid until the channel's next frame or the next call for that plane.
class TChannel : public TDeviceActor {
public:
    using TDeviceActor::TDeviceActor;

    static const std::vector<double> NoSamples;

    virtual bool SignalsChange() const { return false; }
    virtual bool IsBusy() const;
    virtual TKyrRecord* GetRecord(int32_t Index) = 0;
    virtual int32_t GetCount() const = 0;
    // Plane 0 values, 1 minimum envelope, 2 maximum envelope.
    virtual const std::vector<double>& GetSamples(int32_t Index) = 0;
    virtual int32_t GetFlags() const { return 0; }
    virtual double GetRate() const { return 0.0; }
    virtual double GetResampleRatio() const { return 1.0; }
    virtual double GetDelay() const = 0;
    virtual double GetScale() const = 0;
    virtual int32_t GetRow() const { return 0; }
    virtual double GetStamp() const;
    virtual int32_t GetTrigger() const;
    virtual double GetRange() const { return 1.0; }
    virtual double GetFactor() const { return 1.0; }
    virtual bool HasSamples() const { return GetRate() > 0 && GetCount() > 0; }
    virtual bool IsOverrange() const { return false; }
    virtual bool GetStreamFlag() const { return false; }
    virtual bool IsResampling() const = 0;
    virtual bool IsOffsetAtRange() const { return true; }
    virtual double GetOffset() const = 0;
    virtual void SetResampleRate(double Rate) = 0;
    virtual void SetScale(double Value) = 0;
    virtual void SetOffset(double Value) = 0;

protected:
    // Announces its Death: sources and select channels hold it without owning it.
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Follows the channel of (DeviceIndex, ChannelIndex, Row) and passes its events on as its own.
class TSource : public TActor {
public:
    using TActor::TActor;

    TChannel* Channel = nullptr;
    int32_t Row = 0;
    // The capture device for the first source (creation index 0), else the frame buffer.
    int32_t DeviceIndex = 0;
    int32_t ChannelIndex = 0;

    void Assign(TChannel* AChannel) { Channel = AChannel; }
    bool Matches(const TChannel* AChannel) const;
    // Follows device ADevice at once: the matching channel among the devices beside the current
    // channel's takes its place, or none; a source without a channel waits for one to signal.
    void Follow(int32_t ADevice);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    // Takes the owner's index as its own; AIndex only chooses the device followed.
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// Forwards every property operation to its source's channel.
class TSelectChannel : public TChannel {
public:
    using TChannel::TChannel;

    TSource* Source = nullptr;

    TChannel* Followed() const { return Source ? Source->Channel : nullptr; }

    bool SignalsChange() const override;
    bool IsBusy() const override;
    TKyrRecord* GetRecord(int32_t Index) override;
    int32_t GetCount() const override;
    const std::vector<double>& GetSamples(int32_t Index) override;
    int32_t GetFlags() const override;
    double GetRate() const override;
    double GetResampleRatio() const override;
    double GetDelay() const override;
    double GetScale() const override;
    int32_t GetRow() const override;
    double GetStamp() const override;
    int32_t GetTrigger() const override;
    double GetRange() const override;
    double GetFactor() const override;
    bool HasSamples() const override;
    bool IsOverrange() const override;
    bool GetStreamFlag() const override;
    bool IsResampling() const override;
    bool IsOffsetAtRange() const override;
    double GetOffset() const override;
    void SetResampleRate(double Rate) override;
    void SetScale(double Value) override;
    void SetOffset(double Value) override;

    void Update(TActor* Sender, TActorEvent Event) override;
};

// Sources 0 to Count-1; its events, and its sources', go straight to its owner.
class TSourceSelector : public TGroup {
public:
    TSourceSelector(TComponent* Owner, int32_t AIndex, int32_t ACount)
        : TGroup(Owner, AIndex), InitialCount(ACount) {}

    TSource* GetSource(int32_t I) const;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    int32_t InitialCount;
};

class TSampleClock : public TDeviceActor {
public:
    using TDeviceActor::TDeviceActor;

    double Ratio = 1.0;
    int32_t ClockIndex = 0;
    int32_t PreferredIndex = 0;
    int32_t SelectedIndex = 0;
    int32_t DecimationLimit = 0;
    int32_t Decimation = 0;

    // 0 for an index outside the table.
    virtual double GetClockRate(int32_t I) const = 0;
    virtual void SetClockRate(int32_t I, double Rate) = 0;
    virtual void SetClockCount(int32_t Count) = 0;
    virtual double GetRate() const;
    virtual int32_t GetClockCount() const { return 0; }
    // A rate that is not positive and finite changes nothing.
    virtual void SetRate(double Rate);
    virtual bool SetItemIndex(int32_t I);
    virtual void SetPreferred(int32_t I);

    void SetDecimation(int32_t D);
    void SetDecimationLimit(int32_t N);
    void Assign(const TSampleClock& Clock);
};

class TSampleClockTable : public TSampleClock {
public:
    using TSampleClock::TSampleClock;

    std::vector<double> Table;

    double GetClockRate(int32_t I) const override;
    void SetClockRate(int32_t I, double Rate) override;
    void SetClockCount(int32_t Count) override;
    int32_t GetClockCount() const override { return static_cast<int32_t>(Table.size()); }
    // Chooses a clock and a decimation for Rate, starting from the preferred clock.
    void SetRate(double Rate) override;
};

// Copies the part of its channel's frame that falls inside the time window of TimeVector.
class TDataView : public TActor {
public:
    using TActor::TActor;

    // Index of the view (TView) whose time grid it follows.
    int32_t ViewIndex = 0;
    TSource* Source = nullptr;
    TKyrVector* TimeVector = nullptr;
    int32_t Length = 0;
    double StartTime = 0.0;
    int32_t Lead = 0;
    int32_t Trail = 0;
    int32_t FirstSample = 0;
    std::vector<double> Values;
    std::vector<double> MaxValues;
    std::vector<double> MinValues;
    bool Fetched = false;
    bool WantEnvelope = false;

    // The channel puts the samples on the view's own grid.
    virtual bool IsResampled() const { return false; }
    virtual bool FetchSamples();

    TChannel* GetChannel() const { return Source ? Source->Channel : nullptr; }
    double GetSampleRate();
    bool HasData() const;
    void SetLength(int32_t N);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TDeviceManager : public TActor {
public:
    using TActor::TActor;

    int32_t Selected = -1;
    // Owned as components of the manager.
    std::vector<TDevice*> Devices;

    virtual void Connect(int32_t, const std::string&, bool) {}
    virtual void Clear();
    virtual bool SelectDevice(int32_t I);

    int32_t GetCount() const { return static_cast<int32_t>(Devices.size()); }
    // None outside the list.
    TDevice* GetDevice(int32_t I) const;
    // Selected clamped to the list, so the first device when none is selected; none without any.
    TDevice* GetSelected() const;

    void Update(TActor* Sender, TActorEvent Event) override;
};
