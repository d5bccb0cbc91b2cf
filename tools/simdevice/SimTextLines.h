// Text that the tool sends to the device outside any frame (a custom text line, an AT command),
// collected into lines as the device's text interpreter would see them. A line ends at LF or CR;
// the tool ends its lines with LF CR, so a pair of them ends one line and empty lines are not kept.
//
// It installs itself as the device's unframed sink for its lifetime; it must not outlive the
// device.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simdevice/SimDevice.h"

namespace sim {

class SimTextLines {
 public:
  explicit SimTextLines(SimDevice& device);
  ~SimTextLines();
  SimTextLines(const SimTextLines&) = delete;
  SimTextLines& operator=(const SimTextLines&) = delete;

  // Every line ended so far, oldest first, without its line end.
  std::vector<std::string> Lines() const;
  // Bytes of a line not ended yet.
  std::string Partial() const;
  // Every byte that arrived outside a frame, line ends included.
  std::string Raw() const;

 private:
  void Take(const uint8_t* bytes, size_t n);

  SimDevice& device_;
  mutable std::mutex m_;
  std::vector<std::string> lines_;
  std::string partial_;
  std::string raw_;
};

}  // namespace sim
