/*
 * Turns the bytes of PC software into modem commands, device orders and forwarded data. Chunk
 * collects them until a chunk ends the line; HayesDecode then runs the line as a command or, in
 * data mode, forwards its last chunk, and the line is emptied. Commands and the device's line
 * events work on the same flags: a ring recorded by Ring is what lets a later answer command call,
 * and LineUp and LineDown decide whether bytes are forwarded.
 */
#include "session/Hayes.h"

#include <algorithm>

#include "core/Helpers.h"

void CHayes::ProcessFrameFromPC(const unsigned char* data, int len) {
  if (data == nullptr) return;
  for (int off = 0; off < len; off += kMaxChunk) Chunk(data + off, std::min(kMaxChunk, len - off));
}

void CHayes::Chunk(const unsigned char* data, int len) {
  if (len <= 0) return;
  for (int i = 0; i < len; ++i) {
    // Bytes beyond the cap are dropped but still counted in lineLength_: a 600-byte line is kept
    // as 513 bytes, and HayesDecode sees 600 and refuses it as a command.
    if (line_.size() < static_cast<size_t>(kLineCap)) line_ += SetMinorCase(static_cast<char>(data[i]));
  }
  lineLength_ += static_cast<size_t>(len);
  const unsigned char last = data[len - 1];
  if (last == 0x0D || last == 0x0A || last == ';') {
    HayesDecode(data, len);
    line_.clear();
    lineLength_ = 0;
    return;
  }
  // Outside data mode the chunk waits in the line for its end.
  if (dataMode_) Forward(data, len, false);
}

bool CHayes::HayesDecode(const unsigned char* data, int len) {
  const size_t L = lineLength_;
  // In data mode Chunk forwarded the earlier chunks of this line as they came, so only the last
  // one is left to send.
  if (L == 0 || L > static_cast<size_t>(kMaxLine)) {
    // No command line; in data mode the bytes still belong to the transfer.
    if (dataMode_ && L > 0) Forward(data, len, true);
    return false;
  }
  if (StrCmp(line_.c_str(), "+++") == 3) {
    port_.LogCommand(line_);
    // Only the device's line down ends data mode.
    SendOk();
    return true;
  }
  if (StrCmp(line_.c_str(), "at") == 2) {
    port_.LogCommand(line_);
    RunCommands();
    return true;
  }
  if (dataMode_) Forward(data, len, true);
  return true;
}

void CHayes::RunCommands() {
  bool finalOk = true;
  const size_t L = line_.size();
  auto at = [&](size_t i) { return i < L ? line_[i] : '\0'; };
  size_t pos = 2;
  while (pos < L && isprnchar(line_[pos])) {
    const char c = line_[pos];
    const char next = at(pos + 1);
    size_t taken = 1;
    switch (c) {
      case 'a':
        if (q6_) finalOk = false;
        if (ringPending_) Call();
        break;
      case 'b':
        if (isdigitchar(next)) {
          mode_ = next;
          taken = 2;
        }
        break;
      case 'd':
        // The number is not read: what follows goes through this same table.
        ringPending_ = false;
        Call();
        // With q6_ off a dial gets no OK; the CONNECT or NO CARRIER comes later from the line
        // events.
        finalOk = q6_;
        break;
      case 'h':
        port_.SendOrder(kOrderComClose, nullptr, 0);
        break;
      case 'q':
        if (next == '6') q6_ = true;
        if (isdigitchar(next)) taken = 2;
        break;
      // Affects only calls that follow: from mode '4', "atrd" calls with '5', because r runs
      // before d builds its order.
      case 'r':
      case ';':
        if (mode_ == '4') mode_ = '5';
        else if (mode_ == '2') mode_ = '3';
        break;
      // Skips to the next letter: in "ats7=60d" the s takes "7=60" and d is read next.
      case 's':
        while (pos + taken < L && !isletterchar(line_[pos + taken])) ++taken;
        break;
      case 'v':
        verbose_ = next != '0';
        taken = 2;
        break;
      case 'x':
        if (isdigitchar(next)) taken = 2;
        break;
      case 'z':
        mode_ = kDefaultMode;
        verbose_ = true;
        q6_ = false;
        break;
      default:
        break;
    }
    pos += taken;
  }
  if (finalOk) SendOk();
}

void CHayes::Call() {
  // The mode goes out as its character, so '4' is sent as byte 0x34.
  const unsigned char mode = static_cast<unsigned char>(mode_);
  port_.SendOrder(kOrderModemCall, &mode, 1);
}

void CHayes::Forward(const unsigned char* data, int len, bool direction) {
  port_.SendStream(data, len);
  port_.LogForwarded(data, len, direction);
}

// Without a numeric form the text goes out even when verbose_ is off, as for RING and NO CARRIER.
void CHayes::SendCode(const char* verbose, const char* numeric, const char* log) {
  const std::string bytes = verbose_ || numeric == nullptr ? verbose : numeric;
  port_.SendResult(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  port_.LogResult(log);
}

void CHayes::SendOk() { SendCode("\r\nOK\r\n", "\r0\r", "\r\nOK\r\n"); }
void CHayes::SendConnect() { SendCode("\r\nCONNECT\r\n", "1\r", "\r\nCONNECT\r\n"); }
void CHayes::SendRing() { SendCode("\r\nRING\r\n", nullptr, "\r\nRING\r\n"); }
void CHayes::SendNoCarrier() { SendCode("\r\nNO CARRIER\r\n", nullptr, "\r\nNO CARRIER\r\n"); }

void CHayes::LineUp() {
  dataMode_ = true;
  SendConnect();
}

void CHayes::LineDown() {
  dataMode_ = false;
  SendNoCarrier();
}

void CHayes::Ring() {
  ringPending_ = true;
  SendRing();
}
