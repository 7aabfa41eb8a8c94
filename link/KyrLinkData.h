#pragma once
// The device's user memory seen from one link: a byte accessor over the memory's data and
// address registers, and typed views of fixed places in the memory (identity strings, slots).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TKyrLink;

// Reads and writes single bytes of the user memory (64 or 256 bytes, by model ID).
class TKyrLinkFlash {
public:
    explicit TKyrLinkFlash(TKyrLink& Link) : Link(Link) {}

    // Identifies the device when the size is not known yet; 0 when the model has none.
    int32_t GetSize();
    int32_t GetMemEnd() { return GetSize() - 16; }
    // Raises EKyrLink: leInvalid outside the memory, leProtocol for a reply that does not carry
    // the byte (written back, for a write), and the link's own errors.
    void WriteByte(int32_t Address, uint8_t Value);
    uint8_t ReadByte(int32_t Address);

    TKyrLink& Link;
    const int32_t DataRegister = 0x10;
    const int32_t AddressRegister = 0x11;
    std::atomic<int32_t> Size{0};

private:
    void CheckAddress(int32_t Address);
    // "[11]@[", Address and "]": the address register loaded with Address.
    std::string AddressCommand(int32_t Address) const;
    uint8_t Reply();
};

// A place of Size bytes; a negative Offset counts back from the memory's end (size - 16).
class TKyrLinkData {
public:
    TKyrLinkData(TKyrLinkFlash& Accessor, int32_t Size, int32_t Offset)
        : Accessor(Accessor), Size(Size), Offset(Offset) {}
    virtual ~TKyrLinkData() = default;

    virtual int32_t GetOffset();
    // Writes Text when it has exactly Size bytes; a link error sets Failed and is not passed on.
    virtual void Write(const std::string& Text);
    // The cached text, else the bytes from the device; a failed read is neither returned nor
    // cached.
    virtual void Read(std::string& Text);
    void ClearCache() { Cached.clear(); }
    // The cached text without asking the device; false when none is held.
    bool ReadCached(std::string& Text) const;

    TKyrLinkFlash& Accessor;
    const int32_t Size;
    const int32_t Offset;
    std::string Cached;
    bool Failed = false;

protected:
    // The bytes from the device, uncached; Failed tells whether they could be read.
    void ReadDevice(std::string& Text);
};

// A string place: erased bytes (0xFF) read as empty, or get Default written into them.
class TKyrLinkString : public TKyrLinkData {
public:
    TKyrLinkString(TKyrLinkFlash& Accessor, int32_t Size, int32_t Offset, std::string ADefault = {})
        : TKyrLinkData(Accessor, Size, Offset), Default(std::move(ADefault)) {}

    // Reads the place when Text is empty.
    virtual bool IsErased(const std::string& Text);
    void Read(std::string& Text) override;

    std::string Default;
};

// A write-once place whose offset counts up from the memory's end.
class TKyrLinkStringWorm : public TKyrLinkString {
public:
    using TKyrLinkString::TKyrLinkString;
    int32_t GetOffset() override;
};

// The device's ident: an erased ident gets the default, or a random text of the template
// ("A" a letter, "N" a digit), written once.
class TKyrLinkStringIdent : public TKyrLinkStringWorm {
public:
    // A number below Bound; the default draws from a seeded engine.
    using TRandom = std::function<uint32_t(uint32_t Bound)>;

    TKyrLinkStringIdent(TKyrLinkFlash& Accessor, int32_t Size, int32_t Offset,
                        std::string ADefault = {});

    virtual void GenerateDefault(std::string& Text);
    void Read(std::string& Text) override;

    const std::string Template = "AANNAANN";
    TRandom Random;
};

class TKyrLinkStringVendor : public TKyrLinkStringIdent {
public:
    using TKyrLinkStringIdent::TKyrLinkStringIdent;
    // The default alone: a vendor is never made up.
    void GenerateDefault(std::string& Text) override { Text = Default; }
};
