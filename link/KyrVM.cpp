/*
 * Interprets text one character at a time as commands of a small register machine. OpTable turns
 * each character into an operation, Execute applies it to Registers and Memory, and the echo and
 * results gather in Reply until TakeReply removes them. Register 0 is the accumulator and register
 * 1 the address that store and print use.
 */
#include "link/KyrVM.h"

#include "link/KyrHex.h"

namespace {
// Values 0 to 15 in the table are hex digits, so the operations must stay above them. A character
// left at opNone is echoed and does nothing else.
constexpr uint8_t opNone = 126;
constexpr uint8_t opAddress = 17;
constexpr uint8_t opNext = 18;
constexpr uint8_t opStore = 19;
constexpr uint8_t opPrint = 20;
constexpr uint8_t opRead = 21;
constexpr uint8_t opWrite = 22;
constexpr uint8_t opIdent = 23;
} // namespace

TKyrVM::TKyrVM(const std::string& ModelID) : Ident(ModelID.empty() ? "VM000000" : ModelID) {
    OpTable.fill(opNone);
    for (int c = 0; c < 10; ++c)
        OpTable['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c)
        OpTable['a' + c] = static_cast<uint8_t>(10 + c);
    OpTable['@'] = opAddress;
    OpTable['n'] = opNext;
    OpTable['s'] = opStore;
    OpTable['p'] = opPrint;
    OpTable['r'] = opRead;
    OpTable['w'] = opWrite;
    OpTable['?'] = opIdent;
    Reset();
    Memory.fill(0xFF);
}

std::unique_ptr<TKyrVM> TKyrVM::Create(const std::string& ModelID) {
    return std::make_unique<TKyrVM>(ModelID);
}

void TKyrVM::Reset() {
    Registers.fill(0);
    Reply.clear();
}

void TKyrVM::AppendByte(uint8_t Value) {
    Reply += '\r';
    AppendHex(Reply, Value);
    Reply += '\r';
}

void TKyrVM::Execute(const std::string& Text) {
    for (const char c : Text) {
        Reply += c;
        const uint8_t op = OpTable[static_cast<uint8_t>(c)];
        uint8_t& accumulator = Registers[0];
        uint8_t& address = Registers[1];
        if (op < 16) {
            // Digits shift in from the right and the oldest falls out: "123" leaves 0x23.
            accumulator = static_cast<uint8_t>(accumulator * 16 + op);
            continue;
        }
        switch (op) {
        case opAddress:
            address = accumulator;
            break;
        case opNext:
            ++address;
            break;
        case opStore:
            Registers[address] = accumulator;
            break;
        case opPrint:
            AppendByte(Registers[address]);
            break;
        case opRead:
            // Register 17 (0x11) selects the memory cell: "11@05s" stores 5 there, and "r" then
            // prints cell 5.
            AppendByte(Memory[Registers[17]]);
            break;
        case opWrite:
            Memory[Registers[17]] = Registers[16];
            AppendByte(Memory[Registers[17]]);
            break;
        case opIdent:
            Reply += '\r' + Ident + '\r';
            break;
        default:
            break;
        }
    }
}

std::string TKyrVM::TakeReply(int32_t Count) {
    std::string taken;
    // A Count that is zero, negative or beyond the length takes the whole reply and leaves it
    // empty.
    if (Count > 0 && Count < ReplyLength()) {
        taken = Reply.substr(0, static_cast<size_t>(Count));
        Reply.erase(0, static_cast<size_t>(Count));
    } else {
        taken.swap(Reply);
    }
    return taken;
}
