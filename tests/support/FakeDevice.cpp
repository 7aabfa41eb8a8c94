/*
 * Interprets the host's bytes one at a time: hexadecimal digits build up an accumulator, and
 * command letters move it into registers or exchange it with user memory, with each reply
 * following its echo. Feed holds the lock for a whole burst and the setters take the same lock, so
 * a fault set by a test takes effect between bursts, not inside one.
 */
#include "tests/support/FakeDevice.h"

#include <cstdio>
#include <cstring>

TFakeProtocol::TFakeProtocol() {
    std::memset(Memory, 0xFF, sizeof Memory);
}

std::string TFakeProtocol::Feed(const std::string& In) {
    std::lock_guard guard(Lock);
    std::string out;
    for (const char c : In) {
        const int64_t index = static_cast<int64_t>(Log.size());
        Log += c;
        // A silent device still logs the byte, so the positions CorruptEchoAt counts keep
        // advancing, but registers and memory stay as they were.
        if (Silent) continue;
        out += index == CorruptIndex ? CorruptByte : c;
        // Digits shift in from the right and the cast keeps the last two: "123" leaves 0x23.
        if (c >= '0' && c <= '9')
            Accumulator = static_cast<uint8_t>(Accumulator * 16 + (c - '0'));
        else if (c >= 'a' && c <= 'f')
            Accumulator = static_cast<uint8_t>(Accumulator * 16 + (c - 'a' + 10));
        else if (c == '|' && AfterBar)
            out += AfterBar;
        else if (c == '@')
            Registers[1] = Accumulator;
        else if (c == 's')
            Registers[Registers[1]] = Accumulator;
        else if (c == 'p') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\r%02x\r", Registers[Registers[1]]);
            out += hex;
        } else if (c == 'r' || c == 'w') {
            // A write stores first and then shares the read's reply, so "w" answers with the byte
            // now in memory.
            if (c == 'w') Memory[Registers[17]] = Registers[16];
            char hex[8];
            std::snprintf(hex, sizeof hex, "\r%02x\r", Memory[Registers[17]]);
            // Replaces the first digit after the CR, so "\r3f\r" goes out as "\rxf\r".
            if (MemoryGarbage) hex[1] = 'x';
            out += hex;
        } else if (c == '?')
            out += "\r" + ModelID + "\r";
    }
    return out;
}

void TFakeProtocol::SetModelID(const std::string& ID) {
    std::lock_guard guard(Lock);
    ModelID = ID;
}

void TFakeProtocol::SetSilent(bool Silent_) {
    std::lock_guard guard(Lock);
    Silent = Silent_;
}

void TFakeProtocol::CorruptEchoAt(int64_t Index, char Byte) {
    std::lock_guard guard(Lock);
    CorruptIndex = Index;
    CorruptByte = Byte;
}

void TFakeProtocol::SetAfterBar(char Byte) {
    std::lock_guard guard(Lock);
    AfterBar = Byte;
}

void TFakeProtocol::SetDelay(int Milliseconds) {
    std::lock_guard guard(Lock);
    Delay = Milliseconds;
}

int TFakeProtocol::GetDelay() const {
    std::lock_guard guard(Lock);
    return Delay;
}

std::string TFakeProtocol::Received() const {
    std::lock_guard guard(Lock);
    return Log;
}

void TFakeProtocol::SetMemoryGarbage(bool On) {
    std::lock_guard guard(Lock);
    MemoryGarbage = On;
}

std::string TFakeProtocol::MemoryBytes(int Address, int Count) const {
    std::lock_guard guard(Lock);
    return std::string(reinterpret_cast<const char*>(Memory) + Address, static_cast<size_t>(Count));
}
