// A board on the production line, as the production test model (tests/fixtures/model/
// Prodboard-100.xml) lays out its memory: the board's own serial number and IMEI, a firmware
// text, measured values (supply voltage, tamper input, Gsm and Wifi levels, proximity, battery
// current, two sensors) and an informational code, all in RAM. A passing board holds every
// checked value inside its limits; a failing one holds every checked value outside them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/simdevice/SimDevice.h"

namespace sim {

struct BoardValues {
  Bytes serial = {0xD4, 0xC3, 0xB2, 0xA1};  // little-endian: the serial number A1B2C3D4
  std::string imei = "356938035643809";
  std::string firmware = "BOARD REV A";     // must hold "REV"
  uint16_t supplyVoltage = 1380;            // 1150..1450
  uint8_t tamper = 1;                       // 1..1 (re-read after activation)
  uint8_t gsm = 22;                         // 10..31
  uint8_t wifi = 20;                        // 10..31
  uint16_t proximity = 1200;                // 100..4000
  int16_t batteryCurrent = -12;             // -50..50
  int16_t sensor1 = 215;                    // -100..600
  uint8_t sensor3 = 45;                     // 0..100
  uint8_t radioQuality = 7;                 // informational
};

class ProductionBoard {
 public:
  // RAM addresses of the model's keys.
  static constexpr uint32_t kSN = 0x0000;         // nibble8, written by the tool
  static constexpr uint32_t kAppID = 0x0004;      // nibble4
  static constexpr uint32_t kCDD = 0x0006;        // uint8, the board version
  static constexpr uint32_t kClock = 0x0100;      // nibble14, the device clock
  static constexpr uint32_t kSerial = 0x0200;     // nibble8
  static constexpr uint32_t kImei = 0x0210;       // string (16)
  static constexpr uint32_t kFirmware = 0x0230;   // string (16)
  static constexpr uint32_t kSupply = 0x0250;     // uint16
  static constexpr uint32_t kTamper = 0x0252;     // uint8
  static constexpr uint32_t kGsm = 0x0253;        // uint8
  static constexpr uint32_t kWifi = 0x0254;       // uint8
  static constexpr uint32_t kProximity = 0x0256;  // uint16
  static constexpr uint32_t kBattery = 0x0258;    // int16
  static constexpr uint32_t kSensor1 = 0x025A;    // int16
  static constexpr uint32_t kSensor3 = 0x025C;    // uint8
  static constexpr uint32_t kRadio = 0x025E;      // uint8
  static constexpr uint32_t kEnd = 0x0300;        // the board's memory ends below this

  static BoardValues Passing();
  static BoardValues Failing();
  // Writes the values into the device's RAM (which must reach kEnd); false when it does not.
  static bool Load(SimDevice& device, const BoardValues& values);
};

}  // namespace sim
