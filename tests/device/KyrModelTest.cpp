/*
 * Pins down the model tables for indices 0 to 23: IDs, capability sets, register maps, per-model
 * numbers, constants and output limits. Most checks build a model through TModelHolder and compare
 * it with expectations written out here, so a change to a table has to be made in both places.
 * Register tables and capability sets are first turned into short texts by Fingerprint and
 * Members, which lets a failed comparison show the differing entry. Some models are checked
 * through another one that must have the same table.
 */
#include "models/KyrModel.h"

#include "models/KyrClocksModal.h"
#include "models/KyrClocksTable.h"
#include "models/KyrGenModel.h"
#include "models/KyrModelID.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Root is declared before Model so that it exists when the initialiser passes its address to Make.
// The model hangs on Root, so a pointer to it must not be kept after the holder is gone.
struct TModelHolder {
    explicit TModelHolder(int Index) : Model(Make<TKyrModel>(&Root, Index)) {}
    TComponent Root;
    TKyrModel* Model;
};

// Mapped registers as "register@address" with "wN" for a width above 1, "sN" for a non-zero
// selector and "!" for always-written, in register order.
std::string Fingerprint(const TKyrVMRTable& Table) {
    std::ostringstream out;
    for (size_t r = 0; r < Table.size(); ++r) {
        const TKyrVMREntry& e = Table[r];
        // Address 0 marks a register that the model does not have, so it is left out of the text.
        if (e.Address == 0) continue;
        // tellp is above 0 once something has been written, which keeps the first entry free of a
        // leading space. Register 0 at address 8 with width 3 and selector 1, always written,
        // becomes 0@8w3s1!.
        if (out.tellp() > 0) out << ' ';
        out << r << '@' << e.Address;
        if (e.Width != 1) out << 'w' << e.Width;
        if (e.Selector != 0) out << 's' << e.Selector;
        if (e.AlwaysWrite) out << '!';
    }
    return out.str();
}

std::string Members(const TKyrCapabilities& Set) {
    std::ostringstream out;
    for (size_t m = 0; m < Set.size(); ++m)
        if (Set.test(m)) out << (out.tellp() > 0 ? "," : "") << m;
    return out.str();
}

std::set<int> Range(int From, int To) {
    std::set<int> s;
    for (int i = From; i <= To; ++i)
        s.insert(i);
    return s;
}

std::set<int> Join(std::initializer_list<std::set<int>> Parts) {
    std::set<int> s;
    for (const auto& p : Parts)
        s.insert(p.begin(), p.end());
    return s;
}

// The complement within the model indices 0 to 23, so leaving out 9 and 10 gives 22 indices. If a
// model is added, the bound here has to move along with the other loops up to 23.
std::set<int> AllBut(std::set<int> Excluded) {
    std::set<int> s;
    for (int i = 0; i <= 23; ++i)
        if (!Excluded.count(i)) s.insert(i);
    return s;
}

// Expected for models 0, 4 and 5 directly, for 1 to 3 through the twin check, and for out-of-range
// indices, which end up as model 0.
const std::string newerRegisters =
    "0@8w3s1! 3@5s1 4@6s1 5@7s1 9@30 10@48 11@24w2 12@26w2 13@28w2 14@22w2 15@54 20@33 21@34w4 "
    "23@38w2 24@42w2 26@44w2 27@44 28@45 29@49 33@46w2 34@20w2 41@55 42@56 43@57 44@58w2 "
    "45@50w2 46@52w2 47@61 48@62 59@102w2s2 60@100w2s2 61@104w2s2 66@68w2 86@123s2 87@124s2 "
    "89@250s2 90@251s2 91@252s2";

const std::string registers18 =
    "0@8w3s1! 3@5s1 4@6s1 5@7s1 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 21@34w4 22@38w4 "
    "25@42w2 27@44 28@45 32@49s1 38@52 41@55 42@56 47@61 48@62 50@96s2 51@97s2 52@98s2 "
    "53@99s2 55@100s2 56@101s2 57@102s2 58@103s2 61@104s2";

const std::string registers23 =
    "0@8w3s1! 3@5s1 4@6s1 5@7s1 8@15 9@24 10@48 11@25 12@26 13@27 14@23 15@28 20@33 21@34w4 "
    "22@38w4 25@42w2 27@44 28@45 30@21s1 31@22s1 32@49s1 38@52 41@55 42@56 44@59w2 47@61 48@62 "
    "50@96s2 51@97s2 52@98s2 53@99s2 55@100s2 56@101s2 57@102s2 58@103s2 62@104s2 63@105s2 "
    "64@106s2 65@107s2 76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2 82@116s2";

} // namespace

// Going from an ID to an index and back is not symmetric: QM034000 leads to 20, but 20 leads to
// QM034001. The loop at the end therefore starts from the index, for which the round trip must
// hold.
TEST(KyrModelID, LookupBothWays) {
    ASSERT_EQ(KyrModelIDTable().size(), 26u);
    EXPECT_EQ(KyrModelIDTable().front().ModelID, "QM010401");
    EXPECT_EQ(KyrModelIDTable().back().ModelID, "QN006220");
    EXPECT_EQ(KyrModelIndexOf("QM010401"), 5);
    EXPECT_EQ(KyrModelIndexOf("QN006220"), 9);
    EXPECT_EQ(KyrModelIndexOf("QM034000"), 20);
    EXPECT_EQ(KyrModelIndexOf("QN006601"), 12);
    // The match is on the whole ID and minds the case: an unknown, a lower-case and a shortened ID
    // all give 0, the index that stands for an unknown model.
    EXPECT_EQ(KyrModelIndexOf("QM999999"), 0);
    EXPECT_EQ(KyrModelIndexOf("qm010401"), 0);
    EXPECT_EQ(KyrModelIndexOf("QM01040"), 0);
    EXPECT_EQ(KyrModelIDOf(20), "QM034001");
    EXPECT_EQ(KyrModelIDOf(3), "QM010803");
    EXPECT_EQ(KyrModelIDOf(6), "QM011600");
    EXPECT_EQ(KyrModelIDOf(0), "");
    EXPECT_EQ(KyrModelIDOf(24), "");
    for (int i = 1; i <= 23; ++i)
        EXPECT_EQ(KyrModelIndexOf(KyrModelIDOf(i)), i) << i;
}

// Each member's model indices as a second listing gives them, against the set table.
TEST(KyrModel, CapabilitySetsAgreeWithTheMemberListing) {
    // Ordered by member, while the function under test is asked by model, so a slip in one is not
    // easily repeated in the other. A change to a model's set has to be made in both.
    const std::vector<std::pair<int, std::set<int>>> listing = {
        {0, {9, 10}},
        {1, Range(0, 23)},
        {2, Join({{6}, Range(11, 15)})},
        {3, Join({{7, 8}, Range(16, 23)})},
        {4, Join({Range(0, 6), Range(9, 15)})},
        {5, {6, 13, 14, 15}},
        {6, Join({Range(0, 5), {15}})},
        {7, {0, 2, 3, 5, 16, 17}},
        {8, Join({Range(6, 8), Range(11, 23)})},
        {9, {6, 13, 14, 15}},
        {10, Join({Range(0, 5), {7, 8}, Range(15, 17), Range(21, 23)})},
        {11, Range(11, 17)},
        {12, {7, 8}},
        {13, Range(0, 5)},
        {14, {7, 8, 16, 17}},
        {15, AllBut({9, 10})},
        {16, Join({Range(0, 5), {7, 8}, Range(15, 17)})},
        {17, AllBut({9, 10})},
        {18, AllBut({9, 10, 11, 18, 19})},
        {19, Join({{7, 8, 16, 17}, Range(20, 23)})},
        {20, {7, 8, 16, 17}},
        {21, Join({Range(0, 5), Range(11, 15), Range(18, 23)})},
        {22, Join({Range(0, 8), Range(13, 17), Range(20, 23)})},
        {23, Join({Range(6, 8), Range(13, 23)})},
        {24, Join({{7, 8}, Range(13, 23)})},
        {25, {6}},
        {26, {6}},
        {27, {6}},
        {28, {7, 8}},
        {29, Join({Range(6, 8), Range(13, 23)})},
        {30, Join({Range(0, 5), {7, 8}, Range(15, 17), Range(21, 23)})},
        {31, {7, 8, 16, 17}},
        {32, Join({Range(0, 3), {5, 7, 8}, Range(15, 17), Range(21, 23)})},
        {33, Range(0, 5)},
        {34, Range(0, 5)},
        {35, {1, 3, 4}},
        {36, Range(0, 5)},
        {37, Join({Range(0, 3), {5}})},
    };
    // Turns the listing round: a member is expected for a model when the model is in its set.
    // Model 9 is in those of members 0, 1 and 4, so the text is 0,1,4.
    for (int index = 0; index <= 23; ++index) {
        TKyrCapabilities expected;
        for (const auto& [member, models] : listing)
            if (models.count(index)) expected.set(static_cast<size_t>(member));
        EXPECT_EQ(Members(KyrModelCapabilities(index)), Members(expected)) << "model " << index;
    }
}

// Reads the sets from built models rather than from the table function, so the constructor's
// choice of set is covered too. Model 4 differs from model 0 in lacking members 7, 32 and 37 and
// in having 35.
TEST(KyrModel, CapabilitySetsOfSingledOutModels) {
    EXPECT_EQ(Members(TModelHolder(0).Model->Capabilities),
              "1,4,6,7,10,13,15,16,17,18,21,22,30,32,33,34,36,37");
    EXPECT_EQ(Members(TModelHolder(4).Model->Capabilities),
              "1,4,6,10,13,15,16,17,18,21,22,30,33,34,35,36");
    EXPECT_EQ(Members(TModelHolder(9).Model->Capabilities), "0,1,4");
    EXPECT_EQ(Members(TModelHolder(23).Model->Capabilities),
              "1,3,8,10,15,17,18,19,21,22,23,24,29,30,32");
}

TEST(KyrModel, RegisterTablesOfRepresentativeModels) {
    // Model 19's row appends register 82 to the text of model 18. That works because Fingerprint
    // goes in register order and 82 comes after 61, the last register there.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, newerRegisters},
        {4, newerRegisters}, // no member 32, register 15 keeps address 54
        {5, newerRegisters},
        {6, "0@3w2s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 "
            "21@34w4 22@38w4 25@42w2 27@44 28@45 32@49s1 38@52 41@55 42@56 44@59w2 47@61 48@62 "
            "50@96s2 51@97s2 61@104s2 76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2"},
        {7, "0@8w3s1! 3@5s1 4@6s1 5@7s1 7@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 15@28 "
            "20@33 21@34w4 22@38w4 25@42w2 27@44 28@45 30@21s1 31@22s1 32@49s1 36@50s1 38@52 "
            "41@55 42@56 44@59w2 47@61 48@62 49@63 50@96s2 51@97s2 52@98s2 53@99s2 62@104s2 "
            "63@105s2 71@120s2 72@121s2 75@122s2 76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2 "
            "82@116s2 86@123s2 87@124s2 88@125s2"},
        {9, "0@3w2s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 11@25 12@26 13@27 14@23 20@33 21@34w4 "
            "22@38w4 25@42w2 27@44 28@45 41@55 42@56 47@61 48@62"},
        {11, "0@3w2s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 "
             "21@34w4 22@38w4 25@42w2 27@44 28@45 32@49s1 38@52 39@53 40@54 41@55 42@56 47@61 "
             "48@62 54@100s2 61@104s2 71@105s2 72@106s2 75@107s2"},
        {13, "0@8w3s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 "
             "21@34w4 22@38w4 25@42w2 27@44 28@45 32@49s1 38@52 39@53 40@54 41@55 42@56 44@59w2 "
             "47@61 48@62 50@96s2 51@97s2 54@100s2 61@104s2 71@105s2 72@106s2 75@107s2 "
             "76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2"},
        {16, "0@8w3s1! 3@5s1 4@6s1 5@7s1 7@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 15@28 "
             "20@33 21@34w4 22@38w4 25@42w2 27@44 28@45 30@21s1 31@22s1 32@49s1 36@50s1 38@52 "
             "39@53 40@54 41@55 42@56 44@59w2 47@61 48@62 49@63 50@96s2 51@97s2 52@98s2 53@99s2 "
             "62@104s2 63@105s2 71@120s2 72@121s2 75@122s2 76@108w2s2 77@110w2s2 78@112w2s2 "
             "79@114w2s2 82@116s2 86@123s2 87@124s2 88@125s2"},
        {18, registers18},
        {19, registers18 + " 82@116s2"},
        {22, registers23},
        {23, registers23},
    };
    for (const auto& [index, expected] : cases) {
        TModelHolder h(index);
        // Register numbers run from 0 to 91. Fingerprint leaves unmapped registers out, so a table
        // of another length could give the same text; the size is checked separately.
        EXPECT_EQ(h.Model->Registers.size(), 92u);
        EXPECT_EQ(Fingerprint(h.Model->Registers), expected) << "model " << index;
    }
}

// The remaining models, by their capability sets and the model-index lists of the older table.
TEST(KyrModel, RegisterTablesOfTheOtherModels) {
    // With the previous test and the twins below, these three rows complete the 24 models, so
    // every register table is compared directly or through an equal one.
    const std::vector<std::pair<int, std::string>> cases = {
        {12, "0@3w2s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 "
             "21@34w4 22@38w4 25@42w2 27@44 28@45 32@49s1 38@52 39@53 40@54 41@55 42@56 44@59w2 "
             "47@61 48@62 54@100s2 61@104s2 71@105s2 72@106s2 75@107s2"},
        {15, "0@8w3s1! 3@5s1 4@6s1 5@7s1 6@14 8@15 9@24 10@48 11@25 12@26 13@27 14@23 15@28 "
             "20@33 21@34w4 22@38w4 25@42w2 27@44 28@45 30@21s1 31@22s1 32@49s1 38@52 39@53 "
             "40@54 41@55 42@56 44@59w2 47@61 48@62 49@63 50@96s2 51@97s2 54@100s2 61@104s2 "
             "71@105s2 72@106s2 75@107s2 76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2 86@123s2 "
             "87@124s2 88@125s2"},
        {20, "0@8w3s1! 3@5s1 4@6s1 5@7s1 8@15 9@24 10@48 11@25 12@26 13@27 14@23 20@33 21@34w4 "
             "22@38w4 25@42w2 27@44 28@45 32@49s1 38@52 41@55 42@56 44@59w2 47@61 48@62 50@96s2 "
             "51@97s2 52@98s2 53@99s2 55@100s2 56@101s2 57@102s2 58@103s2 62@104s2 63@105s2 "
             "64@106s2 65@107s2 76@108w2s2 77@110w2s2 78@112w2s2 79@114w2s2 82@116s2"},
    };
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(Fingerprint(TModelHolder(index).Model->Registers), expected) << "model " << index;
    // Models that share a table with a model checked above.
    const std::vector<std::pair<int, int>> twins = {{1, 0},  {2, 0},   {3, 0},   {8, 7},
                                                    {10, 9}, {14, 13}, {17, 16}, {21, 22}};
    for (const auto& [index, twin] : twins)
        EXPECT_EQ(Fingerprint(TModelHolder(index).Model->Registers),
                  Fingerprint(TModelHolder(twin).Model->Registers))
            << "model " << index;
}

// A typo in an address shows as two registers on one device byte; only the newer generation's
// registers 27 and 28 are meant to share bytes (the two bytes of its pair 26).
TEST(KyrModel, NoTwoRegistersShareADeviceByte) {
    for (int index = 0; index <= 23; ++index) {
        TModelHolder h(index);
        // Maps a device byte to the register that claimed it first. Selectors are not part of the
        // key, so two registers at one address count as a clash even when their selectors differ.
        std::map<int32_t, size_t> owner;
        for (size_t r = 0; r < h.Model->Registers.size(); ++r) {
            const TKyrVMREntry& e = h.Model->Registers[r];
            if (e.Address == 0 || (index <= 5 && (r == 27 || r == 28))) continue;
            EXPECT_LE(e.Address + e.Width, 256);
            // Claims each byte of a wide register: register 0 at address 8 with width 3 takes 8, 9
            // and 10. emplace leaves an existing entry alone, so on a clash it->second still names
            // the earlier register.
            for (int32_t a = e.Address; a < e.Address + e.Width; ++a) {
                const auto [it, fresh] = owner.emplace(a, r);
                EXPECT_TRUE(fresh) << "model " << index << ": registers " << it->second << " and "
                                   << r << " at address " << a;
            }
        }
    }
}

TEST(KyrModel, PerModelNumbers) {
    struct TRow {
        int Index;
        bool IdentCheck;
        int BlockSize;
        double MaxRate;
        int PlayMax, AuxCode, BufferBits, MaxSumCount, OutputKind, Interleave;
        bool ModelFlag;
    };
    const TRow rows[] = {
        {0, true, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {1, true, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {2, false, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {3, true, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {4, true, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {5, false, 65536, 5e7, 1600, 0, 16, 256, 0, 1, true},
        {6, true, 256, 1e8, 12800, 51, 16, 256, 0, 2, true},
        {7, true, 256, 1e8, 1600, 51, 16, 256, 0, 1, true},
        {8, true, 256, 1e8, 1600, 51, 16, 256, 0, 1, true},
        {9, true, 256, 1e8, 1600, 0, 16, 8, 0, 1, false},
        {10, true, 256, 1e8, 1600, 0, 16, 8, 0, 1, true},
        {11, true, 256, 1e8, 11600, 59, 16, 256, 2, 1, true},
        {12, true, 256, 1e8, 12800, 59, 16, 256, 2, 1, true},
        {13, true, 256, 1e8, 12800, 51, 18, 256, 2, 1, true},
        {14, true, 256, 1e8, 12800, 51, 18, 256, 2, 1, true},
        {15, true, 256, 1e8, 12800, 51, 18, 256, 2, 1, true},
        {16, true, 256, 1e8, 1600, 51, 20, 256, 7, 1, true},
        {17, true, 256, 1e8, 1600, 51, 20, 256, 7, 1, true},
        {18, true, 256, 1e8, 1600, 51, 16, 256, 0, 1, true},
        {19, true, 256, 1e8, 1600, 51, 16, 256, 0, 1, true},
        {20, true, 256, 1e8, 1600, 51, 17, 256, 0, 1, true},
        {21, true, 256, 1e8, 1600, 51, 17, 256, 0, 1, true},
        {22, true, 256, 1e8, 1600, 51, 17, 256, 0, 1, true},
        {23, true, 256, 1e8, 1600, 51, 17, 256, 0, 1, true},
    };
    for (const TRow& r : rows) {
        TModelHolder h(r.Index);
        const TKyrModel& m = *h.Model;
        SCOPED_TRACE("model " + std::to_string(r.Index));
        EXPECT_EQ(m.Index, r.Index);
        EXPECT_EQ(m.IdentCheck, r.IdentCheck);
        EXPECT_EQ(m.BlockSize, r.BlockSize);
        EXPECT_EQ(m.MaxRate, r.MaxRate);
        EXPECT_EQ(m.PlayMax, r.PlayMax);
        EXPECT_EQ(m.AuxCode, r.AuxCode);
        EXPECT_EQ(m.GetBufferBits(), r.BufferBits);
        EXPECT_EQ(m.MaxSumCount, r.MaxSumCount);
        EXPECT_EQ(m.OutputKind, r.OutputKind);
        EXPECT_EQ(m.Interleave, r.Interleave);
        EXPECT_EQ(m.ModelFlag, r.ModelFlag);
        EXPECT_EQ(m.BlockLimit, 256);
        // BlockMask is BlockLimit minus 1, which has all its low bits set because 256 is a power
        // of two; the block map is the identity.
        EXPECT_EQ(m.BlockMask, 255);
        EXPECT_EQ(m.BlockMap, (std::array<int32_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(m.GetSlowClock(), 1000000);
        EXPECT_EQ(m.GetSlowRateCount(), 9);
        EXPECT_EQ(m.AuxCount, 2);
        EXPECT_EQ(m.DelayUnit, 2);
        EXPECT_EQ(m.DelayMin, 800);
        EXPECT_EQ(m.DelayLead, 3400);
        EXPECT_EQ(m.DelayTail, 2000);
        // Models up to 5 have modal clocks and the later ones a clock table. Checking both casts
        // also fails on a null pointer or on a class that is both.
        EXPECT_EQ(dynamic_cast<TKyrClocksModal*>(m.Clocks) != nullptr, r.Index <= 5);
        EXPECT_EQ(dynamic_cast<TKyrClocksTable*>(m.Clocks) != nullptr, r.Index > 5);
    }
}

TEST(KyrModel, ConstantsAndTheirBounds) {
    const std::array<int32_t, 34> usual{0,   0,  1,  2,  2,  3,  0,  2,  2,  4, 4, 25,
                                        7,   0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
                                        127, 83, 40, 27, 25, 15, 18, 11, 17, 10};
    // The chosen indices lie on both sides of two borders between models: 5 and 6, 21 and 22. From
    // 22 on, constant 11 is 50 instead of 25 and constant 12 is 8 instead of 7.
    for (int index : {0, 5, 6, 9, 21, 22, 23}) {
        TModelHolder h(index);
        std::array<int32_t, 34> expected = usual;
        if (index >= 22) {
            expected[11] = 50;
            expected[12] = 8;
        }
        for (uint8_t i = 0; i < 34; ++i)
            EXPECT_EQ(h.Model->GetConstant(i), expected[i])
                << "model " << index << " constant " << int(i);
        // 34 is the first index past the 34 constants and 255 the largest a uint8_t holds; both
        // must throw rather than read past the array.
        EXPECT_THROW(h.Model->GetConstant(34), std::out_of_range);
        EXPECT_THROW(h.Model->GetConstant(255), std::out_of_range);
    }
}

// An unusable index is not an error: the lookup of an unknown ID gives 0, and the constructor
// turns 24, 255 and -1 into 0 as well. Index then reads 0, so it no longer tells which number was
// asked for.
TEST(KyrModel, UnknownModelAndOutOfRangeIndicesBuildModelZero) {
    TComponent root;
    const TKyrModel* unknown = Make<TKyrModel>(&root, KyrModelIndexOf("QM000000"));
    EXPECT_EQ(unknown->Index, 0);
    EXPECT_EQ(unknown->ModelID, "");
    EXPECT_EQ(unknown->Capabilities, KyrModelCapabilities(2));
    EXPECT_EQ(unknown->Capabilities, KyrModelCapabilities(5));
    for (int bad : {24, 255, -1}) {
        const TKyrModel* m = Make<TKyrModel>(&root, bad);
        EXPECT_EQ(m->Index, 0);
        EXPECT_EQ(m->Capabilities, unknown->Capabilities);
        EXPECT_EQ(Fingerprint(m->Registers), newerRegisters);
    }
    EXPECT_EQ(TModelHolder(20).Model->ModelID, "QM034001");
}

// Models 11 to 17 have output limits of their own, which stand with a generator attached. Model 7
// has a span of 0 until AttachGenerator supplies the limits.
TEST(KyrModel, OutputLimitsAndAttachedGenerator) {
    struct TRow {
        int Index;
        double Max, Min, OffsetLow, Span, OffsetHigh;
    };
    // OffsetHigh cannot be worked out from the span, which is 10 in all rows: it is 5 above
    // OffsetLow for models 11 to 13 (-5.6 and -0.6) and 10 above it for 14 to 17 (-7.4 and 2.6).
    const TRow fixed[] = {
        {11, 5.0, -5.0, -5.6, 10.0, -0.6}, {12, 5.0, -5.0, -5.6, 10.0, -0.6},
        {13, 5.0, -4.2, -4.2, 10.0, 0.8},  {14, 5.0, -5.0, -7.4, 10.0, 2.6},
        {15, 5.0, -5.0, -7.4, 10.0, 2.6},  {16, 5.0, -5.0, -7.5, 10.0, 2.5},
        {17, 5.0, -5.0, -7.5, 10.0, 2.5},
    };
    // Owns both generator models and is declared before the holders, so the generators outlive the
    // models that point to them.
    TComponent owner;
    auto* builtIn = Make<TKyrGenModel>(&owner, uint8_t{2});
    auto* module = Make<TKyrGenModel>(&owner, uint8_t{0});
    for (const TRow& r : fixed) {
        TModelHolder h(r.Index);
        h.Model->AttachGenerator(builtIn);
        EXPECT_EQ(h.Model->Generator, builtIn);
        EXPECT_EQ(h.Model->OutputMax, r.Max) << r.Index;
        EXPECT_EQ(h.Model->OutputMin, r.Min) << r.Index;
        EXPECT_EQ(h.Model->OffsetLow, r.OffsetLow) << r.Index;
        EXPECT_EQ(h.Model->OutputSpan, r.Span) << r.Index;
        EXPECT_EQ(h.Model->OffsetHigh, r.OffsetHigh) << r.Index;
    }
    // A span of 0 and a null Generator mark the state before a module is attached. Afterwards the
    // limits equal those of models 16 and 17: -5 to 5, with offsets from -7.5 to 2.5.
    TModelHolder seven(7);
    EXPECT_EQ(seven.Model->OutputSpan, 0.0);
    EXPECT_EQ(seven.Model->Generator, nullptr);
    seven.Model->AttachGenerator(module);
    EXPECT_EQ(seven.Model->Generator, module);
    EXPECT_EQ(seven.Model->OutputSpan, 10.0);
    EXPECT_EQ(seven.Model->OutputMin, -5.0);
    EXPECT_EQ(seven.Model->OutputMax, 5.0);
    EXPECT_EQ(seven.Model->OffsetLow, -7.5);
    EXPECT_EQ(seven.Model->OffsetHigh, 2.5);
}
