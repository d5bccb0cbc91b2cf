/*
 * Decodes a device's 13-byte hardware record into texts and numbers and decides whether a firmware
 * file fits the device. Construct has to run first: it normalizes the bytes into hard_ and derives
 * the texts in inf_ from them. The other methods read one of the two, so hard_ must not change
 * without inf_ being rebuilt.
 */
#include "model/Device.h"

#include "core/Helpers.h"

#include <cstring>

namespace {

std::string Hex2(unsigned char b) {
  std::string s;
  s += static_cast<char>(nibble2ascii(static_cast<unsigned char>(b >> 4)));
  // The whole byte is passed, so the second digit depends on nibble2ascii using the low four bits
  // only.
  s += static_cast<char>(nibble2ascii(b));
  return s;
}

std::string Hex1(unsigned char b) { return std::string(1, static_cast<char>(nibble2ascii(b))); }

// Numbers are not padded and the year is printed as sent: 1, 1, 19 gives "1/1/19".
std::string Date(unsigned char d, unsigned char m, unsigned char y) {
  return iToS(static_cast<int>(d)) + "/" + iToS(static_cast<int>(m)) + "/" + iToS(static_cast<int>(y));
}

struct ModelRow {
  unsigned char code;
  const char* name;
};
// CDevProfile::ParseJSON uses these names to select a model, and CheckFirmwareFile looks for them
// in file names, so a changed name affects both.
const ModelRow kModels[] = {
    {0x30, "Cedar"},   {0x31, "Cedar4B"},  {0x40, "Alder4"},  {0x41, "Alder4B"}, {0x42, "Birch4"},
    {0x43, "AlderX"},  {0x44, "Alder425"}, {0x45, "AlderB25"}, {0x50, "Rowan"},  {0x51, "Rowan4B"},
    {0x60, "Larch"},   {0x61, "Hazel"},    {0x70, "Alder5"},  {0x71, "Alder5C"}, {0x72, "Birch5"},
    {0x80, "Maple4B"},
};

}  // namespace

bool CDevice::Construct(_TOrselHard record, int length) {
  unsigned char bytes[kRecordSize];
  // Copies the full record; the other overload then applies the length limit.
  std::memcpy(bytes, &record, kRecordSize);
  return Construct(bytes, length);
}

bool CDevice::Construct(const unsigned char* bytes, int length) {
  unsigned char rec[kRecordSize] = {};
  // Clamped to 0..13: 20 becomes 13 and -1 becomes 0.
  int n = length < 0 ? 0 : (length > kRecordSize ? kRecordSize : length);
  if (bytes == nullptr) n = 0;
  if (n > 0) std::memcpy(rec, bytes, static_cast<size_t>(n));
  // Bytes 8 to 12 are the boot fields. They are replaced as a block, so a 10-byte record loses the
  // boot version bytes it did bring. The minor is 0x20, not 20, because Hex2 prints it as "20".
  if (n < kRecordSize || rec[8] == 0xFF || rec[9] == 0xFF) {
    rec[8] = 2;
    rec[9] = 0x20;
    rec[10] = 1;
    rec[11] = 1;
    rec[12] = 19;
  }
  std::memcpy(&hard_, rec, kRecordSize);

  inf_.model = GetPanelDescr(hard_.tdevice);
  inf_.version = Hex1(hard_.fwMajor) + "." + Hex2(hard_.fwMinor);
  inf_.fwDate = Date(hard_.fwDay, hard_.fwMonth, hard_.fwYear);
  inf_.hardId = Hex2(hard_.hardId);
  inf_.flashId = Hex2(hard_.flashSize);
  inf_.bootVersion = Hex1(hard_.bootMajor) + "." + Hex2(hard_.bootMinor);
  inf_.bootDate = Date(hard_.bootDay, hard_.bootMonth, hard_.bootYear);
  return true;
}

std::string CDevice::GetPanelDescr(unsigned char code) {
  for (const auto& r : kModels)
    if (r.code == code) return r.name;
  return "Alder4";
}

std::string CDevice::GetVersionFW() const { return Hex1(hard_.fwMajor) + Hex2(hard_.fwMinor); }

std::string CDevice::GetBootVersionFW() const { return Hex1(hard_.bootMajor) + Hex2(hard_.bootMinor); }

int CDevice::GetIntVersionFW() const { return sToI(GetVersionFW()); }

int CDevice::GetIntBootVersionFW() const { return sToI(GetBootVersionFW()); }

// The most significant part comes first, so later dates compare greater: 1/1/19 gives 190101.
int CDevice::GetIntDateFW() const { return hard_.fwYear * 10000 + hard_.fwMonth * 100 + hard_.fwDay; }

int CDevice::GetIntBootDateFW() const { return hard_.bootYear * 10000 + hard_.bootMonth * 100 + hard_.bootDay; }

int CDevice::GetEventQueueSize() const {
  // The cases are decimal, whereas the flash id text is hex: code 20 is shown there as "14". Code
  // 21 takes the default.
  switch (hard_.flashSize) {
    case 20: return 0x9000;
    case 22: return 0x1F000;
    case 23: return 0x37000;
    case 24: return 0x4F000;
    case 25: return 0x9F000;
    default: return 0xF000;
  }
}

int CDevice::GetUpdFwAddress() const {
  // Each listed address lies inside its chip: code 20 means 0x100000 bytes, above 0xC0000. The
  // default fits code 21, with 0x200000 bytes.
  switch (hard_.flashSize) {
    case 20: return 0xC0000;
    case 22: return 0x380000;
    case 23: return 0x700000;
    case 24: return 0xF00000;
    case 25: return 0x1F00000;
    default: return 0x180000;
  }
}

std::string CDevice::GetDevInfo() const {
  return "Device   : " + inf_.model + "\r" + "soft ver : " + inf_.version + "\r" + "soft date: " + inf_.fwDate + "\r" +
         "hard id  : " + inf_.hardId + "\r" + "flash id : " + inf_.flashId + "\r" + "boot ver : " + inf_.bootVersion +
         "\r" + "boot date: " + inf_.bootDate + "\n";
}

std::string CDevice::GetDevRev() const {
  return "FW:" + inf_.version + " " + inf_.fwDate + " B:" + inf_.hardId + " F:" + inf_.flashId;
}

bool CDevice::CheckFirmwareFile(std::string name, std::string& message) const {
  const std::string dev = GetVersionFW();
  std::string file;
  // Takes the three characters after the first "V0": "Alder4_V0230.bin" gives "230". Without that
  // mark file stays empty and no version step can match.
  const size_t v0 = name.find("V0");
  if (v0 != std::string::npos) file = name.substr(v0 + 2, 3);

  if (name.find(dev) == std::string::npos) {
    // Written before the step table is consulted, so it remains set even when the step is allowed;
    // message means something only on false.
    message = "Version compatibility ERROR!";
    // Pairs of device version and file version. From 220 both 210 and 230 are allowed, but 230 to
    // 210 is refused. 240 has no row, so such a device needs a name containing "240".
    static const char* const kSteps[][2] = {{"206", "210"}, {"210", "220"}, {"220", "210"},
                                            {"220", "230"}, {"230", "240"}, {"230", "220"}};
    bool allowed = false;
    if (v0 != std::string::npos)
      for (const auto& s : kSteps)
        if (dev == s[0] && file == s[1]) allowed = true;
    if (!allowed) return false;
  }

  // Reached only after the version test has passed. Names containing "Birch" or "AlderX" are
  // accepted for every model code.
  if (name.find(GetPanelDescr(hard_.tdevice)) != std::string::npos || name.find("Birch") != std::string::npos ||
      name.find("AlderX") != std::string::npos)
    return true;
  message = "Device ERROR!";
  return false;
}
