#pragma once
// The simulated device: runs the register language, the user-memory access and the identify
// command, and echoes every character it is sent, as a device does.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TKyrVM {
public:
    explicit TKyrVM(const std::string& ModelID);
    virtual ~TKyrVM() = default;
    // The device for a model ID.
    static std::unique_ptr<TKyrVM> Create(const std::string& ModelID);

    // Every register 0 and no pending reply; the memory keeps its contents.
    void Reset();
    void Execute(const std::string& Text);
    int32_t ReplyLength() const { return static_cast<int32_t>(Reply.size()); }
    // The first Count bytes of the reply, or all of it for Count 0 or the whole length.
    std::string TakeReply(int32_t Count);

    std::array<uint8_t, 256> Memory;
    std::string Reply;
    std::string Ident;
    std::array<uint8_t, 256> OpTable;
    std::array<uint8_t, 256> Registers{};

private:
    void AppendByte(uint8_t Value);
};
