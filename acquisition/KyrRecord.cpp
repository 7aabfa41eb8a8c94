/*
 * Resets, copies, compares and checks data records. Count and Data are separate in the base class
 * and tied together by the virtual SetCount in TKyrRecordData, so Reset and Assign finish through
 * SetCount to let each class apply its own rule.
 */
#include "acquisition/KyrRecord.h"

#include "acquisition/KyrAssign.h"
#include "acquisition/KyrDateTime.h"
#include "acquisition/KyrVector.h"

void TKyrRecord::Reset() {
    Type = 0;
    Index = -1;
    Stamp = KyrNow();
    Channel = 0;
    Trigger = -1;
    Delay = 0.0;
    Rate = 1.0;
    Factor = 1.0;
    Offset = 0.0;
    Range = 1.0;
    Data.clear();
    SetCount(0);
}

void TKyrRecord::SetCount(int32_t ACount) {
    Count = ACount < 0 ? 0 : ACount;
}

void TKyrRecordData::SetCount(int32_t ACount) {
    TKyrRecord::SetCount(ACount);
    // Uses the Count the base has already clamped; a negative ACount cast to size_t would ask for
    // a huge array.
    Data.resize(static_cast<size_t>(Count), 0.0);
}

void TKyrRecord::Assign(const TComponent* Source) {
    if (auto* vector = dynamic_cast<const TKyrVector*>(Source)) {
        vector->AssignTo(this);
        return;
    }
    auto* record = dynamic_cast<const TKyrRecord*>(Source);
    // The code below dereferences record, so it relies on this call not returning.
    if (!record) KyrAssignError(Source);
    if (record == this) return;
    Type = record->Type;
    Index = record->Index;
    Stamp = record->Stamp;
    Channel = record->Channel;
    Trigger = record->Trigger;
    Delay = record->Delay;
    Rate = record->Rate;
    Factor = record->Factor;
    Offset = record->Offset;
    Range = record->Range;
    // A source without data leaves the old samples here, so a caller reusing a record clears Data
    // first, as TKyrRecordWriter::Submit does.
    if (!record->Data.empty()) Data = record->Data;
    SetCount(record->Count);
}

uint32_t TKyrRecord::Compare(const TKyrRecord* Other) const {
    // A null Other also gives 0, the same as no difference.
    if (!Other || Other == this) return 0;
    uint32_t mask = 0;
    auto differs = [&](bool Different, TKyrField Field) {
        if (Different) mask |= 1u << Field;
    };
    differs(Type != Other->Type, kfType);
    differs(Index != Other->Index, kfIndex);
    differs(Stamp != Other->Stamp, kfStamp);
    differs(Device != Other->Device, kfDevice);
    differs(Channel != Other->Channel, kfChannel);
    differs(Trigger != Other->Trigger, kfTrigger);
    differs(Delay != Other->Delay, kfDelay);
    differs(Rate != Other->Rate, kfRate);
    differs(Count != Other->Count, kfCount);
    differs(Factor != Other->Factor, kfFactor);
    differs(Offset != Other->Offset, kfOffset);
    differs(Range != Other->Range, kfRange);
    // Samples are not compared: if just Rate and Count differ, bits 7, 8 and 12 give 0x1180.
    if (mask || !Data.empty() || !Other->Data.empty()) mask |= RecordDiffers;
    return mask;
}

bool TKyrRecord::IsComplete() const {
    return Rate > 0 && Count > 0 && Data.size() == static_cast<size_t>(Count);
}
