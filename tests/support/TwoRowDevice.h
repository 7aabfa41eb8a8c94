#pragma once
// A data-side device of 2 rows of 12 channels, as the capture device has; channel (r, c) is made
// with value r.

#include "acquisition/KyrChannel.h"
#include "acquisition/KyrDevice.h"

class TTwoRowDevice : public TKyrDevice {
public:
    using TKyrDevice::TKyrDevice;
    int32_t GetRowCount() const override { return 2; }
    int32_t GetChannelCount() const override { return 12; }

protected:
    void AfterConstruction() override {
        TKyrDevice::AfterConstruction();
        for (int32_t row = 0; row < 2; ++row) {
            Channels.emplace_back();
            for (int32_t c = 0; c < 12; ++c)
                Channels.back().push_back(Make<TKyrChannel>(this, row, c));
        }
    }
};
