/*
 * Fills the 23 trace mode records of a model and the mask of the records it offers. Models 0 to 5
 * copy a fixed table; the others build uniform records around a sample count and then rewrite
 * records 10 to 12. All 23 records are filled whatever the mask says, and GetMode doesn't look at
 * the mask, so whether a record is offered shows in Enabled alone.
 */
#include "models/KyrTraceModes.h"
#include "models/KyrModelID.h"

namespace {

// Newer generation, the same on every model; PreCount and MinRead are 1 throughout.
struct TNewerRow {
    uint8_t Kind;
    int32_t DeviceMode, ClockMode, ChannelMode;
    uint8_t ReadMode, Aux;
    int32_t MaxCount, HighDivisor, LowDivisor, Limit;
    uint8_t Delayed;
};

constexpr TNewerRow newer[23] = {
    // Kind DevMode ClkMode ChMode Read Aux MaxCount High Low Limit Delayed
    {0, 0, 0, 0, 2, 0, 12288, 1, 256, 543, 1},     //  0
    {0, 2, 6, 1, 2, 0, 6144, 1, 256, 543, 1},      //  1
    {0, 4, 1, 0, 2, 2, 12288, 1, 1, 543, 1},       //  2
    {0, 6, 7, 1, 2, 2, 6144, 1, 1, 543, 1},        //  3
    {0, 1, 0, 2, 0, 0, 6144, 1, 256, 2047, 1},     //  4
    {0, 3, 0, 3, 0, 0, 6144, 1, 256, 2047, 1},     //  5
    {0, 5, 1, 2, 0, 2, 6144, 1, 1, 2047, 1},       //  6
    {0, 7, 12, 3, 0, 2, 6144, 1, 1, 2047, 1},      //  7
    {0, 14, 3, 0, 1, 0, 12288, 1, 65536, 1504, 1}, //  8
    {0, 15, 4, 0, 1, 0, 12288, 1, 1, 1504, 0},     //  9
    {2, 0, 0, 2, 0, 2, 4096, 24, 16384, 0, 1},     // 10
    {2, 1, 0, 2, 0, 2, 4096, 320, 16384, 511, 1},  // 11
    {2, 2, 0, 2, 0, 2, 4096, 80, 16384, 511, 1},   // 12
    {0, 13, 5, 0, 1, 0, 12288, 1, 1, 1504, 0},     // 13
    {0, 11, 2, 0, 2, 2, 12288, 1, 1, 543, 1},      // 14
    {0, 12, 2, 2, 0, 0, 6144, 1, 1, 2047, 1},      // 15
    {0, 16, 8, 1, 2, 2, 6144, 1, 1, 543, 1},       // 16
    {0, 17, 13, 3, 0, 0, 6144, 1, 1, 2047, 1},     // 17
    {2, 4, 0, 2, 0, 2, 4096, 160, 16384, 31, 1},   // 18
    {2, 3, 0, 2, 0, 2, 4096, 300, 16384, 31, 1},   // 19
    {0, 18, 9, 4, 2, 0, 6144, 1, 1, 543, 1},       // 20
    {0, 19, 10, 5, 2, 0, 3072, 1, 1, 543, 1},      // 21
    {0, 20, 11, 0, 1, 0, 12288, 1, 1, 2047, 1},    // 22
};

// Older generation: sample count of every record and the records offered, by model index.
struct TOlderRow {
    int32_t MaxCount;
    // Bit i stands for record i: 0x1C01 has bits 0, 10, 11 and 12, which are record 0 and the
    // three records of Kind 2.
    uint32_t Enabled;
};

// clang-format off
constexpr TOlderRow older[24] = {
    {}, {}, {}, {}, {}, {}, // 0 to 5: newer generation
    { 32768, 0x3F},         //  6
    { 65536, 0x1C01},       //  7
    { 65536, 0x1C01},       //  8
    { 16384, 0x313},        //  9
    { 16384, 0x313},        // 10
    { 32768, 0x313},        // 11
    { 32768, 0x313},        // 12
    {131072, 0x3F},         // 13
    {131072, 0x3F},         // 14
    {131072, 0x1C01},       // 15
    {524288, 0x1C01},       // 16
    {524288, 0x1C01},       // 17
    { 65536, 0x17},         // 18
    { 65536, 0x17},         // 19
    {131072, 0x17},         // 20
    {131072, 0x1C01},       // 21
    {131072, 0x1C01},       // 22
    {131072, 0x1C01},       // 23
};
// clang-format on

uint32_t NewerEnabled(int32_t ModelIndex) {
    switch (ModelIndex) {
    case 0:
    case 1:
        // Bits 0 to 21, so record 22 is left out.
        return 0x3FFFFF;
    case 4:
        // Bits 0 to 4, 6, 8 and 9.
        return 0x35F;
    default:
        return 0x7FFFFF;
    }
}

} // namespace

TKyrTraceModes::TKyrTraceModes(TComponent* Owner, int32_t ModelIndex) : TComponent(Owner) {
    // An invalid index becomes 0 and takes the newer table. After the early return below, the
    // index lies between 6 and 23, inside the older table.
    ModelIndex = ValidModelIndex(ModelIndex);
    if (ModelIndex <= 5) {
        Enabled = NewerEnabled(ModelIndex);
        for (size_t i = 0; i < 23; ++i) {
            const TNewerRow& r = newer[i];
            // The two literal 1s are PreCount and MinRead, which TNewerRow doesn't store; the
            // values must follow the member order of TKyrTraceMode.
            Modes[i] = {r.Kind, r.DeviceMode, r.ClockMode,   r.ChannelMode, r.ReadMode,
                        r.Aux,  r.MaxCount,   r.HighDivisor, r.LowDivisor,  1,
                        1,      r.Limit,      r.Delayed};
        }
        return;
    }
    const TOlderRow& o = older[ModelIndex];
    Enabled = o.Enabled;
    const bool wideStreams = ModelIndex == 22 || ModelIndex == 23;
    // DeviceMode equals the record number for now. The last loop overwrites it for records 10 to
    // 12, so that loop has to run after this one.
    for (int32_t i = 0; i < 23; ++i)
        Modes[static_cast<size_t>(i)] = {0, i, 0, 2, 0, 2, o.MaxCount, 1, 1, 1, 1, 2047, 1};
    const int32_t highDivisor[3] = {4, wideStreams ? 50 : 25, wideStreams ? 8 : 7};
    const int32_t limit[3] = {0, 511, 511};
    // Records 10 to 12 keep their MaxCount and the other fields not set here. On model 22, record
    // 11 ends with DeviceMode 1, HighDivisor 50, LowDivisor 16384, Limit 511 and MaxCount 131072.
    for (int32_t s = 0; s < 3; ++s) {
        TKyrTraceMode& m = Modes[static_cast<size_t>(10 + s)];
        m.Kind = 2;
        m.DeviceMode = s;
        m.HighDivisor = highDivisor[s];
        m.LowDivisor = 16384;
        m.Limit = limit[s];
    }
}

TKyrTraceMode TKyrTraceModes::GetMode(int32_t Index) const {
    // An index out of range quietly gives record 0 instead of an error, and the caller receives a
    // copy.
    if (Index < 0 || Index >= Count) Index = 0;
    return Modes[static_cast<size_t>(Index)];
}
