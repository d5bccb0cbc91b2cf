#include "tools/demo/DemoMemory.h"

#include <algorithm>

#include "model/Model.h"
#include "model/ProfileKey.h"
#include "session/DeviceOps.h"
#include "session/Pelmora.h"
#include "tools/simdevice/SimDevice.h"

namespace demo {

namespace {

constexpr size_t kRamSize = 0x10000;
// Flash size code 22 of the identity, erased up to the end of the firmware update area (1 MB from
// 0x380000): the event ring fits, and an image written from the window lands and reads back.
constexpr size_t kFlashSize = 0x480000;

void Put(sim::Bytes& image, uint32_t address, const unsigned char* bytes, size_t n) {
  if (address > image.size() || n > image.size() - address) return;  // outside the device's memory
  std::copy(bytes, bytes + n, image.begin() + address);
}

}  // namespace

bool LoadInstallation(sim::SimDevice& device, const std::string& path, std::string* why) {
  Cpelmora session(nullptr);
  std::string file = path;
  if (!session.OpenProfile(file)) {
    if (why) *why = session.GetLastError();
    return false;
  }
  sim::Bytes ram(kRamSize, 0x00), flash(kFlashSize, 0xFF);
  CModel* model = session.profile.GetControlPanel();
  for (int i = 0; model && i < model->GetNumpKeys(); ++i) {
    CProfileKey* key = model->GetpKey(i);
    const int length = key ? key->GetValLength() : 0;
    if (!key || key->GetAddress().empty() || length < 1) continue;
    const uint32_t address = devops::HexAddress(key->GetAddress());
    // The program reads every key that is not in flash from RAM.
    const bool inFlash = key->GetTypeConDir() == CProfileKey::ADDR_FLASH;
    Put(inFlash ? flash : ram, address, key->GetVal(), static_cast<size_t>(length));
  }
  device.SetRam(0, ram);
  device.SetFlash(0, flash);
  device.SetSessionKey(session.SessionKey());
  // The serial number travels in frames in the order the key keeps it in memory.
  CProfileKey* sn = model ? model->GetpKeyById("SN") : nullptr;
  if (sn && !sn->GetAddress().empty() && sn->GetTypeConDir() != CProfileKey::ADDR_FLASH) {
    device.SetSerialKey(devops::HexAddress(sn->GetAddress()));
    device.TakeSerialFromKey();
  }
  return true;
}

}  // namespace demo
