/*
 * Turns the frames the device has ready for one request into a faulty delivery of them. The
 * setters only arm counters and switches under m_; Filter, called through the device's output
 * filter, uses them up under the same mutex. It splits the frames into acknowledgements and
 * answers, inserts, reorders, damages and holds back answers, then joins the output again and
 * delays it last. That order matters: damage goes by place after any reversal, and an inserted
 * foreign frame is numbered too.
 */
#include "tools/simdevice/SimFaults.h"

#include <algorithm>

namespace sim {

namespace {

// Byte 1 stays in clear in enciphered frames, so the type nibble can be read without the key.
bool IsAckNak(const Bytes& frame) { return frame.size() >= 16 && (frame[1] & 0xF0) == 0xF0; }

}  // namespace

SimFaults::SimFaults(SimDevice& device) : device_(device) {
  device_.SetOutputFilter([this](SimDevice& d, const Frame& request, Outgoing& out) { Filter(d, request, out); });
}

SimFaults::~SimFaults() { device_.SetOutputFilter(nullptr); }

void SimFaults::BadCrcAnswer(int index) {
  if (index < 0) return;
  std::lock_guard<std::mutex> lock(m_);
  // Frame numbers are absolute: with 5 frames sent, index 3 marks number 8, the fourth from now.
  badCrc_.insert(answersSent_ + static_cast<unsigned long>(index));
}

void SimFaults::ReverseAnswers(int count) {
  std::lock_guard<std::mutex> lock(m_);
  reverse_ = std::max(0, count);
}

void SimFaults::ForeignAnswerFirst(int count) {
  std::lock_guard<std::mutex> lock(m_);
  foreign_ = std::max(0, count);
}

void SimFaults::SetLatency(int ms) {
  std::lock_guard<std::mutex> lock(m_);
  latencyMs_ = std::max(0, ms);
}

void SimFaults::AnswerOnNextRequest(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  holdUntilNext_ = on;
  held_.clear();
}

void SimFaults::HoldLastAnswerFrame(Release where) {
  std::lock_guard<std::mutex> lock(m_);
  holdLast_ = true;
  release_ = where;
  heldLast_.clear();
}

void SimFaults::DuplicateAck(int count, int afterMs) {
  std::lock_guard<std::mutex> lock(m_);
  dupAck_ = std::max(0, count);
  dupAckAfterMs_ = std::max(0, afterMs);
}

void SimFaults::CloseAfter(int requests) {
  std::lock_guard<std::mutex> lock(m_);
  closeAfter_ = requests < 0 ? -1 : requests;
}

void SimFaults::Clear() {
  std::lock_guard<std::mutex> lock(m_);
  badCrc_.clear();
  // answersSent_ keeps running, as frame numbers count from construction.
  reverse_ = foreign_ = latencyMs_ = dupAck_ = dupAckAfterMs_ = 0;
  closeAfter_ = -1;
  holdUntilNext_ = false;
  held_.clear();
  holdLast_ = false;
  heldLast_.clear();
}

unsigned long SimFaults::AnswerFramesSent() const {
  std::lock_guard<std::mutex> lock(m_);
  return answersSent_;
}

void SimFaults::Filter(SimDevice& device, const Frame& request, Outgoing& out) {
  std::lock_guard<std::mutex> lock(m_);
  // With closeAfter_ at 2, two requests count it down to 0 and the third closes. Returning there
  // leaves the other faults' counts and the held frames untouched.
  if (closeAfter_ >= 0) {
    if (closeAfter_ == 0) {
      out.now.clear();
      out.later.clear();
      out.close = true;
      closeAfter_ = -1;
      return;
    }
    --closeAfter_;
  }

  // The ACK or NAK leads; the answer frames follow it.
  std::vector<Bytes> acks, answers;
  for (Bytes& f : out.now) (IsAckNak(f) ? acks : answers).push_back(std::move(f));

  const uint8_t type = request.head.Type();
  const bool memoryRead = (type == 0x30 || type == 0x40) && request.payload.size() >= 6 && !answers.empty();
  if (foreign_ > 0 && memoryRead) {
    --foreign_;
    const Bytes& p = request.payload;
    const uint32_t address = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const uint32_t len = static_cast<uint32_t>(p[4] | (p[5] << 8));
    // A length of 0 counts as 1, so the foreign address differs from the requested one: 0x2000
    // with length 0x100 gives 0x2100.
    const uint32_t other = address + std::max<uint32_t>(len, 1);
    const size_t n = std::min<size_t>(std::max<uint32_t>(len, 1), static_cast<size_t>(device.GetAnswerChunk()));
    const bool ram = type == 0x40;
    Bytes bytes = ram ? device.ReadRam(other, n) : device.ReadFlash(other, n);
    if (bytes.empty()) bytes.assign(n, 0xA5);  // beyond the image: bytes that match nothing
    Bytes payload;
    payload.reserve(4 + bytes.size());
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(other >> (8 * i)));
    for (uint8_t b : bytes) payload.push_back(b);
    answers.insert(answers.begin(), device.BuildAnswer(static_cast<uint8_t>((ram ? 0x20 : 0x10) | kCrcFlag), payload, request));
  }
  if (reverse_ > 0 && answers.size() > 1) {
    --reverse_;
    std::reverse(answers.begin(), answers.end());
  }
  for (Bytes& f : answers) {
    // erase returns 1 just when this number was marked, so a mark is used up by one frame.
    if (badCrc_.erase(answersSent_) && f.size() >= 18) f.back() ^= 0x01;
    ++answersSent_;
  }
  // The frame held back from the previous request goes out with this one's; this one may give
  // up its own last frame in turn.
  Bytes late;
  // Emptied before a new frame may be stored, or the new one would overwrite the frame still due.
  late.swap(heldLast_);
  if (holdLast_ && answers.size() > 1) {
    holdLast_ = false;
    heldLast_ = std::move(answers.back());
    answers.pop_back();
  }

  out.now.clear();
  if (!late.empty() && release_ == Release::BeforeAck) out.now.push_back(late);
  for (Bytes& f : acks) out.now.push_back(f);
  if (dupAck_ > 0 && !acks.empty()) {
    --dupAck_;
    // The copy's delay includes the latency already, so it is not added again below: 3500 ms and
    // 200 ms give 3700.
    for (const Bytes& a : acks) out.later.emplace_back(latencyMs_ + dupAckAfterMs_, a);
  }
  if (!late.empty() && release_ == Release::AfterAck) out.now.push_back(late);
  for (Bytes& f : answers) out.now.push_back(std::move(f));
  if (!late.empty() && release_ == Release::AfterAnswer) out.now.push_back(late);
  // After the swap held_ has this request's frames and the previous ones go out; the first request
  // after switching on finds held_ empty.
  if (holdUntilNext_) out.now.swap(held_);
  if (latencyMs_ > 0) {
    // Everything goes out late, in the same order; what was already late goes later still.
    std::vector<std::pair<int, Bytes>> late;
    for (Bytes& f : out.now) late.emplace_back(latencyMs_, std::move(f));
    out.now.clear();
    for (auto& l : out.later) late.push_back(std::move(l));
    out.later = std::move(late);
  }
}

}  // namespace sim
