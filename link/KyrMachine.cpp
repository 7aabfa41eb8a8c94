#include "link/KyrMachine.h"

#include <algorithm>
#include <stdexcept>

namespace {

int32_t ClampWidth(int32_t Width) {
    return std::clamp<int32_t>(Width, 1, 4);
}

void CheckSpan(int32_t Address, int32_t Width) {
    if (Address < 0 || Address + Width > 256)
        throw std::out_of_range("register address " + std::to_string(Address) +
                                " outside the register image");
}

uint32_t WidthMask(int32_t Width) {
    return Width >= 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1u;
}

void AppendHex(std::string& Text, uint8_t Byte) {
    static const char digits[] = "0123456789abcdef";
    Text += digits[Byte >> 4];
    Text += digits[Byte & 15];
}

void AppendPart(std::string& Text, bool Compact, uint8_t Byte, char Op) {
    if (!Compact) Text += '[';
    AppendHex(Text, Byte);
    if (!Compact) Text += ']';
    Text += Op;
}

} // namespace

TKyrVMRCache::TKyrVMRCache(TComponent* Owner) : TComponent(Owner) {
    Fill(0);
}

void TKyrVMRCache::Fill(uint8_t Value) {
    Image.fill(Value);
    Dirty.reset();
    PostMask = 0;
}

void TKyrVMRCache::Put(int32_t Address, int32_t Width, int32_t Value) {
    Width = ClampWidth(Width);
    CheckSpan(Address, Width);
    auto bits = static_cast<uint32_t>(Value);
    for (int32_t i = 0; i < Width; ++i) {
        Image[static_cast<size_t>(Address + i)] = static_cast<uint8_t>(bits >> (8 * i));
        Dirty.set(static_cast<size_t>(Address + i));
    }
}

int32_t TKyrVMRCache::Get(int32_t Address, int32_t Width) const {
    Width = ClampWidth(Width);
    CheckSpan(Address, Width);
    uint32_t bits = 0;
    for (int32_t i = 0; i < Width; ++i)
        bits |= static_cast<uint32_t>(Image[static_cast<size_t>(Address + i)]) << (8 * i);
    return static_cast<int32_t>(bits);
}

std::string TKyrVMRCache::Flush() {
    std::string text;
    bool inRun = false;
    for (size_t a = 0; a < Image.size(); ++a) {
        if (!Dirty.test(a)) {
            inRun = false;
            continue;
        }
        if (!inRun || AddressEach)
            AppendPart(text, Compact, static_cast<uint8_t>(a), '@');
        else
            text += 'n';
        AppendPart(text, Compact, Image[a], 's');
        inRun = true;
    }
    if (!text.empty())
        for (size_t i = 0; i < Post.size(); ++i)
            if (PostMask & (1u << i)) text += Post[i];
    Dirty.reset();
    PostMask = 0;
    return text;
}

TKyrVMRMap::TKyrVMRMap(TComponent* Owner, TKyrVMRCache* ACache, TKyrVMRTable ATable)
    : TComponent(Owner), Cache(ACache ? ACache : Make<TKyrVMRCache>(this)),
      Table(std::move(ATable)) {
    Invalidate();
}

const TKyrVMREntry& TKyrVMRMap::Entry(int32_t Register) const {
    if (Register < 0 || static_cast<size_t>(Register) >= Table.size())
        throw std::out_of_range("register " + std::to_string(Register) + " outside the table of " +
                                std::to_string(Table.size()));
    return Table[static_cast<size_t>(Register)];
}

void TKyrVMRMap::Set(int32_t Register, int32_t Value) {
    const TKyrVMREntry& e = Entry(Register);
    if (e.Address == 0) return;
    const uint32_t mask = WidthMask(ClampWidth(e.Width));
    const uint32_t masked = static_cast<uint32_t>(Value) & mask;
    const bool known = Register < 256 && Valid.test(static_cast<size_t>(Register));
    if (known && !e.AlwaysWrite &&
        (static_cast<uint32_t>(Cache->Get(e.Address, e.Width)) & mask) == masked)
        return;
    Cache->Put(e.Address, e.Width, static_cast<int32_t>(masked));
    if (e.Selector >= 0 && e.Selector < 32) Cache->PostMask |= 1u << e.Selector;
    if (Register < 256) Valid.set(static_cast<size_t>(Register));
}

int32_t TKyrVMRMap::Get(int32_t Register) const {
    const TKyrVMREntry& e = Entry(Register);
    return Cache->Get(e.Address, e.Width);
}

void TKyrVMRMap::SetFlag(int32_t Register, int32_t Position, bool On) {
    SetField(Register, Position, On ? 1 : 0, 1);
}

void TKyrVMRMap::SetField(int32_t Register, int32_t Shift, int32_t Value, int32_t Bits) {
    // A field shifted wholly past bit 31 selects no bits and keeps the register as it is.
    const bool inside = Shift >= 0 && Shift <= 31;
    const uint64_t m = Bits <= 0 ? 0 : Bits >= 32 ? 0xFFFFFFFFull : (1ull << Bits) - 1;
    const uint64_t field = inside ? m << Shift : 0;
    const uint64_t bits =
        inside ? (static_cast<uint64_t>(static_cast<uint32_t>(Value)) & m) << Shift : 0;
    const auto current = static_cast<uint32_t>(Get(Register));
    const auto next = static_cast<uint32_t>((current & ~field) | (bits & field));
    Set(Register, static_cast<int32_t>(next));
}

std::string TKyrVMCmd::Get(int32_t Index) const {
    return IsValid(Index) ? Commands[static_cast<size_t>(Index)] : std::string();
}
