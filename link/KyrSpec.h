#pragma once
// Link specifications: one line such as "USB:/dev/ttyUSB0" or "UDP:192.0.2.5:4002" parsed into
// fields and printed back as the canonical text under which open links are kept.

#include "kernel/Regex.h"

#include <array>
#include <cstdint>
#include <string>

enum TKyrLinkKind : uint8_t {
    lkSerial = 0,
    lkUSB = 1,
    lkUDP = 2,
    lkMulticast = 3,
    lkSimulated = 4,
};

// A word that a UDP line may give instead of an address: it stands for a fixed server.
struct TKyrServerAlias {
    std::string Alias;
    std::string Address;
    std::string HostName;
};

// Settings shared by the parser and the transports. Tests may point them elsewhere.
extern std::array<TKyrServerAlias, 2> KyrServerAliases;
extern std::string KyrMulticastGroup;

class TKyrLinkSpec {
public:
    explicit TKyrLinkSpec(const std::string& Text = {});
    TKyrLinkSpec(const TKyrLinkSpec&) = delete;
    TKyrLinkSpec& operator=(const TKyrLinkSpec&) = delete;

    // Parses one line into the fields; a malformed line leaves Valid false. Never raises.
    void Parse(const std::string& Text);
    std::string GetText(bool Full) const;
    std::string GetShortText() const { return GetText(false); }
    std::string GetFullText() const { return GetText(true); }
    uint8_t KindIndex() const;
    bool IsUSB() const { return KindIndex() == 1; }
    void SetHost(const std::string& Address);

    TKyrLinkKind Kind = lkSerial;
    int32_t Port = 0;
    std::string Host;
    std::string HostName;
    int32_t LinkId = 0;
    int32_t Baud = 0;
    std::string Model;
    std::string Separator = ":";
    std::string Device = "COM";
    std::string Ident;
    std::string Vendor;
    bool ServerHost = false;
    static constexpr std::array<int32_t, 4> DefaultBaud = {115200, 1250000, 0, 0};
    bool Valid = false;

private:
    bool ParseUDP(const std::string& Params);
    bool ParseSerial(bool USB, const std::string& Params);
    void ParseSimulated(const std::string& Params);
    std::array<TRegex, 5> Expressions;
};
