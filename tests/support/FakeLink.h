#pragma once
// A fake device over a pseudo-terminal or over UDP on 127.0.0.1, and a link opened to it.

#include "link/KyrLink.h"
#include "tests/support/FakePty.h"
#include "tests/support/FakeUdp.h"

#include <cstdio>
#include <memory>
#include <string>

enum TTransport { OverPty, OverUdp };

struct TFakeLink {
    explicit TFakeLink(TTransport Transport) {
        std::string spec;
        if (Transport == OverUdp) {
            Udp = std::make_unique<TFakeUdp>();
            Protocol = &Udp->Protocol;
            char port[8];
            std::snprintf(port, sizeof port, "%04X", Udp->Port());
            spec = std::string("UDP:127.0.0.1:") + port + "::-";
        } else {
            Pty = std::make_unique<TFakePty>();
            Protocol = &Pty->Protocol;
            spec = "TTY:" + Pty->Name() + ":115200:-";
        }
        Link = std::make_unique<TKyrLink>(TKyrLinkSpec(spec));
        Opened = Link->Open();
    }

    std::unique_ptr<TFakePty> Pty;
    std::unique_ptr<TFakeUdp> Udp;
    TFakeProtocol* Protocol = nullptr;
    std::unique_ptr<TKyrLink> Link;
    bool Opened = false;
};
