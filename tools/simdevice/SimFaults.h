// Faults of the simulated device's answers, for fault-injection tests of the tool's link and of
// the operations above it. One SimFaults sits on one device (through its output filter) and
// must outlive the device's serving; its destructor removes the filter. Every call is
// thread-safe and may come at any time, also while the device serves.
//
// Words used below:
// - a request: a well-formed frame addressed to the device (its serial number or broadcast);
// - its ACK: the ACK or NAK the device sends for it when it asked for one;
// - its answer frames: what follows the ACK (memory data, command answers, status reports,
//   line events).
// Counts ("the next n") start at the call. Faults combine: e.g. reversed answers of a slow
// device with one damaged frame.
//
//   sim::SimDevice dev;  sim::SimFaults faults(dev);  ...  dev.Start();
//   faults.BadCrcAnswer(3);       // the 4th answer frame from now is damaged
//   faults.SetLatency(3500);      // slower than the tool's tries
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "tools/simdevice/SimDevice.h"

namespace sim {

class SimFaults {
 public:
  explicit SimFaults(SimDevice& device);
  ~SimFaults();
  SimFaults(const SimFaults&) = delete;
  SimFaults& operator=(const SimFaults&) = delete;

  // One bit of the CRC of answer frame number `index` (0: the next answer frame the device
  // sends) is flipped, so the tool refuses that frame. Call again for more frames.
  void BadCrcAnswer(int index);
  // The answer frames of each of the next `count` requests that get more than one go out last
  // first.
  void ReverseAnswers(int count);
  // Before the answer frames of each of the next `count` memory reads, the device sends a data
  // frame for another address: the block right after the one asked for (as a late answer to
  // another request would look), with the device's bytes there.
  void ForeignAnswerFirst(int count);
  // Every request is answered (ACK and answer frames) `ms` after it arrived, without holding up
  // the reception of the next request: a device slower than the tool's tries answers every try
  // late. 0 switches it off.
  void SetLatency(int ms);
  // Each request's ACK and answer frames are held back until the next request arrives (the next
  // try of the same request, or another one), and go out then, before that request's own are
  // held in turn: a device slower than every try, whatever the load on the machine, as the tool
  // only sends again once its wait ran out. Off (false) drops what is held.
  void AnswerOnNextRequest(bool on);
  // Where a held-back answer frame (HoldLastAnswerFrame) goes out among the next request's own
  // frames.
  enum class Release { BeforeAck, AfterAck, AfterAnswer };
  // The last answer frame of the next request that gets more than one is held back until the
  // request after it arrives, and goes out then, at `where`: a device that sends the end of a
  // long answer only after the tool's wait for it ran out and the tool went on to its next
  // request. It keeps the number the device gave it when it built it.
  void HoldLastAnswerFrame(Release where);
  // The ACK of each of the next `count` requests is sent a second time, `afterMs` after the
  // first (a late duplicate, as a slow line or a relay may deliver).
  void DuplicateAck(int count, int afterMs);
  // Requests still answered before the device closes the connection: the request after those
  // gets no answer and the connection is closed instead (0: the next request). On a
  // pseudo-terminal, which the device cannot close, that request only goes unanswered. -1
  // switches it off.
  void CloseAfter(int requests);
  // The device closes its network connections now, while nothing is asked of it.
  void CloseNow() { device_.CloseConnections(); }
  // Back to a well-behaved device.
  void Clear();

  // Answer frames sent since the SimFaults was made (every frame but ACKs and NAKs).
  unsigned long AnswerFramesSent() const;

 private:
  void Filter(SimDevice& device, const Frame& request, Outgoing& out);

  SimDevice& device_;
  mutable std::mutex m_;
  std::set<unsigned long> badCrc_;  // answer frame numbers to damage
  unsigned long answersSent_ = 0;
  int reverse_ = 0;
  int foreign_ = 0;
  int latencyMs_ = 0;
  int dupAck_ = 0;
  int dupAckAfterMs_ = 0;
  int closeAfter_ = -1;
  bool holdUntilNext_ = false;
  std::vector<Bytes> held_;  // what the last request got, while holdUntilNext_
  bool holdLast_ = false;    // HoldLastAnswerFrame is armed
  Release release_ = Release::BeforeAck;
  Bytes heldLast_;           // the frame it held, until the next request
};

}  // namespace sim
