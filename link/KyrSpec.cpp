#include "link/KyrSpec.h"

#include "link/KyrHex.h"

#include <algorithm>
#include <cctype>
#include <charconv>

std::array<TKyrServerAlias, 2> KyrServerAliases = {{
    {"SERVER", "198.51.100.20", "server.korvane.example"},
    {"MIRROR", "198.51.100.21", "mirror.korvane.example"},
}};
std::string KyrMulticastGroup = "230.10.10.10";

namespace {

const char* const TransportNames[] = {"TTY", "USB", "UDP", "NIL"};

// The kind word is the first one: a greedy prefix would take the last kind word before a colon,
// which may be part of a device name, a host name or an ident. Host names may hold hyphens
// ("my-scope.local"); without them in the name class the parser would stop at the first hyphen
// and drop the port. A serial model may be "-" (no identification), which the word class alone
// would not take; only the whole token counts, so that "-1" cannot turn identification off.
const char* const Patterns[5] = {
    R"(^[^#]*?(TTY|USB|UDP|NIL)\s*:\s*([^#]*)(.*)?)",
    R"(^((COM)([0-9]+)|((/dev/.*/?tty(S|USB))([0-9]+)?)|([^:]+))(\s*:\s*(\d+))?(\s*:\s*(\w+|-(?=\s*$)))?)",
    R"(^((([0-9]{1,3}\.){3}[0-9]{1,3})|(([-\w]+\.?)+))(\s*:\s*(.*))?)",
    R"(^([0-9A-F]{4})?\s*:?\s*([0-9A-F]{4})?\s*:?\s*([^\s]*)?)",
    R"((^(Q[MN][0-9A-Z]{6}))?(\s*:\s*([-_0-9A-Z]{8}))?(\s*:\s*([-_0-9A-Z]{8}))?)",
};

// Whole text as a number in Base; false on anything else (empty, overflow, trailing bytes).
bool ToInt(const std::string& Text, int Base, int32_t& Value) {
    const char* end = Text.data() + Text.size();
    auto [ptr, ec] = std::from_chars(Text.data(), end, Value, Base);
    return ec == std::errc() && ptr == end;
}

std::string Hex4(int32_t Value) {
    std::string text;
    AppendHex(text, static_cast<uint32_t>(Value), 4, true);
    return text;
}

bool StartsWithDigit(const std::string& Text) {
    return !Text.empty() && std::isdigit(static_cast<unsigned char>(Text[0]));
}

} // namespace

TKyrLinkSpec::TKyrLinkSpec(const std::string& Text)
    : Expressions{TRegex(Patterns[0], true), TRegex(Patterns[1], true), TRegex(Patterns[2], true),
                  TRegex(Patterns[3], true), TRegex(Patterns[4], true)} {
    if (!Text.empty()) Parse(Text);
}

uint8_t TKyrLinkSpec::KindIndex() const {
    switch (Kind) {
    case lkSerial:
        return 0;
    case lkUSB:
        return 1;
    case lkUDP:
    case lkMulticast:
        return 2;
    default:
        return 3;
    }
}

void TKyrLinkSpec::SetHost(const std::string& Address) {
    if (Address == Host) return;
    ServerHost = std::any_of(KyrServerAliases.begin(), KyrServerAliases.end(),
                             [&](const TKyrServerAlias& a) { return a.Address == Address; });
    Host = Address;
}

void TKyrLinkSpec::Parse(const std::string& Text) {
    Valid = false;
    Model.clear();
    Vendor.clear();
    Ident.clear();
    Baud = 0;
    TRegexMatch line;
    if (!Expressions[0].Search(Text, &line)) return;
    std::string word = line.Group(1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string params = line.Group(2);
    bool ok = true;
    if (word == "UDP")
        ok = ParseUDP(params);
    else if (word == "NIL")
        ParseSimulated(params);
    else
        ok = ParseSerial(word == "USB", params);
    Valid = ok;
}

bool TKyrLinkSpec::ParseUDP(const std::string& Params) {
    Kind = lkUDP;
    Host.clear();
    HostName.clear();
    ServerHost = false;
    Port = 16385;
    LinkId = 0;
    Model.clear();
    TRegexMatch address;
    const bool matched = Expressions[2].Search(Params, &address);
    if (matched) {
        SetHost(address.Group(2));
        HostName = address.Group(4);
    }
    if (HostName == "MULTICAST") {
        Kind = lkMulticast;
        Host = KyrMulticastGroup;
    } else {
        // The alias word and the host name it prints as both stand for the fixed server, so
        // that the canonical text parses back to the same link.
        for (const TKyrServerAlias& alias : KyrServerAliases)
            if (!HostName.empty() && (HostName == alias.Alias || HostName == alias.HostName)) {
                HostName = alias.HostName;
                SetHost(alias.Address);
                break;
            }
    }
    TRegexMatch ports;
    if (Expressions[3].Search(matched ? address.Group(7) : std::string(), &ports)) {
        if (ports.Matched(1) && !ToInt(ports.Group(1), 16, Port)) return false;
        if (ports.Matched(2) && !ToInt(ports.Group(2), 16, LinkId)) return false;
        Model = ports.Group(3);
    }
    return true;
}

bool TKyrLinkSpec::ParseSerial(bool USB, const std::string& Params) {
    Kind = USB ? lkUSB : lkSerial;
    Device = "COM";
    Port = 0;
    Baud = DefaultBaud[KindIndex()];
    TRegexMatch m;
    if (!Expressions[1].Search(Params, &m)) return true;
    if (m.Matched(2)) {
        Device = m.Group(2);
        if (!ToInt(m.Group(3), 10, Port)) return false;
    } else if (m.Matched(5)) {
        Device = m.Group(5);
        if (!ToInt(m.Group(7), 10, Port)) return false;
    } else if (m.Matched(8)) {
        Device = m.Group(8);
        Port = -1;
    }
    if (m.Matched(10) && !ToInt(m.Group(10), 10, Baud)) return false;
    Model = m.Group(12);
    return true;
}

void TKyrLinkSpec::ParseSimulated(const std::string& Params) {
    Kind = lkSimulated;
    Device = "/dev/null";
    Port = -1;
    Model = "QM010803";
    Ident = "SIMULATE";
    Vendor = "VANTROSE";
    TRegexMatch m;
    if (!Expressions[4].Search(Params, &m)) return;
    if (m.Matched(2)) Model = m.Group(2);
    if (m.Matched(4)) Ident = m.Group(4);
    if (m.Matched(6)) Vendor = m.Group(6);
}

std::string TKyrLinkSpec::GetText(bool Full) const {
    if (!Valid) return {};
    std::string text;
    if (Full) text = std::string(TransportNames[KindIndex()]) + ":";
    switch (Kind) {
    case lkSerial:
    case lkUSB:
        text += Device;
        if (Port != -1) text += std::to_string(Port);
        if (Full) {
            // A model that starts with digits, after a default baud, would read back as the baud.
            if (Baud != DefaultBaud[KindIndex()] || StartsWithDigit(Model))
                text += ":" + std::to_string(Baud);
            if (!Model.empty()) text += ":" + Model;
        }
        break;
    case lkUDP:
    case lkMulticast: {
        const bool modelPart = Full && !Model.empty();
        const bool idPart = modelPart || LinkId != 0;
        const bool portPart = idPart || Port != 16385;
        text += Kind == lkMulticast ? std::string("MULTICAST")
                : !HostName.empty() ? HostName
                                    : Host;
        if (portPart) text += ":" + (Port != 16385 ? Hex4(Port) : std::string());
        if (idPart) text += ":" + (LinkId != 0 ? Hex4(LinkId) : std::string());
        if (modelPart) text += ":" + Model;
        break;
    }
    case lkSimulated:
        text += Full ? Model + ":" + Ident + ":" + Vendor : Model;
        break;
    }
    return text;
}
