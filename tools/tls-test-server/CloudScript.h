// A cloud account as the cloud server's request endpoint serves it: the login ("getcount": the
// device count and a level), device lists ten at a time (all devices, or those of one group), a
// search by alias, a device's installation record ("open"), and uploads ("save", taken). Requests are read with a small parser of our own (flat objects of string
// members), so the browser's request writer is checked by code that does not share it.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/tls-test-server/TlsTestServer.h"

namespace tlstest {

struct CloudDevice {
  std::string sn;
  std::string name;   // the alias
  std::string group;
  std::string lastPoll;
  std::string lastEvent;
  int tdevice = 64;   // the demo model's device type
  int fwh = 2, fwl = 0x30;  // -1 leaves the member out
  double batt = NAN;  // NaN leaves the member out
  double ac = NAN;
};

class CloudAccount {
 public:
  static constexpr int kPage = 10;

  // `n` devices: serial numbers "0A0B0000" + i in hex, aliases "Device <i>", groups "A" and "B"
  // in turn, battery and mains levels.
  static CloudAccount Generated(int n);

  std::vector<CloudDevice> devices;
  int privLevel = 4;  // what a login is granted
  // Records the "open" request gives, by serial number; a device without one gets a record made
  // from its entry (demo model, its alias as installation name).
  std::map<std::string, std::string> records;

  // The answer to one request line; an error object for an unknown operation.
  std::string Answer(const std::string& requestLine) const;
  // A reply that reads the request line, records it, sends the answer and closes.
  Reply AsReply() const;

  // The string members of a flat JSON object (nested values are skipped); empty when the text
  // is no object.
  static std::map<std::string, std::string> RequestMembers(const std::string& line);
  // The record "open" gives for a device without one of its own.
  static std::string RecordOf(const CloudDevice& device);
  // The "devices" answer for a run of devices.
  static std::string DeviceList(const std::vector<const CloudDevice*>& devices);
};

}  // namespace tlstest
