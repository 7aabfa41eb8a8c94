#pragma once
// A bounded ring of data records for the frame buffer and replay: records move between the held
// list and a spare queue instead of being freed and made anew.

#include "acquisition/KyrActor.h"
#include "acquisition/KyrRecord.h"

#include <deque>
#include <memory>

class TKyrBuffer : public TKyrActor {
public:
    struct TFree {
        void operator()(TComponent* Record) const { TComponent::Free(Record); }
    };
    using TRecordPtr = std::unique_ptr<TKyrRecordData, TFree>;

    using TKyrActor::TKyrActor;

    // Keeps a copy of Record; 1 when it was kept, 0 when it was not (no data, no capacity).
    int Add(const TKyrRecord* Record);
    // A record to fill: a spare one, a new one while there is room, else the oldest held one.
    TRecordPtr GetSpare();
    // Appends Record and returns it; refuses (none, Record left with the caller) without capacity
    // or for a record without samples.
    TKyrRecordData* Push(TRecordPtr& Record);
    TRecordPtr RemoveFirst();
    TKyrRecordData* DropOldest();

    int32_t GetCount() const { return static_cast<int32_t>(Held.size()); }
    int32_t GetSpareCount() const { return static_cast<int32_t>(Spare.size()); }
    TKyrRecordData* GetItem(int32_t I) const;
    TKyrRecordData* GetCurrent() const { return GetItem(Position); }
    TKyrRecordData* Next();
    // Moves to P modulo the held count and returns the number of wraps (see the source).
    int32_t SetPosition(int32_t P);
    int32_t GetPosition() const { return Position; }

    int32_t Clear() { return MoveToSpare(GetCount()); }
    int32_t MoveToSpare(int32_t N);
    int32_t FreeSpare(int32_t N);
    void SetCapacity(int32_t C);
    int32_t GetCapacity() const { return Capacity; }

protected:
    void BeforeDestruction() override { SetCapacity(0); }

private:
    std::deque<TRecordPtr> Held;
    std::deque<TRecordPtr> Spare;
    int32_t Capacity = 0;
    int32_t Position = 0;
};
