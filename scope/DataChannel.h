#pragma once
// Channels with a frame of their own rate and count, which they can put on a display grid of
// another rate; source channels show a data-side channel that a capture fills.

#include "scope/Device.h"
#include "scope/Resample.h"

#include <array>
#include <cstdint>
#include <vector>

class TKyrActor;
class TKyrChannel;
class TKyrRecordData;

class TDataChannel : public TChannel {
public:
    using TChannel::TChannel;

    static constexpr int32_t DefaultMaxPoints = 131072;

    // The display grid's rate; 0 = no resampling.
    double ResampleRate = 0.0;
    int32_t ResampleCount = 0;
    double Scale = 0.0;
    double Offset = 0.0;
    // Plane 0 of the current frame, the raw samples that the envelope planes are reduced from.
    std::vector<double> Cache;
    int32_t MaxPoints = DefaultMaxPoints;
    // Its record number counts the channel's frames.
    TKyrRecordData* Record = nullptr;

    virtual double GetDataRate() const = 0;
    virtual int32_t GetDataCount() const = 0;
    // 0 nearest, 1 linear, 2 cubic.
    virtual int32_t GetDecimationKind() const { return 2; }

    // A new frame: counted, resampling off, signalled.
    using TChannel::Changed;
    void Changed(TKyrActor* Sender);

    TKyrRecord* GetRecord(int32_t Index) override;
    int32_t GetCount() const override;
    const std::vector<double>& GetSamples(int32_t Index) override;
    double GetRate() const override;
    double GetResampleRatio() const override;
    double GetScale() const override { return Scale; }
    bool IsResampling() const override { return ResampleRate != 0; }
    double GetOffset() const override { return Offset; }
    void SetResampleRate(double Rate) override;
    void SetScale(double Value) override { Scale = Value; }
    void SetOffset(double Value) override { Offset = Value; }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    // Plane I of the current frame as it came; empty when there is none.
    virtual const std::vector<double>& GetDataPlane(int32_t I) const = 0;
    // The kind that interpolation uses: cubic only with two or more grid points per sample.
    int32_t InterpolationKind() const;
    // One data period while the cubic kind runs, which starts one sample in.
    double ResampleDelay() const;
    TKyrRecord* FillRecord(int32_t Index, TKyrRecordData& Out);

private:
    std::array<std::vector<double>, 3> Resampled;
    TReductionPlan Plan;
};

class TSourceChannel : public TDataChannel {
public:
    TSourceChannel(TComponent* Owner, int32_t AIndex, TKyrChannel* ADataChannel = nullptr)
        : TDataChannel(Owner, AIndex), DataChannel(ADataChannel) {}

    // Not owned; its change callback is this channel's Changed.
    TKyrChannel* DataChannel = nullptr;

    // Created with index -1, which takes the data channel's index.
    template <class C = TSourceChannel>
    static C* CreateFor(TComponent* Owner, TKyrChannel* ADataChannel) {
        return Make<C>(Owner, -1, ADataChannel);
    }

    bool SignalsChange() const override;
    int32_t GetFlags() const override;
    double GetDelay() const override;
    int32_t GetRow() const override;
    double GetStamp() const override;
    int32_t GetTrigger() const override;
    double GetRange() const override;
    double GetFactor() const override;
    bool HasSamples() const override;
    bool IsOverrange() const override;
    bool GetStreamFlag() const override;
    bool IsOffsetAtRange() const override;
    double GetOffset() const override;
    double GetDataRate() const override;
    int32_t GetDataCount() const override;
    int32_t GetDecimationKind() const override;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;
    const std::vector<double>& GetDataPlane(int32_t I) const override;
};
