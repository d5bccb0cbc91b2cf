/*
 * Plays the far end of a bridged line by hooking into the command set and the device's command
 * channel. Stream bytes from the tool reach OnStream, which adds echo frames to the reply, while
 * Command parses text lines that change the echo or send unasked frames through SendLineEvents and
 * SendStreams. The echo settings are shared between these paths and guarded by m_.
 */
#include "tools/simdevice/SimBridge.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

constexpr uint8_t kCommandAnswer = 0x60 | kCrcFlag | kNeedAck;

bool StreamType(long v) { return v == SimBridge::kComStream || v == SimBridge::kTunnelStream; }

}  // namespace

// Both hooks capture this, so the bridge must stay in place while they are installed. The earlier
// command extension is kept and gets each line that Command answers with an empty string.
SimBridge::SimBridge(SimDevice& device, SimCommands& commands) : device_(device), commands_(commands) {
  commands_.SetStreamHook([this](SimDevice& d, const Frame& f, Reply& r) { OnStream(d, f, r); });
  previousExtension_ = device_.GetCommandExtension();
  device_.SetCommandExtension([this](const std::string& line) {
    std::string reply = Command(line);
    if (reply.empty() && previousExtension_) reply = previousExtension_(line);
    return reply;
  });
}

// Puts back the extension found at construction, so bridges stacked on one device must go in
// reverse order. The stream hook is simply cleared.
SimBridge::~SimBridge() {
  commands_.SetStreamHook(nullptr);
  device_.SetCommandExtension(previousExtension_);
}

void SimBridge::SetEcho(bool on, uint8_t type, int frames) {
  std::lock_guard<std::mutex> g(m_);
  echo_ = on;
  // Any type other than the two stream types falls back to the tunnel stream.
  echoType_ = StreamType(type) ? type : kTunnelStream;
  echoFrames_ = frames < 1 ? 1 : frames;
}

void SimBridge::OnStream(SimDevice& d, const Frame& f, Reply& r) {
  bool on;
  uint8_t type;
  int frames;
  {
    // The settings are copied under the lock, so one echo uses a consistent set and the frames are
    // built without holding it.
    std::lock_guard<std::mutex> g(m_);
    on = echo_;
    type = echoType_;
    frames = echoFrames_;
  }
  if (!on || f.payload.empty()) return;
  // The frames of one echo go out back to back in the answer's single write.
  const size_t n = f.payload.size();
  // No more parts than bytes, so no echo frame is empty: 2 bytes with 4 frames asked give 2
  // frames.
  const size_t parts = std::min(n, static_cast<size_t>(frames));
  size_t off = 0;
  for (size_t i = 0; i < parts; ++i) {
    // The first n % parts frames take one byte more: 7 bytes in 3 frames go out as 3, 2 and 2.
    const size_t len = n / parts + (i < n % parts ? 1 : 0);
    const Bytes piece(f.payload.begin() + static_cast<long>(off), f.payload.begin() + static_cast<long>(off + len));
    r.frames.push_back(d.BuildAnswer(static_cast<uint8_t>(type | kCrcFlag), piece, f));
    off += len;
  }
}

void SimBridge::SendLineEvents(const std::vector<uint8_t>& codes) {
  Bytes all;
  // These frames answer no request, so a default frame stands in for one.
  Frame none;
  for (uint8_t code : codes) {
    const Bytes frame = device_.BuildAnswer(kCommandAnswer, {0x00, code}, none);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  device_.SendRaw(all);
}

void SimBridge::SendStreams(uint8_t type, const std::vector<Bytes>& payloads) {
  Bytes all;
  Frame none;
  for (const Bytes& p : payloads) {
    // Only the high nibble of the type is kept; the flag bits are set here.
    const Bytes frame = device_.BuildAnswer(static_cast<uint8_t>((type & 0xF0) | kCrcFlag), p, none);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  device_.SendRaw(all);
}

const char* SimBridge::CommandHelp() {
  return "bridges:\n"
         "  lines CODE...        line events in one write (1 up, 8 down, 10 up, 11 down, 15 ring)\n"
         "  streams TYPE HEX...  stream frames of TYPE (70 or A0) in one write\n"
         "  bridgeecho on|off [TYPE [N]]  stream bytes come back as N frames of TYPE\n";
}

std::string SimBridge::Command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  auto number = [](const std::string& text, int base, long& v) {
    char* end = nullptr;
    v = std::strtol(text.c_str(), &end, base);
    // The whole word must be a number, so "12x" and an empty word are refused.
    return !text.empty() && end && *end == '\0';
  };
  std::string word;
  long v = 0;
  if (cmd == "lines") {
    std::vector<uint8_t> codes;
    while (in >> word) {
      if (!number(word, 10, v) || v < 0 || v > 255) return "ERR lines CODE...";
      codes.push_back(static_cast<uint8_t>(v));
    }
    if (codes.empty()) return "ERR lines CODE...";
    // Sent only after every code has parsed, so a bad one sends nothing.
    SendLineEvents(codes);
    return "OK";
  }
  if (cmd == "streams") {
    if (!(in >> word) || !number(word, 16, v) || !StreamType(v)) return "ERR streams 70|A0 HEX...";
    const uint8_t type = static_cast<uint8_t>(v);
    std::vector<Bytes> payloads;
    while (in >> word) {
      Bytes b;
      if (!FromHex(word, b)) return "ERR bytes";
      payloads.push_back(b);
    }
    if (payloads.empty()) return "ERR streams 70|A0 HEX...";
    SendStreams(type, payloads);
    return "OK";
  }
  if (cmd == "bridgeecho") {
    in >> word;
    if (word != "on" && word != "off") return "ERR bridgeecho on|off [TYPE [N]]";
    const bool on = word == "on";
    // Words left out take these defaults, so "bridgeecho on" after "bridgeecho on 70 3" goes back
    // to one tunnel frame.
    uint8_t type = kTunnelStream;
    int frames = 1;
    if (in >> word) {
      if (!number(word, 16, v) || !StreamType(v)) return "ERR stream type 70 or A0";
      type = static_cast<uint8_t>(v);
      if (in >> word) {
        if (!number(word, 10, v) || v < 1 || v > 64) return "ERR frames 1 to 64";
        frames = static_cast<int>(v);
      }
    }
    SetEcho(on, type, frames);
    return "OK";
  }
  // Empty means the line is not ours, which lets the constructor's handler try the previous
  // extension.
  return "";
}

}  // namespace sim
