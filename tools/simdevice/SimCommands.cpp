/*
 * Gives a simulated device its command set by registering handlers for five frame types and an
 * extension for the text command channel. The device hands a matching frame to its handler, which
 * fills in the reply: whether to refuse, and which answer frames to send. Command, stream and text
 * payloads are also recorded for later inspection. One mutex guards the settings, recordings and
 * state, since setters and getters may be called from other threads than the handlers. The state
 * listener is copied under that mutex and called after its release, because it may read the state
 * back through the getters.
 */
#include "tools/simdevice/SimCommands.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

constexpr uint8_t kCommandAnswer = 0x60 | kCrcFlag | kNeedAck;  // device answers ask for an ACK
constexpr uint8_t kCommandPlain = 0x60 | kCrcFlag;
constexpr uint8_t kStatusReport = 0x80 | kCrcFlag;
constexpr uint8_t kStream = 0xA0 | kCrcFlag;
constexpr int kSignaturesPerFrame = 64;
constexpr int kBeaconsPerFrame = 8;
constexpr uint32_t kSector = 4096;

// A value cut off by the end of the payload reads as 0 as a whole, so an arm or disarm command
// without both mask bytes touches no area.
uint16_t U16(const Bytes& p, size_t at) {
  return static_cast<uint16_t>(at + 1 < p.size() ? p[at] | (p[at + 1] << 8) : 0);
}

// Bytes past the end count as zero; the callers here check the payload length beforehand.
uint32_t U32(const Bytes& p, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < p.size(); ++i) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
  return v;
}

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A nibble from A to F counts as 0, so the byte 0x1F reads as 10.
int DecimalDigit(uint8_t nibble) { return nibble <= 9 ? nibble : 0; }

}  // namespace

// The two read handlers replace the ones the device installs for itself, which lets OnRead shape
// the answers; memory writes (0x20 and 0x10) stay with the device. The lambdas hold this, so the
// destructor has to take them out again.
SimCommands::SimCommands(SimDevice& device) : device_(device) {
  for (int i = 0; i < kAreas; ++i) areas_[i] = 0x01;  // in use, disarmed
  device_.SetHandler(0x60, [this](SimDevice& d, const Frame& f, Reply& r) { OnCommand(d, f, r); });
  device_.SetHandler(0xA0, [this](SimDevice& d, const Frame& f, Reply& r) { OnStream(d, f, r); });
  device_.SetHandler(0xD0, [this](SimDevice& d, const Frame& f, Reply& r) { OnText(d, f, r); });
  device_.SetHandler(0x40, [this](SimDevice& d, const Frame& f, Reply& r) { OnRead(d, f, r, true); });
  device_.SetHandler(0x30, [this](SimDevice& d, const Frame& f, Reply& r) { OnRead(d, f, r, false); });
  device_.SetCommandExtension([this](const std::string& line) { return Command(line); });
}

SimCommands::~SimCommands() {
  // Handlers that leave the reply untouched take over. The device's own memory read handlers are
  // not put back, so reads return no data from here on.
  auto ackOnly = [](SimDevice&, const Frame&, Reply&) {};
  for (uint8_t t : {0x60, 0xA0, 0xD0, 0x40, 0x30}) device_.SetHandler(t, ackOnly);
  device_.SetCommandExtension(nullptr);
}

const char* SimCommands::CommandHelp() {
  return "command set:\n"
         "  establish N          result byte of the establish answer (default 1)\n"
         "  reports on|off       status reports after area, zone and output commands\n"
         "  shape in|reversed|foreign|gap  how memory reads are answered\n"
         "  echo on|off          stream frames are echoed back\n"
         "  line N               send the line event N (10 up, 11 down, 1 connected, 15 ring)\n"
         "  beacons N            N beacon records (MAC 00 00 00 00 00 i, RSSI -i)\n"
         "  stream HEX           send stream bytes\n"
         "  orders               the orders received so far\n"
         "  nobypass N on|off    bypass orders for zone N (0-based) are refused\n";
}

// An empty result tells the device that the line was not handled, and it then replies with its own
// error. That also covers a known word with a bad value: "establish 300" fails the range check,
// matches nothing below and ends at the empty return.
std::string SimCommands::Command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, arg;
  in >> cmd >> arg;
  auto number = [&](long& v) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal, so 16, 0x10 and 020 are equal. The
    // whole word must be consumed, so "12x" is no number.
    v = std::strtol(arg.c_str(), &end, 0);
    return !arg.empty() && end && *end == '\0';
  };
  long v = 0;
  if (cmd == "establish" && number(v) && v >= 0 && v <= 255) {
    SetEstablishResult(static_cast<uint8_t>(v));
    return "OK";
  }
  if ((cmd == "reports" || cmd == "echo") && (arg == "on" || arg == "off")) {
    if (cmd == "reports") SetStatusReports(arg == "on");
    else SetStreamEcho(arg == "on");
    return "OK";
  }
  if (cmd == "shape") {
    if (arg == "in") SetReadShape(ReadShape::InOrder);
    else if (arg == "reversed") SetReadShape(ReadShape::Reversed);
    else if (arg == "foreign") SetReadShape(ReadShape::ForeignFirst);
    else if (arg == "gap") SetReadShape(ReadShape::Gap);
    else return "ERR shape in|reversed|foreign|gap";
    return "OK";
  }
  if (cmd == "line" && number(v) && v >= 0 && v <= 255) {
    SendLineEvent(static_cast<uint8_t>(v));
    return "OK";
  }
  if (cmd == "beacons" && number(v) && v >= 0 && v <= 1024) {
    std::vector<Bytes> records;
    for (long i = 0; i < v; ++i) {
      Bytes r(16, 0);
      // The index is cut to one byte, so record 256 has the same address as record 0.
      r[5] = static_cast<uint8_t>(i);
      // The negative value is stored in two's complement: i = 5 gives 0xFB. The mask keeps it
      // within 0 to -127, so i = 128 starts again at 0.
      r[13] = static_cast<uint8_t>(-static_cast<int>(i & 0x7F));
      records.push_back(r);
    }
    SetBeacons(records);
    return "OK";
  }
  if (cmd == "stream") {
    // The bytes come from a single word; anything after a blank is ignored.
    Bytes b;
    if (!FromHex(arg, b)) return "ERR bytes";
    SendStream(b);
    return "OK";
  }
  if (cmd == "nobypass" && number(v) && v >= 0 && v < kZones) {
    std::string onoff;
    in >> onoff;
    if (onoff != "on" && onoff != "off") return "ERR nobypass N on|off";
    RefuseBypass(static_cast<int>(v), onoff == "on");
    return "OK";
  }
  if (cmd == "orders") {
    std::string out = "OK";
    for (const Bytes& o : Orders()) out += " " + ToHex(o.data(), o.size());
    return out;
  }
  return "";
}

// Bytes 8 and 9 (0x02, 0x21) read as 221 in WordWise, so flash signatures are word-wise unless the
// device is given another identity.
Bytes SimCommands::DefaultIdentity() { return {0x40, 0x02, 0x30, 29, 10, 20, 0x01, 0x16, 0x02, 0x21, 3, 5, 21}; }

void SimCommands::SetEstablishResult(uint8_t result) {
  std::lock_guard<std::mutex> g(m_);
  establishResult_ = result;
}

void SimCommands::SetStatusReports(bool on) {
  std::lock_guard<std::mutex> g(m_);
  statusReports_ = on;
}

void SimCommands::SetBeacons(const std::vector<Bytes>& records) {
  std::lock_guard<std::mutex> g(m_);
  beacons_ = records;
}

void SimCommands::SetReadShape(ReadShape shape) {
  std::lock_guard<std::mutex> g(m_);
  shape_ = shape;
}

void SimCommands::SetStreamEcho(bool on) {
  std::lock_guard<std::mutex> g(m_);
  streamEcho_ = on;
}

void SimCommands::SetStreamHook(StreamHook hook) {
  std::lock_guard<std::mutex> g(m_);
  streamHook_ = std::move(hook);
}

// The getters return copies made under the lock, so the caller can walk through them while frames
// go on arriving.
std::vector<Bytes> SimCommands::Commands() const {
  std::lock_guard<std::mutex> g(m_);
  return commands_;
}

std::vector<Bytes> SimCommands::Orders() const {
  std::lock_guard<std::mutex> g(m_);
  return orders_;
}

Bytes SimCommands::StreamIn() const {
  std::lock_guard<std::mutex> g(m_);
  return streamIn_;
}

std::vector<std::string> SimCommands::Texts() const {
  std::lock_guard<std::mutex> g(m_);
  return texts_;
}

// An index out of range returns 0, which cannot be told from an element whose byte is 0.
uint8_t SimCommands::Area(int i) const {
  std::lock_guard<std::mutex> g(m_);
  return i >= 0 && i < kAreas ? areas_[i] : 0;
}

uint8_t SimCommands::Output(int i) const {
  std::lock_guard<std::mutex> g(m_);
  return i >= 0 && i < kOutputs ? outputs_[i] : 0;
}

uint8_t SimCommands::Zone(int i) const {
  std::lock_guard<std::mutex> g(m_);
  return i >= 0 && i < kZones ? zones_[i] : 0;
}

// The listener is called after the inner block has released the mutex: the mutex is not recursive,
// and a listener using the getters would otherwise block itself. It is told even when the value is
// the same as before, but not when the index is out of range.
void SimCommands::SetState(uint8_t* bytes, int count, int i, uint8_t value) {
  std::function<void()> tell;
  {
    std::lock_guard<std::mutex> g(m_);
    if (i < 0 || i >= count) return;
    bytes[i] = value;
    tell = listener_;
  }
  if (tell) tell();
}

void SimCommands::SetArea(int i, uint8_t state) { SetState(areas_, kAreas, i, state); }
void SimCommands::SetOutput(int i, uint8_t state) { SetState(outputs_, kOutputs, i, state); }
void SimCommands::SetZone(int i, uint8_t flags) { SetState(zones_, kZones, i, flags); }

// The refusal covers restoring as well as bypassing, because OnCommand tests it before it looks at
// the value. A bypass already set stays as it is.
void SimCommands::RefuseBypass(int zone, bool refuse) {
  std::lock_guard<std::mutex> g(m_);
  if (zone >= 0 && zone < kZones) refusedBypass_[zone] = refuse;
}

void SimCommands::SetStateListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> g(m_);
  listener_ = std::move(listener);
}

void SimCommands::SendLineEvent(uint8_t code) { device_.SendUnsolicited(0x60, {0x00, code}); }

// The empty request stands in for the one an answer would refer to. The frame goes through the
// device's outbox to the link and pty connections, not to one peer.
void SimCommands::SendStream(const Bytes& bytes) {
  Frame none;
  device_.SendRaw(device_.BuildAnswer(kStream, bytes, none));
}

// For the bytes 01 02 03 the byte-wise sum is 6. Word-wise, the pair (1, 2) adds 1 + 512 + 1 + 2 =
// 516 and the last byte adds 3 + 3, giving 522. A 4096-byte sector of 0xFF gives 0xF000 byte-wise
// and 0xE800 word-wise; the 32-bit sum has ample room for either before it is cut to 16 bits.
uint16_t SimCommands::Signature(const Bytes& bytes, bool wordWise) {
  uint32_t sum = 0;
  if (!wordWise) {
    for (uint8_t b : bytes) sum += b;
  } else {
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const uint32_t lo = bytes[i];
      const uint32_t hi = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      sum += lo + 256 * hi + lo + hi;
    }
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

// A record too short to hold the version counts as byte-wise.
bool SimCommands::WordWise(const Bytes& identity) const {
  // Boot version H.LL from record bytes 8 and 9, read as the number HLL.
  if (identity.size() < 10) return false;
  // The version is packed decimal: 0x02, 0x21 gives 221 and is word-wise, while 0x02, 0x11 gives
  // 211 and is still byte-wise.
  const int v = DecimalDigit(identity[8] & 0x0F) * 100 + DecimalDigit(identity[9] >> 4) * 10 +
                DecimalDigit(identity[9] & 0x0F);
  return v > 211;
}

// Each block is a tag, a length one larger than its number of state bytes (9, 9 and 65) and the
// state bytes, 86 bytes in all. It takes no lock, so the caller must hold the mutex, as OnCommand
// does.
Bytes SimCommands::StatusReport() const {
  Bytes p;
  p.push_back(0xF8);
  p.push_back(static_cast<uint8_t>(kAreas + 1));
  p.insert(p.end(), areas_, areas_ + kAreas);
  p.push_back(0xFB);
  p.push_back(static_cast<uint8_t>(kOutputs + 1));
  p.insert(p.end(), outputs_, outputs_ + kOutputs);
  p.push_back(0xFC);
  p.push_back(static_cast<uint8_t>(kZones + 1));
  p.insert(p.end(), zones_, zones_ + kZones);
  return p;
}

// Runs inside the device's Respond. A payload is recorded before its length or content is checked,
// so refused commands also appear in Commands(); an empty one is refused without a record.
void SimCommands::OnCommand(SimDevice& d, const Frame& f, Reply& r) {
  const Bytes& p = f.payload;
  if (p.empty()) {
    r.ack = Reply::Ack::Nak;
    return;
  }
  std::unique_lock<std::mutex> g(m_);
  commands_.push_back(p);
  bool changed = false;
  switch (p[0]) {
    case 0x00: {  // order
      orders_.push_back(p);
      // An order without a code is still recorded, but as code 0 it matches none of the cases
      // below.
      const uint8_t order = p.size() > 1 ? p[1] : 0;
      if (order == 10) r.frames.push_back(d.BuildAnswer(kCommandAnswer, {0x00, 10}, f));  // COM open: line up
      if (order == 11) r.frames.push_back(d.BuildAnswer(kCommandAnswer, {0x00, 11}, f));  // COM close: line down
      if (order == 1) r.frames.push_back(d.BuildAnswer(kCommandAnswer, {0x00, 1}, f));    // modem call: connected
      // Apply (9) or save to flash (27) of the parameters: from now on it answers under the serial
      // number they hold. This request's ACK still carries the old one.
      if (order == 9 || order == 27) d.TakeSerialFromKey();
      break;
    }
    case 0x03: {  // bypass zone: value, zone
      if (p.size() < 3) {
        r.ack = Reply::Ack::Nak;
        return;
      }
      const int zone = p[2];
      // A zone number of 64 or more is not refused: it changes nothing, yet is acknowledged and
      // answered with a report.
      if (zone < kZones && refusedBypass_[zone]) {
        r.ack = Reply::Ack::Nak;
        return;
      }
      // The tool's Omit and Restore both send the value 1: the zone's bypass turns over (a
      // bypassed zone is restored, any other is bypassed). A value of 0 only restores.
      if (zone < kZones)
        zones_[zone] = static_cast<uint8_t>(p[1] && !(zones_[zone] & 0x10) ? (zones_[zone] | 0x10) : (zones_[zone] & ~0x10));
      changed = true;
      // The report is built after the change, so it already shows the new state.
      if (statusReports_) r.frames.push_back(d.BuildAnswer(kStatusReport, StatusReport(), f));
      break;
    }
    case 0x04:
    case 0x05: {  // arm / disarm the areas of a bit mask
      // The mask is sent low byte first: 04 05 00 has mask 5 and arms areas 0 and 2. The whole
      // state byte is replaced, including bits that SetArea may have set.
      const uint16_t mask = U16(p, 1);
      for (int i = 0; i < kAreas; ++i)
        if (mask & (1u << i)) areas_[i] = p[0] == 0x04 ? 0x03 : 0x01;
      changed = true;
      if (statusReports_) r.frames.push_back(d.BuildAnswer(kStatusReport, StatusReport(), f));
      break;
    }
    case 0x06:
    case 0x07: {  // output on / off
      if (p.size() < 2) {
        r.ack = Reply::Ack::Nak;
        return;
      }
      if (p[1] < kOutputs) outputs_[p[1]] = p[0] == 0x06 ? 0x01 : 0x00;
      changed = true;
      if (statusReports_) r.frames.push_back(d.BuildAnswer(kStatusReport, StatusReport(), f));
      break;
    }
    case 0x08: {  // establish
      // The device's identity wins over the default one. It follows the result byte whatever that
      // byte is.
      Bytes identity = d.GetIdentity();
      if (identity.empty()) identity = DefaultIdentity();
      Bytes answer{establishResult_};
      answer.insert(answer.end(), identity.begin(), identity.end());
      r.frames.push_back(d.BuildAnswer(kCommandAnswer, answer, f));
      break;
    }
    case 0x0B: {  // flash signatures: count, address
      if (p.size() < 6) {
        r.ack = Reply::Ack::Nak;
        return;
      }
      Bytes identity = d.GetIdentity();
      if (identity.empty()) identity = DefaultIdentity();
      const bool wordWise = WordWise(identity);
      // A count of 0 yields no answer frame. The largest count, 255, yields four frames with 64,
      // 64, 64 and 63 signatures.
      const int count = p[1];
      const uint32_t address = U32(p, 2);
      Bytes sigs;
      for (int i = 0; i < count; ++i) {
        Bytes sector = d.ReadFlash(address + static_cast<uint32_t>(i) * kSector, kSector);
        // ReadFlash returns nothing for a range that is not wholly in the image, so a sector only
        // partly covered also counts as erased.
        if (sector.empty()) sector.assign(kSector, 0xFF);  // erased flash outside the image
        const uint16_t s = Signature(sector, wordWise);
        sigs.push_back(static_cast<uint8_t>(s));
        sigs.push_back(static_cast<uint8_t>(s >> 8));
        if (static_cast<int>(sigs.size()) == 2 * kSignaturesPerFrame || i == count - 1) {
          r.frames.push_back(d.BuildAnswer(kCommandPlain, sigs, f));
          sigs.clear();
        }
      }
      break;
    }
    case 0x0E: {  // beacon status
      Bytes chunk;
      // Twenty records go out as frames of 8, 8 and 4; without records there is no answer frame.
      for (size_t i = 0; i < beacons_.size(); ++i) {
        chunk.insert(chunk.end(), beacons_[i].begin(), beacons_[i].end());
        if ((i + 1) % kBeaconsPerFrame == 0 || i + 1 == beacons_.size()) {
          r.frames.push_back(d.BuildAnswer(kCommandPlain, chunk, f));
          chunk.clear();
        }
      }
      break;
    }
    default:  // events, firmware action, wave recording, Modbus, RPC: recorded and acknowledged
      break;
  }
  if (!changed) return;
  // Copy first, then unlock: another thread may replace listener_ once the mutex is free. The
  // device's own lock is still held here when the command came in through Respond.
  std::function<void()> tell = listener_;
  g.unlock();
  if (tell) tell();
}

void SimCommands::OnStream(SimDevice& d, const Frame& f, Reply& r) {
  std::lock_guard<std::mutex> g(m_);
  streamIn_.insert(streamIn_.end(), f.payload.begin(), f.payload.end());
  // The plain echo answers whatever a hook (the bridge's far end) left unanswered.
  const size_t before = r.frames.size();
  // The hook runs with the mutex held.
  if (streamHook_) streamHook_(d, f, r);
  if (streamEcho_ && r.frames.size() == before) r.frames.push_back(d.BuildAnswer(kStream, f.payload, f));
}

void SimCommands::OnText(SimDevice&, const Frame& f, Reply&) {
  std::lock_guard<std::mutex> g(m_);
  texts_.emplace_back(f.payload.begin(), f.payload.end());
}

// A request is a four-byte address and a two-byte length, low bytes first. The answer is first cut
// into frames in address order and then rearranged by the chosen shape.
void SimCommands::OnRead(SimDevice& d, const Frame& f, Reply& r, bool ram) {
  if (f.payload.size() < 6) {
    r.ack = Reply::Ack::Nak;
    return;
  }
  const uint32_t address = U32(f.payload, 0);
  const size_t len = static_cast<size_t>(f.payload[4] | (f.payload[5] << 8));
  const Bytes bytes = ram ? d.ReadRam(address, len) : d.ReadFlash(address, len);
  // A range outside the image comes back empty and is refused. A length of 0 passes and is
  // answered with one frame holding just the address.
  if (bytes.size() != len) {
    r.ack = Reply::Ack::Nak;
    return;
  }
  ReadShape shape;
  {
    std::lock_guard<std::mutex> g(m_);
    shape = shape_;
  }
  const uint8_t type = static_cast<uint8_t>((ram ? 0x20 : 0x10) | kCrcFlag);
  const size_t chunk = static_cast<size_t>(std::max(1, d.GetAnswerChunk()));
  std::vector<Bytes> frames;
  size_t off = 0;
  do {
    // With a chunk of 256, a read of 600 bytes gives frames of 256, 256 and 88 bytes, at offsets
    // 0, 256 and 512.
    const size_t n = std::min(chunk, len - off);
    Bytes p;
    PutU32(p, address + static_cast<uint32_t>(off));
    p.insert(p.end(), bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + n));
    frames.push_back(d.BuildAnswer(type, p, f));
    off += n;
  } while (off < len);
  switch (shape) {
    case ReadShape::InOrder:
      break;
    case ReadShape::Reversed:
      std::reverse(frames.begin(), frames.end());
      break;
    case ReadShape::ForeignFirst: {
      // An answer for an address outside the request comes first.
      Bytes p;
      PutU32(p, address + static_cast<uint32_t>(len) + 0x1000);
      p.insert(p.end(), {0xEE, 0xEE, 0xEE, 0xEE});
      frames.insert(frames.begin(), d.BuildAnswer(type, p, f));
      break;
    }
    case ReadShape::Gap:
      // The second frame is dropped, so the hole lies between frames that do arrive. Answers of
      // one or two frames stay complete.
      if (frames.size() > 2) frames.erase(frames.begin() + 1);
      break;
  }
  r.frames = std::move(frames);
}

}  // namespace sim
