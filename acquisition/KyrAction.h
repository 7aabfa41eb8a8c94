#pragma once
// The action issuer: every command that makes the device act is the register program of what
// changed since the last command followed by one action letter, queued on the driver's link.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TKorvane;

using TKyrCmdStr = std::array<std::string, 8>;

// Trace, play, stream, read-back, read-back of the older generation's mode 3, table write,
// stop, none.
extern const TKyrCmdStr ActionLetters;

enum : int32_t {
    akTrace = 0,
    akPlay = 1,
    akStream = 2,
    akDump = 3,
    akDumpMode3 = 4,
    akWrite = 5,
    akStop = 6,
    akNone = 7
};

class TKyrAction {
public:
    explicit TKyrAction(TKorvane& ADriver);

    // Queues the pending register program and Letters[Index] as one command; does not wait.
    // An index outside the letters sends the program alone.
    void SendAction(int32_t Index);
    void SendUpdate() { SendAction(akNone); }
    void SendStop() { SendAction(akStop); }
    void Abort();
    // Register 5 bit 1 set (models with member 0), then the action.
    void StartAcquisition(int32_t Index);
    // Register 5 bit 1 cleared (models with member 0), then the action.
    void StartReadback(int32_t Index);
    void PlayOff();
    // Writes Values (24-bit samples) into the device's play memory: register 10 := RegisterValue,
    // then each value's byte as "[hh]" where it changes and a "W" for every value, queued in
    // commands of about a chunk, each sent before the next is made. Nothing for no values.
    void UploadTable(int32_t RegisterValue, const std::vector<int32_t>& Values);
    // Bit Position of Value; false for a position outside 0..31.
    static bool TestFlag(uint32_t Value, int32_t Position);

    TKorvane& Driver;
    TKyrCmdStr Letters;
};
