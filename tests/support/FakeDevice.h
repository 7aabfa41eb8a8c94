#pragma once
// The device end of the wire protocol for tests: echoes every byte it receives, answers "?"
// with its model ID and "p" with a register, and can be scripted to misbehave (delay, silence,
// a wrong echo byte). The transports around it (pseudo-terminal, UDP) are in their own units.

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
};
