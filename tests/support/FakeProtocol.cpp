/*
 * Plays the device end of the wire: Feed logs each received byte, runs it through the simulated
 * device and returns what goes out at once, while TakeDue, which a transport polls, gives delayed
 * replies, repeats, read-back data, stream frames and chatter. Public methods that touch the
 * object's state take the lock, because a transport thread and the test thread share it. The
 * private helpers run with the lock already held; the mutex is not recursive, so they must not
 * call a locking method of the same object.
 */
#include "tests/support/FakeProtocol.h"

#include <algorithm>
#include <cctype>

TFakeProtocol::TFakeProtocol() = default;

std::string TFakeProtocol::Feed(const std::string& In) {
    std::lock_guard guard(Lock);
    std::string out;
    for (const char c : In) {
        const int64_t index = static_cast<int64_t>(Log.size());
        Log += c;
        if (HangUpOn && c == HangUpOn) Hung = true;
        // The byte is already in the log, but the interpreter does not see it: registers stay
        // unchanged and no scripted reply is used up. The letter that hangs the device up ends
        // here too, without its echo.
        if (Silent || Hung) continue;
        // A store into the position register moves the read pointer at the next read-back.
        const int stored = Device.Registers[1];
        if (c == 's' && Samples.PositionAddress != 0 && stored >= Samples.PositionAddress &&
            stored < Samples.PositionAddress + Samples.PositionWidth)
            PositionWritten = true;
        // Taken before the interpreter runs the letter, so Play gets the value that "W" found.
        if (c == 'W') Play += static_cast<char>(Device.Registers[0]);
        Device.Execute(std::string(1, c));
        std::string reply = Device.TakeReply(0);
        // The echo is the first byte of the reply. The rest of the reply stays intact.
        if (index == CorruptIndex && !reply.empty()) reply[0] = CorruptByte;
        // The first digit of a memory byte's reply: echo, CR, digit.
        if (MemoryGarbage && (c == 'r' || c == 'w') && reply.size() > 2) reply[2] = 'x';
        out += reply;
        if (c == '|' && AfterBar) out += AfterBar;
        if (Module) out += Relay(c);
        // Only chatter started with UntilStop ends here. Replies already in Pending are not
        // cancelled by "!" and still go out when due.
        if (c == '!' && Chatter == ChatterUntilStop) Chatter = ChatterOff;
        if (c == '!') Repeats.clear();
        if (c == '!') Streaming = false;
        if (c == 'T') StartStream();
        // Queued before any scripted reply to the same letter, so with no delay on that reply the
        // sample data goes out first.
        if ((c == 'A' || c == 'M') && !Samples.Image.empty()) Schedule(0, ReadBack(c));
        auto script = Scripts.find(c);
        const bool scripted = script != Scripts.end() && !script->second.empty();
        // The standing answer serves only when no queued reply is left for the letter; the two are
        // never sent for the same receipt.
        if (!scripted) {
            const auto answer = Answers.find(c);
            if (answer != Answers.end()) Schedule(answer->second.Delay, answer->second.Bytes);
        }
        if (scripted) {
            const TScripted next = script->second.front();
            script->second.pop_front();
            // A repeat goes to its own list, which "!" clears, instead of Pending, where an entry
            // is sent once.
            if (next.Every > 0) {
                Repeats.push_back(TDue{TClock::now() + std::chrono::milliseconds(next.Delay),
                                       next.Bytes, next.Every});
                continue;
            }
            Schedule(next.Delay, next.Bytes);
        }
    }
    return out;
}

// Watches the last five bytes for one wrapped byte and collects the text until "|" ends it. For
// "[3f]x[40]|" the first group adds "?" and returns nothing, the second adds "@" and passes "?@"
// on.
std::string TFakeProtocol::Relay(char C) {
    Tail += C;
    if (Tail.size() > 5) Tail.erase(0, 1);
    const bool wrapped = Tail.size() == 5 && Tail[0] == '[' && Tail[3] == ']' &&
                         std::isxdigit(static_cast<unsigned char>(Tail[1])) &&
                         std::isxdigit(static_cast<unsigned char>(Tail[2]));
    if (!wrapped || (C != 'x' && C != '|')) return {};
    Wrapped += static_cast<char>(std::stoi(Tail.substr(1, 2), nullptr, 16));
    if (C == 'x') return {};
    std::string text;
    text.swap(Wrapped);
    // The text has already been taken out of Wrapped, so what a deselected module misses is lost
    // and does not reach it after a later selection.
    if (ModuleMask && !(Device.Registers[static_cast<size_t>(ModuleAddress & 0xFF)] & ModuleMask))
        return {};
    // The echoes stay inside the chain, but for the last one, which follows the "|".
    std::string echo, replies;
    for (const char b : text) {
        // Fed one byte at a time so that the first byte of each reply is known to be that byte's
        // echo. A silent module gives empty replies, which are skipped.
        const std::string reply = Module->Feed(std::string(1, b));
        if (reply.empty()) continue;
        echo = reply.substr(0, 1);
        replies += reply.substr(1);
    }
    return echo + replies;
}

// The module belongs to this object. A second call replaces it, and the reference returned earlier
// is then no longer valid. A Mask of 0 leaves the module always listening.
TFakeProtocol& TFakeProtocol::AddModule(const std::string& ID, int Address, uint8_t Mask) {
    std::lock_guard guard(Lock);
    Module = std::make_unique<TFakeProtocol>();
    Module->SetModelID(ID);
    ModuleAddress = Address;
    ModuleMask = Mask;
    return *Module;
}

void TFakeProtocol::SetHangUpOn(char Letter) {
    std::lock_guard guard(Lock);
    HangUpOn = Letter;
}

bool TFakeProtocol::HungUp() const {
    std::lock_guard guard(Lock);
    return Hung;
}

void TFakeProtocol::Schedule(int Milliseconds, const std::string& Bytes) {
    const TDue due{TClock::now() + std::chrono::milliseconds(Milliseconds), Bytes};
    // Kept in order of time; replies due at the same time in order of receipt.
    const auto at = std::upper_bound(Pending.begin(), Pending.end(), due,
                                     [](const TDue& a, const TDue& b) { return a.When < b.When; });
    Pending.insert(at, due);
}

std::string TFakeProtocol::TakeDue() {
    std::lock_guard guard(Lock);
    std::string out;
    if (Hung) return out;
    const auto now = TClock::now();
    // Pending is sorted by time, so the first entry not yet due ends the search.
    while (!Pending.empty() && Pending.front().When <= now) {
        out += Pending.front().Bytes;
        Pending.pop_front();
    }
    // Periods missed between polls are made up: with a period of 10 ms and a poll 35 ms after the
    // first due time, four copies go out and the next is due at 40 ms. The loop needs a period
    // above 0, which AddRepeat ensures.
    for (TDue& repeat : Repeats)
        for (; repeat.When <= now; repeat.When += std::chrono::milliseconds(repeat.Every))
            out += repeat.Bytes;
    // Silence holds back the stream and the chatter, but not the scheduled replies and repeats
    // above.
    if (Streaming && !Silent) out += TakeFrames();
    if (Chatter != ChatterOff && !Silent)
        for (int i = 0; i < 256; ++i)
            out += static_cast<char>('A' + ChatterByte++ % 26);
    return out;
}

void TFakeProtocol::SetModelID(const std::string& ID) {
    std::lock_guard guard(Lock);
    Device.Ident = ID;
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

std::string TFakeProtocol::PlayMemory() const {
    std::lock_guard guard(Lock);
    return Play;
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
    return std::string(reinterpret_cast<const char*>(Device.Memory.data()) + Address,
                       static_cast<size_t>(Count));
}

// Both locks are taken together, so two opposite copies cannot deadlock; Other must be a different
// object. Registers, log and scripts are not copied.
void TFakeProtocol::CopyDevice(const TFakeProtocol& Other) {
    std::scoped_lock guard(Lock, Other.Lock);
    Device.Memory = Other.Device.Memory;
    Device.Ident = Other.Device.Ident;
}

void TFakeProtocol::AddReply(char Letter, const std::string& Bytes, int Milliseconds) {
    std::lock_guard guard(Lock);
    Scripts[Letter].push_back({Bytes, Milliseconds});
}

void TFakeProtocol::SetAnswer(char Letter, const std::string& Bytes, int Milliseconds) {
    std::lock_guard guard(Lock);
    if (Bytes.empty())
        Answers.erase(Letter);
    else
        Answers[Letter] = {Bytes, Milliseconds};
}

void TFakeProtocol::AddRepeat(char Letter, const std::string& Bytes, int Milliseconds) {
    std::lock_guard guard(Lock);
    // The delay of 0 makes the first copy due on receipt of the letter; the period starts after
    // it.
    Scripts[Letter].push_back({Bytes, 0, std::max(Milliseconds, 1)});
}

void TFakeProtocol::StartChatter(bool UntilStop) {
    std::lock_guard guard(Lock);
    Chatter = UntilStop ? ChatterUntilStop : ChatterForever;
}

bool TFakeProtocol::Chattering() const {
    std::lock_guard guard(Lock);
    return Chatter != ChatterOff;
}

uint8_t TFakeProtocol::Register(int Address) const {
    std::lock_guard guard(Lock);
    return Device.Registers[static_cast<size_t>(Address & 0xFF)];
}

int TFakeProtocol::Count(char Letter) const {
    std::lock_guard guard(Lock);
    return static_cast<int>(std::count(Log.begin(), Log.end(), Letter));
}

// The lowest address holds the least significant byte: 0x34 at Address and 0x12 after it give 0x12
// * 256 + 0x34 = 0x1234. Widths up to 3 always fit the int.
int TFakeProtocol::RegisterValue(int Address, int Width) const {
    int value = 0;
    for (int i = Width - 1; i >= 0; --i)
        value = value * 256 + Device.Registers[static_cast<size_t>((Address + i) & 0xFF)];
    return value;
}

// Builds the whole reply to one read-back command from the registers as they stand now, then moves
// the read pointer past it.
std::string TFakeProtocol::ReadBack(char Letter) {
    const int width = Letter == 'M' ? Samples.PairFrameBytes : Samples.FrameBytes;
    const auto frameBytes = static_cast<int64_t>(std::max(width, 1));
    const std::string* image = &Samples.Image;
    if (Letter == 'A' && Samples.ChannelAddress != 0) {
        const size_t channel = Device.Registers[static_cast<size_t>(Samples.ChannelAddress & 0xFF)];
        // A channel without a memory of its own falls back to Image.
        if (channel < Samples.ChannelImages.size()) image = &Samples.ChannelImages[channel];
    }
    // Only whole frames count: 7 bytes at 2 bytes a frame are 3 frames, and the last byte is never
    // sent. With no whole frame, the return below also prevents a modulo by zero.
    const int64_t frames = static_cast<int64_t>(image->size()) / frameBytes;
    if (frames == 0) return {};
    // Without a new store to the position register, reading continues where the last command
    // ended, so successive commands walk through the memory.
    if (PositionWritten)
        ReadPointer = RegisterValue(Samples.PositionAddress, Samples.PositionWidth) % frames;
    PositionWritten = false;
    int64_t block = RegisterValue(Samples.FramesAddress, Samples.FramesWidth);
    // Zero stands for the full range of the register: 256 frames at a width of 1, 65536 at a width
    // of 2.
    if (block == 0) block = int64_t{1} << (8 * Samples.FramesWidth);
    int64_t blocks = 1;
    if (Samples.GroupAddress != 0) {
        blocks = RegisterValue(Samples.GroupAddress, Samples.GroupWidth);
        if (blocks == 0) blocks = Samples.GroupZero;
    }
    const int64_t count = blocks * block;
    std::string out;
    out.reserve(static_cast<size_t>(count * frameBytes));
    for (int64_t i = 0; i < count; ++i) {
        // The frame number wraps before it becomes a byte offset, so no frame is split. With 1000
        // frames of 2 bytes and the pointer at 990, i = 15 gives frame 5, at byte 10.
        const int64_t at = (ReadPointer + i) % frames * frameBytes;
        out.append(*image, static_cast<size_t>(at), static_cast<size_t>(frameBytes));
    }
    // Advances by the full count even when the reply is shortened below, so missing bytes do not
    // shift the next block.
    ReadPointer = (ReadPointer + count) % frames;
    // The minimum keeps the size from wrapping below zero; asking for more missing bytes than
    // there are sends nothing. The shortage applies once.
    out.resize(out.size() - std::min(out.size(), static_cast<size_t>(ShortBy)));
    ShortBy = 0;
    return out;
}

void TFakeProtocol::SetSampleMemory(const TSampleMemory& Memory) {
    std::lock_guard guard(Lock);
    Samples = Memory;
    ReadPointer = 0;
    PositionWritten = false;
}

void TFakeProtocol::ShortenNextBlock(int Missing) {
    std::lock_guard guard(Lock);
    ShortBy = std::max(Missing, 0);
}

void TFakeProtocol::SetStream(const TStream& Stream) {
    std::lock_guard guard(Lock);
    StreamSetup = Stream;
}

void TFakeProtocol::SkipCounterAt(int64_t Frame) {
    std::lock_guard guard(Lock);
    SkipAt = Frame;
}

void TFakeProtocol::InsertGarbageAt(int64_t Frame, const std::string& Bytes) {
    std::lock_guard guard(Lock);
    GarbageAt = Frame;
    Garbage = Bytes;
}

void TFakeProtocol::StopStreamAt(int64_t Frame) {
    std::lock_guard guard(Lock);
    StopAt = Frame;
}

int64_t TFakeProtocol::StreamedFrames() const {
    std::lock_guard guard(Lock);
    return Streamed;
}

// Frame 3, channel 1 gives 13 * 16 = 0x00D0. Values repeat after 1024 frames, and place 4 in a
// frame equals place 0 of the next.
int16_t TFakeProtocol::StreamWord(int64_t Frame, int Channel) {
    // The low nibble stays free for the marker pattern.
    return static_cast<int16_t>(((Frame * 4 + Channel) * 16) & 0xFFF0);
}

// Results stay within 0 to 159, under the marker 0xA5 (165): frame 130, channel 1 gives 170 % 160
// = 10. Place 4 has the same value as place 0.
uint8_t TFakeProtocol::StreamByte(int64_t Frame, int Channel) {
    // Below the marker, so that no sample passes for one.
    return static_cast<uint8_t>((Frame + 40 * Channel) % 160);
}

// Takes the format and channel count from the registers once, at "T"; register writes during the
// stream do not change its frames. A mode not in Formats streams words.
void TFakeProtocol::StartStream() {
    if (StreamSetup.ModeAddress == 0) return;
    const auto at = [this](int Address) { return Device.Registers[static_cast<size_t>(Address)]; };
    const auto format = StreamSetup.Formats.find(at(StreamSetup.ModeAddress));
    Format = format == StreamSetup.Formats.end() ? sfWords : format->second;
    // Channel bits 0101 with the logic bit set make 2 + 1 = 3 samples a frame.
    StreamChannels = __builtin_popcount(at(StreamSetup.ChannelAddress) & 0x0F) +
                     (at(StreamSetup.LogicAddress) & 1);
    Streaming = true;
    StreamStart = TClock::now();
    // Only the frame count restarts. The skip, garbage and stop positions remain, so they apply
    // again to the next stream.
    Streamed = 0;
}

std::string TFakeProtocol::TakeFrames() {
    constexpr uint8_t Marker = 0xA5;
    const double elapsed = std::chrono::duration<double>(TClock::now() - StreamStart).count();
    // Frames owed by the clock less those already sent, at most 512 a call. At 20000 frames a
    // second, 50 ms without a poll owes 1000: 512 go out now and the other 488 remain owed.
    const int64_t due =
        std::min<int64_t>(static_cast<int64_t>(elapsed * StreamSetup.FrameRate) - Streamed, 512);
    std::string out;
    for (int64_t i = 0; i < due; ++i) {
        const int64_t k = Streamed;
        // Streamed stays at this frame, so later calls stop here too until another "T" restarts
        // the count.
        if (k == StopAt) return out;
        if (k == GarbageAt) out += Garbage;
        switch (Format) {
        case sfCounted:
            // With SkipAt at 10, frame 9 carries 9 and frame 10 carries 11, so one counter value
            // is missing; the samples themselves are not shifted.
            out += static_cast<char>((k + (SkipAt >= 0 && k >= SkipAt ? 1 : 0)) & 0xFF);
            for (int c = 0; c < StreamChannels; ++c)
                out += static_cast<char>(StreamByte(k, c));
            out += static_cast<char>(Marker);
            break;
        case sfBytes:
            out += static_cast<char>(StreamByte(k, 0));
            break;
        case sfWords:
        case sfMarked: {
            const size_t start = out.size();
            for (int c = 0; c < StreamChannels; ++c) {
                const auto w = static_cast<uint16_t>(StreamWord(k, c));
                out += static_cast<char>(w & 0xFF);
                out += static_cast<char>(w >> 8);
            }
            const int64_t block = std::max(StreamSetup.BlockFrames, 1);
            // The marker 0xA5 is split over low nibbles that StreamWord leaves at zero: 0xA goes
            // into the first word's low byte, 5 into the second word's, so the upper 12 bits of
            // the samples survive.
            if (Format == sfMarked && k % block == 0) {
                // The pattern's first byte here, its third in the next word.
                out[start] = static_cast<char>(out[start] | (Marker >> 4));
                if (StreamChannels > 1) out[start + 2] = static_cast<char>(out[start + 2] | 5);
            }
            // With one channel the second word belongs to the next frame, so the 5 goes there.
            // That frame may fall in a later call, hence the test on k instead of a write ahead.
            // For blocks of one frame, 1 % block is 0 and the test still matches.
            if (Format == sfMarked && StreamChannels == 1 && k % block == 1 % block)
                out[start] = static_cast<char>(out[start] | 5);
            break;
        }
        }
        ++Streamed;
    }
    return out;
}
