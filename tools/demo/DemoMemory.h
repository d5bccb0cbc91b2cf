// The demo device's memory: what the demo installation holds, so that a user who receives from
// the demo device finds the installation's own values and a verify passes.
#pragma once

#include <string>

namespace sim {
class SimDevice;
}

namespace demo {

// The demo device's serial number as it travels in frames (also the demo installation's "SN").
inline constexpr const char* kSerial = "0012A3F4";
// The IMEI of the demo device's modem.
inline constexpr const char* kImei = "354672100839156";

// Writes every key value of the installation file into the device's memory at the key's device
// address (RAM or flash, as the program reads the key), over an erased image, and gives the
// device the installation's session key. The key "SN" becomes the device's serial number key: the
// device answers under the serial number it holds, now and after each apply or save of its
// parameters. False, with the reason, when the file cannot be read.
bool LoadInstallation(sim::SimDevice& device, const std::string& path, std::string* why);

}  // namespace demo
