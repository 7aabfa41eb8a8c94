#pragma once
// The device manager: opens the links of the probe file, identifies the device on each and
// keeps one driver per device found, in link order.

#include "kernel/Component.h"
#include "link/KyrConManFile.h"
#include "link/KyrPorts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKorvane;
class TKyrLink;

class TKyrManager : public TComponent {
public:
    explicit TKyrManager(TComponent* Owner);
    // Drivers go before the links they use.
    ~TKyrManager() override;

    // Frees the previous drivers and links, opens up to Max links from Text (a list of link
    // specifications with IsText, else a probe file name or, failing that, the list itself;
    // empty: the probe file), then the fallbacks, and makes a driver for each device that
    // identifies. The number of drivers; a link that fails costs only itself, nothing raises.
    int32_t ScanDevices(int32_t Max, const std::string& Text, bool IsText);
    int32_t GetCount() const { return static_cast<int32_t>(Drivers.size()); }
    // None for an index outside the list.
    TKorvane* GetDevice(int32_t Index) const;

    TKyrConManFile ConMan;
    // Where the USB serial ports are listed; the first one found is the fallback link.
    std::string USBSerialRoot = UsbSerialDevices;

private:
    void Clear();

    std::vector<std::unique_ptr<TKorvane>> Drivers;
};

// The driver of the device on an open link, or none when it gives no model ID. An ID that the
// model table does not hold gives a driver of model index 0.
std::unique_ptr<TKorvane> FindModel(TKyrLink& Link);
