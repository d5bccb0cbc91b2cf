/*
 * Runs a byte-at-a-time state machine: an awaited trailer is checked first, then the start of a
 * piece, then its continuation. The sink gets each finished piece straight from the shared buffer,
 * after the state is reset.
 */
#include "link/FrameAssembler.h"

#include "core/Helpers.h"
#include "link/QLAP.h"

void CFrameAssembler::Reset() {
  index_ = 0;
  total_ = -1;
  textLine_ = false;
  trailerPos_ = -1;
}

void CFrameAssembler::Feed(const unsigned char* bytes, int n, const Sink& sink) {
  for (int i = 0; i < n; ++i) FeedByte(bytes[i], sink);
}

void CFrameAssembler::FeedByte(unsigned char b, const Sink& sink) {
  if (trailerPos_ >= 0) {
    if (b == trailer_[trailerPos_]) {
      trailerPos_ = trailerPos_ == 0 ? 1 : -1;
      return;
    }
    const bool hadFirst = trailerPos_ == 1;
    // Cleared before the replay so the recursive call skips this branch. If a trailer starting
    // with 0x01 was expected but a new frame came, its SOH is replayed and b becomes its second
    // byte.
    trailerPos_ = -1;
    // Not a trailer after all: the byte taken as its first half goes through the normal path.
    if (hadFirst) FeedByte(trailer_[0], sink);
  }

  if (index_ == 0) {
    textLine_ = false;
    if (b == 0x01) {
      buf_[0] = b;
      index_ = 1;
      total_ = -1;
    } else if (textLines_ && b >= 0x20 && b <= 0x80) {
      buf_[0] = b;
      index_ = 1;
      textLine_ = true;
    } else {
      ++dropped_;
    }
    return;
  }

  buf_[index_++] = b;
  if (textLine_) {
    if (b == 0x0D) {
      const int n = index_;
      Reset();
      sink(Piece::TextLine, buf_, n);
    } else if (index_ >= kTextLimit) {
      const int n = index_;
      Reset();
      sink(Piece::LongTextLine, buf_, n);
    }
    return;
  }

  if (index_ == qlap::kHeaderLen) {
    total_ = qlap::FrameLength(buf_);
    if (total_ > kCapacity) {
      Reset();
      sink(Piece::OverlongFrame, buf_, qlap::kHeaderLen);
      return;
    }
  }
  if (total_ > 0 && index_ >= total_) {
    const int n = index_;
    const unsigned char flags = buf_[1];
    const bool plainAck = (flags & 0xF0) == FT_ACKNAK && (flags & (FF_CRC | FF_AES)) == 0 &&
                          CQLAP::GetLenQLAPFr(buf_) == 0;
    // Sets trailerPos_ to -1, so it must precede the arming below. The CRC is computed before the
    // sink runs, as the sink may change the header.
    Reset();
    if (plainAck) {
      CalcCRC(buf_, qlap::kHeaderLen, trailer_);
      trailerPos_ = 0;
    }
    sink(Piece::Frame, buf_, n);
  }
}
