#include "link/KyrSpec.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

// The rows are brace-initialised, so the order of these members is the order of the columns. For
// an invalid line just Valid, Full and Short are compared, and the values between them are
// fillers.
struct SpecCase {
    std::string Line;
    bool Valid;
    TKyrLinkKind Kind;
    std::string Device;
    int32_t Port;
    int32_t Baud;
    std::string Model, Host, HostName;
    int32_t LinkId;
    std::string Full, Short;
};

// Gathers what a round trip must preserve. Ident, Vendor and ServerHost are included, which the
// table rows do not have, so a loss there shows up as well.
auto Fields(const TKyrLinkSpec& s) {
    return std::make_tuple(s.Valid, s.Kind, s.Device, s.Port, s.Baud, s.Model, s.Host, s.HostName,
                           s.LinkId, s.Ident, s.Vendor, s.ServerHost);
}

} // namespace

// Parses each row and compares the fields and both printed texts with the literals.
TEST(KyrSpec, ParsesAndPrintsEveryForm) {
    // Taken from the library's constants, so the rows stay right if the group or the server
    // address changes.
    const std::string Group = KyrMulticastGroup;
    const std::string Server = KyrServerAliases[0].Address;
    // UDP ports and link ids are read as hex: "4002" gives 0x4002 and "00a0" gives 0xA0, printed
    // as 00A0. Defaults are left out of the full text: port 0x4001 (16385), baud 1250000 for USB
    // and 115200 for TTY. Kind words match in either case, but "multicast" in lower case is an
    // ordinary host name. Digits at the end of COM1 or /dev/ttyS2 become the port, and a name that
    // is not split, such as /dev/pts/7, gets port -1. A baud that does not fit in 32 bits makes
    // the line invalid.
    const std::vector<SpecCase> cases = {
        {"usb:/dev/ttyUSB0:1250000", true, lkUSB, "/dev/ttyUSB", 0, 1250000, "", "", "", 0,
         "USB:/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"TTY:COM1:9600", true, lkSerial, "COM", 1, 9600, "", "", "", 0, "TTY:COM1:9600", "COM1"},
        {"UDP:MULTICAST", true, lkMulticast, "COM", 16385, 0, "", Group, "MULTICAST", 0,
         "UDP:MULTICAST", "MULTICAST"},
        {"UDP:192.0.2.5:4002", true, lkUDP, "COM", 0x4002, 0, "", "192.0.2.5", "", 0,
         "UDP:192.0.2.5:4002", "192.0.2.5:4002"},
        {"UDP:192.0.2.5:4001", true, lkUDP, "COM", 16385, 0, "", "192.0.2.5", "", 0,
         "UDP:192.0.2.5", "192.0.2.5"},
        {"UDP:192.0.2.5::0007", true, lkUDP, "COM", 16385, 0, "", "192.0.2.5", "", 7,
         "UDP:192.0.2.5::0007", "192.0.2.5::0007"},
        {"UDP:192.0.2.5:4002:00a0:QM.*", true, lkUDP, "COM", 0x4002, 0, "QM.*", "192.0.2.5", "",
         0xA0, "UDP:192.0.2.5:4002:00A0:QM.*", "192.0.2.5:4002:00A0"},
        {"UDP:192.0.2.5:::QM01", true, lkUDP, "COM", 16385, 0, "QM01", "192.0.2.5", "", 0,
         "UDP:192.0.2.5:::QM01", "192.0.2.5"},
        {"NIL:", true, lkSimulated, "/dev/null", -1, 0, "QM010803", "", "", 0,
         "NIL:QM010803:SIMULATE:VANTROSE", "QM010803"},
        {"NIL:QM022600", true, lkSimulated, "/dev/null", -1, 0, "QM022600", "", "", 0,
         "NIL:QM022600:SIMULATE:VANTROSE", "QM022600"},
        {"nil:QN006220:ABCD1234:OTHER-01", true, lkSimulated, "/dev/null", -1, 0, "QN006220", "",
         "", 0, "NIL:QN006220:ABCD1234:OTHER-01", "QN006220"},
        {"usb:/dev/ttyUSB1:1250000:QmAbc", true, lkUSB, "/dev/ttyUSB", 1, 1250000, "QmAbc", "", "",
         0, "USB:/dev/ttyUSB1:QmAbc", "/dev/ttyUSB1"},
        {"TTY:/dev/ttyS", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
        {"TTY:/dev/ttyS2:57600", true, lkSerial, "/dev/ttyS", 2, 57600, "", "", "", 0,
         "TTY:/dev/ttyS2:57600", "/dev/ttyS2"},
        {"TTY:myport", true, lkSerial, "myport", -1, 115200, "", "", "", 0, "TTY:myport", "myport"},
        {"TTY:/dev/pts/7:115200:-", true, lkSerial, "/dev/pts/7", -1, 115200, "-", "", "", 0,
         "TTY:/dev/pts/7:-", "/dev/pts/7"},
        {"TTY:", true, lkSerial, "COM", 0, 115200, "", "", "", 0, "TTY:COM0", "COM0"},
        {"TTY: COM3 : 9600 # the bench port", true, lkSerial, "COM", 3, 9600, "", "", "", 0,
         "TTY:COM3:9600", "COM3"},
        // A digit-only model keeps the baud in the text, or it would read back as the baud.
        {"TTY:COM1:115200:1234", true, lkSerial, "COM", 1, 115200, "1234", "", "", 0,
         "TTY:COM1:115200:1234", "COM1"},
        {"UDP:multicast", true, lkUDP, "COM", 16385, 0, "", "", "multicast", 0, "UDP:multicast",
         "multicast"},
        {"UDP:my-scope.local:4002", true, lkUDP, "COM", 0x4002, 0, "", "", "my-scope.local", 0,
         "UDP:my-scope.local:4002", "my-scope.local:4002"},
        {"UDP:SERVER", true, lkUDP, "COM", 16385, 0, "", Server, KyrServerAliases[0].HostName, 0,
         "UDP:" + KyrServerAliases[0].HostName, KyrServerAliases[0].HostName},
        {"UDP:", true, lkUDP, "COM", 16385, 0, "", "", "", 0, "UDP:", ""},
        // The first kind word names the link, whatever kind words come later in the line.
        {"TTY:/dev/tty:9600", true, lkSerial, "/dev/tty", -1, 9600, "", "", "", 0,
         "TTY:/dev/tty:9600", "/dev/tty"},
        {"UDP:nil:4002", true, lkUDP, "COM", 0x4002, 0, "", "", "nil", 0, "UDP:nil:4002",
         "nil:4002"},
        {"UDP:tty:4002", true, lkUDP, "COM", 0x4002, 0, "", "", "tty", 0, "UDP:tty:4002",
         "tty:4002"},
        {"USB:/dev/ttyUSB0:1250000:UDP", true, lkUSB, "/dev/ttyUSB", 0, 1250000, "UDP", "", "", 0,
         "USB:/dev/ttyUSB0:UDP", "/dev/ttyUSB0"},
        {"NIL:QM010803:TEST-UDP", true, lkSimulated, "/dev/null", -1, 0, "QM010803", "", "", 0,
         "NIL:QM010803:TEST-UDP:VANTROSE", "QM010803"},
        {"NIL:QM010803:TEST-UDP:VANTROSE", true, lkSimulated, "/dev/null", -1, 0, "QM010803", "",
         "", 0, "NIL:QM010803:TEST-UDP:VANTROSE", "QM010803"},
        // "-" turns identification off only as the whole token; other tokens that the word
        // class refuses leave the model empty.
        {"TTY:COM1:-1", true, lkSerial, "COM", 1, 115200, "", "", "", 0, "TTY:COM1", "COM1"},
        {"TTY:COM1:--", true, lkSerial, "COM", 1, 115200, "", "", "", 0, "TTY:COM1", "COM1"},
        {"TTY:COM1:9600:-abc", true, lkSerial, "COM", 1, 9600, "", "", "", 0, "TTY:COM1:9600",
         "COM1"},
        {"TTY:COM1:- # no ident", true, lkSerial, "COM", 1, 115200, "-", "", "", 0, "TTY:COM1:-",
         "COM1"},
        {"#TTY:COM1", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
        {"TTY:COM1:99999999999", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
        {"XYZ:COM1", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
        {"TTY", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
        {"", false, lkSerial, "", 0, 0, "", "", "", 0, "", ""},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TKyrLinkSpec spec(c.Line);
        // Stops at the first row whose validity is wrong, because the field checks below would
        // then mean nothing.
        ASSERT_EQ(spec.Valid, c.Valid);
        // Both texts are compared before invalid rows are skipped, so an invalid line must print
        // as an empty string.
        EXPECT_EQ(spec.GetFullText(), c.Full);
        EXPECT_EQ(spec.GetShortText(), c.Short);
        if (!c.Valid) continue;
        EXPECT_EQ(spec.Kind, c.Kind);
        EXPECT_EQ(spec.Device, c.Device);
        EXPECT_EQ(spec.Port, c.Port);
        EXPECT_EQ(spec.Baud, c.Baud);
        EXPECT_EQ(spec.Model, c.Model);
        EXPECT_EQ(spec.Host, c.Host);
        EXPECT_EQ(spec.HostName, c.HostName);
        EXPECT_EQ(spec.LinkId, c.LinkId);
    }
}

TEST(KyrSpec, SimulatedAndServerFields) {
    // With nothing after the model, ident and vendor are filled in, and the full text spells them
    // out.
    const TKyrLinkSpec nil("NIL:QM022600");
    EXPECT_EQ(nil.Ident, "SIMULATE");
    EXPECT_EQ(nil.Vendor, "VANTROSE");
    EXPECT_EQ(nil.KindIndex(), 3);
    // An alias is replaced when the line is parsed: Host becomes its address and ServerHost is
    // set.
    const TKyrLinkSpec server("UDP:" + KyrServerAliases[1].Alias + ":4002");
    EXPECT_TRUE(server.ServerHost);
    EXPECT_EQ(server.Host, KyrServerAliases[1].Address);
    // The printed line must not contain the alias as it was typed. The search is case-sensitive,
    // so the same word in lower case inside a host name does not count.
    EXPECT_EQ(server.GetFullText().find(KyrServerAliases[1].Alias), std::string::npos);
    const TKyrLinkSpec usb("USB:/dev/ttyUSB0");
    EXPECT_TRUE(usb.IsUSB());
    EXPECT_EQ(TKyrLinkSpec("UDP:MULTICAST").KindIndex(), 2);
}

// ServerHost has to follow the address in both directions, whether it came from a parsed line or
// from SetHost.
TEST(KyrSpec, SetHostMarksServerAddresses) {
    TKyrLinkSpec spec("UDP:192.0.2.5");
    EXPECT_FALSE(spec.ServerHost);
    spec.SetHost(KyrServerAliases[0].Address);
    EXPECT_TRUE(spec.ServerHost);
    // Setting the same address again must leave the flag set.
    spec.SetHost(KyrServerAliases[0].Address);
    EXPECT_TRUE(spec.ServerHost);
    spec.SetHost("192.0.2.9");
    EXPECT_FALSE(spec.ServerHost);
    EXPECT_EQ(spec.Host, "192.0.2.9");
}

TEST(KyrSpec, ReparsingResetsTheFieldsOfTheLastLine) {
    // This line sets the server flag, a link id and a model. The next one gives none of them, so
    // whatever Parse fails to reset would remain visible.
    TKyrLinkSpec spec("UDP:SERVER:4002:0001:QM");
    spec.Parse("UDP:192.0.2.5");
    EXPECT_FALSE(spec.ServerHost);
    EXPECT_EQ(spec.Model, "");
    EXPECT_EQ(spec.LinkId, 0);
    // A failed parse has to clear the result of the good line before it, or the old text would
    // still be printed.
    spec.Parse("garbage");
    EXPECT_FALSE(spec.Valid);
    EXPECT_EQ(spec.GetFullText(), "");
}

// Every valid line, printed canonically and parsed again, gives the same fields, and the
// canonical text is a fixed point.
TEST(KyrSpec, CanonicalTextRoundTrips) {
    // The loops below build 525 device lines, 1200 UDP lines and 24 simulated ones, 1749 in all.
    std::vector<std::string> lines;
    // A model without a baud gets ":115200" put before it, so that the model stays in the third
    // field.
    for (const char* kind : {"TTY", "USB", "tty"})
        for (const char* device : {"COM1", "com12", "/dev/ttyS3", "/dev/ttyUSB0", "myport",
                                   "/dev/serial/by-id/usb-x", ""})
            for (const char* baud : {"", ":9600", ":115200", ":1250000", ":0"})
                for (const char* model : {"", ":QM01", ":-", ":1234", ":qn0062"})
                    lines.push_back(std::string(kind) + ":" + device +
                                    (*baud || *model ? (*baud ? baud : ":115200") : "") + model);
    // An empty port or id string drops the whole field, and the later parts move up: "UDP:h" with
    // id ":0007" puts 0007 where the port belongs. That does no harm here, since the test compares
    // two parses and not the intended parts.
    for (const char* host : {"192.0.2.5", "MULTICAST", "multicast", "my-scope.local", "SERVER",
                             "MIRROR", "server.korvane.example", "h"})
        for (const char* port : {"", ":4001", ":4002", ":ffff", ":"})
            for (const char* id : {"", ":0000", ":0007", ":ABCD", ":"})
                for (const char* model : {"", ":-", ":QM.*", ":ABCD", ":1234", ":a:b"})
                    lines.push_back(std::string("UDP:") + host + port + id + model);
    for (const char* model : {"", "QM022600", "qn006220", "XX"})
        for (const char* ident : {"", ":ABCD1234", ":short"})
            for (const char* vendor : {"", ":VENDOR-1"})
                lines.push_back(std::string("NIL:") + model + ident + vendor);
    // Invalid lines are skipped, so the valid ones are counted. The final check wants more than
    // 874 of the 1749, or a parser that refused nearly everything would pass.
    int valid = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const TKyrLinkSpec spec(line);
        if (!spec.Valid) continue;
        ++valid;
        // The second parse starts from the printed text, so a field that the text leaves out must
        // come back through its default.
        const TKyrLinkSpec again(spec.GetFullText());
        EXPECT_EQ(Fields(again), Fields(spec)) << spec.GetFullText();
        EXPECT_EQ(again.GetFullText(), spec.GetFullText());
    }
    EXPECT_GT(valid, static_cast<int>(lines.size()) / 2);
}

// Models, idents, vendors and names drawn from an alphabet of the kind words, "-" and the other
// characters the parts take: every valid line keeps its kind and round-trips.
TEST(KyrSpec, LinesWithKindWordsInTheirFieldsRoundTrip) {
    // No piece holds a colon, a space or a "#", so a token cannot add a field or start a comment.
    // No sequence of them spells MULTICAST either, so a UDP line must keep the kind lkUDP.
    const std::vector<std::string> pieces = {"TTY", "USB", "UDP", "NIL", "tty", "nil",
                                             "-",   "_",   "QM",  "0",   "8",   "X"};
    std::mt19937 random(13);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), count(1, 4), form(0, 2);
    // Joins one to four pieces, so a token is not empty.
    const auto token = [&] {
        std::string text;
        for (size_t n = count(random); n > 0; --n)
            text += pieces[pick(random)];
        return text;
    };
    // Gives exactly eight characters, used for ident and vendor. Each pass adds at least one
    // character, so the loop ends, and the surplus is cut off.
    const auto eight = [&] {
        std::string text;
        while (text.size() < 8)
            text += token();
        return text.substr(0, 8);
    };
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        TKyrLinkKind kind;
        switch (form(random)) {
        case 0:
            kind = i % 2 ? lkUSB : lkSerial;
            // Every third line has a real device path in place of a token. Every fifth has no
            // baud, which puts the token right after the device, where digits such as "80" can be
            // taken for a baud.
            line = std::string(i % 2 ? "USB:" : "TTY:") + (i % 3 ? token() : "/dev/ttyS1") +
                   (i % 5 ? ":9600" : "") + ":" + token();
            break;
        case 1:
            kind = lkUDP;
            line = "UDP:" + token() + ":4002:0007:" + token();
            break;
        default:
            kind = lkSimulated;
            // Both endings give an eight-character model, and "QM0108UD" mixes letters into the
            // digits.
            line = "NIL:QM0108" + std::string(i % 2 ? "03" : "UD") + ":" + eight() + ":" + eight();
            break;
        }
        SCOPED_TRACE(line);
        const TKyrLinkSpec spec(line);
        if (!spec.Valid) continue;
        // The kind has to come from the first word, even if the fields after it contain "UDP" or
        // "NIL".
        EXPECT_EQ(spec.Kind, kind);
        const TKyrLinkSpec again(spec.GetFullText());
        EXPECT_EQ(Fields(again), Fields(spec)) << spec.GetFullText();
        EXPECT_EQ(again.GetFullText(), spec.GetFullText());
    }
}

// Lines made of the parser's own characters in random order never raise, and the valid ones
// among them still round-trip.
TEST(KyrSpec, RandomLinesNeverRaise) {
    // Repeated characters are drawn more often; the four colons make lines with several fields
    // likely.
    const std::string alphabet = "TTYUSBUDPNILCOMttyusb:::: #/dev/S0123456789abcdefxQMN.-_";
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 40);
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        for (size_t n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        // A third of the lines get a kind word in front, as random characters seldom start with
        // one and most lines would be refused at once.
        if (i % 3 == 0) line = std::string(i % 2 ? "UDP:" : "TTY:") + line;
        SCOPED_TRACE(line);
        // An exception thrown by the constructor fails the test, so malformed input has to be
        // reported through Valid.
        const TKyrLinkSpec spec(line);
        if (!spec.Valid) {
            EXPECT_EQ(spec.GetFullText(), "");
            continue;
        }
        const TKyrLinkSpec again(spec.GetFullText());
        EXPECT_EQ(Fields(again), Fields(spec)) << spec.GetFullText();
    }
}
