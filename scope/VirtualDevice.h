#pragma once
// The concrete devices of the model: source devices over a data-side device that a capture
// fills, and virtual devices of twelve channels not backed by hardware, with their builder.

#include "scope/Device.h"

class TKyrDevice;

class TSourceDevice : public TDevice {
public:
    using TDevice::TDevice;

    // Not owned.
    TKyrDevice* DataDevice = nullptr;

    TKyrTime* GetTime() const override;
    int32_t GetChannelCount() const override;
};

// The base of the capture device.
class TScriptDevice : public TSourceDevice {
public:
    using TSourceDevice::TSourceDevice;
};

class TVirtualDevice : public TDevice {
public:
    using TDevice::TDevice;

    static constexpr int32_t DefaultChannelCount = 12;

    TKyrTime* Time = nullptr;
    int32_t ChannelCount = DefaultChannelCount;

    TKyrTime* GetTime() const override { return Time; }
    int32_t GetChannelCount() const override { return ChannelCount; }

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

// The base of the scope device and the trigger device.
class TSelectDevice : public TVirtualDevice {
public:
    using TVirtualDevice::TVirtualDevice;
};

// The class references of the builder.
using TChannelClass = TChannel* (*)(TComponent* Owner, int32_t Index);
using TDataViewClass = TDataView* (*)(TComponent* Owner, int32_t Index);

template <class C> TChannel* ChannelClassOf(TComponent* Owner, int32_t Index) {
    return Make<C>(Owner, Index);
}
template <class V> TDataView* DataViewClassOf(TComponent* Owner, int32_t Index) {
    return Make<V>(Owner, Index);
}

// The device D (index -1), then a channel of ChannelClass for each of its channel indexes and,
// with ViewClass, a data view of that class for each.
template <class D>
D* CreateWithChannels(TComponent* Owner, TDataViewClass ViewClass, TChannelClass ChannelClass) {
    D* device = Make<D>(Owner, -1);
    const int32_t count = device->GetChannelCount();
    for (int32_t i = 0; i < count; ++i)
        ChannelClass(device, i);
    if (ViewClass)
        for (int32_t i = 0; i < count; ++i)
            ViewClass(device, i);
    return device;
}
