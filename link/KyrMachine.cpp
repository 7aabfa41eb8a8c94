/*
 * Turns register values and commands into the text that a link sends. TKyrVMRMap translates
 * register numbers into places of a 256-byte image and skips values already there; the cache marks
 * changed bytes, and Flush writes them as text. TKyrMachine puts that text in front of each
 * command, so registers are set before the command runs. Machines nested in another share its
 * registers, commands and state. TKyrMachineMemory uses the same path to fill and write memory in
 * runs of equal bytes.
 */
#include "link/KyrMachine.h"

#include "link/KyrDriver.h"
#include "link/KyrHex.h"
#include "link/KyrLink.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

int32_t ClampWidth(int32_t Width) {
    return std::clamp<int32_t>(Width, 1, 4);
}

// Expects a width already clamped to 1 to 4: address 252 with width 4 just fits, 253 throws.
void CheckSpan(int32_t Address, int32_t Width) {
    if (Address < 0 || Address + Width > 256)
        throw std::out_of_range("register address " + std::to_string(Address) +
                                " outside the register image");
}

// Width 4 is a case of its own, since shifting a 32-bit value by 32 is undefined.
uint32_t WidthMask(int32_t Width) {
    return Width >= 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1u;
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

// Stores the lowest byte first: 0x1234 with width 2 at 0x20 puts 0x34 at 0x20 and 0x12 at 0x21.
// The span is checked before any byte changes.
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

// Consecutive dirty bytes share one address: 0x34 and 0x12 at 0x20 give "[20]@[34]sn[12]s", or
// "20@34sn12s" when Compact. The characters of Post chosen by PostMask follow only if a byte was
// written. The marks are cleared here, so the caller must send the text; it is not produced again.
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

// Address 0 marks a register that this table does not have. An equal value is skipped only if the
// register was set before, because the image's initial zeros say nothing about the device.
// Registers from 256 on are not tracked and are written each time.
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

// Answers from the image, that is the value last set, without asking the device.
int32_t TKyrVMRMap::Get(int32_t Register) const {
    const TKyrVMREntry& e = Entry(Register);
    return Cache->Get(e.Address, e.Width);
}

void TKyrVMRMap::SetFlag(int32_t Register, int32_t Position, bool On) {
    SetField(Register, Position, On ? 1 : 0, 1);
}

// With 0xF0F in the register, the value 0xA at shift 4 with 4 bits clears 0xF0 and gives 0xFAF.
// The sums are 64 bits wide so that a wide field at a high shift does not overflow; bits past 31
// are cut off.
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

// A machine owned by another takes over that machine's parts, including its Memory in place of the
// one just made.
TKyrMachine::TKyrMachine(TComponent* Owner) : TComponent(Owner) {
    Memory = Make<TKyrMachineMemory>(this, 0);
    if (const TKyrMachine* owner = OwnerMachine()) Assign(*owner);
}

TKyrMachine* TKyrMachine::OwnerMachine() const {
    return dynamic_cast<TKyrMachine*>(GetOwner());
}

void TKyrMachine::Assign(const TKyrMachine& Source) {
    RegMap = Source.RegMap;
    Commands = Source.Commands;
    ChainLevel = Source.ChainLevel;
    Driver = Source.Driver;
    Register1Value = Source.Register1Value;
    Register0Value = Source.Register0Value;
    Memory = Source.Memory;
}

// The state lives in the outermost machine, so nested ones move through the states together.
int32_t TKyrMachine::GetMachineState() const {
    const TKyrMachine* owner = OwnerMachine();
    return owner ? owner->GetMachineState() : MachineState;
}

void TKyrMachine::SetMachineState(int32_t S) {
    if (TKyrMachine* owner = OwnerMachine())
        owner->SetMachineState(S);
    else
        MachineState = S;
}

bool TKyrMachine::IsEnabled() const {
    const TKyrMachine* owner = OwnerMachine();
    return Enabled && (!owner || owner->IsEnabled());
}

void TKyrMachine::Reset() {
    if (RegMap) RegMap->Invalidate();
    SetMachineState(0);
}

// Moves 0 or 1 to 2, the one state in which Program acts. Program leaves 3 when enabled and 4 when
// not, after which both do nothing until Reset.
int32_t TKyrMachine::Prepare() {
    const int32_t state = GetMachineState();
    if (state == 0 || state == 1) {
        SetMachineState(2);
        return 2;
    }
    return state;
}

void TKyrMachine::Program() {
    if (GetMachineState() != 2) return;
    if (RegMap) {
        RegMap->Set(0, Register0Value);
        RegMap->Set(1, Register1Value);
    }
    if (IsEnabled()) {
        Command(4);
        SetMachineState(3);
    } else {
        SetMachineState(4);
    }
}

// An index without a command still sends the pending register writes; a negative one sends
// nothing.
void TKyrMachine::Command(int32_t Index) {
    if (Index >= 0) SendText(Commands ? Commands->Get(Index) : std::string());
}

void TKyrMachine::CommandHex(int32_t Index, uint8_t Byte) {
    if (Index < 0) return;
    std::string text;
    AppendHex(text, Byte);
    SendText(text + (Commands ? Commands->Get(Index) : std::string()));
}

void TKyrMachine::SendText(const std::string& Text) {
    // Tested before Flush, which would otherwise clear the dirty marks of bytes that go nowhere.
    if (!Driver || !Driver->Link) return;
    Driver->Link->Command((RegMap ? RegMap->Flush() : std::string()) + Text, ChainLevel);
}

void TKyrMachine::ReadReply(int32_t Count, std::string& Text) {
    Text.clear();
    if (Driver && Driver->Link) Driver->Link->Read(Count, 0, Text);
}

int32_t TKyrMachine::ChunkSize() const {
    return Driver && Driver->Link ? Driver->Link->ChunkSize.load() : 255;
}

TKyrMachine* TKyrMachineProperty::Machine() const {
    return dynamic_cast<TKyrMachine*>(GetOwner());
}

void TKyrMachineMemory::SetTable(const TKyrMemoryTable& ATable) {
    if (ATable.empty()) return;
    Table = ATable;
    Select(0);
    SetOffset(0);
}

// Offset stays as it is; if it lies beyond the new entry's size, Fill and Write find no room and
// do nothing.
void TKyrMachineMemory::Select(int32_t AIndex) {
    if (AIndex >= 0 && static_cast<size_t>(AIndex) < Table.size()) Selected = AIndex;
}

int32_t TKyrMachineMemory::SelectedSize() const {
    return Selected >= 0 && static_cast<size_t>(Selected) < Table.size()
               ? Table[static_cast<size_t>(Selected)].Size
               : 0;
}

int32_t TKyrMachineMemory::SetOffset(int32_t AOffset) {
    const int32_t size = SelectedSize();
    if (AOffset >= 0 && AOffset < size) Offset = AOffset;
    return size;
}

// Clipped to the room behind Offset: 10 bytes at offset 250 of 256 become 6. Offset does not
// advance.
void TKyrMachineMemory::Fill(int32_t Count, uint8_t Value) {
    TKyrMachine* machine = Machine();
    const int32_t n = std::min(Count, SelectedSize() - Offset);
    if (!machine || !machine->RegMap || n <= 0) return;
    TKyrVMRMap& map = *machine->RegMap;
    map.Set(0, 0);
    map.Set(1, Table[static_cast<size_t>(Selected)].Id);
    map.Set(3, n);
    map.Set(5, Offset);
    machine->CommandHex(3, Value);
}

// Returns the number of bytes taken, clipped as in Fill. Offset goes into register 5 once, ahead
// of the first run, and the later runs carry no address of their own.
int32_t TKyrMachineMemory::Write(const std::vector<uint8_t>& Values) {
    TKyrMachine* machine = Machine();
    const int32_t n = std::min(static_cast<int32_t>(std::min<size_t>(Values.size(), INT32_MAX)),
                               SelectedSize() - Offset);
    if (!machine || !machine->RegMap || n <= 0) return 0;
    TKyrVMRMap& map = *machine->RegMap;
    map.Set(0, 0);
    map.Set(1, Table[static_cast<size_t>(Selected)].Id);
    map.Set(5, Offset);
    const std::string command = machine->Commands ? machine->Commands->Get(3) : std::string();
    const int32_t chunk = machine->ChunkSize();
    std::string batch;
    std::string reply;
    // One run of Count equal values: a count of 12 or more goes into register 3 and the command
    // fills them at once; shorter runs repeat the command with a count of 1.
    auto piece = [&](uint8_t Value, int32_t Count) {
        // A run of 15 sets the count to 15 and sends the command once; a run of 3 sets it to 1 and
        // sends the command three times. Flushing here puts the count ahead of its own run within
        // the batch.
        map.Set(3, Count > 11 ? Count : 1);
        std::string text = map.Flush();
        AppendHex(text, Value);
        for (int32_t i = 0; i < (Count > 11 ? 1 : Count); ++i)
            text += command;
        return text;
    };
    auto sendIfFull = [&] {
        // Leaves 13 characters of room: with a chunk size of 64, a batch of 51 or more is sent.
        if (13 + static_cast<int32_t>(batch.size()) >= chunk && !batch.empty()) {
            machine->SendText(batch);
            // Reads no bytes, but waits until the batch is out and its echo checked, so batches do
            // not pile up in the send queue.
            machine->ReadReply(0, reply);
            batch.clear();
        }
    };
    uint8_t value = Values[0];
    int32_t run = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = Values[static_cast<size_t>(i)];
        if (run > 0 && v != value) {
            batch += piece(value, run);
            run = 0;
        }
        value = v;
        ++run;
        sendIfFull();
    }
    // The last run is still open when the loop ends; n is at least 1 here, so it is not empty.
    batch += piece(value, run);
    if (!batch.empty()) {
        machine->SendText(batch);
        machine->ReadReply(0, reply);
    }
    return n;
}
