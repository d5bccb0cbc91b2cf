/*
 * Keeps a device's state as flat byte records, one fixed-size slot per zone, output and area plus
 * one system block. Data comes in two ways: UpdateFromRawMem copies whole blocks out of a memory
 * image, once their address and length have been set, and parseDevStPkt writes single bytes from a
 * short packet. The getters decode the same arrays on every call, so they show whichever write
 * came last. The counts only limit which records some accessors accept; the arrays keep their full
 * size.
 */
#include "model/Status.h"

#include "core/Helpers.h"

#include <cstdio>
#include <cstring>

CStatus::CStatus(unsigned char deviceType) {
  switch (deviceType) {
    case 0x30: case 0x31: case 0x40: case 0x41: case 0x45: case 0x50:
    case 0x51: case 0x60: case 0x70: case 0x71: case 0x80:
      numAreas_ = 8;
      numZones_ = 64;
      break;
    default:
      numAreas_ = 1;
      numZones_ = 2;
      break;
  }
}

void CStatus::Clear() {
  numZones_ = 16;
  numAreas_ = 4;
  punterEvents_ = 0;
}

bool CStatus::SetNumAreas(int n) {
  if (n < 0) return false;
  // There is no upper limit here, which is why GetAreaSt checks kMaxAreas as well as the count.
  numAreas_ = n;
  return true;
}

void CStatus::SetStEeprom(int block, const std::string& address) {
  if (block >= 0 && block < 5) blockAddr_[static_cast<size_t>(block)] = address;
}

std::string CStatus::GetStEeprom(int block) const {
  if (block < 0 || block >= 5) return std::string();
  return blockAddr_[static_cast<size_t>(block)];
}

void CStatus::SetStMemLen(int block, int length) {
  if (block >= 0 && block < 5) blockLen_[static_cast<size_t>(block)] = length;
}

int CStatus::GetStMemLen(int block) const {
  if (block < 0 || block >= 5) return 0;
  return blockLen_[static_cast<size_t>(block)];
}

uint16_t CStatus::GetZoneFlags(int zone) const {
  // The bound is the record capacity, not the zone count, so a zone past the count can be read
  // here while ZoneBit refuses it. The flags are little-endian: bytes 0x12 0x01 give 0x0112.
  if (zone < 0 || zone >= kMaxZones) return 0;
  const unsigned char* z = &zones_[static_cast<size_t>(zone) * kZoneSize];
  return static_cast<uint16_t>(z[0] | z[1] << 8);
}

bool CStatus::ZoneBit(int zone, unsigned bit) const {
  if (!ZoneInUse(zone)) return false;
  return (GetZoneFlags(zone) & bit) != 0;
}

bool CStatus::SetZoneBit(int zone, unsigned bit) {
  if (!ZoneInUse(zone)) return false;
  unsigned char* z = &zones_[static_cast<size_t>(zone) * kZoneSize];
  // The bit is ORed in, so the zone's other flags stay; this method cannot clear a bit.
  const unsigned w = (z[0] | z[1] << 8) | bit;
  z[0] = static_cast<unsigned char>(w & 0xFF);
  z[1] = static_cast<unsigned char>(w >> 8);
  return true;
}

int CStatus::GetAreaSt(int area) const {
  if (area < 0 || area >= numAreas_ || area >= kMaxAreas) return 0;
  return areas_[static_cast<size_t>(area) * kAreaSize];
}

bool CStatus::GetOutSt(int output) const {
  // The output count starts at 0, so outputs read as off until SetNumOuts has raised it.
  if (output < 0 || output >= numOuts_ || output >= kMaxOutputs) return false;
  return (outs_[static_cast<size_t>(output) * kOutSize] & 0x01) != 0;
}

bool CStatus::SetAreaSt(uint16_t value) {
  sys_[SYS_AREA_SUMMARY] = static_cast<unsigned char>(value & 0xFF);
  return true;
}

void CStatus::SetDev(const std::string& model, const std::string& version, const std::string& date,
                     const std::string& hardId) {
  devModel_ = model;
  devVersion_ = version;
  devDate_ = date;
  devHardId_ = hardId;
}

std::string CStatus::GetDate() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", sys_[SYS_DAY], sys_[SYS_DAY + 1], sys_[SYS_DAY + 2]);
  return buf;
}

std::string CStatus::GetTime() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", sys_[SYS_HOUR], sys_[SYS_HOUR + 1], sys_[SYS_HOUR + 2]);
  return buf;
}

bool CStatus::parseDevStPkt(const unsigned char* data, int length) {
  if (data == nullptr) return length <= 0;
  int n = length;
  const unsigned char* p = data;
  while (n > 0) {
    if (n < 2) return false;  // a tag without its length byte
    const unsigned char tag = p[0];
    const int len = p[1];
    // The length byte counts itself but not the tag, so an element takes len + 1 bytes and carries
    // len - 1 of data. For F8 03 05 01, len is 3, areas 0 and 1 get 05 and 01, and the next
    // element starts 4 bytes on.
    if (len < 2 || len > n - 1) return false;
    switch (tag) {
      case ST_TAG_SYS: {
        if (n < 8) return false;
        const unsigned char* d = p + 2;
        sys_[0x4E] = d[0];
        sys_[0x4B] = d[1];
        sys_[0x4C] = d[2];
        sys_[0x4D] = d[3];
        sys_[0x4F] = d[4];
        sys_[0x53] = d[5];
        p += 8;
        n -= 8;
        break;
      }
      case ST_TAG_SYSEXT: {
        if (n < 16) return false;
        const unsigned char* d = p + 2;
        sys_[0x4E] = d[0];
        sys_[0x00] = d[3];
        sys_[0x01] = d[4];
        sys_[0x02] = d[5];
        sys_[SYS_COMM_PATHS] = d[6];
        sys_[0x50] = d[12];
        sys_[0x51] = d[13];
        p += 16;
        n -= 16;
        break;
      }
      case ST_TAG_AREAS:
      case ST_TAG_OUTPUTS:
      case ST_TAG_ZONES: {
        const unsigned char* d = p + 2;
        for (int i = 0; i < len - 1; ++i) {
          const size_t k = static_cast<size_t>(i);
          if (tag == ST_TAG_AREAS) {
            if (i < kMaxAreas) areas_[k * kAreaSize] = d[i];
          } else if (tag == ST_TAG_OUTPUTS) {
            if (i < kMaxOutputs) outs_[k * kOutSize] = d[i];
          } else if (i < kMaxZones) {
            zones_[k * kZoneSize] = d[i];
            // The packet has one byte per zone, so the high flag byte is cleared rather than left
            // over from an earlier memory copy.
            zones_[k * kZoneSize + 1] = 0;
          }
        }
        p += len + 1;
        n -= len + 1;
        break;
      }
      default:
        // No other element is defined; skip it whole by its length byte.
        p += len + 1;
        n -= len + 1;
        break;
    }
  }
  return true;
}

void CStatus::UpdateFromRawMem(const unsigned char* image, int block, size_t imageSize) {
  if (image == nullptr || block < StBlockZones || block > StBlockSystem) return;
  const int offset = hToI(blockAddr_[static_cast<size_t>(block)]);
  const int length = blockLen_[static_cast<size_t>(block)];
  // The offset must lie below imageSize because the subtraction further down is unsigned and would
  // wrap.
  if (offset < 0 || length <= 0 || static_cast<size_t>(offset) >= imageSize) return;
  unsigned char* dest = nullptr;
  size_t room = 0;
  switch (block) {
    case StBlockZones: dest = zones_.data(); room = zones_.size(); break;
    case StBlockOutputs: dest = outs_.data(); room = outs_.size(); break;
    case StBlockAreas: dest = areas_.data(); room = areas_.size(); break;
    default: dest = sys_.data(); room = sys_.size(); break;
  }
  size_t n = static_cast<size_t>(length);
  // Example for zones: room is 256 * 12 = 3072, so a length of 4000 at offset 65000 of a
  // 65536-byte image is cut to 3072 and then to 536. Record bytes past the copy keep their old
  // values.
  if (n > room) n = room;
  if (n > imageSize - static_cast<size_t>(offset)) n = imageSize - static_cast<size_t>(offset);
  std::memcpy(dest, image + offset, n);
}
