// The identity a device reports when a session starts (its hardware record) and what is derived
// from it: the model name, version and date texts, the flash-size dependent numbers and the check
// whether a firmware file may be written to the device.
#pragma once

#include <string>

// The hardware record, 13 bytes, one byte per field, in device order.
struct _TOrselHard {
  unsigned char tdevice;    // model code
  unsigned char fwMajor;    // firmware version, major (low nibble)
  unsigned char fwMinor;    // firmware version, minor
  unsigned char fwDay, fwMonth, fwYear;
  unsigned char hardId;     // hardware id
  unsigned char flashSize;  // flash size code: the chip holds 2^code bytes
  unsigned char bootMajor, bootMinor;
  unsigned char bootDay, bootMonth, bootYear;
};
static_assert(sizeof(_TOrselHard) == 13, "the hardware record is 13 bytes");

// The seven identity texts.
struct TDevInf {
  std::string model;        // model name
  std::string version;      // firmware version H.LL
  std::string fwDate;       // d/m/y
  std::string hardId;       // two hex digits
  std::string flashId;      // flash size code, two hex digits
  std::string bootVersion;  // H.LL
  std::string bootDate;     // d/m/y
};

class CDevice {
 public:
  static constexpr int kRecordSize = 13;

  // Fill the record from the bytes received and derive the texts; always true. Only the first
  // `length` bytes (at most 13) are read; bytes that did not arrive are 0, and a record without
  // its boot loader part (shorter than 13 bytes, or boot version bytes 0xFF) gets the default boot
  // version 2.20 of 1/1/19.
  bool Construct(_TOrselHard record, int length);
  bool Construct(const unsigned char* bytes, int length);

  // Model name of a model code; an unknown code names the model of code 0x40.
  static std::string GetPanelDescr(unsigned char code);

  std::string GetId() const { return inf_.model; }
  std::string GetVersion() const { return inf_.version; }
  std::string GetFwDate() const { return inf_.fwDate; }
  std::string GetBootVersion() const { return inf_.bootVersion; }
  TDevInf GetDevInf() const { return inf_; }
  const _TOrselHard& GetRecord() const { return hard_; }

  std::string GetVersionFW() const;      // HLL, as "230"
  std::string GetBootVersionFW() const;  // HLL
  int GetIntVersionFW() const;           // HLL read as a decimal number
  int GetIntBootVersionFW() const;
  int GetIntDateFW() const;              // year*10000 + month*100 + day
  int GetIntBootDateFW() const;

  int GetEventQueueSize() const;  // by flash size code
  int GetUpdFwAddress() const;    // by flash size code

  // Seven lines "Device   : ...", the first six ended by "\r", the last by "\n".
  std::string GetDevInfo() const;
  // "FW:<version> <date> B:<hard id> F:<flash id>"
  std::string GetDevRev() const;

  // Whether a firmware file may be written to this device; on false `message` holds the reason
  // ("Version compatibility ERROR!" or "Device ERROR!").
  bool CheckFirmwareFile(std::string name, std::string& message) const;

 private:
  _TOrselHard hard_{};
  TDevInf inf_;
};
