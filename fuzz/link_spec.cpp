// Link specification lines: parsing never raises, and the canonical text of a valid line parses
// back to the same fields and the same text.

#include "fuzz/Check.h"
#include "link/KyrSpec.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TKyrLinkSpec spec;
    static TKyrLinkSpec again;
    const std::string line(reinterpret_cast<const char*>(Data), Size);
    spec.Parse(line);
    if (!spec.Valid) {
        Check(spec.GetFullText().empty(), "an invalid line has a text",
              line + " -> " + spec.GetFullText());
        return 0;
    }
    const std::string text = spec.GetFullText();
    again.Parse(text);
    Check(again.Valid, "the canonical text does not parse", line + " -> " + text);
    Check(again.GetFullText() == text, "the canonical text changes",
          line + " -> " + again.GetFullText());
    Check(again.Kind == spec.Kind, "kind", line + " -> " + text);
    Check(again.Port == spec.Port, "port", line + " -> " + text);
    Check(again.Model == spec.Model, "model", line + " -> " + text);
    Check(again.Baud == spec.Baud, "baud", line + " -> " + text);
    // A parse sets only the fields of its kind; the others may keep an earlier line's values.
    switch (spec.Kind) {
    case lkSerial:
    case lkUSB:
        Check(again.Device == spec.Device, "device", line + " -> " + text);
        break;
    case lkUDP:
    case lkMulticast:
        Check(again.Host == spec.Host, "host", line + " -> " + text);
        Check(again.HostName == spec.HostName, "host name", line + " -> " + text);
        Check(again.LinkId == spec.LinkId, "link id", line + " -> " + text);
        Check(again.ServerHost == spec.ServerHost, "server host", line + " -> " + text);
        break;
    case lkSimulated:
        Check(again.Device == spec.Device, "device", line + " -> " + text);
        Check(again.Ident == spec.Ident, "ident", line + " -> " + text);
        Check(again.Vendor == spec.Vendor, "vendor", line + " -> " + text);
        break;
    }
    Check(again.GetShortText() == spec.GetShortText(), "short text", line + " -> " + text);
    return 0;
}
