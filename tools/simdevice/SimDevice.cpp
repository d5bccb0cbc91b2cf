/*
 * Simulates a device that speaks a framed protocol over TCP or a pty, with faults that can be
 * switched on. One thread runs Loop, which polls the connections; Serve cuts the incoming bytes
 * into frames, Respond checks a frame and calls the handler for its type, and the answers are
 * written at once or queued in later_. Other threads do not write to connections: they leave bytes
 * in outbox_ or set closeAll_, then wake the loop. The recursive mutex guards the settings, memory
 * images and counters, while conns_ and later_ belong to the loop thread once it runs, so
 * listeners and the pty are opened before Start.
 */
#include "tools/simdevice/SimDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/Helpers.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// A partial frame older than this is dropped (the tool's own inter-character limits are 70 ms
// on serial links and 500 ms on network links).
constexpr int kGapResetMs = 1000;
// Largest length field taken as a frame; anything above is noise and reception resyncs.
constexpr size_t kMaxLenField = 1024;
// Bounds the record of received frames; the oldest one makes room for the next.
constexpr size_t kMaxKeptRequests = 4096;

// There is no bounds check here: the caller must have made sure that four bytes are present.
uint32_t U32(const Bytes& p, size_t at) {
  return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
         (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}

void PutU32(Bytes& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Port 0 lets the system choose a free port, which BoundPort then finds out. SO_REUSEADDR allows a
// quick restart on the same port while old connections are still winding down. The socket does not
// block, so an accept for a client that has already gone cannot hold up the loop.
int ListenLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  SetNonBlocking(fd);
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

}  // namespace

// One open channel. It lives on the heap behind a unique_ptr, so the plain pointers to it in Loop
// and in later_ stay valid while conns_ grows. The pty's descriptor is shared with ptyMaster_ and
// is closed there.
struct SimDevice::Conn {
  enum class Kind { Link, Pty, Control };
  int fd = -1;
  Kind kind = Kind::Link;
  // Bytes received on a link or pty that do not yet make a whole frame.
  Bytes rx;
  Clock::time_point lastByte = Clock::now();
  // Set after a 16-byte ACK or NAK without CRC flag: the two bytes in trailer may still follow it
  // on the wire, and Serve then skips them.
  bool trailerPending = false;
  uint8_t trailer[2] = {0, 0};
  std::string line;
  // The descriptor is closed but the object stays until the end of the loop pass, since pointers
  // to it may still be in use.
  bool dead = false;
};

SimDevice::SimDevice() {
  // Without this, writing to a connection the peer has closed would end the whole process; now the
  // write fails and WriteAll reports it. The setting applies to the entire program.
  std::signal(SIGPIPE, SIG_IGN);
  // RAM starts as 64 KiB of zeros and flash as 1 MiB of 0xFF, the erased state.
  ram_.bytes.assign(0x10000, 0);
  flash_.bytes.assign(0x100000, 0xFF);
  // Handlers are keyed by the upper four bits of the flags byte: 0x40 and 0x30 read RAM and flash,
  // 0x20 and 0x10 write them.
  handlers_[0x40] = [](SimDevice& d, const Frame& f, Reply& r) { d.HandleMemory(f, r, true, true); };
  handlers_[0x30] = [](SimDevice& d, const Frame& f, Reply& r) { d.HandleMemory(f, r, false, true); };
  handlers_[0x20] = [](SimDevice& d, const Frame& f, Reply& r) { d.HandleMemory(f, r, true, false); };
  handlers_[0x10] = [](SimDevice& d, const Frame& f, Reply& r) { d.HandleMemory(f, r, false, false); };
}

SimDevice::~SimDevice() {
  // The thread must have ended before the descriptors it polls are closed.
  Stop();
  for (auto& c : conns_) {
    // The pty connection's descriptor is ptyMaster_, which the list below closes; closing it here
    // too would close it twice.
    if (c->kind != Conn::Kind::Pty && c->fd >= 0) close(c->fd);
  }
  for (int fd : {tcpListen_, ctlListen_, ptyMaster_, ptySlave_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// ---------------------------------------------------------------- state

bool SimDevice::SetSerial(const std::string& hex8) {
  Bytes b;
  if (hex8.size() != 8 || !FromHex(hex8, b)) return false;
  std::lock_guard<std::recursive_mutex> lock(m_);
  std::memcpy(sn_, b.data(), 4);
  return true;
}

std::string SimDevice::GetSerial() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return ToHex(sn_, 4);
}

void SimDevice::SetSerialKey(uint32_t ramAddress) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  hasSerialKey_ = true;
  serialKey_ = ramAddress;
}

// Keeps the present serial number and returns false when no key address is set, when the key lies
// outside the RAM image, or when it holds four 0xFF bytes, which Respond takes as an address for
// every device.
bool SimDevice::TakeSerialFromKey() {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!hasSerialKey_ || !ram_.Contains(serialKey_, 4)) return false;
  const uint8_t* key = ram_.bytes.data() + (serialKey_ - ram_.base);
  if (key[0] == 0xFF && key[1] == 0xFF && key[2] == 0xFF && key[3] == 0xFF) return false;
  std::memcpy(sn_, key, 4);
  return true;
}

void SimDevice::SetSessionKey(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  KeyBytes(text, key_);
}

void SimDevice::SetIdentity(const Bytes& record) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  identity_ = record;
}

Bytes SimDevice::GetIdentity() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return identity_;
}

// Base and contents change under one lock, so no request sees the new base with the old bytes.
void SimDevice::SetRam(uint32_t base, const Bytes& bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  ram_.base = base;
  ram_.bytes = bytes;
}

void SimDevice::SetFlash(uint32_t base, const Bytes& bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  flash_.base = base;
  flash_.bytes = bytes;
}

// An empty result means that the range is not wholly inside the image; for n = 0 it says nothing.
Bytes SimDevice::ReadRam(uint32_t address, size_t n) const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!ram_.Contains(address, n)) return {};
  auto at = ram_.bytes.begin() + (address - ram_.base);
  return Bytes(at, at + static_cast<long>(n));
}

Bytes SimDevice::ReadFlash(uint32_t address, size_t n) const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!flash_.Contains(address, n)) return {};
  auto at = flash_.bytes.begin() + (address - flash_.base);
  return Bytes(at, at + static_cast<long>(n));
}

// The whole range is checked first, so a write that does not fit changes nothing.
bool SimDevice::WriteRam(uint32_t address, const Bytes& bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!ram_.Contains(address, bytes.size())) return false;
  std::copy(bytes.begin(), bytes.end(), ram_.bytes.begin() + (address - ram_.base));
  return true;
}

bool SimDevice::WriteFlash(uint32_t address, const Bytes& bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  if (!flash_.Contains(address, bytes.size())) return false;
  std::copy(bytes.begin(), bytes.end(), flash_.bytes.begin() + (address - flash_.base));
  return true;
}

// Lets a caller make several changes that a frame sees either all or not at all. As the lock is
// recursive, the work may call the device's own methods.
void SimDevice::Locked(const std::function<void()>& work) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  work();
}

void SimDevice::SetAnswerChunk(int bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  // At least 1, because HandleMemory advances by this amount and would loop forever on 0.
  chunk_ = bytes < 1 ? 1 : (bytes > 512 ? 512 : bytes);
}

int SimDevice::GetAnswerChunk() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return chunk_;
}

void SimDevice::SetEncryptAnswers(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  encrypt_ = on;
}

void SimDevice::SetAnswersNeedAck(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  answersNeedAck_ = on;
}

void SimDevice::SetHandler(uint8_t frameType, Handler handler) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  // Just the upper four bits select the handler, so 0x62 and 0x60 name the same entry. A handler
  // already registered for that type is replaced.
  handlers_[frameType & 0xF0] = std::move(handler);
}

Stats SimDevice::GetStats() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return stats_;
}

std::vector<Frame> SimDevice::Received() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return received_;
}

// ---------------------------------------------------------------- faults

void SimDevice::SetDelay(int ms) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  delayMs_ = ms < 0 ? 0 : ms;
}

void SimDevice::SetSilent(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  silent_ = on;
}

// Only requests that ask for an ACK use up the count; see Respond.
void SimDevice::NakNext(int count) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  nakNext_ = count < 0 ? 0 : count;
}

void SimDevice::FlipCrcNext(int count) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  flipNext_ = count < 0 ? 0 : count;
}

void SimDevice::SetSplit(int bytes, int gapMs) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  splitBytes_ = bytes < 0 ? 0 : bytes;
  splitGapMs_ = gapMs < 0 ? 0 : gapMs;
}

void SimDevice::SetAckTrailer(bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  ackTrailer_ = on;
}

// Queues the bytes for the loop thread, which writes them to the link and pty connections. They go
// out as they are, without framing or counting.
void SimDevice::SendRaw(const Bytes& bytes) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    outbox_.push_back(bytes);
  }
  Wake();
}

// Acts on link connections in the loop's next pass; the pty and the control connections stay open.
void SimDevice::CloseConnections() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    closeAll_ = true;
  }
  Wake();
}

void SimDevice::SendUnsolicited(uint8_t frameType, const Bytes& payload) {
  Bytes frame;
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    Frame none;
    // The lower four bits of the given type are discarded and replaced by the CRC and ACK request
    // flags.
    frame = BuildAnswer(static_cast<uint8_t>((frameType & 0xF0) | kCrcFlag | kNeedAck), payload, none);
    // Counted when queued, even if no connection is there to receive it.
    ++stats_.framesSent;
  }
  SendRaw(frame);
}

void SimDevice::SendTextLine(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0x0D);
  SendRaw(b);
}

void SimDevice::SendOverlong(uint16_t lenField) {
  // A 16-byte header with the length in bytes 4 and 5, low byte first. With 0xFFFF it announces
  // 65535 bytes, but the 64 filler bytes below are all that follow.
  Bytes f = {0x01, 0x62, 0x02, 0x00, static_cast<uint8_t>(lenField), static_cast<uint8_t>(lenField >> 8), 0, 0};
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    f.insert(f.end(), sn_, sn_ + 4);
  }
  f.insert(f.end(), {0x00, 0x00, 0x00, 0x00});
  f.insert(f.end(), 64, 0xEE);  // never SOH nor text: a receiver that resyncs drops them
  SendRaw(f);
}

// ---------------------------------------------------------------- protocol

Bytes SimDevice::BuildAnswer(uint8_t flags, const Bytes& payload, const Frame& request) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  Header h;
  h.flags = flags;
  if (encrypt_) h.flags |= kAesFlag | kCrcFlag;
  if (answersNeedAck_) h.flags |= kNeedAck;
  std::memcpy(h.sn, sn_, 4);
  h.hops = request.head.hops;
  h.seq = seq_;
  return Build(h, payload, key_);
}

// Called from the handlers under the lock that Respond holds, so it takes none itself. Reads are
// answered with data frames; a successful write adds no frame and leaves just the acknowledgement.
void SimDevice::HandleMemory(const Frame& req, Reply& reply, bool ram, bool read) {
  const MemoryImage& img = ram ? ram_ : flash_;
  const uint8_t answerType = ram ? 0x20 : 0x10;
  // A read needs a four-byte address and a two-byte length; a write needs the address, and the
  // rest is data.
  if (req.payload.size() < (read ? 6u : 4u)) {
    reply.ack = Reply::Ack::Nak;
    return;
  }
  const uint32_t address = U32(req.payload, 0);
  if (read) {
    const size_t len = static_cast<size_t>(req.payload[4] | (req.payload[5] << 8));
    if (!img.Contains(address, len)) {
      reply.ack = Reply::Ack::Nak;
      return;
    }
    size_t off = 0;
    // The body runs at least once, so a read of length 0 gets one frame with the address alone.
    // With chunk_ at 256, 600 bytes leave as 256, 256 and 88.
    do {
      const size_t n = std::min(static_cast<size_t>(chunk_), len - off);
      Bytes p;
      PutU32(p, address + static_cast<uint32_t>(off));
      const auto at = img.bytes.begin() + static_cast<long>(address - img.base + off);
      p.insert(p.end(), at, at + static_cast<long>(n));
      reply.frames.push_back(BuildAnswer(answerType | kCrcFlag, p, req));
      off += n;
    } while (off < len);
  } else {
    const size_t len = req.payload.size() - 4;
    MemoryImage& target = ram ? ram_ : flash_;
    // Refused as a whole when any part lies outside the image, before a byte is copied.
    if (!target.Contains(address, len)) {
      reply.ack = Reply::Ack::Nak;
      return;
    }
    std::copy(req.payload.begin() + 4, req.payload.end(), target.bytes.begin() + (address - target.base));
  }
}

// Answers a frame without any connection. Output meant for later and a request to close are
// dropped.
std::vector<Bytes> SimDevice::HandleFrame(const uint8_t* raw, size_t n) { return Respond(raw, n).now; }

void SimDevice::SetOutputFilter(OutputFilter filter) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  outputFilter_ = std::move(filter);
}

void SimDevice::SetUnframedSink(UnframedSink sink) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  unframedSink_ = std::move(sink);
}

// The checks run in a fixed order: length, damage, acknowledgements, address, silence. Just the
// frames that pass them all reach a handler. The lock is held throughout, including during the
// handler and the output filter.
Outgoing SimDevice::Respond(const uint8_t* raw, size_t n) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  Outgoing result;
  std::vector<Bytes>& out = result.now;
  if (n < 16) return result;
  Frame f;
  const ParseResult r = Parse(raw, n, key_, f);
  const uint8_t type = raw[1] & 0xF0;
  // A frame is for this device if it carries its serial number or four 0xFF bytes, which address
  // every device.
  auto ours = [&](const uint8_t* sn) {
    return std::memcmp(sn, sn_, 4) == 0 || (sn[0] == 0xFF && sn[1] == 0xFF && sn[2] == 0xFF && sn[3] == 0xFF);
  };
  // Raised before the handler runs, so answers built for this frame carry the new count.
  if (r == ParseResult::Ok) ++seq_;  // every frame it accepts, whatever it is and whoever it is for
  if (r != ParseResult::Ok) {
    ++stats_.badFrames;
    // A damaged request that asked for an ACK is answered with a NAK, so the tool tries again.
    if (r == ParseResult::BadCrc && !silent_ && type != 0xF0 && (raw[1] & kNeedAck) && ours(f.plain.data() + 8)) {
      // Acknowledgement frames are excluded above, so a damaged one is not answered with a NAK of
      // its own.
      out.push_back(BuildAckNak(f.plain.data(), false, ackTrailer_));
      ++stats_.naksSent;
    }
    return result;
  }
  if (type == 0xF0) {
    // The lowest flag bit tells an ACK (1) from a NAK (0).
    if (f.head.flags & 0x01) ++stats_.acksReceived;
    else ++stats_.naksReceived;
    return result;
  }
  if (!ours(f.head.sn)) {
    ++stats_.foreignFrames;
    return result;
  }
  ++stats_.framesReceived;
  if (received_.size() >= kMaxKeptRequests) received_.erase(received_.begin());
  received_.push_back(f);
  // The request is already counted and recorded, so a silent device still shows what it received.
  // The NAK and CRC fault counts are not used up.
  if (silent_) return result;

  const bool needAck = (f.head.flags & kNeedAck) != 0;
  Reply reply;
  // A request refused here does not reach its handler, so it changes no state, though it is in the
  // received list. Requests that want no ACK pass through and leave the count alone.
  if (nakNext_ > 0 && needAck) {
    --nakNext_;
    reply.ack = Reply::Ack::Nak;
  } else {
    auto h = handlers_.find(type);
    if (h != handlers_.end()) {
      Handler handler = h->second;  // a handler may replace itself
      handler(*this, f, reply);
    }
  }
  // The acknowledgement goes ahead of the answer frames.
  if (needAck && reply.ack != Reply::Ack::None) {
    const bool ack = reply.ack == Reply::Ack::Ack;
    out.push_back(BuildAckNak(f.plain.data(), ack, ackTrailer_));
    ++(ack ? stats_.acksSent : stats_.naksSent);
  }
  // A NAK drops the frames a handler had already added, also when the request asked for no ACK and
  // so gets nothing at all.
  if (reply.ack != Reply::Ack::Nak) {
    for (auto& fr : reply.frames) {
      // 18 bytes is a 16-byte header plus the CRC, whose last byte is damaged here. Frames without
      // a CRC are sent unchanged and do not use up the count.
      if (flipNext_ > 0 && fr.size() >= 18 && (fr[1] & kCrcFlag)) {
        --flipNext_;
        fr.back() ^= 0x01;
      }
      out.push_back(std::move(fr));
      ++stats_.framesSent;
    }
  }
  // The filter sees the complete result and can change frames, move them to a later time or ask
  // for the connection to be closed. Damaged, foreign and silenced frames have returned before
  // this point.
  if (outputFilter_) {
    OutputFilter filter = outputFilter_;  // a filter may replace itself
    filter(*this, f, result);
  }
  return result;
}

// ---------------------------------------------------------------- command channel

const char* SimDevice::CommandHelp() {
  return "commands (one per line, reply \"OK ...\" or \"ERR ...\"):\n"
         "  delay MS             wait MS before every answer\n"
         "  silence on|off       receive but never answer\n"
         "  nak N                NAK the next N requests that ask for an ACK\n"
         "  crcflip N            flip a CRC bit of the next N answer frames\n"
         "  split BYTES [GAPMS]  write answers in pieces (split 0: off)\n"
         "  ack 16|18            acknowledgement form\n"
         "  unsolicited TYPE [HEX]  send a frame of TYPE (hex) asking for an ACK\n"
         "  text LINE            send LINE and CR\n"
         "  overlong [LEN]       send a header announcing LEN (hex, default FFFF) bytes\n"
         "  encrypt on|off       encipher answers with the session key\n"
         "  answerack on|off     answer frames ask for an ACK\n"
         "  chunk N              data bytes per memory answer frame\n"
         "  sn HEX8              serial number (wire order)\n"
         "  key TEXT             session key text\n"
         "  ram ADDR HEX         write bytes into the RAM image (ADDR hex)\n"
         "  flash ADDR HEX       write bytes into the flash image\n"
         "  stats                counters\n"
         "  quit                 end the program\n";
}

// Arguments are read from the stream only after the command word has matched. A line whose
// argument does not fit falls through all the tests, is offered to the extension and finally gives
// the error.
std::string SimDevice::Command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  auto num = [&](long& v, int base) { return NextNumber(in, v, base); };
  auto onoff = [&](bool& v) {
    std::string t;
    in >> t;
    if (t == "on") v = true;
    else if (t == "off") v = false;
    else return false;
    return true;
  };
  long a = 0, b = 0;
  bool flag = false;
  if (cmd.empty()) return "ERR empty";
  if (cmd == "delay" && num(a, 10)) { SetDelay(static_cast<int>(a)); return "OK"; }
  if (cmd == "silence" && onoff(flag)) { SetSilent(flag); return "OK"; }
  if (cmd == "nak" && num(a, 10)) { NakNext(static_cast<int>(a)); return "OK"; }
  if (cmd == "crcflip" && num(a, 10)) { FlipCrcNext(static_cast<int>(a)); return "OK"; }
  if (cmd == "split" && num(a, 10)) {
    // The gap is optional and defaults to 10 ms.
    if (!num(b, 10)) b = 10;
    SetSplit(static_cast<int>(a), static_cast<int>(b));
    return "OK";
  }
  if (cmd == "ack" && num(a, 10) && (a == 16 || a == 18)) { SetAckTrailer(a == 18); return "OK"; }
  if (cmd == "unsolicited" && num(a, 16)) {
    std::string hex;
    std::getline(in, hex);
    Bytes p;
    if (!FromHex(hex, p)) return "ERR payload";
    SendUnsolicited(static_cast<uint8_t>(a), p);
    return "OK";
  }
  if (cmd == "text") {
    std::string rest;
    std::getline(in, rest);
    // Only the blank that separates the command is removed, so further leading blanks are sent as
    // part of the text.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    SendTextLine(rest);
    return "OK";
  }
  if (cmd == "overlong") {
    if (!num(a, 16)) a = 0xFFFF;
    SendOverlong(static_cast<uint16_t>(a));
    return "OK";
  }
  if (cmd == "encrypt" && onoff(flag)) { SetEncryptAnswers(flag); return "OK"; }
  if (cmd == "answerack" && onoff(flag)) { SetAnswersNeedAck(flag); return "OK"; }
  if (cmd == "chunk" && num(a, 10)) { SetAnswerChunk(static_cast<int>(a)); return "OK"; }
  if (cmd == "sn") {
    std::string t;
    in >> t;
    return SetSerial(t) ? "OK" : "ERR serial number";
  }
  if (cmd == "key") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    SetSessionKey(rest);
    return "OK";
  }
  if ((cmd == "ram" || cmd == "flash") && num(a, 16)) {
    std::string hex;
    std::getline(in, hex);
    Bytes p;
    if (!FromHex(hex, p)) return "ERR bytes";
    std::lock_guard<std::recursive_mutex> lock(m_);
    MemoryImage& img = cmd == "ram" ? ram_ : flash_;
    // The sign is tested before the cast, which would turn a negative number into a large address.
    if (a < 0 || !img.Contains(static_cast<uint32_t>(a), p.size())) return "ERR outside the image";
    std::copy(p.begin(), p.end(), img.bytes.begin() + (static_cast<uint32_t>(a) - img.base));
    return "OK";
  }
  if (cmd == "stats") {
    const Stats s = GetStats();
    std::ostringstream o;
    o << "OK received " << s.framesReceived << " bad " << s.badFrames << " foreign " << s.foreignFrames
      << " acks " << s.acksReceived << " naks " << s.naksReceived << " sent " << s.framesSent << " acksSent "
      << s.acksSent << " naksSent " << s.naksSent;
    return o.str();
  }
  if (cmd == "help") return "OK see --help";
  // The extension is copied and then called without the lock, so it can be replaced while it runs.
  // An empty reply means that it does not know the line either.
  std::function<std::string(const std::string&)> extension;
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    extension = commandExtension_;
  }
  if (extension) {
    const std::string reply = extension(line);
    if (!reply.empty()) return reply;
  }
  return "ERR unknown or incomplete command: " + cmd;
}

void SimDevice::SetCommandExtension(std::function<std::string(const std::string&)> extension) {
  std::lock_guard<std::recursive_mutex> lock(m_);
  commandExtension_ = std::move(extension);
}

std::function<std::string(const std::string&)> SimDevice::GetCommandExtension() const {
  std::lock_guard<std::recursive_mutex> lock(m_);
  return commandExtension_;
}

// ---------------------------------------------------------------- wire

int SimDevice::ListenTcp(uint16_t port) {
  // A second call returns the port already bound and ignores the new number. Once the loop runs no
  // listener can be added, because the loop reads the descriptor without a lock; without a
  // listener the result is then -1.
  if (running_ || tcpListen_ >= 0) return tcpListen_ >= 0 ? BoundPort(tcpListen_) : -1;
  tcpListen_ = ListenLoopback(port);
  return tcpListen_ < 0 ? -1 : BoundPort(tcpListen_);
}

int SimDevice::ListenControl(uint16_t port) {
  if (running_ || ctlListen_ >= 0) return ctlListen_ >= 0 ? BoundPort(ctlListen_) : -1;
  ctlListen_ = ListenLoopback(port);
  return ctlListen_ < 0 ? -1 : BoundPort(ctlListen_);
}

// Returns the path a client opens, or an empty string on failure. Repeated calls return the same
// path.
std::string SimDevice::OpenPty() {
  if (running_ || ptyMaster_ >= 0) return ptyPath_;
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return "";
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    close(m);
    return "";
  }
  // The device keeps the client's side open as well, so the master is not hung up whenever a
  // client closes the port.
  int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    close(m);
    return "";
  }
  termios t{};
  tcgetattr(s, &t);
  // Raw mode stops the terminal layer from echoing bytes or translating CR and LF, which would
  // corrupt binary frames.
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  SetNonBlocking(m);
  ptyMaster_ = m;
  ptySlave_ = s;
  ptyPath_ = name;
  // The pty counts as a connection from the start, whether or not a client has opened it.
  auto c = std::make_unique<Conn>();
  c->fd = m;
  c->kind = Conn::Kind::Pty;
  conns_.push_back(std::move(c));
  return ptyPath_;
}

bool SimDevice::Start() {
  if (running_) return true;
  // The pipe does not block, so the loop can read it until it is empty and Wake cannot get stuck
  // on a full one.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Set before the thread starts, since Loop ends as soon as it finds the flag cleared.
  running_ = true;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// The flag is cleared before the wake-up, so the loop finds it cleared when poll returns. It must
// not be called from a handler, which runs on the loop's thread: a thread cannot join itself.
void SimDevice::Stop() {
  if (!running_) return;
  running_ = false;
  Wake();
  if (thread_.joinable()) thread_.join();
}

void SimDevice::Wake() {
  if (wake_[1] >= 0) {
    const char b = 1;
    // A failed write on a full pipe does no harm, as the bytes already in it wake the loop.
    ssize_t r = write(wake_[1], &b, 1);
    (void)r;
  }
}

// Continues after partial writes. While the peer takes nothing it waits in steps of 50 ms, so Stop
// is noticed soon, and gives up once 5 seconds have passed since the call. Callers close the
// connection on failure, because part of the data may already be out.
bool SimDevice::WriteAll(int fd, const uint8_t* p, size_t n) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() > deadline || !running_) return false;
    pollfd pf{fd, POLLOUT, 0};
    poll(&pf, 1, 50);
  }
  return true;
}

// The pty stays open for the next client and just loses its partial input. Other connections are
// marked dead and removed by Loop at the end of its pass.
void SimDevice::CloseConn(Conn& c) {
  if (c.kind == Conn::Kind::Pty) {
    c.rx.clear();
    return;
  }
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
  c.dead = true;
}

void SimDevice::SendOn(Conn& c, const std::vector<Bytes>& frames) {
  if (frames.empty()) return;
  Bytes all;
  // Joined into one buffer, so an ACK and its answers leave together and splitting can cut across
  // frame borders.
  for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
  WriteOut(c, all);
}

// The settings are copied first so that the device's lock is not held during slow writes. With a
// split of 16, 40 bytes leave as 16, 16 and 8 with two pauses between them. The pauses hold up the
// loop thread and so all connections.
void SimDevice::WriteOut(Conn& c, const Bytes& all) {
  int split, gap;
  {
    std::lock_guard<std::recursive_mutex> lock(m_);
    split = splitBytes_;
    gap = splitGapMs_;
  }
  if (split <= 0) {
    if (!WriteAll(c.fd, all.data(), all.size())) CloseConn(c);
    return;
  }
  for (size_t off = 0; off < all.size(); off += static_cast<size_t>(split)) {
    const size_t n = std::min(static_cast<size_t>(split), all.size() - off);
    if (!WriteAll(c.fd, all.data() + off, n)) {
      CloseConn(c);
      return;
    }
    if (off + n < all.size() && gap > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap));
  }
}

// Control connections are left out, and neither the split nor the delay setting applies.
void SimDevice::Broadcast(const Bytes& bytes) {
  if (bytes.empty()) return;
  for (auto& c : conns_) {
    if (c->dead || c->kind == Conn::Kind::Control) continue;
    if (!WriteAll(c->fd, bytes.data(), bytes.size())) CloseConn(*c);
  }
}

void SimDevice::Serve(Conn& c, const uint8_t* data, size_t n) {
  if (c.kind == Conn::Kind::Control) {
    c.line.append(reinterpret_cast<const char*>(data), n);
    size_t nl;
    // One read may bring several commands or part of one; the rest stays in line until its newline
    // arrives.
    while ((nl = c.line.find('\n')) != std::string::npos) {
      std::string cmd = c.line.substr(0, nl);
      c.line.erase(0, nl + 1);
      if (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();
      const std::string reply = Command(cmd) + "\n";
      if (!WriteAll(c.fd, reinterpret_cast<const uint8_t*>(reply.data()), reply.size())) {
        CloseConn(c);
        return;
      }
    }
    // Limits an endless line without a newline.
    if (c.line.size() > 65536) c.line.clear();
    return;
  }

  c.rx.insert(c.rx.end(), data, data + n);
  // Takes every complete frame out of the buffer. Each break waits for more bytes, and what has
  // been received so far stays in rx.
  for (;;) {
    if (c.trailerPending) {
      if (c.rx.empty()) break;
      // The trailer is optional, so it is dropped only when both bytes match. If the first byte
      // matches and the second has not arrived, the decision waits; on a mismatch the bytes are
      // treated as ordinary input.
      if (c.rx[0] == c.trailer[0]) {
        if (c.rx.size() < 2) break;
        if (c.rx[1] == c.trailer[1]) c.rx.erase(c.rx.begin(), c.rx.begin() + 2);
      }
      c.trailerPending = false;
    }
    // Anything before a SOH (text the tool sent without framing, noise) is no frame: it goes to
    // the unframed sink, if any, and is skipped.
    size_t soh = 0;
    while (soh < c.rx.size() && c.rx[soh] != 0x01) ++soh;
    if (soh > 0) {
      std::lock_guard<std::recursive_mutex> lock(m_);
      if (unframedSink_) unframedSink_(c.rx.data(), soh);
    }
    c.rx.erase(c.rx.begin(), c.rx.begin() + static_cast<long>(soh));
    // The header must be complete before its length field can be read.
    if (c.rx.size() < 16) break;
    if (LenField(c.rx.data()) > kMaxLenField) {
      // Only the start byte is dropped, so the search goes on right behind it and a real frame
      // further on is still found.
      c.rx.erase(c.rx.begin());
      std::lock_guard<std::recursive_mutex> lock(m_);
      ++stats_.badFrames;
      continue;
    }
    const size_t total = WireLength(c.rx.data());
    if (c.rx.size() < total) break;
    Bytes frame(c.rx.begin(), c.rx.begin() + static_cast<long>(total));
    c.rx.erase(c.rx.begin(), c.rx.begin() + static_cast<long>(total));
    // A bare acknowledgement: no CRC flag, no encryption and no payload. The CRC of its 16 bytes,
    // high byte first, is what a trailer would contain.
    if ((frame[1] & 0xF0) == 0xF0 && !(frame[1] & (kCrcFlag | kAesBits)) && LenField(frame.data()) == 0) {
      const uint16_t crc = Crc16Xmodem(frame.data(), 16);
      c.trailer[0] = static_cast<uint8_t>(crc >> 8);
      c.trailer[1] = static_cast<uint8_t>(crc);
      c.trailerPending = true;
    }
    // The handler acts at once even when a delay is set; the delay holds back just the answers.
    Outgoing out = Respond(frame.data(), frame.size());
    const auto arrived = Clock::now();
    int delay;
    {
      std::lock_guard<std::recursive_mutex> lock(m_);
      delay = delayMs_;
    }
    if (delay > 0 && !out.close) {
      // A slow device answers late but goes on receiving, and what it sends on its own (line
      // events, streams) is not held up behind the late answer.
      if (!out.now.empty()) {
        Bytes all;
        for (const auto& f : out.now) all.insert(all.end(), f.begin(), f.end());
        // All immediate frames become one late item, placed ahead of those the filter had
        // scheduled.
        out.later.insert(out.later.begin(), {delay, std::move(all)});
      }
    } else {
      SendOn(c, out.now);
      if (c.dead) return;
    }
    for (auto& l : out.later) {
      // Due times count from arrived, not from the end of the writes above, which may have taken a
      // while.
      Later item{arrived + std::chrono::milliseconds(l.first), &c, std::move(l.second)};
      // Keeps later_ sorted by due time. Inserting behind items with an equal time preserves their
      // order, so answers due together do not overtake each other.
      auto at = std::upper_bound(later_.begin(), later_.end(), item.due,
                                 [](Clock::time_point t, const Later& x) { return t < x.due; });
      later_.insert(at, std::move(item));
    }
    // The pty cannot be closed this way. Items just queued for a closed link are removed with it
    // by Loop.
    if (out.close && c.kind == Conn::Kind::Link) {
      CloseConn(c);
      return;
    }
  }
}

void SimDevice::Loop() {
  std::vector<pollfd> pfds;
  std::vector<Conn*> owners;
  uint8_t buf[4096];
  while (running_) {
    pfds.clear();
    owners.clear();
    // Slot 0 is the wake-up pipe. The entries of owners match those of pfds, and a null owner
    // marks a descriptor that is not a connection.
    pfds.push_back({wake_[0], POLLIN, 0});
    owners.push_back(nullptr);
    if (tcpListen_ >= 0) {
      pfds.push_back({tcpListen_, POLLIN, 0});
      owners.push_back(nullptr);
    }
    if (ctlListen_ >= 0) {
      pfds.push_back({ctlListen_, POLLIN, 0});
      owners.push_back(nullptr);
    }
    for (auto& c : conns_) {
      pfds.push_back({c->fd, POLLIN, 0});
      owners.push_back(c.get());
    }
    // Waits until the next late answer is due, but no longer than 50 ms.
    if (poll(pfds.data(), pfds.size(), std::min(50, MsToNextDue())) < 0 && errno != EINTR) break;
    if (!running_) break;
    SendDue();

    if (pfds[0].revents & POLLIN) {
      // Emptied before the outbox is taken: whatever is queued after the swap leaves a new byte in
      // the pipe and wakes the next poll.
      while (read(wake_[0], buf, sizeof buf) > 0) {
      }
    }
    std::vector<Bytes> outbox;
    bool closeAll;
    {
      std::lock_guard<std::recursive_mutex> lock(m_);
      outbox.swap(outbox_);
      closeAll = closeAll_;
      closeAll_ = false;
    }
    // Sent before the closing below, so bytes queued ahead of CloseConnections still reach the
    // links.
    for (const auto& b : outbox) Broadcast(b);
    if (closeAll) {
      for (auto& c : conns_)
        if (c->kind == Conn::Kind::Link && !c->dead) CloseConn(*c);
    }

    // Connections accepted in this pass are not in pfds yet and are first polled in the next one.
    for (size_t i = 1; i < pfds.size(); ++i) {
      if (!pfds[i].revents) continue;
      if (owners[i] == nullptr) {
        const bool control = pfds[i].fd == ctlListen_;
        int fd = accept4(pfds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        int one = 1;
        // Small frames and split pieces are sent at once instead of being collected by TCP.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->kind = control ? Conn::Kind::Control : Conn::Kind::Link;
        conns_.push_back(std::move(c));
        continue;
      }
      Conn& c = *owners[i];
      // A failed broadcast or the closing above may have closed it earlier in this pass.
      if (c.dead) continue;
      const ssize_t r = read(c.fd, buf, sizeof buf);
      if (r > 0) {
        c.lastByte = Clock::now();
        Serve(c, buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (c.kind == Conn::Kind::Pty) {
          // Poll may report the same condition again at once, so the pause keeps the loop from
          // spinning.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no client on the pty
        } else {
          CloseConn(c);
        }
      }
    }

    const auto now = Clock::now();
    for (auto& c : conns_) {
      // The rest of a frame that stopped halfway would otherwise be taken as the start of the next
      // one.
      if (!c->rx.empty() && now - c->lastByte > std::chrono::milliseconds(kGapResetMs)) c->rx.clear();
    }
    for (size_t i = 0; i < conns_.size();) {
      if (conns_[i]->dead) {
        Conn* gone = conns_[i].get();
        // Late items hold a plain pointer to the connection, so they must go before it is
        // destroyed.
        later_.erase(std::remove_if(later_.begin(), later_.end(), [gone](const Later& l) { return l.conn == gone; }),
                     later_.end());
        conns_.erase(conns_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  }
}

int SimDevice::MsToNextDue() const {
  if (later_.empty()) return 50;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(later_.front().due - Clock::now()).count();
  // The conversion cuts off fractions, so one millisecond is added: 3.7 ms left becomes 3 and the
  // wait 4, which keeps poll from returning just before the item is due.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 50));
}

// As later_ is sorted, the items due are the ones at its front.
void SimDevice::SendDue() {
  const auto now = Clock::now();
  size_t due = 0;
  while (due < later_.size() && later_[due].due <= now) ++due;
  if (due == 0) return;
  std::vector<Later> items(std::make_move_iterator(later_.begin()), std::make_move_iterator(later_.begin() + static_cast<long>(due)));
  later_.erase(later_.begin(), later_.begin() + static_cast<long>(due));
  for (Later& l : items) {
    // An earlier item in this batch may have failed and closed the connection. The object itself
    // still exists, because Loop removes dead connections only at the end of a pass.
    if (l.conn->dead) continue;
    WriteOut(*l.conn, l.bytes);
  }
}

}  // namespace sim
