/*
 * Splits the bytes that a SimDevice hands over outside its frames into lines, and keeps an
 * undivided copy beside them. Take is the installed sink; it and the getters share one mutex, so
 * each getter returns a consistent snapshot.
 */
#include "tools/simdevice/SimTextLines.h"

namespace sim {

SimTextLines::SimTextLines(SimDevice& device) : device_(device) {
  device_.SetUnframedSink([this](const uint8_t* bytes, size_t n) { Take(bytes, n); });
}

// The sink's lambda holds this, so it is taken out before the members go away.
SimTextLines::~SimTextLines() { device_.SetUnframedSink(nullptr); }

void SimTextLines::Take(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> g(m_);
  raw_.append(reinterpret_cast<const char*>(bytes), n);
  for (size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\n' || c == '\r') {
      if (!partial_.empty()) lines_.push_back(partial_);
      partial_.clear();
    } else {
      partial_ += c;
    }
  }
}

std::vector<std::string> SimTextLines::Lines() const {
  std::lock_guard<std::mutex> g(m_);
  return lines_;
}

std::string SimTextLines::Partial() const {
  std::lock_guard<std::mutex> g(m_);
  return partial_;
}

std::string SimTextLines::Raw() const {
  std::lock_guard<std::mutex> g(m_);
  return raw_;
}

}  // namespace sim
