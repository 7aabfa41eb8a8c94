#pragma once
// The base of the objects that read the device's sample memory back: a dump type, the channel
// and plane it reads, and the bytes read.

#include "acquisition/KyrAcquire.h"

#include <cstdint>
#include <vector>

class TKyrDump : public TKyrShot {
public:
    TKyrDump(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType, uint8_t AActionIndex);

    virtual void SetDumpType(uint8_t Type) { DumpType = Type; }
    // Sample Index of Plane on the 24-bit scale.
    virtual int32_t GetSample(int32_t Index) const = 0;
    // Limited to 0 .. Channels - 1.
    void SetPlane(int32_t Value);

    uint8_t DumpType = 0;
    int32_t Channel = 0;
    int32_t Plane = 0;
    std::vector<uint8_t> Data;

protected:
    void AfterConstruction() override;

private:
    uint8_t InitialType;
    uint8_t InitialAction;
};
