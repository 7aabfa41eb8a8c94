#pragma once
// The port names offered for serial, USB serial and network links.

#include <string>

// Where the USB serial driver lists its ports.
inline constexpr const char* UsbSerialDevices = "/sys/bus/usb-serial/devices/";

void DefaultSerialPorts(std::string& Text);
// The USB serial ports found under SysRoot, at most Max of them (all when Max < 1), sorted and
// comma-separated; with none found and Max > 0, the names /dev/ttyUSB0 to Max - 1.
void ScanUSBSerialPorts(int Max, std::string& Text, const std::string& SysRoot = UsbSerialDevices);
void DefaultNetworkLinks(std::string& Text);
