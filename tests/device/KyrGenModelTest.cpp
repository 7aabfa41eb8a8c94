/*
 * Pins the constant tables that a generator model builds from its kind: flags, command letters,
 * clock rate, output limits, memories, table sizes and timing limits. Each test constructs models
 * directly, with no driver or link, and compares them with literal values. Kind 2, the built-in
 * generator, differs from the module kinds 0, 1 and 3 in most of these, so the expectations often
 * branch on it.
 */
#include "models/KyrGenModel.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(KyrGenModel, ValuesByKind) {
    struct {
        uint8_t kind;
        uint32_t flags;
        const char* commands;
        double clock;
        TKyrOutputLimits limits;
        int32_t spec0, spec2, spec4, memory4Id;
    } const cases[] = {
        {0, 0x1, "!~RWGVLXS", 30e6, {10.0, -5.0, 5.0, -7.5, 2.5}, 512, 1024, 0, 0},
        {1, 0x1, "!~RWGVLXS", 30e6, {10.0, -5.0, 5.0, -7.5, 2.5}, 512, 1024, 0, 0},
        {2, 0x3E, "..RWZ..XY", 40e6, {3.3, 0.0, 3.3, 0.0, 3.3}, 1024, 12288, 1024, 3},
        {3, 0x0, "!~RWGVLXS", 40e6, {10.0, -5.0, 5.0, -7.5, 2.5}, 512, 1024, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        auto m = MakeOwned<TKyrGenModel>(c.kind);
        EXPECT_EQ(m->Kind, c.kind);
        EXPECT_EQ(m->Flags, c.flags);
        EXPECT_EQ(m->CommandMap, c.commands);
        EXPECT_EQ(m->ClockRate, c.clock);
        EXPECT_EQ(m->Limits, c.limits);
        EXPECT_EQ(m->CountMultiple, 2);
        // The codes are indexed by mode and are sent in hex: KyrGenTest expects 20 for mode 1 (32)
        // and 0e for mode 4 (14).
        EXPECT_EQ(m->ModeCodes, (std::array<int32_t, 5>{97, 32, 20, 15, 14}));
        // Stops the test on a wrong size, because the checks below index up to entry 4.
        ASSERT_EQ(m->Memories.size(), 5u);
        for (int j = 0; j < 5; ++j) {
            const TKyrGenTableSpec& s = m->TableSpecs[static_cast<size_t>(j)];
            EXPECT_EQ(s.MemoryIndex, j);
            EXPECT_EQ(s.Offset, 0);
            EXPECT_EQ(s.Scale, 255.0);
            // The condition groups as (j == 2 || j == 4) ? 1 : 0, so tables 2 and 4 are the fixed
            // ones in every kind.
            EXPECT_EQ(s.Fixed, j == 2 || j == 4 ? 1 : 0) << j;
        }
        // Tables 0 and 2 are as large as the memories with the same index, while table 4 of kind 2
        // uses 1024 of its memory's 2048.
        EXPECT_EQ(m->TableSpecs[0].Size, c.spec0);
        EXPECT_EQ(m->TableSpecs[1].Size, 0);
        EXPECT_EQ(m->TableSpecs[2].Size, c.spec2);
        EXPECT_EQ(m->TableSpecs[3].Size, 0);
        EXPECT_EQ(m->TableSpecs[4].Size, c.spec4);
        EXPECT_EQ(m->Memories[4].Id, c.memory4Id);
        // Entry 1 has an Extra of 32 on the module kinds; the other entries, and all those of kind
        // 2, have 1.
        for (size_t i = 0; i < m->Memories.size(); ++i)
            EXPECT_EQ(m->Memories[i].Extra, c.kind != 2 && i == 1 ? 32 : 1) << i;
    }
    // Memory Id and size by kind (kinds 1 and 3 have those of kind 0).
    const std::pair<uint8_t, std::array<std::pair<int32_t, int32_t>, 5>> memories[] = {
        {0, {{{0, 512}, {2, 8192}, {1, 1024}, {0, 0}, {0, 0}}}},
        {2, {{{1, 1024}, {0, 0}, {2, 12288}, {0, 12288}, {3, 2048}}}},
    };
    for (const auto& [kind, entries] : memories) {
        auto m = MakeOwned<TKyrGenModel>(kind);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(m->Memories[i].Id, entries[i].first) << int(kind) << ": " << i;
            EXPECT_EQ(m->Memories[i].Size, entries[i].second) << int(kind) << ": " << i;
        }
    }
}

TEST(KyrGenModel, CommandMapLettersOfTheBuiltInGenerator) {
    auto m = MakeOwned<TKyrGenModel>(uint8_t{2});
    // A letter's position is its command number: KyrGenTest's command 3 ends in W, 7 in X and 8 in
    // Y.
    const char expected[] = {'.', '.', 'R', 'W', 'Z', '.', '.', 'X', 'Y'};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(m->CommandMap[i], expected[i]) << i;
}

TEST(KyrGenModel, TimingTable) {
    // Rows are engine codes and columns sub-modes. Row 1, column 1 is 20, which at 30 MHz gives
    // the 1.5 MHz clock ticks seen in KyrGenTest.
    const int32_t module[7][7] = {
        {1, 1, 1, 1, 1, 1, 1},    {10, 20, 6, 15, 1, 1, 1}, {10, 15, 15, 15, 1, 1, 1},
        {15, 17, 13, 1, 1, 1, 1}, {20, 1, 1, 1, 1, 1, 1},   {15, 18, 18, 15, 20, 20, 20},
        {16, 1, 1, 1, 1, 1, 1},
    };
    // Row 2 starts with 40, so at 40 MHz the built-in table engine ticks at 1 MHz at most.
    const int32_t builtIn[7][7] = {
        {1, 1, 1, 1, 1, 1, 1}, {40, 40, 1, 1, 1, 1, 1}, {40, 40, 40, 1, 1, 1, 1},
        {2, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1},   {1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1},
    };
    for (uint8_t kind : {0, 1, 2, 3}) {
        auto m = MakeOwned<TKyrGenModel>(kind);
        const auto& mins = kind == 2 ? builtIn : module;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                const TKyrGenTickLimits t = m->GetTiming(r, c);
                EXPECT_EQ(t.Min, mins[r][c]) << int(kind) << ": " << r << ", " << c;
                EXPECT_EQ(t.Max, 16384);
            }
        // Row 7 is one past the end, and a negative column must be refused as well rather than
        // index before the table.
        EXPECT_THROW(m->GetTiming(7, 0), std::out_of_range);
        EXPECT_THROW(m->GetTiming(0, -1), std::out_of_range);
    }
}

TEST(KyrGenModel, ClockLimitsBySubMode) {
    auto m = MakeOwned<TKyrGenModel>(uint8_t{0});
    const struct {
        // Sub-mode -1 is no valid index, yet it gets the limits of sub-mode 0 instead of an
        // exception, unlike GetTiming.
        int32_t subMode, high, low;
    } cases[] = {{0, 3, 5}, {1, 2, 2}, {2, 3, 5}, {-1, 3, 5}};
    for (const auto& c : cases) {
        const TKyrGenClockLimit l = m->GetClockLimit(c.subMode);
        EXPECT_EQ(l.High, c.high) << c.subMode;
        EXPECT_EQ(l.Low, c.low) << c.subMode;
    }
}
