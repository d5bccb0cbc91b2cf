// A scripted in-memory link for the protocol engine, in virtual time: bytes become readable at
// the virtual time they were scheduled for, every write is recorded and may trigger a reply.
// Its timing rules follow the transport's (base wait 1500/2500 ms plus the running average,
// capped at 4000; poll step 5/20 ms; 256 data bytes per request, 128 in relay mode, 32 on USB).
//
// Thread-safe: the engine's worker reads it while the test thread schedules bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/ProtocolLink.h"

using Bytes = std::vector<unsigned char>;

class ScriptedLink : public ProtocolLink {
 public:
  // `clock` gives the virtual time in ms (the scripted UI's).
  ScriptedLink(int type, std::function<int64_t()> clock) : type_(type), clock_(std::move(clock)) {
    avTimeOut_ = Base();
  }

  // Bytes readable from virtual time `at` on.
  void Deliver(int64_t at, const Bytes& bytes) {
    std::lock_guard<std::mutex> g(m_);
    chunks_.push_back({at, bytes});
    std::stable_sort(chunks_.begin(), chunks_.end(), [](const Chunk& a, const Chunk& b) { return a.at < b.at; });
  }
  void DeliverNow(const Bytes& bytes) { Deliver(clock_(), bytes); }
  // Called for every write (outside the link's lock), with the bytes and the virtual time.
  std::function<void(const Bytes&, int64_t)> onSend;

  std::vector<Bytes> Writes() {
    std::lock_guard<std::mutex> g(m_);
    return writes_;
  }
  bool Relief() {
    std::lock_guard<std::mutex> g(m_);
    return relief_;
  }
  int GetMaxQLAPInfLen() {
    std::lock_guard<std::mutex> g(m_);
    return type_ == 0 ? 32 : (relief_ ? 128 : 256);
  }
  void FailWrites(bool fail) {
    std::lock_guard<std::mutex> g(m_);
    failWrites_ = fail;
  }
  // Reads report the link broken from now on, with `why` as the link's error text.
  void Break(const std::string& why = "peer closed") {
    std::lock_guard<std::mutex> g(m_);
    broken_ = true;
    error_ = why;
  }
  // Whether the link counts as open (a failed connect leaves it closed).
  void SetOpen(bool open) {
    std::lock_guard<std::mutex> g(m_);
    open_ = open;
  }
  int Reads() {
    std::lock_guard<std::mutex> g(m_);
    return reads_;
  }

  // ---- ProtocolLink ----
  int GetTypeCon() override { return type_; }
  bool SendData(const unsigned char* b, int n) override {
    Bytes bytes(b, b + n);
    {
      std::lock_guard<std::mutex> g(m_);
      if (failWrites_) {
        error_ = "write failed";
        return false;
      }
      writes_.push_back(bytes);
    }
    if (onSend) onSend(bytes, clock_());
    return true;
  }
  int ReceiveData(unsigned char* buff, int max) override {
    const int64_t now = clock_();
    std::lock_guard<std::mutex> g(m_);
    ++reads_;
    if (broken_) return -1;
    int n = 0;
    while (!chunks_.empty() && chunks_.front().at <= now && n < max) {
      Chunk& c = chunks_.front();
      const int take = std::min<int>(max - n, static_cast<int>(c.bytes.size()));
      std::copy(c.bytes.begin(), c.bytes.begin() + take, buff + n);
      n += take;
      c.bytes.erase(c.bytes.begin(), c.bytes.begin() + take);
      if (c.bytes.empty()) chunks_.pop_front();
    }
    return n;
  }
  std::string GetLastError() override {
    std::lock_guard<std::mutex> g(m_);
    return error_;
  }
  int GetTimeoutAck() override {
    std::lock_guard<std::mutex> g(m_);
    return std::min(Base() + avTimeOut_, 4000);
  }
  int GetAnswerTimeOut() override { return GetTimeoutAck(); }
  int CalcAvTimeOut(int ms) override {
    std::lock_guard<std::mutex> g(m_);
    avTimeOut_ = (avTimeOut_ + ms) / 2;
    return avTimeOut_;
  }
  int GetResolucioProcessRx() override { return type_ <= 1 ? 5 : 20; }
  void SetReliefMode(bool on) override {
    std::lock_guard<std::mutex> g(m_);
    relief_ = on;
  }
  bool Connect() override { return true; }
  bool Disconnect() override { return true; }
  bool IsOpen() override {
    std::lock_guard<std::mutex> g(m_);
    return open_;
  }

 private:
  struct Chunk {
    int64_t at;
    Bytes bytes;
  };
  int Base() const { return type_ <= 1 ? 1500 : 2500; }

  std::mutex m_;
  int type_;
  std::function<int64_t()> clock_;
  std::deque<Chunk> chunks_;
  std::vector<Bytes> writes_;
  int avTimeOut_;
  bool relief_ = false;
  bool failWrites_ = false;
  bool broken_ = false;
  bool open_ = true;
  std::string error_;
  int reads_ = 0;
};

// Device frames for the tests, built here from the frame layout (not by the codec under test).
namespace testframe {

inline uint16_t Crc(const unsigned char* p, size_t n) {
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c = static_cast<uint16_t>(c ^ (p[i] << 8));
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
  }
  return c;
}

// The number a device puts into the next frame it builds: its count of frames accepted, which
// grows with every request (here: with every frame built, which keeps the numbers of the frames
// of different answers apart).
inline uint16_t NextDeviceSeq() {
  static uint16_t count = 0;
  return ++count;
}

// A plain frame: header with flags, serial number (4 bytes), seq (by default the device's next
// number), payload, and the CRC when the flags ask for it.
inline Bytes Frame(unsigned char flags, const Bytes& payload, uint32_t sn = 0x0012A3F4, int seqOrNext = -1,
                   unsigned char hops = 0) {
  const uint16_t seq = seqOrNext < 0 ? NextDeviceSeq() : static_cast<uint16_t>(seqOrNext);
  Bytes f = {0x01, flags, 0x02, 0x00, static_cast<unsigned char>(payload.size() & 0xFF),
             static_cast<unsigned char>(payload.size() >> 8), 0x00, 0x00,
             static_cast<unsigned char>(sn >> 24), static_cast<unsigned char>(sn >> 16),
             static_cast<unsigned char>(sn >> 8), static_cast<unsigned char>(sn),
             static_cast<unsigned char>(hops << 4), 0x00, static_cast<unsigned char>(seq & 0xFF),
             static_cast<unsigned char>(seq >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  if (flags & 0x02) {
    const uint16_t c = Crc(f.data(), f.size());
    f.push_back(static_cast<unsigned char>(c >> 8));
    f.push_back(static_cast<unsigned char>(c & 0xFF));
  }
  return f;
}

// ACK (or NAK) of a request as a device sends it: the request's header with flags F1/F0 and len
// 0, then the CRC of those 16 bytes unless `bare`.
inline Bytes Ack(const Bytes& request, bool ack = true, bool bare = false) {
  Bytes f(request.begin(), request.begin() + 16);
  f[1] = ack ? 0xF1 : 0xF0;
  f[4] = 0;
  f[5] = 0;
  if (!bare) {
    const uint16_t c = Crc(f.data(), 16);
    f.push_back(static_cast<unsigned char>(c >> 8));
    f.push_back(static_cast<unsigned char>(c & 0xFF));
  }
  return f;
}

// A data answer of a memory read: the address (u32 LE) and the bytes.
inline Bytes Data(unsigned char type, uint32_t address, const Bytes& bytes, uint32_t sn = 0x0012A3F4,
                  int seqOrNext = -1) {
  Bytes p = {static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
             static_cast<unsigned char>(address >> 16), static_cast<unsigned char>(address >> 24)};
  p.insert(p.end(), bytes.begin(), bytes.end());
  return Frame(static_cast<unsigned char>(type | 0x02), p, sn, seqOrNext);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace testframe
