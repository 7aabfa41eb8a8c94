#pragma once
// The device end of the wire protocol for tests. Registers, user memory and the identity run
// on the simulated device's interpreter (the one device implementation); around it the fake
// echoes every byte, answers action letters with scripted replies after a delay, can keep
// sending until it is stopped, and can be scripted to misbehave (delay, silence, a wrong echo
// byte, garbage in place of memory bytes). The transports (pseudo-terminal, UDP) send what it
// gives them.

#include "link/KyrVM.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TFakeProtocol {
public:
    TFakeProtocol();

    // The bytes the device sends back at once for the bytes In.
    std::string Feed(const std::string& In);
    // What is due now: scripted replies whose delay has passed, then a piece of chatter.
    std::string TakeDue();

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
    // The user memory and the identity of Other, as if this were the same device.
    void CopyDevice(const TFakeProtocol& Other);
    // The accumulator as each "W" found it: the device's play memory from its start.
    std::string PlayMemory() const;
    // Everything received so far.
    std::string Received() const;

    // The next receipt of Letter is answered with Bytes, Milliseconds after it; replies queued
    // for one letter are used in order, one per receipt.
    void AddReply(char Letter, const std::string& Bytes, int Milliseconds = 0);
    // The next receipt of Letter starts sending Bytes every Milliseconds (a status the device
    // keeps reporting), until the next "!".
    void AddRepeat(char Letter, const std::string& Bytes, int Milliseconds);
    // Every receipt of Letter that no queued reply answers is answered with Bytes, Milliseconds
    // after it (a device that completes each capture alike); empty Bytes answers nothing.
    void SetAnswer(char Letter, const std::string& Bytes, int Milliseconds = 0);
    // Sends a repeating pattern from now on: until the next "!" when UntilStop, else for ever.
    void StartChatter(bool UntilStop);
    bool Chattering() const;
    // The device register at memory address Address, as the register programs left it.
    uint8_t Register(int Address) const;
    // Receipts of Letter so far.
    int Count(char Letter) const;

    // A module chained behind the device, reporting ID: it is fed the bytes of the wrapped text
    // ("[hh]x" ... "[hh]|") without their echoes, which it answers after the byte that follows
    // the "|" (its echo of the last byte). With Mask, it hears only while the device register
    // at Address has one of Mask's bits set.
    TFakeProtocol& AddModule(const std::string& ID, int Address = 0, uint8_t Mask = 0);
    // On the receipt of Letter the device hangs up: from then on it sends nothing, not even
    // that letter's echo.
    void SetHangUpOn(char Letter);
    bool HungUp() const;
    // Sample memory read back on "A" and "M" from the address last written to the position
    // register, wrapping; each command sends the frames the frames register gives (0 for all
    // its width holds), as many blocks of them as the group register says (0 for GroupZero; one
    // block without a group register). Register fields are (address, width) of the device's
    // register image; an address of 0 is no register.
    struct TSampleMemory {
        std::string Image;
        int FrameBytes = 1;
        // Frames read back on "M" (two channels side by side) are as wide as this.
        int PairFrameBytes = 2;
        int PositionAddress = 0, PositionWidth = 0;
        int FramesAddress = 0, FramesWidth = 0;
        int GroupAddress = 0, GroupWidth = 0;
        int GroupZero = 256;
        // A memory per analog channel for "A", chosen by the channel register (one byte at
        // ChannelAddress); Image serves the channels beyond them and every "M".
        std::vector<std::string> ChannelImages;
        int ChannelAddress = 0;
    };
    void SetSampleMemory(const TSampleMemory& Memory);
    // The next read-back sends Missing bytes fewer.
    void ShortenNextBlock(int Missing);

    // Frames sent after "T" until "!", in the format of the device mode in the mode register,
    // one sample for each analog channel set in bits 0 to 3 of the channel register and for the
    // logic port when bit 0 of the logic register is set.
    enum TStreamFormat {
        sfWords,   // 16-bit little-endian words
        sfCounted, // counter byte, a byte per channel, marker
        sfBytes,   // one byte of the first channel
        sfMarked,  // words; a marker pattern in the low nibbles of each block's first 4 bytes
    };
    struct TStream {
        int ModeAddress = 0, ChannelAddress = 0, LogicAddress = 0;
        std::map<int, TStreamFormat> Formats;
        int BlockFrames = 1;
        int FrameRate = 20000;
    };
    void SetStream(const TStream& Stream);
    // Frame numbers count from each "T". From frame Frame on, the counter is one ahead.
    void SkipCounterAt(int64_t Frame);
    // Bytes go out before frame Frame.
    void InsertGarbageAt(int64_t Frame, const std::string& Bytes);
    // The stream stops before frame Frame, the device stays quiet until "!".
    void StopStreamAt(int64_t Frame);
    int64_t StreamedFrames() const;
    // The samples of frame Frame: the word and byte of Channel (its place within the frame).
    static int16_t StreamWord(int64_t Frame, int Channel);
    static uint8_t StreamByte(int64_t Frame, int Channel);

private:
    using TClock = std::chrono::steady_clock;
    struct TScripted {
        std::string Bytes;
        int Delay = 0;
        int Every = 0; // repeated at this period in ms when above 0
    };
    struct TDue {
        TClock::time_point When;
        std::string Bytes;
        int Every = 0;
    };

    mutable std::mutex Lock;
    TKyrVM Device{"QM010803"};
    std::string Log;
    std::string Play;
    bool Silent = false;
    int64_t CorruptIndex = -1;
    char CorruptByte = '#';
    char AfterBar = 0;
    int Delay = 0;
    bool MemoryGarbage = false;
    std::map<char, std::deque<TScripted>> Scripts;
    std::map<char, TScripted> Answers;
    std::deque<TDue> Pending;
    std::deque<TDue> Repeats;
    enum { ChatterOff, ChatterUntilStop, ChatterForever } Chatter = ChatterOff;
    uint32_t ChatterByte = 0;
    std::unique_ptr<TFakeProtocol> Module;
    int ModuleAddress = 0;
    uint8_t ModuleMask = 0;
    // The last bytes received, to spot a wrapped byte, and the wrapped text so far.
    std::string Tail;
    std::string Wrapped;
    char HangUpOn = 0;
    bool Hung = false;

    // The module's answer to the wrapped byte that ends with C ("x" or "|").
    std::string Relay(char C);
    TSampleMemory Samples;
    int64_t ReadPointer = 0;
    bool PositionWritten = false;
    int ShortBy = 0;

    TStream StreamSetup;
    bool Streaming = false;
    TStreamFormat Format = sfWords;
    int StreamChannels = 0;
    TClock::time_point StreamStart;
    int64_t Streamed = 0;
    int64_t SkipAt = -1, GarbageAt = -1, StopAt = -1;
    std::string Garbage;

    void StartStream();
    std::string TakeFrames();
    void Schedule(int Milliseconds, const std::string& Bytes);
    int RegisterValue(int Address, int Width) const;
    std::string ReadBack(char Letter);
};
