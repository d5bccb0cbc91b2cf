#include "link/ProtocolQLAP.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/UiServices.h"
#include "link/Logger.h"

namespace {

// Wait slice inside one poll step: an answer is noticed within this many ms instead of at the
// end of the step, while the step (and so every time-out) keeps its counted length.
constexpr int kSliceMs = 1;
constexpr int kIdleForgetMs = 2000;
constexpr int kNakPauseMs = 400;
constexpr int kAnswerSettleMs = 10;
constexpr int kWorkerIdleWaitMs = 1000;

bool IsSerialType(int type) { return type == CON_USB || type == CON_RS485; }

// Serial-number text in the codec's form: upper case, 8 characters, leading zeros.
std::string NormSN(const std::string& text) {
  std::string s = text;
  if (s.size() < 8) s.insert(0, 8 - s.size(), '0');
  s.resize(8);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string SNOfFrame(const unsigned char* frame) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 0; i < 4; ++i) {
    s[2 * i] = kHex[frame[8 + i] >> 4];
    s[2 * i + 1] = kHex[frame[8 + i] & 0x0F];
  }
  return s;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Construction, worker

CProtocolQLAP::CProtocolQLAP() {
  std::memset(txFrame_, 0, sizeof txFrame_);
  std::memset(answerBuf_, 0, sizeof answerBuf_);
  std::memset(handout_, 0, sizeof handout_);
  std::memset(trama_, 0, sizeof trama_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CProtocolQLAP::~CProtocolQLAP() {
  StopWorker();
  if (started_.load()) CloseLink();
  {
    Lock lock(engineLock_);
    started_ = false;
    answerLen_ = 0;
    txLen_ = 0;
    assembler_.Reset();
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool CProtocolQLAP::Run() {
  if (worker_.joinable()) return false;
  {
    std::lock_guard<std::mutex> g(wakeMutex_);
    stopRequested_ = false;
  }
  worker_ = std::thread([this] { Entry(); });
  return true;
}

void CProtocolQLAP::StopWorker() {
  {
    std::lock_guard<std::mutex> g(wakeMutex_);
    stopRequested_ = true;
    ++wakeCount_;
  }
  wake_.notify_all();
  SignalWakeFd();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CProtocolQLAP::WakeWorker() {
  {
    std::lock_guard<std::mutex> g(wakeMutex_);
    ++wakeCount_;
  }
  wake_.notify_all();
  SignalWakeFd();
}

void CProtocolQLAP::SignalWakeFd() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

int CProtocolQLAP::WaitDescriptor(int fd, int ms) {
  pollfd p[2] = {{wakeFd_, POLLIN, 0}, {fd, POLLIN, 0}};
  const int r = ::poll(p, 2, ms);
  if (r <= 0) return r < 0 && errno != EINTR ? kWaitError : kWaitTimeout;
  if (p[0].revents & POLLIN) {
    uint64_t v;
    (void)!::read(wakeFd_, &v, sizeof v);
  }
  if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return kWaitError;
  return (p[1].revents & POLLIN) ? kWaitReady : kWaitTimeout;
}

void CProtocolQLAP::Entry() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> w(wakeMutex_);
  // Sleeps up to ms on the condition variable; true when a stop was asked for. A wake-up
  // (polling switched back on) cuts the sleep short as well.
  auto sleepFor = [&](int ms) {
    const unsigned long seen = wakeCount_;
    wake_.wait_for(w, std::chrono::milliseconds(ms), [&] { return stopRequested_ || wakeCount_ != seen; });
    return stopRequested_;
  };
  bool wasActive = false;
  Clock::time_point lastRx = Clock::now();
  while (!stopRequested_) {
    const bool active = started_.load() && !pollOff_.load() && IsSerialType(linkType_.load());
    if (!active) {
      wasActive = false;
      if (sleepFor(5000)) break;
      continue;
    }
    const int step = pollStep_.load();
    int fd;
    int timeout;
    bool open;
    {
      w.unlock();
      Lock lock(engineLock_);
      open = link_ && link_->IsOpen();
      fd = open ? link_->PollHandle() : -1;
      // While a frame (or an ACK's trailer) may be under way the gap is counted step by step;
      // otherwise the worker sleeps until bytes come, but not past the moment a held answer is
      // to be forgotten.
      if (assembler_.InFrame() || idleMs_ <= InterCharLimit())
        timeout = step;
      else if (answerLen_ != 0)
        timeout = std::max(step, std::min(kWorkerIdleWaitMs, kIdleForgetMs + 1 - idleMs_));
      else
        timeout = kWorkerIdleWaitMs;
      lock.unlock();
      w.lock();
    }
    if (!open) {
      // A failed or cancelled connect closed the port while the session stays started: nothing
      // to read until a link opens again (OpenLink wakes the worker).
      wasActive = false;
      if (sleepFor(5000)) break;
      continue;
    }
    if (fd < 0) {
      // Without a descriptor: the poll step on the condition variable.
      if (sleepFor(step)) break;
      if (!started_.load() || pollOff_.load()) continue;
      w.unlock();
      const int n = ProcessRx(step);
      w.lock();
      if (n > 0 && sleepFor(step + 2 * n)) break;
      continue;
    }
    if (!wasActive) {
      wasActive = true;
      lastRx = Clock::now();
    }
    w.unlock();
    const int waited = WaitDescriptor(fd, timeout);
    w.lock();
    if (stopRequested_) break;
    if (!started_.load() || pollOff_.load()) {
      wasActive = false;  // an exchange counts its own time
      continue;
    }
    // Whole milliseconds since the previous step; the remainder carries over.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastRx);
    lastRx += passed;
    w.unlock();
    const int n = ProcessRx(static_cast<int>(passed.count()));
    w.lock();
    if (waited != kWaitTimeout && n <= 0) {
      // A descriptor that reports an error or a hang-up, or bytes left waiting while the queue is
      // full of answers, would wake the worker at once forever.
      if (sleepFor(step)) break;
    } else if (n > 0 && sleepFor(step + 2 * n)) {
      break;
    }
  }
}

// ------------------------------------------------------------------------------------------------
// Session control

void CProtocolQLAP::SetLink(ProtocolLink* link) {
  Lock lock(engineLock_);
  link_ = link;
}

bool CProtocolQLAP::OpenLink() {
  ProtocolLink* link;
  bool opened;
  {
    Lock lock(engineLock_);
    link = link_;
    if (!link) return false;
    if (IsSerialType(link->GetTypeCon())) {
      opened = link->Connect();
      lock.unlock();
      if (opened) WakeWorker();  // a worker that had no link to read sleeps until now
      return opened;
    }
  }
  // A network connect waits and lets the GUI run (it may pump the engine): no lock here. The
  // worker leaves a link alone until Start.
  return link->Connect();
}

bool CProtocolQLAP::CloseLink() {
  Lock lock(engineLock_);
  if (!link_) return true;
  return link_->Disconnect();
}

void CProtocolQLAP::Start(int level, int type) {
  Lock lock(engineLock_);
  logger_ = nullptr;
  lostText_.clear();
  linkLost_ = false;
  sentActive_ = false;
  // Frames kept from an earlier session belong to it, not to this one's takers.
  queue_.clear();
  queueBytes_ = 0;
  expectType_ = 0xFF;
  hops_ = 0;
  logLevel_ = level;
  answerLen_ = 0;
  txLen_ = 0;
  assembler_.Reset();
  interCharMs_ = 0;
  idleMs_ = 0;
  const int linkType = link_ ? link_->GetTypeCon() : type;
  linkType_ = linkType;
  pollStep_ = link_ ? std::max(1, link_->GetResolucioProcessRx()) : (IsSerialType(linkType) ? 5 : 20);
  assembler_.SetTextLines(IsSerialType(linkType));
  settleUntil_ = 0;
  // Another session may be another device, or the same one started afresh: its numbers begin
  // anew, and how it numbers is to be seen again.
  numberingUsable_ = true;
  alikeSeen_ = false;
  lastSeqKnown_ = false;
  pollOff_ = true;
  started_ = true;
}

void CProtocolQLAP::Stop() {
  {
    Lock lock(engineLock_);
    started_ = false;
    lostText_.clear();
    linkLost_ = false;
    sentActive_ = false;
    answerLen_ = 0;
    txLen_ = 0;
    assembler_.Reset();
  }
  WakeWorker();  // out of a wait on the link's descriptor
}

void CProtocolQLAP::SetSN(const std::string& text) {
  Lock lock(engineLock_);
  sessionSN_ = text;
  codec_.SetSN(text);
}

std::string CProtocolQLAP::GetSN() {
  Lock lock(engineLock_);
  return sessionSN_;
}

void CProtocolQLAP::SetAesKey(const std::string& text) {
  Lock lock(engineLock_);
  sessionKey_ = text;
}

bool CProtocolQLAP::CheckPeerClosed() {
  Lock lock(engineLock_);
  if (started_.load() && link_ && link_->PeerClosed()) LinkBrokenLocked();
  return linkLost_.load();
}

std::string CProtocolQLAP::GetLastError() {
  Lock lock(engineLock_);
  return lastError_;
}

void CProtocolQLAP::SetError(const std::string& text) {
  Lock lock(engineLock_);
  lastError_ = text;
}

void CProtocolQLAP::DisThreadPoll(bool off) {
  pollOff_ = off;
  if (!off) WakeWorker();
}

void CProtocolQLAP::SetLogger(CLogger* logger) {
  Lock lock(engineLock_);
  logger_ = logger;
}

int CProtocolQLAP::PendingCount() {
  Lock lock(engineLock_);
  return QueuedLocked();
}

int CProtocolQLAP::PendingBytes() {
  Lock lock(engineLock_);
  return queueBytes_;
}

int CProtocolQLAP::GetTxLen() {
  Lock lock(engineLock_);
  return txLen_;
}

bool CProtocolQLAP::SerialLink() const { return IsSerialType(linkType_.load()); }

int CProtocolQLAP::InterCharLimit() const { return SerialLink() ? 70 : 500; }

bool CProtocolQLAP::SnKnownLocked() const {
  if (sessionSN_.empty()) return false;
  const std::string sn = NormSN(sessionSN_);
  return sn != "FFFFFFFF" && sn != "00000000";
}

// ------------------------------------------------------------------------------------------------
// Logging (lock held)

void CProtocolQLAP::Log(char mark, const unsigned char* data, int len) {
  if (!logger_ || len <= 0) return;
  if (mark) logger_->MostraChar(mark);
  logger_->MostraTrama(data, len);
}

void CProtocolQLAP::LogMsg(const std::string& text) {
  if (logger_) logger_->MostraMsg(text);
}

// ------------------------------------------------------------------------------------------------
// The queue

void CProtocolQLAP::QueueLocked(const unsigned char* frame, int len) {
  // Bounded: the oldest frame that nobody took gives way, but not an answer still to be taken.
  // A frame lost here is data a taker never sees (a bridge's bytes): the log says so.
  while (!queue_.empty() && queueBytes_ + len > kQueueBytes) {
    int pos = 0;
    while (pos < QueuedLocked() && AnswerOf(At(pos)) != Answer::None) ++pos;
    if (pos == QueuedLocked()) pos = 0;
    LogLossLocked(pos, "the queue is full");
    RemoveLocked(pos);
    ++queueOverflows_;
  }
  Slot slot;
  slot.bytes.assign(frame, frame + len);
  slot.len = len;
  slot.arrival = ++arrivals_;
  queue_.push_back(std::move(slot));
  queueBytes_ += len;
}

int CProtocolQLAP::RoomLocked() const {
  int answers = 0;
  for (const Slot& slot : queue_)
    if (AnswerOf(slot) != Answer::None) answers += slot.len;
  // A read may complete a frame whose first bytes came earlier: room for the largest one stays.
  return std::max(0, kQueueBytes - kAnswerCapacity - answers);
}

void CProtocolQLAP::RemoveLocked(int pos) {
  queueBytes_ -= At(pos).len;
  queue_.erase(queue_.begin() + pos);
}

void CProtocolQLAP::TakeLocked(int pos, bool consume) {
  const Slot& slot = At(pos);
  std::memcpy(answerBuf_, slot.bytes.data(), static_cast<size_t>(slot.len));
  answerBufLen_ = slot.len;
  answerLen_ = slot.len;
  if (consume) RemoveLocked(pos);
}

void CProtocolQLAP::LogLossLocked(int pos, const char* why) {
  const Slot& slot = At(pos);
  const unsigned char* f = slot.bytes.data();
  const unsigned char type = f[1] & 0xF0;
  char text[96];
  if (type == FT_ACKNAK) {
    std::snprintf(text, sizeof text, "%s seq %u try %u", (f[1] & 0x01) ? "ACK" : "NAK", f[14] | (f[15] << 8), f[3]);
  } else if ((type == FT_FLASH_DATA || type == FT_RAM_DATA) && slot.len >= qlap::kHeaderLen + 4) {
    std::snprintf(text, sizeof text, "frame %02X at %02X%02X%02X%02X seq %u", f[1], f[19], f[18], f[17], f[16],
                  SeqOf(f));
  } else {
    std::snprintf(text, sizeof text, "frame %02X (%d bytes) seq %u", f[1], slot.len, SeqOf(f));
  }
  LogMsg(std::string("Dropped ") + text + ": " + why);
}

void CProtocolQLAP::DropLocked(int pos, const char* why) {
  LogLossLocked(pos, why);
  ++dropped_;
  RemoveLocked(pos);
}

bool CProtocolQLAP::KeptForTaker(const Slot& slot) {
  const unsigned char* f = slot.bytes.data();
  const unsigned char type = f[1] & 0xF0;
  if (type == FT_COM_STREAM || type == FT_STREAM || type == FT_STATUS) return true;
  // Command frames that begin with CMD_ORDER are the device's notifications (line up, line down).
  return type == FT_COMMAND && CQLAP::GetLenQLAPFr(f) >= 1 && slot.len > qlap::kHeaderLen && f[qlap::kHeaderLen] == 0x00;
}

void CProtocolQLAP::AfegirTramaCua(const unsigned char* frame, int len) {
  if (!frame || len <= 0) return;
  Lock lock(engineLock_);
  len = std::min(len, kAnswerCapacity);
  if (len < qlap::kHeaderLen) return;
  QueueLocked(frame, len);
}

unsigned long CProtocolQLAP::DroppedCount() {
  Lock lock(engineLock_);
  return dropped_;
}

// ------------------------------------------------------------------------------------------------
// Answer matching

CProtocolQLAP::Answer CProtocolQLAP::KindAnswerOf(const Slot& slot) const {
  if (!sentActive_ || slot.arrival <= sentMark_) return Answer::None;
  const unsigned char* f = slot.bytes.data();
  const unsigned char type = f[1] & 0xF0;
  if (type == FT_ACKNAK) {
    // The device's ACK repeats the header of the try it acknowledges.
    if (f[14] != sent_.seq[0] || f[15] != sent_.seq[1] || f[3] >= triesSent_) return Answer::None;
    return (f[1] & 0x01) ? Answer::Ack : Answer::Nak;
  }
  if (type == FT_STREAM || type == FT_COM_STREAM) return Answer::None;
  if (sent_.read) {
    if (type != sent_.answerType || CQLAP::GetLenQLAPFr(f) < 4 || slot.len < qlap::kHeaderLen + 4) return Answer::None;
    const unsigned char* p = f + qlap::kHeaderLen;
    const uint32_t at = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return at >= sent_.from && at < sent_.to ? Answer::Data : Answer::None;
  }
  const unsigned char sentType = sent_.flags & 0xF0;
  if (sentType == FT_FLASH_DATA || sentType == FT_RAM_DATA) return Answer::None;  // answered by its ACK
  if (type == FT_FLASH_DATA || type == FT_RAM_DATA) return Answer::None;          // answers memory reads only
  return Answer::Data;
}

CProtocolQLAP::Answer CProtocolQLAP::AnswerOf(const Slot& slot) const {
  const Answer a = KindAnswerOf(slot);
  if (a != Answer::Data || !numberingUsable_) return a;
  // A frame kept for its taker (a line event, a status report) under the old number was built
  // before the request by the device's own accord: it stays for its taker, whatever the request
  // gets.
  if (OldNumberLocked(slot)) return (freshSeen_ || KeptForTaker(slot)) ? Answer::None : Answer::Suspect;
  if (FromAnotherTryLocked(slot)) return Answer::None;
  return Answer::Data;
}

uint16_t CProtocolQLAP::SeqOf(const unsigned char* frame) {
  return static_cast<uint16_t>(frame[14] | (frame[15] << 8));
}

void CProtocolQLAP::NoteArrivalLocked(const Slot& slot) {
  const unsigned char* f = slot.bytes.data();
  if ((f[1] & 0xF0) == FT_ACKNAK) {
    // A try the device acknowledged reached it, and it may answer it.
    if (KindAnswerOf(slot) == Answer::Ack && f[3] < 32) ackedTries_ |= 1u << f[3];
    return;
  }
  const uint16_t seq = SeqOf(f);
  // A frame of the device's own accord (a line event, a stream) says nothing of how it numbers
  // its answers.
  if (!KeptForTaker(slot) && KindAnswerOf(slot) == Answer::Data && !(oldSeqKnown_ && seq == oldSeq_))
    freshSeen_ = true;
  lastSeq_ = seq;
  lastSeqKnown_ = true;
}

void CProtocolQLAP::NoteTakenLocked(const Slot& slot) {
  if (!sentActive_ || KeptForTaker(slot)) return;
  const uint16_t seq = SeqOf(slot.bytes.data());
  if (!answerSeqKnown_) {
    answerSeq_ = seq;
    answerSeqKnown_ = true;
  } else if (seq == answerSeq_) {
    alikeSeen_ = true;
  } else if (OneTryAnsweredLocked()) {
    NumberingUnusableLocked("the frames of one answer carry different numbers");
  }
}

bool CProtocolQLAP::OldNumberLocked(const Slot& slot) const {
  // Only the number of the device's last frame before the request counts: a device that gives
  // every answer a new number gave the rest of that answer the same one, while a number further
  // back is a device that started counting again.
  const unsigned char* f = slot.bytes.data();
  if ((f[1] & 0xF0) == FT_ACKNAK) return false;  // an ACK repeats the request's own number
  return oldSeqKnown_ && SeqOf(f) == oldSeq_;
}

bool CProtocolQLAP::OneTryAnsweredLocked() const {
  return triesSent_ <= 1 || (ackedTries_ != 0 && (ackedTries_ & (ackedTries_ - 1)) == 0);
}

bool CProtocolQLAP::FromAnotherTryLocked(const Slot& slot) const {
  // Each try the device accepted gets an answer of its own, under its own number; once frames of
  // one of them were taken, the others' are duplicates. A memory read's duplicates are harmless
  // (its answers are placed by their addresses, and another try's answer may fill a gap); a
  // list's would be listed twice. Without an answer whose frames shared a number, another
  // number may as well be the next frame of the same answer.
  if (sent_.read || !alikeSeen_ || !answerSeqKnown_ || OneTryAnsweredLocked()) return false;
  const unsigned char* f = slot.bytes.data();
  return (f[1] & 0xF0) != FT_ACKNAK && !KeptForTaker(slot) && SeqOf(f) != answerSeq_;
}

void CProtocolQLAP::NumberingUnusableLocked(const char* why) {
  if (!numberingUsable_) return;
  numberingUsable_ = false;
  LogMsg(std::string("The device's frame numbers do not tell its answers apart (") + why +
         "): from now on in this session every frame that comes during a request is taken as it comes");
}

bool CProtocolQLAP::ReleaseSuspectsLocked(unsigned char type) {
  for (const Slot& slot : queue_) {
    if (AnswerOf(slot) != Answer::Suspect) continue;
    if (type != 0xFF && (slot.bytes[1] & 0xF0) != type) continue;
    NumberingUnusableLocked("the answer to a request came under the number of the answer before");
    return true;
  }
  return false;
}

const char* CProtocolQLAP::NoAnswerReasonLocked(const Slot& slot) const {
  if (KindAnswerOf(slot) == Answer::Data && numberingUsable_) {
    if (OldNumberLocked(slot)) return "an answer to an earlier request";
    if (FromAnotherTryLocked(slot)) return "an answer to another try of this request";
  }
  return "no answer to this request";
}

bool CProtocolQLAP::Matches(const unsigned char* frame) const {
  const unsigned char t = frame[1] & 0xF0;
  const unsigned char expect = expectType_.load();
  return t == FT_ACKNAK || t == FT_STREAM || t == expect || sendWaiting_.load() || expect == 0xFF;
}

bool CProtocolQLAP::SearchAnswer(bool consume) {
  Lock lock(engineLock_);
  return SearchAnswerLocked(consume);
}

bool CProtocolQLAP::SearchAnswerLocked(bool consume) {
  for (int pos = 0; pos < QueuedLocked(); ++pos) {
    const Slot& slot = At(pos);
    if (!Matches(slot.bytes.data())) continue;
    // A taker called while an exchange waits (a bridge's timer run by its GUI yield) must not
    // take the exchange's answer away from it.
    if (exchangeRunning_ && AnswerOf(slot) != Answer::None) continue;
    TakeLocked(pos, consume);
    return true;
  }
  return false;
}

void CProtocolQLAP::DrainLocked() {
  // Nothing answers the request still to go: what the link holds goes through the receiver, so
  // that frames a taker wants are kept (and what asks for an ACK gets it); a peer that never
  // pauses cannot hold the window here for more than a few reads.
  sentActive_ = false;
  for (int i = 0; i < kDrainReads && started_.load(); ++i)
    if (ProcessRxLocked(0) <= 0) break;
  for (int pos = 0; pos < QueuedLocked();) {
    if (KeptForTaker(At(pos)))
      ++pos;
    else
      DropLocked(pos, "stale before sending");
  }
}

CProtocolQLAP::Answer CProtocolQLAP::FindSentAnswerLocked() {
  for (int pos = 0; pos < QueuedLocked();) {
    const Slot& slot = At(pos);
    const Answer a = AnswerOf(slot);
    if (a == Answer::Suspect) {
      ++pos;  // held until the device's numbering tells
      continue;
    }
    if (a != Answer::None) {
      // An ACK or NAK is used up here; an answer stays queued for RxPacket.
      TakeLocked(pos, a != Answer::Data);
      return a;
    }
    if (KeptForTaker(slot))
      ++pos;
    else
      DropLocked(pos, NoAnswerReasonLocked(slot));
  }
  return Answer::None;
}

bool CProtocolQLAP::TakeAnswerLocked(unsigned char type) {
  for (int pos = 0; pos < QueuedLocked();) {
    const Slot& slot = At(pos);
    const unsigned char t = slot.bytes[1] & 0xF0;
    Answer a;
    if (sentActive_) {
      a = AnswerOf(slot);
    } else if (t == FT_ACKNAK) {
      a = Answer::None;  // nothing was sent: no ACK or NAK is awaited
    } else {
      a = (type == 0xFF) ? (t == FT_STREAM || t == FT_COM_STREAM ? Answer::None : Answer::Data) : Answer::Data;
    }
    if (a == Answer::Ack) {
      RemoveLocked(pos);
      continue;
    }
    if (a == Answer::Nak || (a == Answer::Data && (type == 0xFF || t == type))) {
      if (a == Answer::Data) NoteTakenLocked(slot);
      TakeLocked(pos, true);
      return true;
    }
    if (KeptForTaker(slot))
      ++pos;
    else if (a == Answer::Data || a == Answer::Suspect)
      ++pos;  // an answer of another type: a later wait may want it
    else
      DropLocked(pos, NoAnswerReasonLocked(slot));
  }
  return false;
}

bool CProtocolQLAP::AnswerWaitingLocked(unsigned char type) const {
  for (int pos = 0; pos < QueuedLocked(); ++pos) {
    const Slot& slot = queue_[static_cast<size_t>(pos)];
    const Answer a = AnswerOf(slot);
    if (a == Answer::Nak) return true;
    if (a == Answer::Data && (type == 0xFF || (slot.bytes[1] & 0xF0) == type)) return true;
  }
  return false;
}

std::string CProtocolQLAP::StoppedTextLocked() const { return lostText_.empty() ? "Unconneccted" : lostText_; }

void CProtocolQLAP::DiscardRx(int n) {
  Lock lock(engineLock_);
  for (int i = 0; i < n; ++i)
    if (!SearchAnswerLocked(true)) break;
  answerLen_ = 0;
}

const unsigned char* CProtocolQLAP::GetData(unsigned short* len) {
  Lock lock(engineLock_);
  if (len) *len = 0;
  if (answerBufLen_ < qlap::kHeaderLen || (answerBuf_[1] & 0xF0) == FT_ACKNAK) return nullptr;
  // The stored frame passed its length check; still never hand out more than arrived.
  const int declared = CQLAP::GetLenQLAPFr(answerBuf_);
  const int n = std::min(declared, answerBufLen_ - qlap::kHeaderLen);
  std::memcpy(handout_, answerBuf_ + qlap::kHeaderLen, static_cast<size_t>(n));
  if (len) *len = static_cast<unsigned short>(n);
  return handout_;
}

const unsigned char* CProtocolQLAP::GetTramaRx() {
  Lock lock(engineLock_);
  std::memset(trama_, 0, qlap::kHeaderLen);
  std::memcpy(trama_, answerBuf_, static_cast<size_t>(answerBufLen_));
  return trama_;
}

int CProtocolQLAP::GetDataAddress() {
  Lock lock(engineLock_);
  if (answerBufLen_ < qlap::kHeaderLen || (answerBuf_[1] & 0xF0) == FT_ACKNAK) return -1;
  if (CQLAP::GetLenQLAPFr(answerBuf_) < 4 || answerBufLen_ < qlap::kHeaderLen + 4) return -1;
  const unsigned char* p = answerBuf_ + qlap::kHeaderLen;
  return static_cast<int>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool CProtocolQLAP::IsACK() {
  Lock lock(engineLock_);
  return answerLen_ != 0 && (answerBuf_[1] & 0xF0) == FT_ACKNAK && (answerBuf_[1] & 0x01);
}

bool CProtocolQLAP::IsDades() {
  Lock lock(engineLock_);
  return (answerBuf_[1] & 0xF0) != FT_ACKNAK;
}

bool CProtocolQLAP::IsTramaDeGrup() {
  Lock lock(engineLock_);
  return txLen_ != 0 && CQLAP::IsBroadCast(txFrame_);
}

// ------------------------------------------------------------------------------------------------
// Receiver

int CProtocolQLAP::ProcessRx(int ms) {
  Lock lock(engineLock_);
  return ProcessRxLocked(ms);
}

int CProtocolQLAP::ProcessRxLocked(int ms) {
  if (!started_.load() || !link_) return 0;
  // Never more than the queue can take without pushing out an answer that is still to be taken:
  // while the answers of a long read fill it, the rest waits in the link until the caller has
  // taken some.
  const int room = RoomLocked();
  if (room == 0) return 0;
  const int n = link_->ReceiveData(readBuf_, std::min(kReadChunk, room));
  if (n < 0) {
    LinkBrokenLocked();
    return 0;
  }
  if (n == 0) {
    if (assembler_.InFrame()) {
      interCharMs_ += ms;
      if (interCharMs_ > InterCharLimit()) {
        assembler_.Reset();
        interCharMs_ = 0;
        if (logLevel_ >= 3) {
          LogMsg("Interchar Timeout");
          return 20;
        }
      }
      return 0;
    }
    idleMs_ += ms;
    // An ACK/NAK's CRC trailer comes with it or not at all: after a gap, bytes are new input.
    if (idleMs_ > InterCharLimit()) assembler_.Reset();
    if (idleMs_ > kIdleForgetMs) {
      answerLen_ = 0;
      idleMs_ = 0;
    }
    return 0;
  }
  // The inter-character gap counts from the last bytes that arrived.
  interCharMs_ = 0;
  assembler_.Feed(readBuf_, n, [this](CFrameAssembler::Piece piece, unsigned char* data, int len) {
    OnPiece(piece, data, len);
  });
  idleMs_ = 0;
  return n;
}

void CProtocolQLAP::OnPiece(CFrameAssembler::Piece piece, unsigned char* data, int len) {
  switch (piece) {
    case CFrameAssembler::Piece::Frame:
      HandleFrame(data, len);
      break;
    case CFrameAssembler::Piece::TextLine:
      Log(0, data, len);
      break;
    case CFrameAssembler::Piece::LongTextLine:
      Log('?', data, len);
      if (len > 1 && data[1] >= 0x10 && data[1] <= 0x1F) lineFlag = true;
      break;
    case CFrameAssembler::Piece::OverlongFrame:
      // Announces more than the buffers hold: dropped as bad.
      Log('c', data, len);
      break;
  }
}

void CProtocolQLAP::HandleFrame(unsigned char* frame, int n) {
  codec_.SetAesKey(sessionKey_);
  const unsigned char type = frame[1] & 0xF0;
  const int r = codec_.ProcessQLAPRx(frame, n);
  if (r < 0) {
    Log('c', frame, n);
    if (type >= 0x10 && type <= 0x80 && NormSN(codec_.GetSN()) == NormSN(sessionSN_) && codec_.NeedAck())
      SendAckLocked(false);
    return;
  }
  Log('<', frame, n);

  unsigned char* p = frame;
  int m = n;
  if (type == FT_RELAY) {
    if (link_) link_->SetReliefMode(true);
    // The inner frame fills the envelope's payload exactly; the codec checks its declared
    // length, pad and CRC against that.
    if (r >= qlap::kHeaderLen && codec_.ProcessQLAPRx(frame + qlap::kHeaderLen, r) >= 0) {
      p = frame + qlap::kHeaderLen;
      m = r;
    }
  }

  const bool broadcast = CQLAP::IsBroadCast(p);
  if (SnKnownLocked() && !broadcast && SNOfFrame(p) != NormSN(sessionSN_)) {
    LogMsg("Frame from another serial number ignored: " + SNOfFrame(p));
    return;
  }

  hops_ = codec_.GetHops();
  if (m > kAnswerCapacity) {
    Log('c', p, m);
    return;
  }
  QueueLocked(p, m);
  NoteArrivalLocked(queue_.back());

  const unsigned char stored = p[1] & 0xF0;
  if (stored >= 0x10 && stored <= 0x80) {
    const std::string codecSN = NormSN(codec_.GetSN());
    if (NormSN(sessionSN_) == "FFFFFFFF" && codecSN != "FFFFFFFF") sessionSN_ = codecSN;
    if (codecSN == NormSN(sessionSN_) && (p[1] & FF_NEED_ACK)) SendAckLocked(true);
  }
  rxBytes += CQLAP::GetLenQLAPFr(p) + 1;
}

void CProtocolQLAP::LinkBrokenLocked() {
  // The transport says why (the peer closed the connection); the session ends here, so that no
  // exchange waits out its tries on a link that is gone.
  const std::string why = link_ ? link_->GetLastError() : std::string();
  lastError_ = why.empty() ? "Connecction lost" : why;
  lostText_ = lastError_;
  linkLost_ = true;
  started_ = false;
  answerLen_ = 0;
  txLen_ = 0;
  assembler_.Reset();
  LogMsg(lastError_);
}

void CProtocolQLAP::SendAckLocked(bool ack) {
  const int n = codec_.QLAPAck(ack ? 6 : 21);
  if (!link_ || !link_->SendData(codec_.GetAckBuff(), n)) {
    lastError_ = "Error sending";
    return;
  }
  Log('>', codec_.GetAckBuff(), n);
}

// ------------------------------------------------------------------------------------------------
// Waiting

void CProtocolQLAP::GuiYield() {
  // A yield can run a handler that starts another wait; that one does not yield again.
  if (inYield_) return;
  inYield_ = true;
  Ui().Yield();
  inYield_ = false;
}

bool CProtocolQLAP::UserCancel() {
  UiServices& ui = Ui();
  if (progressCount_ && ui.ProgressActive()) {
    if (!ui.ProgressUpdate(*progressCount_, wxString()) || ui.ProgressCancelled()) {
      SetError("User abort");
      return true;
    }
    return false;
  }
  GuiYield();
  return false;
}

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CProtocolQLAP::WaitTimer CProtocolQLAP::StartWait() {
  WaitTimer timer;
  timer.startMs = SteadyMs();
  return timer;
}

int CProtocolQLAP::WaitStep(int step, WaitTimer& timer) {
  int fd;
  unsigned long before;
  {
    Lock lock(engineLock_);
    fd = link_ ? link_->PollHandle() : -1;
    before = arrivals_;
  }
  if (fd < 0) {
    // Slices through the GUI seam: an answer is noticed within a slice.
    UiServices& ui = Ui();
    int waited = 0;
    while (waited < step) {
      const int slice = std::min(kSliceMs, step - waited);
      ui.Sleep(slice);
      waited += slice;
      Lock lock(engineLock_);
      ProcessRxLocked(slice);
      if (arrivals_ != before || !started_.load()) break;
    }
    timer.slept += waited;
    return timer.slept;
  }
  // A real link: wait on its descriptor and wake as soon as bytes come. Only whole elapsed
  // milliseconds are counted, so every time-out lasts at least its length.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto elapsed = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  int counted = 0;
  for (;;) {
    const int remaining = step - elapsed();
    if (remaining <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, remaining);
    const int now = elapsed();
    int read;
    bool frame;
    {
      Lock lock(engineLock_);
      read = ProcessRxLocked(now - counted);
      frame = arrivals_ != before || !started_.load();
    }
    counted = now;
    if (frame) break;
    // A descriptor that keeps reporting without bytes (hung up, error) must not spin.
    if (r != 0 && read == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int now = elapsed();
  if (now > counted) {
    Lock lock(engineLock_);
    ProcessRxLocked(now - counted);
    counted = now;
  }
  // The whole wait by the clock: also the time this thread was not run, within the step or
  // between steps.
  return static_cast<int>(std::min<int64_t>(SteadyMs() - timer.startMs, INT32_MAX));
}

// ------------------------------------------------------------------------------------------------
// Exchanges

bool CProtocolQLAP::SendPacket(int tries, bool longWait) {
  UiServices& ui = Ui();
  // What is left of the settle after the last answer comes first (a read's pause has already
  // covered it), so that whatever the device sends in that moment is drained with the rest.
  const int64_t settleLeft = settleUntil_ - ui.Now();
  if (settleLeft > 0) ui.Sleep(static_cast<int>(std::min<int64_t>(settleLeft, kAnswerSettleMs)));
  int step;
  {
    Lock lock(engineLock_);
    // What the link already holds is stale now, except what a taker still wants.
    if (link_ && started_.load()) DrainLocked();
    sentActive_ = false;
    answerLen_ = 0;
    canRetry_ = false;
    step = std::max(1, pollStep_.load());
    if (linkLost_.load()) {
      // The peer closed the link, maybe just now while it was drained (which also dropped the
      // request): that is the reason, not an empty request.
      lastError_ = lostText_;
      return false;
    }
    if (txLen_ == 0) {
      lastError_ = "NOTHING TO SEND";
      return false;
    }
  }
  pollOff_ = true;
  if (!started_.load()) {
    Lock lock(engineLock_);
    lastError_ = StoppedTextLocked();
    return false;
  }

  // Ends the exchange: the worker may poll again.
  auto finish = [this] {
    sendWaiting_ = false;
    pollOff_ = false;
    {
      Lock lock(engineLock_);
      exchangeRunning_ = false;
    }
    // Only a serial link's worker reads between exchanges; waking the idle one of a network link
    // would cost a thread switch for every block of a transfer.
    if (SerialLink()) WakeWorker();
  };

  bool ok = false;
  bool noAck = false;
  for (int tryNo = 0; tryNo < tries; ++tryNo) {
    int limitMs;
    {
      Lock lock(engineLock_);
      if (!link_ || txLen_ == 0) break;
      codec_.UpdateTry(tryNo, txLen_, txFrame_);
      const bool written = link_->SendData(txFrame_, txLen_);
      Log('>', txFrame_, txLen_);
      if (!written) {
        lastError_ = link_->GetLastError();
        lock.unlock();
        finish();
        return false;
      }
      if (tryNo == 0) {
        sent_ = built_;
        sentMark_ = arrivals_;
        oldSeqKnown_ = lastSeqKnown_;
        oldSeq_ = lastSeq_;
        freshSeen_ = false;
        ackedTries_ = 0;
        answerSeqKnown_ = false;
        sentActive_ = true;
        exchangeRunning_ = true;
      }
      triesSent_ = tryNo + 1;
      limitMs = (link_->GetTimeoutAck() / step) * step;
      noAck = !(sent_.flags & FF_NEED_ACK);
    }
    if (noAck) {
      // Nobody acknowledges it: once written, it is sent.
      ok = true;
      break;
    }
    if (longWait) limitMs *= 2;
    sendWaiting_ = true;
    timedOut_ = false;
    WaitTimer timer = StartWait();
    int waited = 0;
    Answer found = Answer::None;
    bool stopped = false;
    for (;;) {
      {
        Lock lock(engineLock_);
        found = FindSentAnswerLocked();
        stopped = !started_.load();
        // The wait ran out while frames were held for their number: the device gave this request
        // no new number, and they are its answer.
        if (found == Answer::None && !stopped && timedOut_ && ReleaseSuspectsLocked(0xFF)) found = FindSentAnswerLocked();
      }
      if (found != Answer::None || stopped || timedOut_) break;
      GuiYield();
      if (UserCancel()) {
        finish();
        return false;
      }
      waited = WaitStep(step, timer);
      if (waited > limitMs) timedOut_ = true;
    }
    if (stopped && found == Answer::None) {
      // The link broke (or the session was stopped) while waiting: no try can be answered.
      finish();
      Lock lock(engineLock_);
      lastError_ = StoppedTextLocked();
      return false;
    }
    ProtocolLink* link;
    {
      Lock lock(engineLock_);
      link = link_;
    }
    if (found == Answer::None) {
      if (link) link->CalcAvTimeOut(waited);
      continue;
    }
    const int avg = link ? link->CalcAvTimeOut(waited) : 0;
    if (logLevel_ > 3) {
      Lock lock(engineLock_);
      LogMsg("TAvAns:" + std::to_string(avg) + "\r");
    }
    if (found == Answer::Nak) {
      ui.Sleep(kNakPauseMs);
      Lock lock(engineLock_);
      answerLen_ = 0;
      continue;
    }
    ok = true;
    break;
  }

  finish();

  Lock lock(engineLock_);
  txBytes += txLen_ - qlap::kHeaderLen;
  if (txLen_ != 0 && CQLAP::IsBroadCast(txFrame_)) return true;  // nobody acknowledges a broadcast
  if (noAck) return ok;  // written; that proves nothing about the device, so the budget stays
  if (ok)
    errorPoints = 0;
  else
    lastError_ = "NO ANSWER";
  return ok;
}

bool CProtocolQLAP::RxPacket(unsigned char type) {
  UiServices& ui = Ui();
  pollOff_ = true;
  expectType_ = type;
  canRetry_ = false;
  int step;
  int limitMs;
  {
    Lock lock(engineLock_);
    if (!link_ || !started_.load()) {
      if (!lostText_.empty()) lastError_ = lostText_;
      pollOff_ = false;
      return false;
    }
    step = std::max(1, pollStep_.load());
    limitMs = (link_->GetAnswerTimeOut() / step) * step;
    exchangeRunning_ = true;
  }
  auto finish = [this] {
    pollOff_ = false;
    {
      Lock lock(engineLock_);
      exchangeRunning_ = false;
    }
    if (SerialLink()) WakeWorker();  // as at the end of a send
  };
  timedOut_ = false;
  WaitTimer timer = StartWait();
  int waited = 0;
  bool found = false;
  bool stopped = false;
  for (;;) {
    {
      Lock lock(engineLock_);
      found = TakeAnswerLocked(type);
      stopped = !started_.load();
      if (!found && !stopped && timedOut_ && ReleaseSuspectsLocked(type)) found = TakeAnswerLocked(type);
    }
    if (found || stopped || timedOut_) break;
    if (UserCancel()) {
      finish();
      return false;
    }
    waited = WaitStep(step, timer);
    if (waited > limitMs) timedOut_ = true;
  }
  finish();
  if (!found) {
    Lock lock(engineLock_);
    if (stopped) {
      lastError_ = StoppedTextLocked();
      return false;
    }
    lastError_ = "TIMEOUT";
    canRetry_ = true;
    return false;
  }
  // The settle gives the device its quiet moment after an answer before the next request. It
  // counts from the last answer frame taken so far (while more frames of the answer are already
  // waiting, it does not start yet) and is waited out only by the next send, so it overlaps that
  // request's pause instead of adding to it, and it costs nothing between the frames of one
  // answer that arrive in pieces (a serial line).
  bool more;
  {
    Lock lock(engineLock_);
    more = AnswerWaitingLocked(type);
    if (!more && started_.load()) {
      ProcessRxLocked(0);
      more = AnswerWaitingLocked(type);
    }
  }
  if (!more) settleUntil_ = ui.Now() + kAnswerSettleMs;
  return true;
}

bool CProtocolQLAP::SendAsciiFrame(const std::string& text, int n) {
  n = std::max(0, std::min(n, static_cast<int>(text.size())));
  std::string out = text.substr(0, static_cast<size_t>(n));
  out += "\x0A\x0D";
  Lock lock(engineLock_);
  if (!link_) {
    lastError_ = StoppedTextLocked();
    return false;
  }
  const bool ok = link_->SendData(reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
  Log(0, reinterpret_cast<const unsigned char*>(text.data()), n);
  if (!ok) lastError_ = link_->GetLastError();
  return ok;
}
