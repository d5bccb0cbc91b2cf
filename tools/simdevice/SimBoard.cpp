/*
 * Turns a set of board values into the byte layout of the device's RAM. Passing and Failing supply
 * the values, and Load encodes each one and writes it at its fixed address.
 */
#include "tools/simdevice/SimBoard.h"

namespace sim {

namespace {

// Low byte first; signed values arrive cast to unsigned, so -300 is stored as D4 FE.
Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// A 16-byte text field, NUL-padded.
Bytes Text16(const std::string& text) {
  // Text beyond 16 characters is cut, and a full 16 leaves no NUL at the end.
  Bytes b(16, 0);
  for (size_t i = 0; i < text.size() && i < b.size(); ++i) b[i] = static_cast<uint8_t>(text[i]);
  return b;
}

}  // namespace

BoardValues ProductionBoard::Passing() { return BoardValues(); }

// Serial number, IMEI and radio code keep their defaults.
BoardValues ProductionBoard::Failing() {
  BoardValues v;
  v.firmware = "board rev a";  // the match is case-sensitive
  v.supplyVoltage = 980;
  v.tamper = 0;
  v.gsm = 3;
  v.wifi = 0;
  v.proximity = 9;
  v.batteryCurrent = -300;
  v.sensor1 = 900;
  v.sensor3 = 180;
  return v;
}

bool ProductionBoard::Load(SimDevice& device, const BoardValues& v) {
  bool ok = true;
  // The write stands before "&& ok", so the remaining values are still written after one fails.
  ok = device.WriteRam(kSerial, v.serial) && ok;
  ok = device.WriteRam(kImei, Text16(v.imei)) && ok;
  ok = device.WriteRam(kFirmware, Text16(v.firmware)) && ok;
  ok = device.WriteRam(kSupply, U16(v.supplyVoltage)) && ok;
  ok = device.WriteRam(kTamper, {v.tamper}) && ok;
  ok = device.WriteRam(kGsm, {v.gsm}) && ok;
  ok = device.WriteRam(kWifi, {v.wifi}) && ok;
  ok = device.WriteRam(kProximity, U16(v.proximity)) && ok;
  ok = device.WriteRam(kBattery, U16(static_cast<uint16_t>(v.batteryCurrent))) && ok;
  ok = device.WriteRam(kSensor1, U16(static_cast<uint16_t>(v.sensor1))) && ok;
  ok = device.WriteRam(kSensor3, {v.sensor3}) && ok;
  ok = device.WriteRam(kRadio, {v.radioQuality}) && ok;
  return ok;
}

}  // namespace sim
