#include "link/KyrLink.h"

#include "link/KyrSockNIL.h"
#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Stands in for the simulated device: echoes and answers "?".
class TEchoVM : public IKyrVM {
public:
    explicit TEchoVM(std::string ID) : Ident(std::move(ID)) {}
    void Execute(const std::string& Text) override {
        for (const char c : Text) {
            Reply += c;
            if (c == '?') Reply += "\r" + Ident + "\r";
        }
    }
    int32_t ReplyLength() const override { return static_cast<int32_t>(Reply.size()); }
    std::string TakeReply(int32_t Count) override {
        const size_t n =
            Count > 0 && Count < ReplyLength() ? static_cast<size_t>(Count) : Reply.size();
        std::string text = Reply.substr(0, n);
        Reply.erase(0, n);
        return text;
    }
    void Reset() override { Reply.clear(); }

private:
    std::string Ident;
    std::string Reply;
};

class KyrLinkNil : public ::testing::Test {
protected:
    KyrLinkNil() {
        TKyrSockNIL::SetFactory(
            [](const std::string& ID) { return std::make_unique<TEchoVM>(ID); });
    }
    ~KyrLinkNil() override { TKyrSockNIL::SetFactory(nullptr); }
};

} // namespace

TEST_F(KyrLinkNil, OpensIdentifiesAndCountsBytes) {
    auto link = OpenLink("NIL:QM022600");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->IsSimulated());
    EXPECT_EQ(link->ChunkSize, 255);
    EXPECT_EQ(link->ModelID, "QM022600");
    link->ResetByteRate();
    link->Command("?", 0);
    std::string text;
    link->Read(10, 0, text);
    EXPECT_EQ(text, "\rQM022600\r");
    EXPECT_EQ(link->ByteCount, 11);
    link->UpdateByteRate();
    EXPECT_GE(link->ByteCount, 11);
}

TEST_F(KyrLinkNil, ReadBeyondThePendingReplyTimesOutAndPurgeWakesIt) {
    auto link = OpenLink("NIL:");
    ASSERT_TRUE(link);
    link->Command("?", 0);
    const auto start = Clock::now();
    EXPECT_EQ(ReadCode(*link, 11, 30), leTimeOut);
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_EQ(link->Available(), 10) << "the reply stays";
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 11, 5000); });
    std::this_thread::sleep_for(20ms);
    link->Abort();
    EXPECT_EQ(pending.get(), leAbort);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(KyrLinkNilNoDevice, WithoutASimulatedDeviceTheLinkDoesNotOpen) {
    EXPECT_FALSE(OpenLink("NIL:"));
}
