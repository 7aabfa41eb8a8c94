#include "acquisition/KyrBuffer.h"

#include <algorithm>

int TKyrBuffer::Add(const TKyrRecord* Record) {
    // Checked before a record object is taken, which may be the oldest held one.
    if (!Record || Record->Data.empty() || Record->GetCount() <= 0 || Capacity <= 0) return 0;
    TRecordPtr record = GetSpare();
    if (!record) return 0;
    record->Assign(Record);
    return Push(record) ? 1 : 0;
}

TKyrBuffer::TRecordPtr TKyrBuffer::GetSpare() {
    if (!Spare.empty()) {
        TRecordPtr record = std::move(Spare.front());
        Spare.pop_front();
        return record;
    }
    if (GetCount() < Capacity) return TRecordPtr(Make<TKyrRecordData>(nullptr));
    return RemoveFirst();
}

TKyrRecordData* TKyrBuffer::Push(TRecordPtr& Record) {
    if (Capacity <= 0 || !Record || Record->GetCount() <= 0) return nullptr;
    if (GetCount() + GetSpareCount() >= Capacity) {
        if (Spare.empty()) DropOldest();
        FreeSpare(1);
    }
    Held.push_back(std::move(Record));
    Changed();
    return Held.back().get();
}

TKyrBuffer::TRecordPtr TKyrBuffer::RemoveFirst() {
    if (Held.empty()) return nullptr;
    TRecordPtr record = std::move(Held.front());
    Held.pop_front();
    if (Position > 0) SetPosition(Position - 1);
    return record;
}

TKyrRecordData* TKyrBuffer::DropOldest() {
    TRecordPtr record = RemoveFirst();
    if (!record) return nullptr;
    Spare.push_back(std::move(record));
    return Spare.back().get();
}

TKyrRecordData* TKyrBuffer::GetItem(int32_t I) const {
    if (I < 0 || I >= GetCount()) return nullptr;
    return Held[static_cast<size_t>(I)].get();
}

TKyrRecordData* TKyrBuffer::Next() {
    if (GetCurrent()) SetPosition(Position + 1);
    return GetCurrent();
}

// With no records the position is 0 (and so is the result). While the position is valid the new
// one is P modulo the count, also for negative P, and the result the number of wraps (negative
// when P wrapped backwards); from an invalid position it falls back to the last record.
int32_t TKyrBuffer::SetPosition(int32_t P) {
    const int32_t count = GetCount();
    if (count == 0) {
        Position = 0;
        return 0;
    }
    if (Position >= count) {
        Position = count - 1;
        return Position;
    }
    int32_t wraps = P / count;
    int32_t position = P % count;
    if (position < 0) {
        position += count;
        --wraps;
    }
    Position = position;
    return wraps;
}

int32_t TKyrBuffer::MoveToSpare(int32_t N) {
    N = std::clamp(N, 0, GetCount());
    for (int32_t i = 0; i < N; ++i)
        DropOldest()->SetCount(0);
    SetPosition(Position);
    return N;
}

int32_t TKyrBuffer::FreeSpare(int32_t N) {
    N = std::clamp(N, 0, GetSpareCount());
    Spare.erase(Spare.begin(), Spare.begin() + N);
    return N;
}

void TKyrBuffer::SetCapacity(int32_t C) {
    C = std::max(C, 0);
    const int32_t excess = GetCount() + GetSpareCount() - C;
    if (excess > 0) {
        const int32_t remaining = excess - FreeSpare(excess);
        if (remaining > 0) FreeSpare(MoveToSpare(remaining));
    }
    Capacity = C;
}
