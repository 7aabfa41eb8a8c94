#pragma once
// Sample vectors of the data side: a rate, a count and a start time, with or without values;
// a channel's frame keeps its values, minimum and maximum envelopes as three planes.

#include "kernel/Component.h"

#include <array>
#include <cstdint>
#include <vector>

class TKyrFrame;

class TKyrVector : public TComponent {
public:
    explicit TKyrVector(TComponent* Owner) : TComponent(Owner) {}

    virtual double GetRate() const { return Rate; }
    virtual int32_t GetCount() const { return Count; }
    virtual bool IsValid() const { return GetRate() > 0 && GetCount() >= 1; }
    virtual void SetRate(double Value) { Rate = Value; }
    virtual void SetCount(int32_t Value) { Count = Value; }

    double GetStartTime() const { return StartTime; }
    void SetStartTime(double Value) { StartTime = Value; }

    // Copies rate, count and start time from another vector; refuses anything else.
    virtual void Assign(const TComponent* Source);
    // Lets a vector fill a destination that does not know it (records, for example).
    virtual void AssignTo(TComponent* Destination) const;

protected:
    void AssignVector(const TKyrVector& Source);

    double Rate = 0.0;
    int32_t Count = 0;
    double StartTime = 0.0;
};

// A vector with its values.
class TKyrData : public TKyrVector {
public:
    TKyrData(TComponent* Owner, int32_t AIndex) : TKyrVector(Owner), Index(AIndex) {}

    void SetCount(int32_t Value) override;
    virtual void SetValues(const std::vector<double>& AValues);
    void Assign(const TComponent* Source) override;

    int32_t GetIndex() const { return Index; }
    const std::vector<double>& GetValues() const { return Values; }
    // The Count values for filling in place; their number follows SetCount.
    double* EditValues() { return Values.data(); }

protected:
    int32_t Index = 0;
    std::vector<double> Values;
};

// The samples of one channel's frame. Plane 0 holds the values, plane 1 the minimum and plane 2
// the maximum of each decimated interval; planes are made on first use.
class TKyrSample : public TKyrVector {
public:
    static constexpr int PlaneCount = 3;

    explicit TKyrSample(TComponent* Owner) : TKyrVector(Owner) {}

    // The plane, made on first use; none for an index outside 0..2.
    TKyrData* GetPlane(int Index);
    // The plane when it exists, without making it.
    const TKyrData* FindPlane(int Index) const;
    void AssignPlane(int Index, const TComponent* Source);
    void Assign(const TComponent* Source) override;

    double GetDecimation() const { return Decimation; }
    void SetDecimation(double Value) { Decimation = Value; }
    TKyrFrame* GetFrame() const { return Frame; }
    void SetFrame(TKyrFrame* Value) { Frame = Value; }
    bool GetOverrange() const { return Overrange; }
    void SetOverrange(bool Value) { Overrange = Value; }
    bool GetStreamFlag() const { return StreamFlag; }
    void SetStreamFlag(bool Value) { StreamFlag = Value; }

private:
    std::array<TKyrData*, PlaneCount> Planes{};
    TKyrFrame* Frame = nullptr;
    double Decimation = 1.0;
    bool Overrange = false;
    bool StreamFlag = false;
};
