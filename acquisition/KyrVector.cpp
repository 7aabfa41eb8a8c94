/*
 * Copies vectors of samples between components, with their rate, count and start time. A data
 * vector keeps its values as long as its count, and a sample holds data vectors as planes that are
 * made on first use. Assign picks the copy by the source's real type and reports an error for
 * types it cannot take.
 */
#include "acquisition/KyrVector.h"

#include "acquisition/KyrAssign.h"

// Sets Count directly, so a class with values must bring their length into line itself.
void TKyrVector::AssignVector(const TKyrVector& Source) {
    Rate = Source.Rate;
    Count = Source.Count;
    StartTime = Source.StartTime;
}

void TKyrVector::Assign(const TComponent* Source) {
    if (auto* vector = dynamic_cast<const TKyrVector*>(Source))
        AssignVector(*vector);
    else
        KyrAssignError(Source);
}

void TKyrVector::AssignTo(TComponent* Destination) const {
    KyrAssignError(Destination);
}

void TKyrData::SetCount(int32_t Value) {
    TKyrVector::SetCount(Value);
    // A negative count leaves no values; growing adds zeros and keeps the old ones.
    const size_t length = Value > 0 ? static_cast<size_t>(Value) : 0;
    if (Values.size() != length) Values.resize(length, 0.0);
}

void TKyrData::SetValues(const std::vector<double>& AValues) {
    if (&AValues == &Values) return;
    Values = AValues;
    Count = static_cast<int32_t>(Values.size());
}

void TKyrData::Assign(const TComponent* Source) {
    if (auto* data = dynamic_cast<const TKyrData*>(Source)) {
        // The values come second, so Count ends as their real number.
        AssignVector(*data);
        SetValues(data->Values);
    } else {
        TKyrVector::Assign(Source);
        // The values follow the count, as they do for SetCount.
        SetCount(Count);
    }
}

TKyrData* TKyrSample::GetPlane(int Index) {
    if (Index < 0 || Index >= PlaneCount) return nullptr;
    auto& plane = Planes[static_cast<size_t>(Index)];
    // The sample is the plane's owner.
    if (!plane) plane = Make<TKyrData>(this, Index);
    return plane;
}

// Never makes a plane, so a const source can be searched.
const TKyrData* TKyrSample::FindPlane(int Index) const {
    if (Index < 0 || Index >= PlaneCount) return nullptr;
    return Planes[static_cast<size_t>(Index)];
}

void TKyrSample::AssignPlane(int Index, const TComponent* Source) {
    if (TKyrData* plane = GetPlane(Index)) plane->Assign(Source);
}

void TKyrSample::Assign(const TComponent* Source) {
    if (auto* sample = dynamic_cast<const TKyrSample*>(Source)) {
        if (sample == this) return;
        Decimation = sample->Decimation;
        for (int i = 0; i < PlaneCount; ++i) {
            // A plane the source never made counts as an empty one.
            const TKyrData empty(nullptr, i);
            const TKyrData* plane = sample->FindPlane(i);
            AssignPlane(i, plane ? plane : &empty);
        }
        AssignVector(*sample);
    } else if (auto* data = dynamic_cast<const TKyrData*>(Source)) {
        // Returns before a plane would be made for empty data.
        if (data->GetCount() == 0) return;
        AssignPlane(data->GetIndex(), data);
        if (Rate != 0) {
            // A sample at 1000 with data at 100 gets a decimation of 10; a sample without a rate
            // adopts the data's.
            if (data->GetRate() != 0) Decimation = Rate / data->GetRate();
        } else {
            AssignVector(*data);
        }
    }
}
