/*
 * Pins the tables that a model index from 0 to 23 selects: trace modes, trigger entries with their
 * device triggers, and the logic, analog, reference and offset input setups. A test builds a model
 * through TModelHolder, follows the model's pointers to a setup object and compares what it finds
 * with literal values. Spot checks look at single records and at lookups with bad arguments, while
 * the tests over groups of indices flatten a whole setup to one text and compare that. Indices 0
 * to 5 are the newer generation and 6 to 23 the older one, and many expectations split there.
 */
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrTraceModes.h"
#include "models/KyrTriggerSetup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Root has to stay declared before Model: members are initialised in declaration order, and the
// model is made with a pointer to Root. A temporary holder lives to the end of the full
// expression, so one-line checks such as TModelHolder(0).Model->TraceModes->Enabled read a live
// model.
struct TModelHolder {
    explicit TModelHolder(int Index) : Model(Make<TKyrModel>(&Root, Index)) {}
    TComponent Root;
    TKyrModel* Model;
};

// Flattens a record to 13 numbers in the column order of the expected tables, so one comparison
// covers the whole record and a failure prints both rows. A change to this order has to be made in
// the expected rows too.
std::vector<int32_t> Fields(const TKyrTraceMode& m) {
    return {m.Kind,    m.DeviceMode, m.ClockMode,   m.ChannelMode, m.ReadMode,
            m.Aux,     m.MaxCount,   m.HighDivisor, m.LowDivisor,  m.PreCount,
            m.MinRead, m.Limit,      m.Delayed};
}

// Ten significant digits, as the setup tables are written.
std::string Digits(double Value) {
    // The longest result is a sign, ten digits, a point and a five-character exponent, 17
    // characters and the terminator, so 32 is enough. Trailing zeros are dropped by %g: 1.0 gives
    // "1" and 2.012422360 gives "2.01242236".
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", Value);
    return text;
}

// Blocks of four trigger entries as type letter (X: no type set), sub-source, source letter
// (L the logic port) and class.
std::string Blocks(const TKyrTriggerSetup& Setup) {
    // Type 2, sub-source 0, source 0 and class 2 come out as "C0A2"; the logic port, source 4,
    // gives the L in "M0L0". Blocks are joined by single spaces.
    std::string out;
    // The four entries of a block differ in their mode, so the first one stands for the block. The
    // entry test checks separately that the mode equals the entry number modulo 4.
    for (int32_t e = 0; e < Setup.EntryCount; e += 4) {
        const TTriggerEntry& x = Setup.Entries[static_cast<size_t>(e)];
        // Membership in the type set is tested, not the Type field alone: an entry without a type
        // still stores Type 0, which would otherwise print as M.
        const bool typed = Setup.TypeSets[x.Type].test(static_cast<size_t>(e));
        if (!out.empty()) out += ' ';
        out += typed ? "MBCS"[x.Type] : 'X';
        out += std::to_string(x.SubSource);
        out += "ABCDL"[x.Source];
        out += std::to_string(x.Class);
    }
    return out;
}

// Channel count, each source as code/select/scale/scale index, the first source's ranges and the
// offset-source bits.
std::string AnalogFingerprint(const TKyrAnalogSetup& Setup) {
    // A record with code 4, select 1, scale 10 and scale index 1 adds " 4/1/10/1". Count goes
    // first because it can differ from the number of records that follow.
    std::string out = std::to_string(Setup.Count);
    for (const TKyrSourceRecord& r : Setup.Sources)
        out += ' ' + std::to_string(r.Code) + '/' + std::to_string(r.Select) + '/' +
               Digits(r.Scale) + '/' + std::to_string(r.ScaleIndex);
    // Just the first source's ranges are printed, since the ranges of the others follow from their
    // scales, and the caller checks that separately. Sources must not be empty here, as front()
    // needs an element.
    out += " [";
    for (size_t i = 0; i < Setup.Sources.front().Ranges.size(); ++i)
        out += (i ? "," : "") + Digits(Setup.Sources.front().Ranges[i]);
    // Four characters of prefix, up to eight hex digits and the terminator take 13 of the 16
    // bytes.
    char bits[16];
    std::snprintf(bits, sizeof bits, "] 0x%x", Setup.OffsetSources);
    return out + bits;
}

// Offset records as kind/source/range: followed by their points.
std::string OffsetFingerprint(const TKyrInputSetup& Setup) {
    // A record without points ends at its colon, as in "0/3/1:", and one with points goes on as in
    // "2/0/1:(0,0)(0,1)". The points are printed in stored order, so a changed order fails the
    // comparison as well.
    std::string out;
    for (const TKyrOffsetRecord& r : Setup.Offsets) {
        if (!out.empty()) out += ' ';
        out += std::to_string(r.Kind) + '/' + std::to_string(r.Source) + '/' +
               std::to_string(r.Range) + ':';
        for (const auto& [source, range] : r.Points)
            out += '(' + std::to_string(source) + ',' + std::to_string(range) + ')';
    }
    return out;
}

// Expected texts by group of model indices.
using TGroups = std::vector<std::pair<std::vector<int>, std::string>>;

} // namespace

// Checks a few records of model 3 in full, then how lookups behave outside the count, and last how
// the enabled masks of models 0, 1 and 4 differ from model 3's.
TEST(KyrTraceModes, NewerGenerationRecords) {
    TModelHolder h(3);
    const TKyrTraceModes& t = *h.Model->TraceModes;
    EXPECT_EQ(t.Count, 23);
    // 23 set bits, one for each of the modes 0 to 22.
    EXPECT_EQ(t.Enabled, 0x7FFFFFu);
    //                      Kind Dev Clk Ch Read Aux Max High Low Pre Min Limit Delayed
    EXPECT_EQ(Fields(t.GetMode(0)),
              (std::vector<int32_t>{0, 0, 0, 0, 2, 0, 12288, 1, 256, 1, 1, 543, 1}));
    EXPECT_EQ(Fields(t.GetMode(8)),
              (std::vector<int32_t>{0, 14, 3, 0, 1, 0, 12288, 1, 65536, 1, 1, 1504, 1}));
    EXPECT_EQ(Fields(t.GetMode(11)),
              (std::vector<int32_t>{2, 1, 0, 2, 0, 2, 4096, 320, 16384, 1, 1, 511, 1}));
    EXPECT_EQ(Fields(t.GetMode(21)),
              (std::vector<int32_t>{0, 19, 10, 5, 2, 0, 3072, 1, 1, 1, 1, 543, 1}));
    EXPECT_EQ(Fields(t.GetMode(22)),
              (std::vector<int32_t>{0, 20, 11, 0, 1, 0, 12288, 1, 1, 1, 1, 2047, 1}));
    // Outside the count: record 0, never the empty record 23.
    EXPECT_EQ(Fields(t.GetMode(23)), Fields(t.GetMode(0)));
    // A negative index must take the same way out as one that is too large.
    EXPECT_EQ(Fields(t.GetMode(-1)), Fields(t.GetMode(0)));
    EXPECT_EQ(Fields(t.GetMode(1000)), Fields(t.GetMode(0)));
    // Reads the array directly. The slot after the last record exists and is all zero, which shows
    // that the answer of GetMode(23) above comes from its range check and not from the stored
    // data.
    EXPECT_EQ(Fields(t.Modes[23]), (std::vector<int32_t>(13, 0)));

    // 22 set bits: mode 22 is off for models 0 and 1, although the record itself is still in their
    // table.
    EXPECT_EQ(TModelHolder(0).Model->TraceModes->Enabled, 0x3FFFFFu);
    EXPECT_EQ(TModelHolder(1).Model->TraceModes->Enabled, 0x3FFFFFu);
    TModelHolder h4(4);
    const TKyrTraceModes& four = *h4.Model->TraceModes;
    // 0x35F is binary 11 0101 1111, so bits 0 to 4, 6, 8 and 9 are set, the same list that
    // IsEnabled has to give below.
    EXPECT_EQ(four.Enabled, 0x35Fu);
    std::vector<int> offered;
    // The loop goes past both ends of a 32-bit mask on purpose. Shifting by -1 or by 32 is
    // undefined in C++, so IsEnabled must answer false for these without relying on the shift.
    for (int i = -1; i <= 32; ++i)
        if (four.IsEnabled(i)) offered.push_back(i);
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2, 3, 4, 6, 8, 9}));
}

// The six newer models share one table of records and differ in the mask alone. Model 4 therefore
// still holds all 23 records, though it offers eight of them.
TEST(KyrTraceModes, NewerGenerationTableOfEveryModel) {
    // Kind Dev Clk Ch Read Aux Max High Low Pre Min Limit Delayed
    const std::vector<std::vector<int32_t>> records = {
        {0, 0, 0, 0, 2, 0, 12288, 1, 256, 1, 1, 543, 1},     // 0
        {0, 2, 6, 1, 2, 0, 6144, 1, 256, 1, 1, 543, 1},      // 1
        {0, 4, 1, 0, 2, 2, 12288, 1, 1, 1, 1, 543, 1},       // 2
        {0, 6, 7, 1, 2, 2, 6144, 1, 1, 1, 1, 543, 1},        // 3
        {0, 1, 0, 2, 0, 0, 6144, 1, 256, 1, 1, 2047, 1},     // 4
        {0, 3, 0, 3, 0, 0, 6144, 1, 256, 1, 1, 2047, 1},     // 5
        {0, 5, 1, 2, 0, 2, 6144, 1, 1, 1, 1, 2047, 1},       // 6
        {0, 7, 12, 3, 0, 2, 6144, 1, 1, 1, 1, 2047, 1},      // 7
        {0, 14, 3, 0, 1, 0, 12288, 1, 65536, 1, 1, 1504, 1}, // 8
        {0, 15, 4, 0, 1, 0, 12288, 1, 1, 1, 1, 1504, 0},     // 9
        {2, 0, 0, 2, 0, 2, 4096, 24, 16384, 1, 1, 0, 1},     // 10
        {2, 1, 0, 2, 0, 2, 4096, 320, 16384, 1, 1, 511, 1},  // 11
        {2, 2, 0, 2, 0, 2, 4096, 80, 16384, 1, 1, 511, 1},   // 12
        {0, 13, 5, 0, 1, 0, 12288, 1, 1, 1, 1, 1504, 0},     // 13
        {0, 11, 2, 0, 2, 2, 12288, 1, 1, 1, 1, 543, 1},      // 14
        {0, 12, 2, 2, 0, 0, 6144, 1, 1, 1, 1, 2047, 1},      // 15
        {0, 16, 8, 1, 2, 2, 6144, 1, 1, 1, 1, 543, 1},       // 16
        {0, 17, 13, 3, 0, 0, 6144, 1, 1, 1, 1, 2047, 1},     // 17
        {2, 4, 0, 2, 0, 2, 4096, 160, 16384, 1, 1, 31, 1},   // 18
        {2, 3, 0, 2, 0, 2, 4096, 300, 16384, 1, 1, 31, 1},   // 19
        {0, 18, 9, 4, 2, 0, 6144, 1, 1, 1, 1, 543, 1},       // 20
        {0, 19, 10, 5, 2, 0, 3072, 1, 1, 1, 1, 543, 1},      // 21
        {0, 20, 11, 0, 1, 0, 12288, 1, 1, 1, 1, 2047, 1},    // 22
    };
    // Models 0 and 1 lack mode 22, model 4 has the short list, and the other three offer all 23
    // modes.
    const std::vector<std::pair<int, uint32_t>> enabled = {
        {0, 0x3FFFFF}, {1, 0x3FFFFF}, {2, 0x7FFFFF}, {3, 0x7FFFFF}, {4, 0x35F}, {5, 0x7FFFFF}};
    for (const auto& [index, mask] : enabled) {
        TModelHolder h(index);
        const TKyrTraceModes& t = *h.Model->TraceModes;
        EXPECT_EQ(t.Enabled, mask) << "model " << index;
        // Compares the stored array, not GetMode, so that a fallback to record 0 cannot hide a
        // wrong entry.
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(Fields(t.Modes[i]), records[i]) << "model " << index << " record " << i;
    }
}

// In the records read here, the older models differ in MaxCount and, for modes 11 and 12, in
// HighDivisor. One row per model gives its MaxCount and mask.
TEST(KyrTraceModes, OlderGenerationRecords) {
    struct TRow {
        int Index;
        int32_t MaxCount;
        uint32_t Enabled;
    };
    // The masks as mode lists: 0x3F is 0 to 5, 0x1C01 is 0, 10, 11 and 12, 0x313 is 0, 1, 4, 8 and
    // 9, and 0x17 is 0, 1, 2 and 4.
    const TRow rows[] = {{6, 32768, 0x3F},     {7, 65536, 0x1C01},   {8, 65536, 0x1C01},
                         {9, 16384, 0x313},    {10, 16384, 0x313},   {11, 32768, 0x313},
                         {12, 32768, 0x313},   {13, 131072, 0x3F},   {14, 131072, 0x3F},
                         {15, 131072, 0x1C01}, {16, 524288, 0x1C01}, {17, 524288, 0x1C01},
                         {18, 65536, 0x17},    {19, 65536, 0x17},    {20, 131072, 0x17},
                         {21, 131072, 0x1C01}, {22, 131072, 0x1C01}, {23, 131072, 0x1C01}};
    for (const TRow& r : rows) {
        TModelHolder h(r.Index);
        const TKyrTraceModes& t = *h.Model->TraceModes;
        EXPECT_EQ(t.Enabled, r.Enabled) << r.Index;
        // Mode 5 is read for models that do not enable it too, such as 7 with 0x1C01: GetMode
        // returns the record whether or not the mode is offered.
        EXPECT_EQ(Fields(t.GetMode(5)),
                  (std::vector<int32_t>{0, 5, 0, 2, 0, 2, r.MaxCount, 1, 1, 1, 1, 2047, 1}))
            << r.Index;
        // From index 22 on, the high divisor of mode 11 goes from 25 to 50 and that of mode 12
        // from 7 to 8.
        const bool wide = r.Index >= 22;
        EXPECT_EQ(Fields(t.GetMode(10)),
                  (std::vector<int32_t>{2, 0, 0, 2, 0, 2, r.MaxCount, 4, 16384, 1, 1, 0, 1}));
        EXPECT_EQ(Fields(t.GetMode(11)),
                  (std::vector<int32_t>{2, 1, 0, 2, 0, 2, r.MaxCount, wide ? 50 : 25, 16384, 1, 1,
                                        511, 1}));
        EXPECT_EQ(Fields(t.GetMode(12)), (std::vector<int32_t>{2, 2, 0, 2, 0, 2, r.MaxCount,
                                                               wide ? 8 : 7, 16384, 1, 1, 511, 1}));
        // Record 22 differs between the generations: its device mode is 22 here and 20 in the
        // newer table.
        EXPECT_EQ(t.GetMode(22).DeviceMode, 22);
    }
    // Repeats the step between models 21 and 22 as plain numbers, so it does not depend on the
    // condition used in the loop.
    EXPECT_EQ(TModelHolder(21).Model->TraceModes->GetMode(11).HighDivisor, 25);
    EXPECT_EQ(TModelHolder(22).Model->TraceModes->GetMode(11).HighDivisor, 50);
}

// Checks the entry table against the sets built over it and against the device triggers it points
// to, then samples the device trigger table of model 0.
TEST(KyrTriggerSetup, EntryCountsAndDeviceTriggers) {
    // A count is four times the number of blocks: 40 is 10 blocks, 56 is 14, 68 is 17, 20 is 5 and
    // 36 is 9.
    const std::vector<std::pair<int, int32_t>> counts = {
        {0, 40},  {3, 40},  {4, 40},  {5, 40},  {6, 56},  {7, 68},  {8, 68}, {9, 20},
        {10, 20}, {11, 36}, {15, 36}, {16, 68}, {17, 68}, {18, 68}, {23, 68}};
    for (const auto& [index, count] : counts) {
        TModelHolder h(index);
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        EXPECT_EQ(t.EntryCount, count) << index;
        EXPECT_EQ(t.Identity, 6u);
        EXPECT_EQ(t.DefaultEntry, 2);
        // Entries from the count up to 255 must be left at zero.
        for (int32_t e = t.EntryCount; e < 256; ++e) {
            const TTriggerEntry& x = t.Entries[static_cast<size_t>(e)];
            EXPECT_EQ(x.Type + x.Mode + x.SubSource + x.Source + x.Class + x.DeviceTrigger, 0);
        }
        // Every entry in use belongs to exactly the sets of its fields, and those sets name it
        // alone.
        for (int32_t e = 0; e < t.EntryCount; ++e) {
            const TTriggerEntry& x = t.Entries[static_cast<size_t>(e)];
            // Blocks start at multiples of four and run through modes 0 to 3, which Blocks()
            // relies on when it reads the first entry of a block.
            EXPECT_EQ(x.Mode, e % 4);
            // Intersecting one set per field narrows the table to the entries that share all those
            // values. Once the type set is added below, exactly one entry may remain, so no two
            // entries in use have the same combination.
            TKyrEntrySet s = t.ModeSets[x.Mode] &
                             t.SubSourceSets[static_cast<size_t>(x.SubSource)] &
                             t.SourceSets[static_cast<size_t>(x.Source)] & t.ClassSets[x.Class];
            // Model 4 has entries that keep their source but have no type and no device trigger.
            // The mask entries also have device trigger 0, and their source 4 tells them apart.
            // The skipped entries are missing from type set 0 despite their stored Type 0, so the
            // uniqueness check cannot apply to them.
            if (index == 4 && x.DeviceTrigger == 0 && x.Source != 4) {
                EXPECT_FALSE(t.TypeSets[0].test(static_cast<size_t>(e)));
                continue;
            }
            s &= t.TypeSets[x.Type];
            EXPECT_EQ(s.count(), 1u) << index << " entry " << e;
            EXPECT_TRUE(s.test(static_cast<size_t>(e)));
            // DeviceTrigger is an index into this table, and the record there must repeat the
            // entry's type, sub-source and source. Mode and class are not part of it, so entries
            // that differ just in these share one device trigger.
            const TKyrDeviceTrigger& d = t.DeviceTriggers[x.DeviceTrigger];
            EXPECT_EQ(d.Kind, x.Type);
            EXPECT_EQ(d.SubSource, x.SubSource);
            EXPECT_EQ(d.Source, x.Source);
        }
    }
    TModelHolder h(0);
    const auto& dt = h.Model->TriggerSetup->DeviceTriggers;
    // Index 0 is the mask trigger on the logic port. The samples after it fit 1 + 4 * (Kind - 1) +
    // Source for sub-source 1, with 12 more for sub-source 0: kind 3, sub-source 0, source 3 gives
    // 1 + 8 + 3 + 12 = 24.
    EXPECT_EQ(dt[0].Kind, 0);
    EXPECT_EQ(dt[0].Source, 4);
    EXPECT_EQ(dt[3].Kind, 1);
    EXPECT_EQ(dt[3].SubSource, 1);
    EXPECT_EQ(dt[3].Source, 2);
    EXPECT_EQ(dt[8].Kind, 2);
    EXPECT_EQ(dt[8].Source, 3);
    EXPECT_EQ(dt[12].Kind, 3);
    EXPECT_EQ(dt[13].Kind, 1);
    EXPECT_EQ(dt[13].SubSource, 0);
    EXPECT_EQ(dt[20].Kind, 2);
    EXPECT_EQ(dt[24].Kind, 3);
    EXPECT_EQ(dt[24].SubSource, 0);
    EXPECT_EQ(dt[24].Source, 3);
}

// Checks single entries by number, where the tests over all models compare whole block texts. An
// entry number divided by four is its block, so entry 36 opens block 9.
TEST(KyrTriggerSetup, BlocksInOrder) {
    {
        TModelHolder h(9);
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        // Block 2 of model 9, "B0A0". Its device trigger is 1 + 0 + 0 + 12 = 13, the first one of
        // sub-source 0.
        const TTriggerEntry& e8 = t.Entries[8];
        EXPECT_EQ(e8.Type, 1);
        EXPECT_EQ(e8.Mode, 0);
        EXPECT_EQ(e8.SubSource, 0);
        EXPECT_EQ(e8.Source, 0);
        EXPECT_EQ(e8.DeviceTrigger, 13);
        // The last block of model 9 is the mask block, and its four entries differ in the mode
        // alone.
        for (int e = 16; e < 20; ++e) {
            EXPECT_EQ(t.Entries[static_cast<size_t>(e)].Type, 0);
            EXPECT_EQ(t.Entries[static_cast<size_t>(e)].Mode, e - 16);
            EXPECT_EQ(t.Entries[static_cast<size_t>(e)].Source, 4);
        }
        EXPECT_EQ(t.ClassMap, (std::array<uint8_t, 8>{0, 0, 0, 0, 1, 0, 2, 0}));
    }
    {
        TModelHolder h(4); // SALT blocks 2, 3, 8 and 9 are unreachable
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        // These are the first entries of the four blocks. The source is still filled in, 0 for
        // blocks 2 and 8 and 1 for blocks 3 and 9, while type and device trigger stay 0.
        for (size_t e : {8u, 12u, 32u, 36u}) {
            EXPECT_EQ(t.Entries[e].Type, 0);
            EXPECT_EQ(t.Entries[e].DeviceTrigger, 0);
            EXPECT_EQ(t.Entries[e].Source, e == 8 || e == 32 ? 0 : 1);
        }
        EXPECT_EQ(t.TypeSets[3].count(), 0u);
        // Two mask blocks of four entries. The sixteen entries without a type also store Type 0
        // but must not be counted here.
        EXPECT_EQ(t.TypeSets[0].count(), 8u);
        EXPECT_EQ(t.ClassMap, (std::array<uint8_t, 8>{2, 2, 2, 0, 1, 0, 2, 0}));
    }
    {
        TModelHolder h(6);
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        EXPECT_EQ(t.Entries[4].Type, 1); // BAND sub 1 A
        EXPECT_EQ(t.Entries[4].DeviceTrigger, 1);
        // The numbers follow the layout of the device trigger table: COMP, sub-source 0, source B
        // is 1 + 4 + 1 + 12 = 18, and BAND with the same two is 1 + 0 + 1 + 12 = 14.
        EXPECT_EQ(t.Entries[16].DeviceTrigger, 18); // COMP sub 0 B
        EXPECT_EQ(t.Entries[20].DeviceTrigger, 14); // BAND sub 0 B
        // Blocks 0 to 5 are class 2, and class 0 starts at block 6, which is entry 24.
        EXPECT_EQ(t.Entries[24].Class, 0);
        EXPECT_EQ(t.Entries[48].Class, 1); // MASK class 1 before MASK class 0
        EXPECT_EQ(t.Entries[52].Class, 0);
        EXPECT_EQ(t.Entries[52].Type, 0);
    }
    {
        TModelHolder h(16);
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        // Block 8 of 17 is the mask block. Block 9 then repeats block 0 with class 2 in place of
        // class 0, and so has the same device trigger, 5.
        EXPECT_EQ(t.Entries[32].Type, 0); // MASK between the two halves
        EXPECT_EQ(t.Entries[36].Class, 2);
        EXPECT_EQ(t.Entries[36].DeviceTrigger, 5); // COMP sub 1 A
    }
    {
        TModelHolder h(20);
        const TKyrTriggerSetup& t = *h.Model->TriggerSetup;
        // Model 20 lists the COMP blocks of both sub-sources before any BAND block, with four
        // sources in a group, so entry 16 starts COMP sub 0 and entry 60 is the last BAND block.
        EXPECT_EQ(t.Entries[12].DeviceTrigger, 8);  // COMP sub 1 D
        EXPECT_EQ(t.Entries[16].DeviceTrigger, 17); // COMP sub 0 A
        EXPECT_EQ(t.Entries[60].DeviceTrigger, 16); // BAND sub 0 D
        EXPECT_EQ(t.Entries[64].Source, 4);
    }
}

// Samples one newer and two older indices; the logic setup and the delay constant must be the same
// for all three.
TEST(KyrInputSetup, LogicSetupOfEveryModel) {
    for (int index : {0, 9, 23}) {
        TModelHolder h(index);
        const TKyrLogicSetup& l = *h.Model->InputSetup->Logic;
        EXPECT_EQ(l.Count, 1);
        // ASSERT ends the test here if the size is wrong, before the lines below index the
        // sources.
        ASSERT_EQ(l.GetSourceCount(), 1);
        EXPECT_EQ(l.GetSource(0).Code, asPOD);
        EXPECT_EQ(l.GetSource(0).Ranges, std::vector<double>{5.0});
        EXPECT_EQ(l.GetSourceIndex(asPOD), 0);
        // A code with no source gives -1 and does not throw.
        EXPECT_EQ(l.GetSourceIndex(asBNC), -1);
        EXPECT_EQ(h.Model->InputSetup->DelayConstant, 3.0);
    }
}

// Covers the spots where the generations differ: the doubled source of the newer models, Count
// against the number of sources, the ground source, scaled ranges, and both kinds of failed
// lookup.
TEST(KyrInputSetup, AnalogSourcesAndRanges) {
    {
        TModelHolder h(0);
        const TKyrAnalogSetup& a = *h.Model->InputSetup->Analog;
        EXPECT_EQ(a.Count, 2);
        ASSERT_EQ(a.GetSourceCount(), 2);
        for (int i : {0, 1}) {
            // Both records carry the code asPOD, yet asBNC is found at index 1 below. For the
            // newer models the lookup by code therefore cannot be a plain search through the
            // records.
            EXPECT_EQ(a.GetSource(i).Code, asPOD);
            EXPECT_EQ(a.GetSource(i).Scale, 1.0);
            EXPECT_EQ(a.GetSource(i).Ranges, (std::vector<double>{0.52, 1.1, 3.5, 5.2, 11.0}));
        }
        EXPECT_EQ(a.GetSourceIndex(asPOD), 0);
        EXPECT_EQ(a.GetSourceIndex(asBNC), 1);
        EXPECT_EQ(a.OffsetSources, 0x3u);
        EXPECT_EQ(TModelHolder(5).Model->InputSetup->Analog->GetSource(1).Ranges,
                  (std::vector<double>{1.1, 3.5, 5.2, 9.2}));
    }
    {
        TModelHolder h(6);
        const TKyrAnalogSetup& a = *h.Model->InputSetup->Analog;
        // Count is 2 while there are three source records, so Count must not be used as the bound
        // when going through the sources.
        EXPECT_EQ(a.Count, 2);
        ASSERT_EQ(a.GetSourceCount(), 3);
        EXPECT_EQ(a.GetSourceIndex(asGND), -1);
        EXPECT_EQ(a.GetSourceIndex(asPRE), 2);
        const TKyrSourceRecord& pod = a.GetSource(1);
        EXPECT_EQ(pod.Select, 0);
        EXPECT_EQ(pod.ScaleIndex, 0);
        // A source's range is the first source's range divided by its own scale: 21.64705882 /
        // 1.921956902 is about 11.263.
        EXPECT_DOUBLE_EQ(pod.Ranges[3], 21.64705882 / 1.921956902);
        EXPECT_DOUBLE_EQ(a.GetSource(2).Ranges[0], 0.1026737968);
        // With asBNC 1 and asPRE 4 this is 0x12. The bits stand for source codes, not for
        // positions in the source list.
        EXPECT_EQ(a.OffsetSources, (1u << asBNC) | (1u << asPRE));
        // The two lookups fail differently: GetSource throws for an index outside the list, while
        // GetSourceIndex returns -1 for an unknown code, even a negative one.
        EXPECT_THROW(a.GetSource(3), std::out_of_range);
        EXPECT_THROW(a.GetSource(-1), std::out_of_range);
        EXPECT_EQ(a.GetSourceIndex(7), -1);
        EXPECT_EQ(a.GetSourceIndex(-1), -1);
    }
    {
        TModelHolder h(13);
        const TKyrAnalogSetup& a = *h.Model->InputSetup->Analog;
        EXPECT_EQ(a.GetSourceIndex(asGND), 4);
        // The ground source has scale 0. Dividing by it would give infinities, so its ranges are
        // the base ranges unchanged.
        EXPECT_EQ(a.GetSource(4).Ranges, a.GetSource(0).Ranges); // ground keeps the base
        EXPECT_EQ(a.GetSource(4).Select, 3);
        EXPECT_DOUBLE_EQ(a.GetSource(3).Ranges[1], 4.705882353 / 50.0);
        EXPECT_EQ(a.OffsetSources, (1u << asBNC) | (1u << asPRE) | (1u << asP50));
    }
    {
        // Count is 4 for the sampled models from 18 up and 2 for the lower ones.
        const std::vector<std::pair<int, int32_t>> counts = {
            {7, 2}, {22, 4}, {8, 2}, {16, 2}, {23, 4}, {18, 4}, {20, 4}, {9, 2}, {11, 2}};
        for (const auto& [index, count] : counts)
            EXPECT_EQ(TModelHolder(index).Model->InputSetup->Analog->Count, count) << index;
        TModelHolder h(23);
        const TKyrAnalogSetup& a = *h.Model->InputSetup->Analog;
        // Model 23 has asP20 in the place where model 22 has asPRE, so looking up asPRE must fail
        // here.
        EXPECT_EQ(a.GetSourceIndex(asP20), 2);
        EXPECT_EQ(a.GetSourceIndex(asPRE), -1);
        EXPECT_EQ(a.GetSource(0).Ranges[0], 2.012422360);
        EXPECT_EQ(a.GetSource(2).Select, 2);
        TModelHolder alt(19);
        EXPECT_EQ(alt.Model->InputSetup->Analog->GetSourceIndex(asALT), 3);
        // A scale below 1 widens the ranges: 6.32 / 0.1769230769 is about 35.72.
        EXPECT_DOUBLE_EQ(alt.Model->InputSetup->Analog->GetSource(3).Ranges[3],
                         6.32 / 0.1769230769);
        EXPECT_EQ(TModelHolder(9).Model->InputSetup->Analog->OffsetSources, 0u);
    }
}

// Reference values first, then the offset values, which vary independently of them: models 6 and 9
// both have a zero reference setup, but just model 6 has an offset span.
TEST(KyrInputSetup, ReferenceAndOffsetDac) {
    {
        TModelHolder h(2);
        const TKyrReferenceSetup& r = *h.Model->InputSetup->Reference;
        EXPECT_DOUBLE_EQ(r.ReferenceScale, 3.3 * 1000.0 / 180.0);
        EXPECT_DOUBLE_EQ(r.ReferenceOffset, 0.41);
        EXPECT_EQ(r.ReferenceBase, 0.0);
        EXPECT_EQ(r.ReferenceSpan, 0.0);
    }
    {
        TModelHolder h(12);
        const TKyrReferenceSetup& r = *h.Model->InputSetup->Reference;
        EXPECT_DOUBLE_EQ(r.ReferenceBase, 59.07692307692308);
        // Base and span add up to 256. The same holds for the models in the next loop, with 51.2 +
        // 204.8.
        EXPECT_DOUBLE_EQ(r.ReferenceSpan, 256.0 - 59.07692307692308);
        EXPECT_EQ(r.ReferenceOffset, 0.5);
    }
    for (int index : {13, 18, 23}) {
        TModelHolder h(index);
        const TKyrReferenceSetup& r = *h.Model->InputSetup->Reference;
        EXPECT_EQ(r.ReferenceBase, 51.2);
        EXPECT_DOUBLE_EQ(r.ReferenceSpan, 204.8);
    }
    for (int index : {6, 7, 9, 16}) {
        TModelHolder h(index);
        const TKyrReferenceSetup& r = *h.Model->InputSetup->Reference;
        // One sum checks that all four values are left at zero for these models.
        EXPECT_EQ(r.ReferenceScale + r.ReferenceOffset + r.ReferenceBase + r.ReferenceSpan, 0.0);
    }

    struct TRow {
        int Index;
        double Span;
        int32_t Mask;
        double Step;
    };
    // Models 15 and 21 share a span but not the mask, and 15 is the one row with a step. Spans are
    // compared exactly, hence the full digits.
    const TRow rows[] = {{0, 0.0, 255, 0.0},
                         {6, 4.084967320261438, 255, 0.0},
                         {8, 6.038647342995169, 63, 0.0},
                         {9, 0.0, 255, 0.0},
                         {15, 8.169934640522875, 255, 0.78125},
                         {18, 0.0, 255, 0.0},
                         {21, 8.169934640522875, 15, 0.0},
                         {22, 6.038647342995169, 15, 0.0}};
    for (const TRow& r : rows) {
        TModelHolder h(r.Index);
        const TKyrInputSetup& s = *h.Model->InputSetup;
        EXPECT_EQ(s.OffsetSpan, r.Span) << r.Index;
        EXPECT_EQ(s.OffsetMask, r.Mask) << r.Index;
        EXPECT_EQ(s.OffsetStep, r.Step) << r.Index;
    }
}

TEST(KyrInputSetup, OffsetRecords) {
    // Five records for models 13 and 15, which have five analog sources; the other sampled models
    // have two to four.
    const std::vector<std::pair<int, int32_t>> counts = {
        {0, 2}, {5, 2}, {6, 4}, {7, 4}, {20, 4}, {9, 3}, {12, 3}, {13, 5}, {15, 5}, {18, 3}};
    for (const auto& [index, count] : counts)
        EXPECT_EQ(TModelHolder(index).Model->InputSetup->GetOffsetCount(), count) << index;

    TModelHolder h(13);
    const TKyrInputSetup& s = *h.Model->InputSetup;
    const TKyrOffsetRecord& ground = s.GetOffset(0);
    EXPECT_EQ(ground.Kind, 0);
    // An index into the analog sources, not a source code: in model 13 the ground source, code
    // asGND, is at index 4.
    EXPECT_EQ(ground.Source, 4);
    EXPECT_EQ(ground.Range, 1);
    EXPECT_TRUE(ground.Points.empty());
    using P = std::pair<int32_t, int32_t>;
    // A point is a pair of source index and range index. The pair {2, 0} really occurs twice, so
    // points must not be sorted or made unique.
    EXPECT_EQ(s.GetOffset(1).Points, (std::vector<P>{{4, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 0}}));
    // Steps source 3 through its four ranges, where record 1 goes through the sources at range 0.
    EXPECT_EQ(s.GetOffset(4).Points, (std::vector<P>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_THROW(s.GetOffset(5), std::out_of_range);

    TModelHolder seven(7);
    EXPECT_EQ(seven.Model->InputSetup->GetOffset(1).Points,
              (std::vector<P>{{3, 0}, {0, 0}, {1, 0}, {2, 0}}));
    // Ground is at index 3 in model 7, and record 0 follows it there.
    EXPECT_EQ(seven.Model->InputSetup->GetOffset(0).Source, 3);
    TModelHolder two(2);
    EXPECT_EQ(two.Model->InputSetup->GetOffset(1).Points.back(), (P{0, 4}));
}

TEST(KyrTriggerSetup, BlocksOfEveryModel) {
    // Models with the same block order share a line. A text shows the order as well as the
    // content, so two swapped blocks fail. An X marks a block without a type, as in model 4.
    const TGroups groups = {
        {{0, 1, 2, 3, 5}, "C0A2 C0B2 S0A2 S0B2 M0L0 M0L1 C0A0 C0B0 S0A0 S0B0"},
        {{4}, "C0A2 C0B2 X0A2 X0B2 M0L0 M0L1 C0A0 C0B0 X0A0 X0B0"},
        {{6}, "C1A2 B1A2 C0A2 B0A2 C0B2 B0B2 C1A0 B1A0 C0A0 B0A0 C0B0 B0B0 M0L1 M0L0"},
        {{7, 8, 16, 17},
         "C1A0 C1B0 B1A0 B1B0 C0A0 C0B0 B0A0 B0B0 M0L0 C1A2 C1B2 B1A2 B1B2 C0A2 C0B2 B0A2 B0B2"},
        {{9, 10}, "B1A0 B1B0 B0A0 B0B0 M0L0"},
        {{11, 12, 13, 14, 15}, "C1A0 C1B0 B1A0 B1B0 C0A0 C0B0 B0A0 B0B0 M0L0"},
        {{18, 19, 20, 21, 22, 23},
         "C1A0 C1B0 C1C0 C1D0 C0A0 C0B0 C0C0 C0D0 B1A0 B1B0 B1C0 B1D0 "
         "B0A0 B0B0 B0C0 B0D0 M0L0"},
    };
    // Counts the indices visited; the total has to be 24, so an index left out of the groups shows
    // up.
    int covered = 0;
    for (const auto& [indices, expected] : groups)
        for (int index : indices) {
            TModelHolder h(index);
            EXPECT_EQ(Blocks(*h.Model->TriggerSetup), expected) << "model " << index;
            // The wide map belongs to the models that have class 2 blocks, 0 to 8, 16 and 17. The
            // narrow one differs from it in the first three elements.
            const std::array<uint8_t, 8> wide{2, 2, 2, 0, 1, 0, 2, 0};
            const std::array<uint8_t, 8> narrow{0, 0, 0, 0, 1, 0, 2, 0};
            EXPECT_EQ(h.Model->TriggerSetup->ClassMap,
                      index <= 8 || index == 16 || index == 17 ? wide : narrow)
                << "model " << index;
            ++covered;
        }
    EXPECT_EQ(covered, 24);
}

TEST(KyrInputSetup, AnalogSetupsOfEveryModel) {
    // A text reads as Count, the sources as code/select/scale/scale index, the ranges of the first
    // source, and the offset bits. In group 6 the source "4/1/10/1" has scale 10.
    const TGroups groups = {
        {{0, 1, 3, 4}, "2 0/0/1/0 0/0/1/0 [0.52,1.1,3.5,5.2,11] 0x3"},
        {{2, 5}, "2 0/0/1/0 0/0/1/0 [1.1,3.5,5.2,9.2] 0x3"},
        {{6},
         "2 1/0/1/1 0/0/1.921956902/0 4/1/10/1 "
         "[1.026737968,4.705882353,9.411764706,21.64705882] 0x12"},
        {{7},
         "2 1/1/1/1 0/3/2.173913043/0 4/2/10.09090909/1 2/0/0/1 "
         "[1.138339921,5.217391304,10.43478261,23.63171355] 0x12"},
        {{8, 16, 17},
         "2 1/1/1/1 0/3/2.173913043/0 5/2/20.60784314/1 2/0/0/1 "
         "[2.01242236,5.217391304,10.43478261,23.63171355] 0x12"},
        {{9, 10}, "2 1/0/1/1 0/0/0.1696928559/0 [0.262,1.2,2.4,6.328] 0x0"},
        {{11, 12}, "2 1/0/1/1 0/0/1/0 [0.524,2.4,4.8,11.04] 0x0"},
        {{13, 14, 15},
         "2 1/0/1/1 0/0/1.960784314/0 4/1/10/1 6/2/50/1 2/3/0/1 "
         "[1.026737968,4.705882353,9.411764706,21.64705882] 0x52"},
        {{18, 19},
         "4 1/1/1/1 0/2/0.2056962025/0 2/0/0/1 3/3/0.1769230769/1 "
         "[0.26,1.2,2.4,6.32] 0x0"},
        {{20, 21},
         "4 1/1/1/1 0/3/1.960784314/0 4/2/10.09090909/1 2/0/0/1 "
         "[1.026737968,4.705882353,9.411764706,21.31487889] 0x12"},
        {{22},
         "4 1/1/1/1 0/3/2.173913043/0 4/2/10.09090909/1 2/0/0/1 "
         "[1.138339921,5.217391304,10.43478261,23.63171355] 0x12"},
        {{23},
         "4 1/1/1/1 0/3/2.173913043/0 5/2/20.60784314/1 2/0/0/1 "
         "[2.01242236,5.217391304,10.43478261,23.63171355] 0x12"},
    };
    int covered = 0;
    for (const auto& [indices, expected] : groups)
        for (int index : indices) {
            TModelHolder h(index);
            const TKyrAnalogSetup& a = *h.Model->InputSetup->Analog;
            SCOPED_TRACE("model " + std::to_string(index));
            EXPECT_EQ(AnalogFingerprint(a), expected);
            // Every source's ranges are the first source's divided by its scale; ground keeps
            // them.
            const std::vector<double>& base = a.Sources.front().Ranges;
            // The comparison is exact, so the ranges have to come from one division by the scale.
            // Multiplying by a reciprocal could differ in the last bit.
            for (const TKyrSourceRecord& r : a.Sources) {
                // Guards the indexing below, which uses the first source's size for both lists.
                ASSERT_EQ(r.Ranges.size(), base.size());
                for (size_t i = 0; i < base.size(); ++i)
                    EXPECT_EQ(r.Ranges[i], r.Scale == 0.0 ? base[i] : base[i] / r.Scale);
            }
            // Each code leads to its record; the newer generation's BNC code to the copy.
            for (int32_t code = 0; code < 7; ++code) {
                // The first record with the code wins, and -1 stays if there is none. In models 0
                // to 5 both records have code 0, and the expected index is 0.
                int32_t expectedIndex = -1;
                for (size_t i = 0; i < a.Sources.size(); ++i)
                    if (a.Sources[i].Code == code && expectedIndex < 0)
                        expectedIndex = static_cast<int32_t>(i);
                if (index <= 5 && code == asBNC) expectedIndex = 1;
                EXPECT_EQ(a.GetSourceIndex(code), expectedIndex) << "code " << code;
            }
            ++covered;
        }
    EXPECT_EQ(covered, 24);
}

TEST(KyrInputSetup, OffsetRecordsOfEveryModel) {
    const TGroups groups = {
        {{0, 1, 2, 3, 4, 5}, "0/0/0: 1/0/0:(0,0)(0,1)(0,2)(0,3)(0,4)"},
        {{6}, "0/1/1: 1/1/0:(0,0)(1,0)(2,0) 2/0/1:(0,0)(0,1)(0,2)(0,3) 3/2/1:(2,0)(2,1)(2,2)(2,3)"},
        {{7, 8, 16, 17, 20, 21, 22, 23},
         "0/3/1: 1/3/0:(3,0)(0,0)(1,0)(2,0) 2/0/1:(0,0)(0,1)(0,2)(0,3) "
         "3/2/1:(2,0)(2,1)(2,2)(2,3)"},
        {{9, 10, 11, 12}, "0/1/1: 1/1/0:(1,0)(0,0) 2/0/1:(0,0)(0,1)(0,2)(0,3)"},
        {{13, 14, 15},
         "0/4/1: 1/4/0:(4,0)(0,0)(1,0)(2,0)(2,0) 2/0/1:(0,0)(0,1)(0,2)(0,3) "
         "3/2/1:(2,0)(2,1)(2,2)(2,3) 4/3/1:(3,0)(3,1)(3,2)(3,3)"},
        {{18, 19}, "0/2/1: 1/2/0:(0,0)(1,0)(2,0)(3,0) 2/0/1:(0,0)(0,1)(0,2)(0,3)"},
    };
    int covered = 0;
    for (const auto& [indices, expected] : groups)
        for (int index : indices) {
            // The temporary model lives until the whole statement ends, and the fingerprint is a
            // string of its own, so no reference outlasts the model.
            EXPECT_EQ(OffsetFingerprint(*TModelHolder(index).Model->InputSetup), expected)
                << "model " << index;
            ++covered;
        }
    EXPECT_EQ(covered, 24);
}
