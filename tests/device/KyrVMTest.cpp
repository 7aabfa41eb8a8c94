/*
 * Feeds command strings to the register machine and compares registers and reply text. Execute
 * queues the echo together with any output, and TakeReply drains that queue from the front, with 0
 * taking all of it.
 */
#include "link/KyrVM.h"

#include <gtest/gtest.h>

TEST(KyrVM, RunsTheRegisterLanguageAndEchoesEverything) {
    TKyrVM vm("");
    EXPECT_EQ(vm.Ident, "VM000000");
    vm.Execute("12345");
    EXPECT_EQ(vm.Registers[0], 0x45);
    EXPECT_EQ(vm.TakeReply(0), "12345");
    vm.Execute("ff@n");
    EXPECT_EQ(vm.Registers[1], 0) << "255 + 1 wraps";
    // Reset also drops the pending echo of ff@n, which would otherwise lead the exact reply
    // compared below.
    vm.Reset();
    vm.Execute("[05]@[12]sn[34]sAB");
    EXPECT_EQ(vm.Registers[5], 0x12);
    EXPECT_EQ(vm.Registers[6], 0x34);
    EXPECT_EQ(vm.Registers[0], 0x34) << "upper-case letters do nothing";
    EXPECT_EQ(vm.TakeReply(0), "[05]@[12]sn[34]sAB");
    vm.Execute("[05]@p");
    EXPECT_EQ(vm.TakeReply(0), "[05]@p\r12\r");
    vm.Execute("[01]@[07]s");
    EXPECT_EQ(vm.Registers[1], 0x07) << "storing into register 1 moves the address";
}

TEST(KyrVM, UserMemoryIsErasedAtFirstAndKeptOverAReset) {
    TKyrVM vm("QM022600");
    vm.Execute("?");
    EXPECT_EQ(vm.TakeReply(0), "?\rQM022600\r");
    vm.Execute("[11]@[05]sr");
    EXPECT_EQ(vm.TakeReply(0), "[11]@[05]sr\rff\r");
    // Register 0x11 holds the memory address and 0x10 the byte that w stores there, here ab at
    // address 5.
    vm.Execute("[11]@[05]s[10]@[ab]sw");
    EXPECT_EQ(vm.TakeReply(0), "[11]@[05]s[10]@[ab]sw\rab\r");
    vm.Reset();
    EXPECT_EQ(vm.Registers[17], 0);
    vm.Execute("[11]@[05]sr");
    EXPECT_EQ(vm.TakeReply(0), "[11]@[05]sr\rab\r");
    vm.Execute("abcde");
    EXPECT_EQ(vm.TakeReply(3), "abc");
    EXPECT_EQ(vm.TakeReply(5), "de") << "more than pending takes what there is";
}
