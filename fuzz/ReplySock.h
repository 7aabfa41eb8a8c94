#pragma once
// A link transport for fuzz targets: echoes what is written, then answers reads with the bytes
// an input gives; a read beyond them fails at once with leTimeOut, as a silent device does.

#include "link/KyrError.h"
#include "link/KyrLink.h"
#include "link/KyrSock.h"

#include <memory>
#include <mutex>
#include <string>

class TReplySock : public IKyrSock {
public:
    bool Open() override { return true; }
    void Write(const std::string& Text) override {
        std::lock_guard guard(Lock);
        Echo += Text;
    }
    int32_t Available() override {
        std::lock_guard guard(Lock);
        return static_cast<int32_t>(Reply.size());
    }
    std::string Read(int32_t Count, int32_t) override {
        std::lock_guard guard(Lock);
        std::string& from = Echo.empty() ? Reply : Echo;
        const size_t n = static_cast<size_t>(Count);
        if (from.size() < n) {
            from.clear();
            throw EKyrLink(leTimeOut);
        }
        std::string text = from.substr(0, n);
        from.erase(0, n);
        return text;
    }
    void Purge() override {}
    void Close() override {}

    void SetReply(std::string Text) {
        std::lock_guard guard(Lock);
        Echo.clear();
        Reply = std::move(Text);
    }

    // A simulated link whose transport is a reply socket; made once and kept by the target.
    static TKyrLink& MakeLink(std::shared_ptr<TReplySock>& Sock) {
        const TKyrLinkSpec spec("NIL:");
        auto* link = new TKyrLink(spec);
        Sock = std::make_shared<TReplySock>();
        link->Sock = Sock;
        link->IsOpen.store(true);
        return *link;
    }

private:
    std::mutex Lock;
    std::string Echo;
    std::string Reply;
};
