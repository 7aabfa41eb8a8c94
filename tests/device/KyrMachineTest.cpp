/*
 * Checks the path from a register value to the text a device receives. A map turns a register
 * number into an address and a width and stores the value in a cache; a flush turns the pending
 * bytes into a register program and leaves none pending. A machine fills its map when it is
 * prepared and then programmed, and sends through its driver only when enabled. Its memory uses
 * registers 0, 1, 3 and 5 of the same map, then sends data bytes with the command that stores
 * them.
 */
#include "link/KyrMachine.h"

#include "link/KyrLink.h"
#include "tests/support/FakePty.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// A map over its own cache with a handful of registers.
class KyrMap : public ::testing::Test {
protected:
    void SetUp() override {
        // A row holds the post string, the width in bytes, the first address and the always flag,
        // in that order.
        TKyrVMRTable table(8);
        table[1] = {0, 1, 5, 0};  // address 5
        table[2] = {0, 1, 6, 0};  // address 6
        table[3] = {0, 2, 72, 0}; // two bytes at 72
        table[4] = {1, 4, 16, 0}; // four bytes at 16, post string 1
        table[5] = {2, 1, 3, 0};  // address 3, post string 2
        table[6] = {0, 1, 7, 1};  // address 7, always written
        // table[0] and table[7] are unmapped
        map = Make<TKyrVMRMap>(&root, nullptr, table);
    }
    std::string Flush() { return map->Flush(); }
    TComponent root;
    TKyrVMRMap* map = nullptr;
};

} // namespace

// In a program "[05]@" sets the address, "[12]s" stores a byte and "n" steps to the next address,
// so neighbours 5 and 6 share one run. Wider values go lowest byte first: 0x1234 at 72 (0x48)
// sends 34, then 12. Compact drops the brackets, and AddressEach repeats the address instead of
// stepping. Invalidate is needed between the cases because values already sent would not go out
// again.
TEST_F(KyrMap, RegisterProgramExamples) {
    map->Set(1, 0x12);
    map->Set(2, 0x34);
    EXPECT_EQ(Flush(), "[05]@[12]sn[34]s");

    map->Set(3, 0x1234);
    EXPECT_EQ(Flush(), "[48]@[34]sn[12]s");

    map->Cache->Compact = true;
    map->Invalidate();
    map->Set(1, 0x12);
    map->Set(2, 0x34);
    EXPECT_EQ(Flush(), "05@12sn34s");

    map->Cache->Compact = false;
    map->Cache->AddressEach = true;
    map->Invalidate();
    map->Set(1, 0x12);
    map->Set(2, 0x34);
    EXPECT_EQ(Flush(), "[05]@[12]s[06]@[34]s");
}

TEST_F(KyrMap, FourByteRegisterIsOneRunLowestByteFirst) {
    map->Set(4, 0x01020304);
    EXPECT_EQ(Flush(), "[10]@[04]sn[03]sn[02]sn[01]s>");
    EXPECT_EQ(map->Get(4), 0x01020304);
}

TEST_F(KyrMap, SeparateRunsAndPostStringsInOrder) {
    map->Set(5, 0xAB);
    map->Set(6, 0x01);
    map->Set(4, -1);
    // Register 5 asks for post string 2 before register 4 asks for 1, yet ">" precedes "U": post
    // strings follow their numbers, and come after all the runs.
    EXPECT_EQ(Flush(), "[03]@[ab]s[07]@[01]s[10]@[ff]sn[ff]sn[ff]sn[ff]s>U");
}

TEST_F(KyrMap, UnchangedValueIsSentOnceUnlessAlwaysOrInvalidated) {
    map->Set(1, 9);
    EXPECT_EQ(Flush(), "[05]@[09]s");
    map->Set(1, 9);
    EXPECT_EQ(Flush(), "");
    map->Set(1, 0x109); // equal under the one-byte mask
    EXPECT_EQ(Flush(), "");
    map->Invalidate();
    map->Set(1, 9);
    EXPECT_EQ(Flush(), "[05]@[09]s");

    map->Set(6, 2);
    map->Set(6, 2);
    map->Flush();
    // Register 6 has the always flag, so the same 2 goes out again although the flush before has
    // sent it.
    map->Set(6, 2);
    EXPECT_EQ(Flush(), "[07]@[02]s");
}

TEST_F(KyrMap, EmptyFlushAddsNoPostStrings) {
    // Post strings go out only behind register writes; with none pending the mask is cleared and
    // not kept for a later flush.
    map->Cache->PostMask = 7;
    EXPECT_EQ(Flush(), "");
    EXPECT_EQ(map->Cache->PostMask, 0u);
}

TEST_F(KyrMap, UnmappedRegistersAreIgnoredAndOutOfRangeIsAnError) {
    map->Set(0, 5);
    map->Set(7, 5);
    EXPECT_EQ(Flush(), "");
    // The table has eight rows, so 8 is the first index past its end, whereas rows 0 and 7 exist
    // but map to nothing.
    EXPECT_THROW(map->Set(8, 1), std::out_of_range);
    EXPECT_THROW(map->Set(-1, 1), std::out_of_range);
    EXPECT_THROW(map->Get(255), std::out_of_range);
    EXPECT_THROW(map->SetField(300, 0, 1, 1), std::out_of_range);
    EXPECT_EQ(Flush(), "");
}

TEST_F(KyrMap, FlagsAndFieldsKeepTheOtherBits) {
    map->Set(3, 0xF00F);
    map->SetFlag(3, 4, true);
    EXPECT_EQ(map->Get(3), 0xF01F);
    map->SetFlag(3, 15, false);
    EXPECT_EQ(map->Get(3), 0x701F);
    // 0x1AB is cut to 0xAB and replaces bits 4 to 11, so 0x701F becomes 0x7ABF.
    map->SetField(3, 4, 0x1AB, 8); // value wider than the field: only 8 bits go in
    EXPECT_EQ(map->Get(3), 0x7ABF);
    map->SetField(3, 40, 0xFF, 8); // past bit 31: nothing changes
    EXPECT_EQ(map->Get(3), 0x7ABF);
    // A field of 32 bits is the edge case for the mask, as shifting a 32-bit one by 32 is
    // undefined in C++.
    map->SetField(4, 0, -1, 32);
    EXPECT_EQ(map->Get(4), -1);
}

TEST(KyrCache, PutClampsWidthAndRefusesAddressesBeyondTheImage) {
    TKyrVMRCache cache(nullptr);
    cache.Put(10, 9, 0x11223344); // width 4
    EXPECT_EQ(cache.Get(10, 4), 0x11223344);
    cache.Put(20, 0, 0x1FF); // width 1
    // Only the low byte of 0x1FF was stored; reading two bytes shows that address 21 stayed zero.
    EXPECT_EQ(cache.Get(20, 2), 0xFF);
    EXPECT_EQ(cache.Flush(), "[0a]@[44]sn[33]sn[22]sn[11]s[14]@[ff]s");
    // 255 is the last address, so one byte fits there and two do not.
    EXPECT_NO_THROW(cache.Put(255, 1, 1));
    EXPECT_THROW(cache.Put(255, 2, 1), std::out_of_range);
    EXPECT_THROW(cache.Get(-1, 1), std::out_of_range);
    // Fill sets the image without queuing it, and also drops the write to 255 that was still
    // pending.
    cache.Fill(0xAA);
    EXPECT_EQ(cache.Get(0, 4), static_cast<int32_t>(0xAAAAAAAA));
    EXPECT_EQ(cache.Flush(), "");
}

TEST(KyrCache, TwoMapsShareAGivenCache) {
    TComponent root;
    auto* cache = Make<TKyrVMRCache>(&root);
    TKyrVMRTable a(1), b(1);
    a[0] = {0, 1, 1, 0};
    b[0] = {0, 1, 2, 0};
    auto* mapA = Make<TKyrVMRMap>(&root, cache, a);
    auto* mapB = Make<TKyrVMRMap>(&root, cache, b);
    mapA->Set(0, 1);
    mapB->Set(0, 2);
    // The pending bytes belong to the cache, so flushing one map also sends what the other has
    // set, here as a single run.
    EXPECT_EQ(mapB->Flush(), "[01]@[01]sn[02]s");
}

TEST(KyrCmd, InvalidIndexGivesEmptyText) {
    TKyrVMCmd cmd(nullptr, {"a", "b", "c"});
    EXPECT_EQ(cmd.Count(), 3);
    EXPECT_EQ(cmd.Get(2), "c");
    EXPECT_EQ(cmd.Get(3), "");
    EXPECT_EQ(cmd.Get(-1), "");
    EXPECT_FALSE(cmd.IsValid(3));
}

namespace {

// A machine tree on a driver whose link goes to the fake device on a pseudo-terminal, which
// records what it receives.
class KyrRegisterMachine : public ::testing::Test {
protected:
    void SetUp() override {
        link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200:-"));
        ASSERT_TRUE(link->Open());
        // These tests are about what is sent, not how fast: a loaded machine may echo late.
        link->ReplyTimeout = 2000;
        driver = std::make_unique<TTestDriver>(link.get());
        TKyrVMRTable table(6);
        table[0] = {0, 1, 0x20, 0};
        table[1] = {0, 1, 0x21, 0};
        table[3] = {0, 2, 0x22, 0};
        table[5] = {0, 2, 0x24, 0};
        machine = Make<TKyrMachine>(&root);
        machine->RegMap = Make<TKyrVMRMap>(&root, nullptr, table);
        // Index 3, "m", stores memory data and index 4, "g", ends a programmed register set.
        machine->Commands = Make<TKyrVMCmd>(&root, TKyrCmdTable{"a", "b", "c", "m", "g"});
        machine->Driver = driver.get();
    }
    // Everything the device received since the last call, once it has all been echoed.
    std::string Sent() {
        std::string text;
        // Reading nothing waits until the writer has had its echoes, so the device's record is
        // complete when it is copied.
        link->Read(0, 0, text);
        const std::string all = Pty.Protocol.Received();
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    // Members are destroyed in reverse order: root goes before the driver, the driver before the
    // link whose pointer it holds, and the link before its pseudo-terminal.
    TFakePty Pty;
    std::unique_ptr<TKyrLink> link;
    std::unique_ptr<TTestDriver> driver;
    TComponent root;
    TKyrMachine* machine = nullptr;
    size_t seen = 0;
};

} // namespace

TEST_F(KyrRegisterMachine, ProgramRunsOnlyWhenPreparedAndSendsOnlyWhenEnabled) {
    machine->SetRegister0Value(2);
    machine->SetRegister1Value(7);
    machine->Program();
    EXPECT_EQ(machine->GetMachineState(), 0);
    EXPECT_EQ(Sent(), "");

    EXPECT_EQ(machine->Prepare(), 2);
    // Program acts only in state 2. Disabled, it ends in 4 with the values in the map but unsent;
    // enabled, it ends in 3 after sending them and "g".
    machine->Program();
    EXPECT_EQ(machine->GetMachineState(), 4);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(machine->RegMap->Get(0), 2);

    machine->SetEnabled(true);
    machine->SetMachineState(1);
    EXPECT_EQ(machine->Prepare(), 2);
    EXPECT_EQ(machine->Prepare(), 2);
    machine->Program();
    EXPECT_EQ(machine->GetMachineState(), 3);
    EXPECT_EQ(Sent(), "[20]@[02]sn[07]sg");
    // A machine in state 3 is not prepared again until its state is set back, as Reset does.
    EXPECT_EQ(machine->Prepare(), 3);

    machine->Reset();
    EXPECT_EQ(machine->GetMachineState(), 0);
    machine->Prepare();
    machine->Program();
    EXPECT_EQ(Sent(), "[20]@[02]sn[07]sg") << "a reset sends every register again";
}

TEST_F(KyrRegisterMachine, SubMachinesShareStateReferencesAndEnabling) {
    machine->ChainLevel = 0;
    machine->SetRegister0Value(5);
    auto* sub = Make<TKyrMachine>(machine);
    EXPECT_EQ(sub->RegMap, machine->RegMap);
    EXPECT_EQ(sub->Driver, machine->Driver);
    EXPECT_EQ(sub->Memory, machine->Memory);
    EXPECT_EQ(sub->Register0Value, 5);
    // The state lives in the parent: setting it through the sub-machine changes the parent's value
    // and leaves the sub-machine's own field at 0.
    sub->SetMachineState(2);
    EXPECT_EQ(machine->GetMachineState(), 2);
    EXPECT_EQ(sub->MachineState, 0);
    sub->SetEnabled(true);
    EXPECT_FALSE(sub->IsEnabled());
    machine->SetEnabled(true);
    EXPECT_TRUE(sub->IsEnabled());
    // The value goes out as two hex digits before command 3, giving "abm"; the indexes -1 and 9
    // name no command and send nothing.
    sub->CommandHex(3, 0xab);
    sub->Command(-1);
    sub->Command(9);
    EXPECT_EQ(Sent(), "abm");
}

TEST_F(KyrRegisterMachine, MemoryWriteCodesRunsAndFillCountsBytes) {
    TKyrMachineMemory& memory = *machine->Memory;
    memory.SetTable({{1, 64, 1}, {2, 100, 1}});
    // The result is the selected memory's size, 64 here and 100 further down. Offset 64 is already
    // one past the end, and Offset reads 0.
    EXPECT_EQ(memory.SetOffset(64), 64);
    EXPECT_EQ(memory.Offset, 0);
    memory.Select(1);
    // With two rows, index 2 does not exist, so the selection stays at 1.
    memory.Select(2);
    EXPECT_EQ(memory.Selected, 1);

    // Twelve equal bytes go out as a count of 0x000c and a single "m", whereas eleven go out with
    // a count of 1 and one "m" per byte.
    EXPECT_EQ(memory.Write(std::vector<uint8_t>(12, 7)), 12);
    EXPECT_EQ(Sent(), "[20]@[00]sn[02]sn[0c]sn[00]sn[00]sn[00]s07m");
    EXPECT_EQ(memory.Write(std::vector<uint8_t>(11, 5)), 11);
    EXPECT_EQ(Sent(), "[22]@[01]sn[00]s05mmmmmmmmmmm");
    EXPECT_EQ(memory.Write({1, 2, 2}), 3);
    EXPECT_EQ(Sent(), "01m02mm");

    EXPECT_EQ(memory.SetOffset(90), 100);
    EXPECT_EQ(memory.Write(std::vector<uint8_t>(20, 9)), 10) << "limited to the memory's end";
    EXPECT_EQ(Sent(), "[24]@[5a]sn[00]s09mmmmmmmmmm");
    // Only ten bytes remain from offset 90, so the fill is cut from 50 to 0x0a. It uses the count
    // even for a run this short.
    memory.Fill(50, 0xee);
    EXPECT_EQ(Sent(), "[22]@[0a]sn[00]seem");
    memory.Fill(0, 0xee);
    EXPECT_EQ(Sent(), "");
}

TEST_F(KyrRegisterMachine, LongMemoryWritesBreakIntoBatchesBetweenRuns) {
    machine->Memory->SetTable({{3, 4096, 1}});
    std::vector<uint8_t> values;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        values.push_back(static_cast<uint8_t>(i));
        values.push_back(static_cast<uint8_t>(i));
        char piece[8];
        // Each value forms a run of two, so 26 gives "1amm".
        std::snprintf(piece, sizeof piece, "%02xmm", i);
        expected += piece;
    }
    EXPECT_EQ(machine->Memory->Write(values), 200);
    // The registers are set once, with a count of 1, and are not repeated anywhere in the 100
    // runs.
    EXPECT_EQ(Sent(), "[20]@[00]sn[03]sn[01]sn[00]sn[00]sn[00]s" + expected);
}

TEST_F(KyrRegisterMachine, AMemoryWithoutItsRegistersIsAnError) {
    TComponent other;
    auto* bare = Make<TKyrMachine>(&other);
    bare->RegMap = Make<TKyrVMRMap>(&other, nullptr, TKyrVMRTable(2));
    bare->Memory->SetTable({{1, 8, 1}});
    // The two-row table has no registers 3 and 5 for the count and the offset, so the fill throws.
    EXPECT_THROW(bare->Memory->Fill(4, 0), std::out_of_range);
}
