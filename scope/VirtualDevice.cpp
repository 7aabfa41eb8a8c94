/*
 * Source devices pass on the time and channel count of DataDevice, or null and 0 while none is
 * set; virtual devices create their own Time.
 */
#include "scope/VirtualDevice.h"

#include "acquisition/KyrDevice.h"
#include "acquisition/KyrTime.h"

TKyrTime* TSourceDevice::GetTime() const {
    return DataDevice ? DataDevice->GetTime() : nullptr;
}

int32_t TSourceDevice::GetChannelCount() const {
    return DataDevice ? DataDevice->GetChannelCount() : 0;
}

void TVirtualDevice::Create(TComponent* Owner, int32_t AIndex) {
    TDevice::Create(Owner, AIndex);
    Time = Make<TKyrTime>(this);
}
