#pragma once
// The device end of the wire protocol for tests: echoes every byte it receives, answers "?"
// with its model ID, "p" with a register and "r"/"w" with a byte of its user memory (erased at
// first), and can be scripted to misbehave (delay, silence, a wrong echo byte, garbage in
// place of memory bytes). The transports around it (pseudo-terminal, UDP) are in their own units.

#include <cstdint>
#include <mutex>
#include <string>

class TFakeProtocol {
public:
    // The bytes the device sends back for the bytes In.
    std::string Feed(const std::string& In);

    void SetModelID(const std::string& ID);
    // Neither echoes nor replies while set.
    void SetSilent(bool Silent);
    // The echo of received byte number Index (counting from 0 over the device's life) is
    // replaced by Byte.
    void CorruptEchoAt(int64_t Index, char Byte = '#');
    // A byte sent after the echo of every "|" (a chained module's answer), none when 0.
    void SetAfterBar(char Byte);
    // Milliseconds to wait before answering each burst of input.
    void SetDelay(int Milliseconds);
    int GetDelay() const;
    // Memory reads and writes answer with a byte that is not hexadecimal.
    void SetMemoryGarbage(bool On);
    std::string MemoryBytes(int Address, int Count) const;
    // Everything received so far.
    std::string Received() const;

private:
    mutable std::mutex Lock;
    std::string ModelID = "QM010803";
    std::string Log;
    bool Silent = false;
    int64_t CorruptIndex = -1;
    char CorruptByte = '#';
    char AfterBar = 0;
    int Delay = 0;
    uint8_t Accumulator = 0;
    uint8_t Registers[256] = {};
    uint8_t Memory[256];
    bool MemoryGarbage = false;

public:
    TFakeProtocol();
};
