/*
 * Turns fixed places of the device's memory into strings. A view works out its offset, which may
 * first identify the device to learn the memory size, then moves its bytes one at a time through
 * TKyrLinkFlash, each as a command and a four-byte reply. Results are cached per view, and an
 * empty cache means that nothing is held. The string views treat 0xFF as erased and fill such
 * places with a default, reading it back before they trust it.
 */
#include "link/KyrLinkData.h"

#include "kernel/Regex.h"
#include "link/KyrError.h"
#include "link/KyrHex.h"
#include "link/KyrLink.h"
#include "link/KyrLinkIdent.h"

#include <mutex>
#include <random>

namespace {

bool HasErasedByte(const std::string& Text, int32_t Size) {
    return static_cast<int32_t>(Text.size()) == Size && Text.find('\xff') != std::string::npos;
}

// One engine serves all links, hence the lock. Bound must be at least 1, because Bound - 1 would
// wrap at 0.
uint32_t DefaultRandom(uint32_t Bound) {
    static std::mutex lock;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard guard(lock);
    return std::uniform_int_distribution<uint32_t>(0, Bound - 1)(engine);
}

} // namespace

// Identifying a new device reads its identity strings, which calls back into here; the recursion
// ends because the model ID is stored before those reads. QN006220 gives 64 bytes. A size of 0
// means unknown and is worked out again on the next call.
int32_t TKyrLinkFlash::GetSize() {
    if (Size.load() == 0) {
        std::string id;
        IdentifyDevice(Link, 0, id);
        static const TRegex large("QX......");
        static const TRegex small("Q[MN][0-9]{6}");
        Size.store(large.Search(id) ? 256 : small.Search(id) ? 64 : 0);
    }
    return Size.load();
}

void TKyrLinkFlash::CheckAddress(int32_t Address) {
    if (Address < 0 || Address >= GetSize()) throw EKyrLink(leInvalid);
}

// Only the two digits are checked: "3f" between the carriage returns gives 3 * 16 + 15 = 63. A
// reply of another length fails as leProtocol.
uint8_t TKyrLinkFlash::Reply() {
    // A carriage return, the byte as two hexadecimal digits and a carriage return.
    std::string reply;
    Link.Read(4, 0, reply);
    const int high = reply.size() == 4 ? HexDigitValue(reply[1]) : -1;
    const int low = reply.size() == 4 ? HexDigitValue(reply[2]) : -1;
    if (high < 0 || low < 0) throw EKyrLink(leProtocol);
    return static_cast<uint8_t>(high * 16 + low);
}

std::string TKyrLinkFlash::AddressCommand(int32_t Address) const {
    std::string text = "[";
    AppendHex(text, static_cast<uint32_t>(AddressRegister));
    text += "]@[";
    AppendHex(text, static_cast<uint32_t>(Address));
    return text + "]";
}

// Writing 0x41 to address 0x28 sends "[11]@[28]s[10]@[41]sw": the address register first, then the
// data register. The device answers with the byte, which must match.
void TKyrLinkFlash::WriteByte(int32_t Address, uint8_t Value) {
    CheckAddress(Address);
    std::string text = AddressCommand(Address) + "s[";
    AppendHex(text, static_cast<uint32_t>(DataRegister));
    text += "]@[";
    AppendHex(text, Value);
    text += "]sw";
    Link.Command(text, 0);
    if (Reply() != Value) throw EKyrLink(leProtocol);
}

uint8_t TKyrLinkFlash::ReadByte(int32_t Address) {
    CheckAddress(Address);
    Link.Command(AddressCommand(Address) + "sr", 0);
    return Reply();
}

// With 64 bytes, -8 gives 48 - 8 = 40. With no known size the end is -16, so the result stays
// negative, which Write and ReadDevice take as "no place in the device".
int32_t TKyrLinkData::GetOffset() {
    return Offset >= 0 ? Offset : Accessor.GetMemEnd() + Offset;
}

// Text of another length is ignored without setting Failed. The cache is emptied first, so that
// after a failed write, which may have changed some bytes, the next read asks the device.
void TKyrLinkData::Write(const std::string& Text) {
    if (static_cast<int32_t>(Text.size()) != Size) return;
    Cached.clear();
    Failed = false;
    const int32_t offset = GetOffset();
    if (offset >= 0) {
        try {
            for (int32_t i = 0; i < Size; ++i)
                Accessor.WriteByte(offset + i, static_cast<uint8_t>(Text[static_cast<size_t>(i)]));
        } catch (const std::exception&) {
            Failed = true;
            return;
        }
    }
    Cached = Text;
}

bool TKyrLinkData::ReadCached(std::string& Text) const {
    if (Cached.empty()) return false;
    Text = Cached;
    return true;
}

void TKyrLinkData::ReadDevice(std::string& Text) {
    Failed = false;
    const int32_t offset = GetOffset();
    if (offset < 0) {
        // Without a known memory size the place lives only here.
        Text = Cached;
        return;
    }
    std::string bytes(static_cast<size_t>(Size), '\0');
    try {
        for (int32_t i = 0; i < Size; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<char>(Accessor.ReadByte(offset + i));
    } catch (const std::exception&) {
        Failed = true;
        Text.clear();
        return;
    }
    Text = bytes;
}

void TKyrLinkData::Read(std::string& Text) {
    Failed = false;
    if (ReadCached(Text)) return;
    ReadDevice(Text);
    if (!Failed) Cached = Text;
}

bool TKyrLinkString::IsErased(const std::string& Text) {
    std::string text = Text;
    if (text.empty()) Read(text);
    return HasErasedByte(text, Size);
}

// Default is cleared only after a write without error, so a failed one can be tried again. Only a
// text of full size is cached; an empty result is read anew next time.
void TKyrLinkString::Read(std::string& Text) {
    Failed = false;
    if (ReadCached(Text)) return;
    ReadDevice(Text);
    if (Failed) return;
    if (HasErasedByte(Text, Size)) {
        Text.clear();
        if (!Default.empty()) {
            // One attempt: a memory that does not keep the bytes reads as empty.
            Write(Default);
            if (Failed) return;
            Default.clear();
            Cached.clear();
            ReadDevice(Text);
            if (Failed || HasErasedByte(Text, Size)) Text.clear();
        }
    }
    Cached = static_cast<int32_t>(Text.size()) == Size ? Text : std::string();
}

// Offset 0 becomes 48 with 64 bytes of memory and 240 with 256. With no known size it stays
// negative.
int32_t TKyrLinkStringWorm::GetOffset() {
    return TKyrLinkString::GetOffset() + Accessor.GetMemEnd();
}

TKyrLinkStringIdent::TKyrLinkStringIdent(TKyrLinkFlash& Accessor, int32_t Size, int32_t Offset,
                                         std::string ADefault)
    : TKyrLinkStringWorm(Accessor, Size, Offset, std::move(ADefault)), Random(DefaultRandom) {}

void TKyrLinkStringIdent::GenerateDefault(std::string& Text) {
    if (!Default.empty()) {
        Text = Default;
        return;
    }
    Text = Template;
    // Each position is visited once, so a drawn "A" or "N" is not replaced again.
    for (char& c : Text)
        if (c == 'A')
            c = static_cast<char>('A' + Random(26));
        else if (c == 'N')
            c = static_cast<char>('0' + Random(10));
}

// Steps in where the base read leaves the place empty. A generated text of the wrong size, such as
// a vendor's empty default, ends it here; otherwise the bytes are read back, so that the result is
// what the memory kept.
void TKyrLinkStringIdent::Read(std::string& Text) {
    TKyrLinkString::Read(Text);
    if (!Text.empty() || Failed) return;
    std::string generated;
    GenerateDefault(generated);
    Write(generated);
    if (static_cast<int32_t>(generated.size()) != Size || Failed) return;
    Cached.clear();
    ReadDevice(Text);
    if (Failed || HasErasedByte(Text, Size)) Text.clear();
    Cached = static_cast<int32_t>(Text.size()) == Size ? Text : std::string();
}
