/*
 * Builds a channel's frame and samples after construction and answers queries from them: start
 * time, rate and flags come from the samples, scale and time from the frame. The getters use both
 * pointers unchecked, so AfterConstruction must have run first.
 */
#include "acquisition/KyrChannel.h"

#include "acquisition/KyrDevice.h"
#include "acquisition/KyrFrame.h"
#include "acquisition/KyrVector.h"

TKyrChannel::TKyrChannel(TComponent* Owner, int32_t AValue, int32_t AIndex)
    : TKyrActor(Owner, AIndex), Kind(AIndex < 4 ? 2 : 0), Width(AIndex < 4 ? 8 : 1), Value(AValue) {
}

void TKyrChannel::AfterConstruction() {
    // The factories are virtual and so are called here: from the constructor, a derived class's
    // override would not be reached.
    Frame = NewFrame();
    Samples = NewSamples();
    Frame->Channel = this;
    // An owner that is not a TKyrDevice yields null, and the frame's time is left as it was.
    if (TKyrDevice* device = GetDevice()) Frame->Time = device->GetTime();
    Samples->SetFrame(Frame);
}

TKyrFrame* TKyrChannel::NewFrame() {
    return Make<TKyrFrame>(this);
}

TKyrSample* TKyrChannel::NewSamples() {
    return Make<TKyrSample>(this);
}

int32_t TKyrChannel::GetSampleCount() const {
    return Samples->GetCount();
}

std::vector<double> TKyrChannel::GetValues(int Plane) const {
    const TKyrData* plane = Samples->FindPlane(Plane);
    return plane ? plane->GetValues() : std::vector<double>{};
}

double TKyrChannel::GetStartTime() const {
    return Samples->GetStartTime();
}
double TKyrChannel::GetSampleRate() const {
    return Samples->GetRate();
}
double TKyrChannel::GetDecimation() const {
    return Samples->GetDecimation();
}
bool TKyrChannel::GetOverrange() const {
    return Samples->GetOverrange();
}
bool TKyrChannel::GetStreamFlag() const {
    return Samples->GetStreamFlag();
}
double TKyrChannel::GetFactor() const {
    return Frame->Factor;
}
double TKyrChannel::GetOffset() const {
    return Frame->Offset;
}
double TKyrChannel::GetRange() const {
    return Frame->Range;
}
TKyrTime* TKyrChannel::GetTime() const {
    return Frame->Time;
}
TKyrDevice* TKyrChannel::GetDevice() const {
    return dynamic_cast<TKyrDevice*>(GetOwner());
}
