#pragma once
// What the instrument may offer: the scope modes and tools that the program allows, narrowed by
// what the connected devices can do together.

#include "kernel/Actor.h"

#include <cstdint>

class TKorvane;
class TKyrManager;

// Feature bits of the device and scope models.
enum : int32_t {
    mfSeveralDevices = 0x2,
    mfMacro = 0x4,
    mfMixedLogic = 0x10,
    mfWave = 0x20,
    mfSSO = 0x200,
    mfBand = 0x400,
    mfOwnGenerator = 0x800,
    mfScan = 0x1000,
};

// The capabilities of all devices found by the scan, summed and narrowed.
class TDeviceModel : public TActor {
public:
    using TActor::TActor;

    int32_t DeviceCount = 0;
    int32_t AnalogChannels = 0;
    // 8 per logic port.
    int32_t LogicChannels = 0;
    int32_t MaxAnalogChannels = 0;
    // Scope modes 0 SCOPE to 7 SCAN by bit.
    int32_t ModeMask = 0xFF;
    int32_t Flags = 0x1FFF;

    // Index -1; with a driver manager, the fields from every driver's model.
    static TDeviceModel* CreateFromDevices(TComponent* Owner, TKyrManager* DriverManager);
    // Sums and narrows the fields by every driver of DriverManager.
    virtual void AddDevices(TKyrManager& DriverManager);
    // Counts one driver in.
    void AddDriver(const TKorvane& Driver);
};

class TScopeModel : public TActor {
public:
    using TActor::TActor;

    // Bit i: tool i of the tool row; MACRO, CURSOR, GRID, SAVE and WAVE.
    int32_t Options = 0x2F;
    int32_t Flags = 0x83C;
    int32_t ModeMask = 1;
    int32_t DeviceLimit = 1;

    int32_t GetDeviceLimit() const;
    // ModeMask without the modes whose feature bit Flags lacks.
    int32_t GetModeMask() const;

    void Update(TActor* Sender, TActorEvent Event) override;
};
