/*
 * Checks the port and address lists offered for a link: the fixed defaults, and the USB serial
 * names found by scanning a directory. The scan runs on a temporary root, so the result doesn't
 * depend on the machine's devices.
 */
#include "link/KyrPorts.h"

#include "link/KyrSpec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

TEST(KyrPorts, DefaultLists) {
    std::string text;
    DefaultSerialPorts(text);
    EXPECT_EQ(text, "/dev/ttyS0,/dev/ttyS1,/dev/ttyS2,/dev/ttyS3");
    DefaultNetworkLinks(text);
    EXPECT_EQ(text.rfind("MULTICAST,", 0), 0u);
    EXPECT_NE(text.find(KyrServerAliases[1].HostName), std::string::npos);
    // Every offered address makes a valid UDP line.
    for (size_t at = 0, next; at < text.size(); at = next + 1) {
        // The last entry has no comma and ends at the text's length; the next start then lies
        // beyond it and ends the loop.
        next = text.find(',', at);
        if (next == std::string::npos) next = text.size();
        EXPECT_TRUE(TKyrLinkSpec("UDP:" + text.substr(at, next - at)).Valid);
    }
}

TEST(KyrPorts, ScansUsbSerialDevicesUnderTheGivenRoot) {
    const auto root =
        std::filesystem::temp_directory_path() / ("usb-serial-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    std::string text;
    ScanUSBSerialPorts(3, text, root.string());
    EXPECT_EQ(text, "/dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2");
    ScanUSBSerialPorts(0, text, root.string());
    EXPECT_EQ(text, "");
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "port0"})
        std::filesystem::create_directory(root / name);
    // With devices present, 0 means no limit; the names come sorted, and port0 is left out.
    ScanUSBSerialPorts(0, text, root.string());
    EXPECT_EQ(text, "/dev/ttyACM0,/dev/ttyUSB0,/dev/ttyUSB1");
    ScanUSBSerialPorts(2, text, root.string());
    EXPECT_EQ(text, "/dev/ttyACM0,/dev/ttyUSB0");
    ScanUSBSerialPorts(2, text, (root / "missing").string());
    EXPECT_EQ(text, "/dev/ttyUSB0, /dev/ttyUSB1");
    std::filesystem::remove_all(root);
}
