#include "models/KyrRegister.h"

#include "link/KyrMachine.h"
#include "models/KyrModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct TWriter {
    explicit TWriter(int ModelIndex)
        : Model(Make<TKyrModel>(&Root, ModelIndex)), Writer(Make<TKyrRegister>(&Root, Model)) {}
    TComponent Root;
    TKyrModel* Model;
    TKyrRegister* Writer;
};

} // namespace

TEST(KyrRegister, NewerGenerationDefaultsFlushCompact) {
    TWriter w(0);
    // 14 at 22 (two bytes), 10 at 48, 15 at 54, 44 at 58 (two bytes), 61 at 104 (two bytes),
    // 86 and 87 at 123 and 124; the last two need post string 2.
    EXPECT_EQ(w.Writer->Flush(), "16@01sn00s30@00s36@a5s3a@13sn00s68@a3sn00s7b@00sn00sU");
    EXPECT_EQ(w.Writer->Flush(), "");
}

TEST(KyrRegister, OlderGenerationDefaultsFlushBracketed) {
    TWriter w(6);
    // 14 at 23; 10 and 32 (default clock 25 MHz, oscillator 5) at 48 and 49; 44 at 59; 50 and
    // 51 at 96 and 97; 61 at 104; 76 to 79 at 108 to 115.
    EXPECT_EQ(w.Writer->Flush(), "[17]@[01]s[30]@[00]sn[05]s[3b]@[13]sn[00]s[60]@[00]sn[00]s"
                                 "[68]@[a3]s[6c]@[00]sn[00]sn[00]sn[00]sn[00]sn[00]sn[00]sn[00]s"
                                 ">U");
}

TEST(KyrRegister, DefaultValuesByModel) {
    {
        TWriter w(6); // members 4 and 23: 50 and 51 cleared, 52 and 53 not mapped
        EXPECT_EQ(w.Writer->Map->Get(50), 0);
        EXPECT_EQ(w.Model->Registers[52].Address, 0);
        EXPECT_EQ(w.Model->Registers[53].Address, 0);
    }
    {
        TWriter w(7); // member 23 without member 4
        for (int r : {50, 51, 52, 53})
            EXPECT_EQ(w.Writer->Map->Get(r), 7) << r;
        EXPECT_EQ(w.Writer->Map->Get(7), 255);
        EXPECT_EQ(w.Writer->Map->Get(30), 255);
        EXPECT_EQ(w.Writer->Map->Get(36), 4);
        EXPECT_EQ(w.Writer->Map->Get(32), 7); // default 40 MHz, oscillator 7
        for (int r : {62, 63})
            EXPECT_EQ(w.Writer->Map->Get(r), 163) << r;
    }
    // Reference offset times span, rounded.
    EXPECT_EQ(TWriter(11).Writer->Map->Get(54), 98);
    EXPECT_EQ(TWriter(13).Writer->Map->Get(54), 102);
    for (int r : {55, 56, 57, 58})
        EXPECT_EQ(TWriter(18).Writer->Map->Get(r), 102) << r;
    EXPECT_EQ(TWriter(23).Writer->Map->Get(65), 163);
    EXPECT_EQ(TWriter(8).Writer->Map->Get(32), 7); // group D default clamps to 40 MHz
}

TEST(KyrRegister, UnmappedAndOutOfRangeRegisters) {
    TWriter w(9);
    w.Writer->Flush();
    w.Writer->SetValue(10, 5); // not mapped without member 15
    w.Writer->SetRegisterFlag(30, 1, true);
    EXPECT_EQ(w.Writer->Flush(), "");
    // One byte: 256 + 5 is register 5.
    w.Writer->SetValue(256 + 5, 2);
    EXPECT_EQ(w.Writer->Flush(), "[07]@[02]s>");
    EXPECT_THROW(w.Writer->SetValue(92, 1), std::out_of_range);
    EXPECT_THROW(w.Writer->SetField(255, 0, 1, 1), std::out_of_range);
    EXPECT_EQ(w.Writer->Flush(), "");
}

TEST(KyrRegister, ResetSendsKnownValuesAgain) {
    TWriter w(9);
    w.Writer->Flush();
    w.Writer->SetValue(5, 3);
    w.Writer->SetValue(5, 3);
    EXPECT_EQ(w.Writer->Flush(), "[07]@[03]s>");
    w.Writer->SetValue(5, 3);
    EXPECT_EQ(w.Writer->Flush(), "");
    w.Writer->Reset();
    w.Writer->SetValue(5, 3);
    EXPECT_EQ(w.Writer->Flush(), "[07]@[03]s>");
    w.Writer->SetField(5, 4, 0xF, 4);
    w.Writer->SetRegisterFlag(5, 0, false);
    EXPECT_EQ(w.Writer->Flush(), "[07]@[f2]s>");
}

TEST(KyrRegister, SecondWriterHasItsOwnCache) {
    TComponent root;
    auto* model = Make<TKyrModel>(&root, 0);
    auto* first = Make<TKyrRegister>(&root, model);
    auto* second = Make<TKyrRegister>(&root, model);
    first->Flush();
    first->SetValue(3, 9);
    EXPECT_EQ(first->Flush(), "05@09s>");
    EXPECT_NE(second->Flush(), "");
    second->SetValue(3, 9);
    EXPECT_EQ(second->Flush(), "05@09s>");
}
