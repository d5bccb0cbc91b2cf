// Turns the bytes that arrive on a device link into complete QLAP frames and text lines.
//
// A frame starts with SOH (0x01); once its 16-byte header is in, its length follows from the
// header (payload, pad when enciphered, crc when flagged). On serial links a printable byte
// (0x20..0x80) outside a frame starts a text line, ended by CR or cut at 200 bytes; other bytes
// outside a frame are dropped. Nothing is ever written beyond the fixed buffer: a header that
// announces more than the buffer holds is reported as over-long and reception starts again with
// the next byte.
//
// The ACK/NAK frame is sent with an unflagged 2-byte CRC trailer (18 bytes) by the tool and by
// most devices, but its header announces 16 bytes. The trailer is swallowed when the bytes after
// such a frame are its CRC, so that they cannot start a text line that would eat the next frame;
// a 16-byte ACK/NAK works as well.
//
// No timing here: the caller resets the assembler after an inter-character time-out.
#pragma once

#include <functional>

class CFrameAssembler {
 public:
  static constexpr int kCapacity = 596;
  static constexpr int kTextLimit = 200;

  enum class Piece {
    Frame,          // a complete frame (first byte SOH), `len` = its total length
    TextLine,       // a text line ended by CR (CR included)
    LongTextLine,   // a text line cut at 200 bytes without CR
    OverlongFrame,  // a header whose frame would not fit the buffer: the 16 header bytes
  };
  using Sink = std::function<void(Piece, unsigned char* data, int len)>;

  explicit CFrameAssembler(bool textLines = false) : textLines_(textLines) {}

  void SetTextLines(bool on) { textLines_ = on; }
  // Feeds bytes; `sink` is called for every piece completed by them, in order. The data pointer
  // is valid during the call only (the sink may change the bytes, e.g. decipher in place).
  void Feed(const unsigned char* bytes, int n, const Sink& sink);
  // Drops a partial frame or text line (after an inter-character time-out).
  void Reset();

  bool InFrame() const { return index_ > 0; }
  int Buffered() const { return index_; }
  unsigned long Dropped() const { return dropped_; }

 private:
  void FeedByte(unsigned char b, const Sink& sink);

  bool textLines_;
  bool textLine_ = false;
  unsigned char buf_[kCapacity];
  int index_ = 0;
  int total_ = -1;  // frame length once the header is complete
  int trailerPos_ = -1;  // 0/1: next expected byte of an ACK/NAK trailer; -1: none
  unsigned char trailer_[2] = {0, 0};
  unsigned long dropped_ = 0;
};
