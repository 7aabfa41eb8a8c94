// The receive path of a unicast UDP link, fed datagrams in any order with reads in between: a
// read returns exactly the bytes of the datagrams taken in sequence (a link id that matches, a
// sequence byte ahead of the last one taken), never a mix with late, repeated or foreign ones.
//
// Input: a byte selecting the link (even: no link id, odd: link id 0102), then records: a byte
// below 0x80 is the length of a datagram that follows; 0x80 + n reads n bytes.

#include "fuzz/Check.h"
#include "link/KyrError.h"
#include "link/KyrLink.h"
#include "link/KyrSockUDP.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

TKyrLink& MakeLink(const char* Text) {
    static TKyrLinkSpec spec;
    spec.Parse(Text);
    return *new TKyrLink(spec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TKyrLink& plain = MakeLink("UDP:127.0.0.1:4001");
    static TKyrLink& withId = MakeLink("UDP:127.0.0.1:4001:0102");
    if (Size == 0) return 0;
    TKyrLink& link = Data[0] & 1 ? withId : plain;
    auto& sock = dynamic_cast<TKyrSockUDP&>(*link.Sock);
    KyrSockStream::TKyrStreamUDP stream(link, sock);
    const std::string id = link.Spec.LinkId ? std::string("\x01\x02") : std::string();
    sockaddr_in from{};
    // What the reads must return: the payloads of the datagrams that a sound receiver takes.
    std::string expected;
    int32_t last = -1;
    for (size_t at = 1; at < Size;) {
        const uint8_t op = Data[at++];
        if (op & 0x80) {
            const int32_t count = op & 0x7F;
            try {
                const std::string got = stream.Queue.Read(count, 0);
                Check(expected.size() >= static_cast<size_t>(count), "a read took too much");
                Check(got == expected.substr(0, static_cast<size_t>(count)), "bytes mixed");
                expected.erase(0, static_cast<size_t>(count));
            } catch (const EKyrLink& e) {
                Check(e.Code == leTimeOut, "a short read fails otherwise than by time-out");
                Check(expected.size() < static_cast<size_t>(count), "a read failed with bytes");
                expected.clear();
            }
            continue;
        }
        const size_t n = std::min<size_t>(op, Size - at);
        const std::string datagram(reinterpret_cast<const char*>(Data + at), n);
        at += n;
        if (n < 5) continue; // the reader thread's poll takes no shorter datagram
        stream.Take(datagram.data(), static_cast<int>(n), from);
        if (!id.empty() && datagram.compare(0, 2, id) != 0) continue;
        const int32_t sequence = static_cast<uint8_t>(datagram[3]);
        bool ahead = last < 0;
        for (int step = 1; step <= 127 && !ahead; ++step)
            ahead = ((last + step) & 0xFF) == sequence;
        if (!ahead) continue;
        last = sequence;
        expected += datagram.substr(4);
    }
    Check(stream.Queue.Count() == static_cast<int32_t>(expected.size()), "bytes left differ");
    return 0;
}
