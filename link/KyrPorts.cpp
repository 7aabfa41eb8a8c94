/*
 * Builds comma-separated lists of port and host names; the USB list comes from a directory scan,
 * with numbered names made up when the scan finds nothing.
 */
#include "link/KyrPorts.h"

#include "link/KyrSpec.h"

#include <algorithm>
#include <filesystem>
#include <vector>

void DefaultSerialPorts(std::string& Text) {
    Text = "/dev/ttyS0,/dev/ttyS1,/dev/ttyS2,/dev/ttyS3";
}

void ScanUSBSerialPorts(int Max, std::string& Text, const std::string& SysRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable directory only sets ec, which ends the loop without throwing.
    for (std::filesystem::directory_iterator it(SysRoot, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("tty", 0) == 0) names.push_back("/dev/" + name);
    }
    // Sorting comes before the cut because directory order is unspecified. The order is textual:
    // ttyUSB10 precedes ttyUSB2, so Max 2 would keep ttyUSB10.
    std::sort(names.begin(), names.end());
    if (Max > 0 && names.size() > static_cast<size_t>(Max)) names.resize(static_cast<size_t>(Max));
    Text.clear();
    if (names.empty()) {
        for (int i = 0; i < Max; ++i)
            Text += (i ? ", /dev/ttyUSB" : "/dev/ttyUSB") + std::to_string(i);
        return;
    }
    for (size_t i = 0; i < names.size(); ++i)
        Text += (i ? "," : "") + names[i];
}

void DefaultNetworkLinks(std::string& Text) {
    Text = "MULTICAST,192.168.1.80,192.168.0.80," + KyrServerAliases[0].HostName + "," +
           KyrServerAliases[1].HostName;
}
