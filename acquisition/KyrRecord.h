#pragma once
// One captured channel frame as a data record: its kind, number, stamp, origin, timing, scaling
// and sample values.

#include "kernel/Component.h"

#include <cstdint>
#include <vector>

// Field codes; bit n of a field mask stands for field n.
enum TKyrField : uint8_t {
    kfType,
    kfIndex,
    kfStamp,
    kfDevice,
    kfChannel,
    kfTrigger,
    kfDelay,
    kfRate,
    kfCount,
    kfFactor,
    kfOffset,
    kfRange,
    kfData,
    kfFieldCount
};

// Set in a difference mask whenever two records differ at all.
constexpr uint32_t RecordDiffers = 1u << kfData;

class TKyrRecord : public TComponent {
public:
    explicit TKyrRecord(TComponent* Owner) : TComponent(Owner) {}

    // Every field but "device" to its initial value, the stamp to now, no data.
    void Reset();
    // Count below 0 gives 0.
    virtual void SetCount(int32_t ACount);
    int32_t GetCount() const { return Count; }
    // Copies every field but "device"; the data only when the source has some.
    virtual void Assign(const TComponent* Source);
    // Bit n for each field 0..11 that differs, and RecordDiffers when anything does; data arrays
    // are equal only when both are empty or they are one record's.
    uint32_t Compare(const TKyrRecord* Other) const;
    bool IsComplete() const;

    uint8_t Type = 0;
    int32_t Index = -1;
    double Stamp = 0.0;
    int32_t Device = 0;
    int32_t Channel = 0;
    int32_t Trigger = -1;
    double Delay = 0.0;
    double Rate = 1.0;
    double Factor = 1.0;
    double Offset = 0.0;
    double Range = 1.0;
    std::vector<double> Data;

protected:
    void AfterConstruction() override { Reset(); }

    int32_t Count = 0;
};

class TKyrRecordMeta : public TKyrRecord {
public:
    using TKyrRecord::TKyrRecord;
};

// A record whose data array always holds count values.
class TKyrRecordData : public TKyrRecordMeta {
public:
    using TKyrRecordMeta::TKyrRecordMeta;

    void SetCount(int32_t ACount) override;
};
