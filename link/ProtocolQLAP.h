// The protocol engine: sends a request with tries and waits for its acknowledgement or answer,
// turns received bytes into QLAP frames and text lines, checks, deciphers and acknowledges
// frames, and hands answers to the caller. The request builders fill the frame to send.
//
// Threads. Every exchange runs on the GUI thread, which polls the link itself while it waits and
// lets the GUI run through the GUI seam (core/UiServices.h) between poll steps. A worker thread,
// owned by the engine and joined before it is destroyed, drains USB and RS485 links between
// exchanges: it acknowledges unsolicited frames and keeps them for the next taker. It sleeps on
// a condition variable while it has nothing to poll (no session, polling off, or no open link:
// after a failed or cancelled connect the port is closed and the worker does not touch it); on
// a port it waits for bytes on the port's descriptor (step by step while a frame is coming in),
// so an idle link costs next to nothing. Stop, an opened link and polling switched back on wake
// it at once. One mutex (engineLock) serialises the receiver, answer matching, the codec and
// every transport call; it is never held across a sleep, a yield or a progress update. Flags
// that both threads touch are atomics; texts are guarded by the lock and returned by copy.
//
// The queue of complete frames. Every frame the receiver accepts is queued in arrival order (a
// burst of answer frames in one read all reach the caller); a frame is stored only when its
// declared length, pad and CRC agree with the bytes that arrived. Once the session's serial
// number is known, frames from another device (other than broadcasts) are logged but neither
// queued nor acknowledged. The queue holds up to kQueueBytes of frames: far more than a bridge
// meets while one of its orders waits for its answer (the device streams on meanwhile, and the
// bridge takes nothing until the order is through). When it is full the oldest frame gives way,
// and the frame logger says so, but never an answer of the running request still to be taken:
// while those fill the queue (a long read whose frames the worker fetches faster than the
// caller takes them) the receiver leaves further bytes in the link. Who takes what:
// - An exchange (SendPacket, then RxPacket) takes only what answers the request it sent, and
//   only frames that arrived after the request's first try went out:
//   - an ACK or NAK counts when its sequence number is the request's and its try number one of
//     the tries sent;
//   - the answer to a memory read is a data frame of the read's memory space whose address lies
//     inside the range asked for; a memory write is answered by its ACK only;
//   - any other request is answered by any frame but memory data and stream frames (device
//     stream 0x70, tunnel stream 0xA0): a stream frame is never an answer;
//   - nothing the device built before the request is its answer, where the device's numbering
//     shows it. The device's frames carry no trace of the request (only its ACK repeats the
//     request's header); a device such as ours numbers the frames it builds with its count of the
//     frames it has accepted, which the request itself moves on: one number for all frames of an
//     answer, a new one for each answer. A frame that carries the number of the device's last
//     frame before the request went out was then built earlier (the rest of a late multi-frame
//     answer, a late copy) and answers nothing now. When several tries of a request that is no
//     memory read reached the device (each got its ACK), the device may answer each: the frames
//     taken first fix the number of the answer, and another try's frames are duplicates.
//   No frame format states how a device numbers its own frames, so none of this may cost an
//   answer that a device numbering otherwise gives:
//     - only the last number counts as old: a number going back is a device that started again;
//     - a frame with the old number is held, neither taken nor dropped, until a frame of the
//       request with another number shows that the device numbered its answer anew (the held
//       one is then dropped); when the wait ends without one, the device does not give each
//       answer a new number (it leaves the field empty, say): the held frames are the answer;
//     - frames of another try are told apart only once the device has shown frames of one
//       answer under one number, and only for tries the device acknowledged;
//     - when a device shows that its numbers do not follow that rule (frames of one answer under
//       several numbers, or an answer under the old number), the frame log says so once and the
//       numbers are not looked at for the rest of the session: every frame that comes during a
//       request is taken as it comes. Memory reads are placed by their addresses all the same.
//   RxPacket(type) further takes only frames of that type (0xFF: any). An ACK of the request
//   that RxPacket meets is used up silently; a NAK of it ends the wait (GetData gives null).
// - Frames for the next taker stay queued whatever an exchange does: device stream (0x70) and
//   tunnel stream (0xA0) frames, status reports (0x80) and command frames whose payload begins
//   with CMD_ORDER (0x00: device notifications such as the bridges' line events). The bridges
//   take them with SearchAnswer(true) (GetData, GetTramaRx and GetSubType then read the frame).
// - Everything else that is no answer to the running request (an ACK or NAK of an earlier
//   request or try, a late answer after a retry or to an earlier request, an answer for another
//   address, a duplicate) is dropped and logged: before every send on every link type (what the
//   link already holds is read through the receiver first, so that nothing kept is lost), and
//   when an exchange meets it in the queue.
// - SearchAnswer(consume) is the takers' call: it hands out the first queued frame that matches
//   (an ACK/NAK or tunnel stream frame, a frame of the expected type, any frame while the
//   expected type is 0xFF or a send waits), but never one that answers a running exchange; with
//   consume the frame leaves the queue. Frames that do not match stay queued.
//
// A request whose flags ask for no acknowledgement is written once and SendPacket returns true
// without waiting (its answers, if any, can still be taken with RxPacket). A peer that closes a
// network link stops the session at once: the waiting exchange ends with the transport's text
// ("the device closed the connection"), and so does every later exchange until the next Start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/Connection.h"
#include "link/FrameAssembler.h"
#include "link/ProtocolLink.h"
#include "link/QLAP.h"

class CLogger;

class CProtocolQLAP {
 public:
  static constexpr int kTxCapacity = 564;      // largest request
  static constexpr int kAnswerCapacity = 564;  // largest frame kept as an answer
  static constexpr int kReadChunk = 1024;      // one receiver read
  static constexpr int kQueueBytes = 256 * 1024;  // bytes of complete frames waiting to be taken
  static constexpr int kDrainReads = 32;       // receiver reads before a send, at most

  CProtocolQLAP();
  ~CProtocolQLAP();  // stops and joins the worker, closes a started link
  CProtocolQLAP(const CProtocolQLAP&) = delete;
  CProtocolQLAP& operator=(const CProtocolQLAP&) = delete;

  // ---- worker ----
  // Starts the worker thread (once); false when it is already running.
  bool Run();
  // Asks the worker to stop and joins it; it wakes at once from any sleep.
  void StopWorker();
  bool WorkerRunning() const { return worker_.joinable(); }
  // The worker loop (runs on the worker thread).
  void Entry();

  // ---- session control (GUI thread) ----
  // Attaches the product's transport (kept by the caller).
  void Setconnecthandler(CConnection* connection);
  // Attaches any link (tests: a scripted one); not owned. Null detaches.
  void SetLink(ProtocolLink* link);
  ProtocolLink* GetLink() const { return link_; }
  // Opens and closes the attached transport. A serial open and every close run under the
  // engine's lock; a network open lets the GUI run while it connects, so it runs without the
  // lock (the worker never touches a link that is not started).
  bool OpenLink();
  bool CloseLink();
  // Runs `change` (new transport settings) under the engine's lock, so that the worker never
  // reads a transport whose settings are being changed. `change` must not yield or wait.
  template <class Change>
  void ConfigureLink(Change&& change) {
    Lock lock(engineLock_);
    change();
  }
  void Start(int level, int type);
  void Stop();
  void SetSN(const std::string& text);
  std::string GetSN();
  void SetAesKey(const std::string& text);
  bool IsOnline() const { return started_.load(); }
  // The session stopped itself because the link broke (the peer closed it); until the next
  // Start or Stop.
  bool LinkLost() const { return linkLost_.load(); }
  // Between exchanges nothing reads a network link: this looks whether its peer closed it
  // (without taking any byte) and stops the session as a read would. The result of LinkLost().
  bool CheckPeerClosed();
  std::string GetLastError();
  void DisThreadPoll(bool off);
  void ReceiveAllIdens() { expectType_.store(0xFF); }
  bool EsPotReintentar() const { return canRetry_; }
  void SetLogger(CLogger* logger);
  // The session's progress counter: while a progress dialog is shown (the GUI seam), the waits
  // update it to this value and honour its cancel button. Null: no counter.
  void SetProgressCounter(int* counter) { progressCount_ = counter; }

  // ---- exchanges (GUI thread) ----
  bool SendPacket(int tries, bool longWait);
  bool RxPacket(unsigned char type);
  // Payload of the answer held and its length; null (and 0) for an ACK/NAK or when nothing is
  // held. The bytes are a copy, valid until the next GetData.
  const unsigned char* GetData(unsigned short* len);
  // The answer held, header included (a copy; at least 16 bytes, zeros when nothing is held).
  const unsigned char* GetTramaRx();
  static unsigned char GetSubType(const unsigned char* frame) { return CQLAP::GetSubType(frame); }
  int GetDataAddress();
  bool IsACK();
  bool IsDades();
  bool IsTramaDeGrup();
  bool SearchAnswer(bool consume = false);
  int ProcessRx(int ms);
  bool SendAsciiFrame(const std::string& text, int n);
  void AfegirTramaCua(const unsigned char* frame, int len);
  void DiscardRx(int n);
  bool UserCancel();
  // Frames waiting to be taken, and frames dropped as no answer to their request (tests and
  // diagnostics).
  int PendingCount();
  int PendingBytes();
  unsigned long DroppedCount();

  // ---- request builders (GUI thread; each fills the frame to send and returns true) ----
  bool GenOrderPacket(char order, const unsigned char* data, int len, bool noAck);
  bool GenByePacket();
  bool GenTramaApplyProg();
  bool GenEventPacket(uint16_t code, uint16_t b, unsigned char c);
  bool GenReportTestPacket();
  bool GenBypassZPacket(uint16_t a, uint16_t b);
  bool GenArmAreaPacket(uint16_t area);
  bool GenDisarmAreaPacket(uint16_t area);
  bool GenActOutputPacket(unsigned char output);
  bool GenDeactOutputPacket(unsigned char output);
  bool GenStablishPacket(int level, const std::string& code, bool flag);
  bool GenFwActionPacket(unsigned int value, unsigned char action);
  bool GenPacketGetFlashSignatures(std::string address, int count);
  bool GenPacketGetBeaconSt();
  bool GenWaveRecordPacket(uint16_t channel, uint16_t count);
  bool GenCustomPacket(unsigned char flags, const unsigned char* data, int len);
  bool SendStreamPkt(const unsigned char* data, int len);
  // Memory reads pause 20 ms (USB, RS485) or 100 ms (network) before they build. The text forms
  // pad the caller's address text in place to at least 8 hex digits.
  bool GenRxMemPacket(const unsigned char address[4], bool ram, int len, int unused = 0);
  bool GenRxMemPacket(std::string& address, bool ram, int len, int unused = 0);
  bool GenRxGroupPacket(const unsigned char address[4], bool ram, int len, int unused = 0);
  bool GenRxGroupPacket(std::string& address, bool ram, int len, int unused = 0);
  bool GenRxpKeyPacket(const unsigned char address[4], bool ram, int len, int unused = 0);
  bool GenRxpKeyPacket(std::string& address, bool ram, int len, int unused = 0);
  bool GenRxFlashPacket(const unsigned char address[4], int len);
  bool GenRxFlashPacket(std::string& address, int len);
  bool GenSendMemPacket(const unsigned char address[4], bool ram, const unsigned char* data, int len, int unused = 0);
  bool GenSendMemPacket(std::string& address, bool ram, const unsigned char* data, int len, int unused = 0);
  bool GenSendpKeyPacket(const unsigned char address[4], bool ram, const unsigned char* data, int len, int unused = 0);
  bool GenSendpKeyPacket(std::string& address, bool ram, const unsigned char* data, int len, int unused = 0);
  bool GenTxFlashPacket(const unsigned char address[4], const unsigned char* data, int len, bool = false, bool = false);
  bool GenTxFlashPacket(std::string& address, const unsigned char* data, int len, bool = false, bool = false);
  bool GenRxEventsPacket(std::string& base, bool unused, int index, int size, int count);
  bool GenTramaRequestModbus(const std::string& reg, int a, int b, int c);
  bool GenSendTxtPacket(const char* text, int len);
  bool GenRPCPacket(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4);

  // The frame built last (tests and the custom-frame dialog); length 0 when none.
  int GetTxLen();
  const unsigned char* GetTxFrame() const { return txFrame_; }

  // Pads an address text in place to at least 8 characters with leading '0' and gives its first
  // 8 characters as the 4 wire bytes of a little-endian u32.
  static void AddressBytes(std::string& text, unsigned char out[4]);

  // ---- read and written directly by the session controller ----
  std::atomic<int> errorPoints{0};
  std::atomic<int> txBytes{0};
  std::atomic<int> rxBytes{0};
  std::atomic<bool> lineFlag{false};

 private:
  using Lock = std::unique_lock<std::mutex>;

  // Builder core: header with `flags` and hop count, the raw fields, closed into txFrame.
  // Caller holds the lock.
  bool BuildLocked(unsigned char flags, unsigned char hops, const unsigned char* payload, int len);
  bool Build(unsigned char flags, const unsigned char* payload, int len);
  void ReadPause();
  bool MemRead(const unsigned char address[4], bool ram, int len);
  bool MemWrite(const unsigned char address[4], bool ram, const unsigned char* data, int len);

  // Receiver pieces; the lock is held.
  int ProcessRxLocked(int ms);
  void OnPiece(CFrameAssembler::Piece piece, unsigned char* data, int len);
  void HandleFrame(unsigned char* frame, int n);
  void SendAckLocked(bool ack);
  void Log(char mark, const unsigned char* data, int len);
  void LogMsg(const std::string& text);
  void LinkBrokenLocked();
  bool SearchAnswerLocked(bool consume);
  bool Matches(const unsigned char* frame) const;

  // The queue (lock held). Positions count from the oldest frame.
  struct Slot {
    int len = 0;
    unsigned long arrival = 0;  // arrival number: frames are numbered as they are queued
    std::vector<unsigned char> bytes;
  };
  Slot& At(int pos) { return queue_[static_cast<size_t>(pos)]; }
  int QueuedLocked() const { return static_cast<int>(queue_.size()); }
  void QueueLocked(const unsigned char* frame, int len);
  // Bytes the receiver may read without pushing out an answer still to be taken.
  int RoomLocked() const;
  void RemoveLocked(int pos);
  void TakeLocked(int pos, bool consume);
  void DropLocked(int pos, const char* why);
  // Logs why the frame at pos leaves the queue untaken.
  void LogLossLocked(int pos, const char* why);
  static bool KeptForTaker(const Slot& slot);

  // The request sent last, and how a queued frame relates to it (lock held).
  struct Request {
    unsigned char flags = 0;
    unsigned char seq[2] = {0, 0};
    bool read = false;              // a memory read: answered by data frames of `answerType`
    unsigned char answerType = 0;   // whose address lies in [from, to)
    uint32_t from = 0;
    uint64_t to = 0;
  };
  // Suspect: it would answer the request, but carries the number of the device's last frame
  // before the request went out; held until the device's numbering tells (see above).
  enum class Answer { None, Ack, Nak, Data, Suspect };
  Answer AnswerOf(const Slot& slot) const;
  // What the frame is to the request by its kind and, for a memory read, its address alone.
  Answer KindAnswerOf(const Slot& slot) const;
  static uint16_t SeqOf(const unsigned char* frame);
  // Bookkeeping of a frame as it is queued: the device's last number, the tries it acknowledged,
  // whether the request got a frame under a new number.
  void NoteArrivalLocked(const Slot& slot);
  // Bookkeeping of an answer frame as it is taken.
  void NoteTakenLocked(const Slot& slot);
  // The frame carries the number of the device's last frame before the request went out.
  bool OldNumberLocked(const Slot& slot) const;
  // Two or more tries that the device acknowledged went out for a request that is no memory
  // read, the device has shown that it numbers answers alike, and the frame carries another
  // number than the answer frames taken for the request so far.
  bool FromAnotherTryLocked(const Slot& slot) const;
  // At most one try of the request can have been answered.
  bool OneTryAnsweredLocked() const;
  // The device's numbering tells nothing: logged once, then the numbers are not looked at.
  void NumberingUnusableLocked(const char* why);
  // A wait ran out with held frames that it would take (`type` as RxPacket's, 0xFF any): the
  // device gave the request no new number. True when there were some (they now answer).
  bool ReleaseSuspectsLocked(unsigned char type);
  const char* NoAnswerReasonLocked(const Slot& slot) const;
  // Before a send: what the link holds goes through the receiver, then everything queued that
  // is not kept for a taker is dropped.
  void DrainLocked();
  // SendPacket's search: the ACK, NAK or answer of the request, dropping what is no answer.
  Answer FindSentAnswerLocked();
  // RxPacket's search: takes (and consumes) the first answer of `type`; ACKs are used up.
  bool TakeAnswerLocked(unsigned char type);
  // Whether another answer RxPacket(type) would take is queued already.
  bool AnswerWaitingLocked(unsigned char type) const;
  // The error text of an exchange that finds the session stopped.
  std::string StoppedTextLocked() const;
  void SetErrorLocked(const std::string& text) { lastError_ = text; }
  void SetError(const std::string& text);
  bool SnKnownLocked() const;
  bool SerialLink() const;
  int InterCharLimit() const;

  // How long the wait of one exchange has lasted. On a link with a poll handle the clock counts,
  // so that a time-out ends once its time has passed however late a loaded machine runs the
  // waiting thread; on a link without one, the slices slept through the GUI seam (virtual time in
  // tests).
  struct WaitTimer {
    int64_t startMs = 0;  // steady clock
    int slept = 0;
  };
  static WaitTimer StartWait();
  // One poll step of a wait: up to `step` ms, running the receiver as bytes come and leaving
  // early once a new frame is queued. On a link with a poll handle it waits on that (real time);
  // otherwise it sleeps through the GUI seam in 1 ms slices. Returns the whole milliseconds the
  // wait has lasted so far, which the time-outs count.
  int WaitStep(int step, WaitTimer& timer);
  void GuiYield();
  void WakeWorker();
  void SignalWakeFd();
  enum { kWaitTimeout = 0, kWaitReady = 1, kWaitError = 2 };
  // Worker: waits up to ms for bytes on fd or a wake-up.
  int WaitDescriptor(int fd, int ms);

  std::mutex engineLock_;

  // Shared flags.
  std::atomic<bool> started_{false};
  std::atomic<bool> linkLost_{false};
  std::atomic<bool> pollOff_{false};
  std::atomic<bool> sendWaiting_{false};
  std::atomic<unsigned char> expectType_{0xFF};
  std::atomic<int> linkType_{-1};
  std::atomic<int> pollStep_{20};

  // GUI thread only.
  int logLevel_ = 0;
  bool timedOut_ = false;
  bool canRetry_ = false;
  int* progressCount_ = nullptr;
  bool inYield_ = false;
  // The settle after the last answer taken ends here (the GUI seam's clock); the next send waits
  // for what is left of it.
  int64_t settleUntil_ = 0;

  // Guarded by engineLock_.
  ProtocolLink* link_ = nullptr;
  std::unique_ptr<ProtocolLink> ownedLink_;
  CLogger* logger_ = nullptr;
  std::string lastError_;
  std::string sessionKey_;
  std::string sessionSN_;
  unsigned char hops_ = 0;
  CQLAP codec_;
  CFrameAssembler assembler_;
  unsigned char txFrame_[kTxCapacity];
  int txLen_ = 0;
  unsigned char answerBuf_[kAnswerCapacity];
  int answerBufLen_ = 0;  // bytes of the frame in answerBuf_
  int answerLen_ = 0;     // not 0 once answer matching took that frame as the answer
  unsigned char handout_[kAnswerCapacity];
  unsigned char trama_[kAnswerCapacity];
  std::deque<Slot> queue_;  // oldest first
  int queueBytes_ = 0;      // frame bytes held in queue_
  unsigned long arrivals_ = 0;
  unsigned long queueOverflows_ = 0;
  unsigned long dropped_ = 0;
  Request built_;                // of the frame in txFrame_
  Request sent_;                 // of the request sent last
  bool sentActive_ = false;      // answers to sent_ may come
  unsigned long sentMark_ = 0;   // frames up to this arrival number came before it went out
  // The device's numbering (this session).
  bool numberingUsable_ = true;   // false once the device showed that its numbers tell nothing
  bool alikeSeen_ = false;        // it gave two frames of one answer one number
  bool lastSeqKnown_ = false;     // the number of the device's last frame (not an ACK)
  uint16_t lastSeq_ = 0;
  // ... and for the request sent last.
  bool oldSeqKnown_ = false;      // lastSeq_ when the request went out
  uint16_t oldSeq_ = 0;
  bool freshSeen_ = false;        // a frame of the request came under another number
  unsigned ackedTries_ = 0;       // tries the device acknowledged (bit per try number)
  uint16_t answerSeq_ = 0;        // number of the answer frames taken for sent_ so far
  bool answerSeqKnown_ = false;
  int triesSent_ = 0;
  bool exchangeRunning_ = false;  // SendPacket or RxPacket is waiting
  std::string lostText_;          // why the link broke; empty while it did not
  int interCharMs_ = 0;
  int idleMs_ = 0;
  int lenPlus1_ = -1;
  bool logInterChar_ = false;  // set while ProcessRx runs: an inter-character time-out was logged
  unsigned char readBuf_[2048];

  // Worker.
  std::thread worker_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;  // guarded by wakeMutex_
  unsigned long wakeCount_ = 0;  // guarded by wakeMutex_
  int wakeFd_ = -1;              // wakes the worker out of a wait on the link's descriptor
};
