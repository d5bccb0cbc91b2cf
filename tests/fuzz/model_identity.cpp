// Device identity records of any length and content (the establish answer's record): decoded
// within the record, and every text derived from it stays printable and bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDevice device;
  if (!device.Construct(data, static_cast<int>(size))) return 0;
  std::string all = device.GetId() + device.GetVersion() + device.GetFwDate() + device.GetBootVersion() +
                    device.GetVersionFW() + device.GetBootVersionFW() + device.GetDevInfo() + device.GetDevRev();
  if (all.size() > 4096) std::abort();
  device.GetIntVersionFW();
  device.GetIntBootVersionFW();
  device.GetIntDateFW();
  device.GetIntBootDateFW();
  device.GetEventQueueSize();
  device.GetUpdFwAddress();
  std::string message;
  device.CheckFirmwareFile(device.GetId() + "-" + device.GetVersionFW() + ".bin", message);
  device.CheckFirmwareFile(std::string(reinterpret_cast<const char*>(data), size > 40 ? 40 : size), message);
  return 0;
}
