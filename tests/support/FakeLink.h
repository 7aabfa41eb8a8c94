#pragma once
// A fake device over a pseudo-terminal or over UDP on 127.0.0.1, and a link opened to it.

#include "link/KyrLink.h"
#include "tests/support/FakePty.h"
#include "tests/support/FakeUdp.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

enum TTransport { OverPty, OverUdp };

struct TFakeLink {
    // Plugged names the pseudo-terminal through a symbolic link, so that the device can be
    // unplugged and plugged in again as another terminal under the same name.
    explicit TFakeLink(TTransport Transport, bool Plugged = false) {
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
            std::string name = Pty->Name();
            if (Plugged) {
                Dir = std::make_unique<TTempDir>();
                Plug = *Dir / "tty";
                name = Plug;
                if (symlink(Pty->Name().c_str(), Plug.c_str()) != 0) return;
            }
            spec = "TTY:" + name + ":115200:-";
        }
        Link = std::make_unique<TKyrLink>(TKyrLinkSpec(spec));
        Opened = Link->Open();
    }

    // The terminal hangs up.
    void Unplug() { Pty->CloseFar(); }
    // A new terminal behind the plug's name, the same device with its user memory; the old one
    // lives on unused until the end.
    TFakeProtocol& Replug() {
        Unplugged.push_back(std::move(Pty));
        Pty = std::make_unique<TFakePty>();
        Protocol = &Pty->Protocol;
        Protocol->CopyDevice(Unplugged.back()->Protocol);
        const std::string next = *Dir / "next";
        if (symlink(Pty->Name().c_str(), next.c_str()) == 0) std::filesystem::rename(next, Plug);
        return *Protocol;
    }

    std::unique_ptr<TTempDir> Dir;
    std::string Plug;
    std::vector<std::unique_ptr<TFakePty>> Unplugged;
    std::unique_ptr<TFakePty> Pty;
    std::unique_ptr<TFakeUdp> Udp;
    TFakeProtocol* Protocol = nullptr;
    std::unique_ptr<TKyrLink> Link;
    bool Opened = false;
};
