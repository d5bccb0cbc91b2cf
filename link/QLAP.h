// The QLAP frame: the device link's only wire unit, on every transport.
//
// Layout (multi-byte integers little-endian unless said otherwise):
//   0 soh 0x01 | 1 flags (type in the high nibble, FrameFlag bits in the low one) | 2 mark 0x02
//   3 tryNo | 4-5 len (payload bytes) | 6-7 reserved | 8-11 serial number | 12 hops (high nibble)
//   13 subType | 14-15 seq | payload | pad (enciphered frames only) | crc (high byte first)
// Bytes 0..7 always travel in the clear; an enciphered frame has bytes 8..end under
// AES-128-CBC with a zero IV, and its CRC is taken over the plain bytes before enciphering.
//
// CQLAP has no lock: the protocol engine serialises every use of it.
#pragma once

#include <cstdint>
#include <string>

enum FrameType : unsigned char {
  FT_FLASH_DATA = 0x10,
  FT_RAM_DATA = 0x20,
  FT_FLASH_READ = 0x30,
  FT_RAM_READ = 0x40,
  FT_COMMAND = 0x60,
  FT_COM_STREAM = 0x70,
  FT_STATUS = 0x80,
  FT_STREAM = 0xA0,
  FT_RELAY = 0xC0,
  FT_TEXT = 0xD0,
  FT_ACKNAK = 0xF0,
};

enum FrameFlag : unsigned char {
  FF_NEED_ACK = 0x01,
  FF_CRC = 0x02,
  FF_AES = 0x0C,  // either bit counts
};

namespace qlap {
constexpr int kHeaderLen = 16;
constexpr int kMaxPayload = 520;
constexpr int kMaxPad = 15;
constexpr int kCrcLen = 2;
// Largest frame the codec builds or accepts: header, payload, pad and crc.
constexpr int kMaxFrame = kHeaderLen + kMaxPayload + kMaxPad + kCrcLen;  // 553
constexpr int kRxCopyLen = kHeaderLen + kMaxPayload;                     // 536
constexpr int kAckLen = 18;
constexpr int kKeyLen = 16;

// Pad bytes of an enciphered frame with `len` payload bytes: makes bytes 8..end (payload, pad
// and the 2 crc bytes included) a whole number of 16-byte blocks.
int PadCount(int len);
// Length of the frame that a complete 16-byte header announces (header, payload, pad when
// flagged AES, crc when flagged CRC). An ACK/NAK without the CRC flag counts 16 here; its
// unflagged 2-byte trailer is optional (see CQLAP::ProcessQLAPRx).
int FrameLength(const unsigned char* header);
}  // namespace qlap

class CQLAP {
 public:
  CQLAP();

  // Starts a new frame. The serial number written is the codec's own text; `sn` is used only
  // while that text is empty.
  void FormatHeader(unsigned char flags, unsigned char hops, unsigned char subType, const std::string& sn);
  // Appends one block (tag 0xFF: the bytes alone, else tag, length byte, bytes). A block that
  // would take the payload beyond 520 bytes is not appended, the frame is marked broken and
  // CloseFr then builds nothing; false in that case.
  bool AddBlock(unsigned char tag, const unsigned char* data, int n);
  // Finishes the frame (pad, len, crc, enciphering), copies it to `out` when given and returns
  // its total length; 0 when the frame is broken (payload overflow). A frame flagged AES always
  // gets the CRC flag as well.
  int CloseFr(unsigned char* out);
  // Rewrites the try number of the frame built last, refreshing crc and enciphering.
  void UpdateTry(int tryNo, int total, unsigned char* out);

  // ACK (code 6) or NAK (any other code) built from the header of the last accepted frame: 18
  // bytes, the 16-byte header with flags 0xF1/0xF0 and len 0, then its CRC, high byte first.
  int QLAPAck(unsigned char code);
  const unsigned char* GetAckBuff() const { return ackBuf_; }

  // Checks a complete received frame of `total` bytes in place (deciphering it when flagged);
  // returns its payload length, or -1 when it is refused: first byte not SOH, a length that
  // disagrees with `total` or exceeds the buffers, AES without CRC, a CRC mismatch. The serial
  // number is adopted (while the codec's text is "FFFFFFFF") only from an accepted frame.
  int ProcessQLAPRx(unsigned char* frame, int total);

  // Key text: its first 16 characters as bytes; a shorter text is padded with zero bytes.
  void SetAesKey(const std::string& text);
  void SetSN(const std::string& text) { snText_ = text; }
  std::string GetSN() const { return snText_; }

  // Accessors on a frame held by the caller (at least a header).
  static unsigned char GetTQLAPFr(const unsigned char* frame) { return frame[1] & 0xF0; }
  static unsigned char GetTQLAPAck(const unsigned char* frame) { return frame[1] & 0x01; }
  static unsigned short GetLenQLAPFr(const unsigned char* frame) {
    return static_cast<unsigned short>(frame[4] | (frame[5] << 8));
  }
  static unsigned char GetSubType(const unsigned char* frame) { return frame[13]; }
  static bool IsBroadCast(const unsigned char* frame) {
    return frame[8] == 0xFF && frame[9] == 0xFF && frame[10] == 0xFF && frame[11] == 0xFF;
  }

  // Accessors on the last accepted frame.
  bool NeedAck() const { return (rxCopy_[1] & FF_NEED_ACK) != 0; }
  unsigned char GetHops() const { return rxCopy_[12] >> 4; }
  const unsigned char* GetRxCopy() const { return rxCopy_; }
  int GetRxPayloadLen() const { return rxPayloadLen_; }
  unsigned int GetAcceptCount() const { return acceptCount_; }
  const unsigned char* GetTxBuff() const { return txBuf_; }

 private:
  void Cipher(unsigned char* frame, int total, bool encipher) const;

  unsigned char txBuf_[qlap::kMaxFrame];
  int txTotal_ = 0;
  int writeIndex_ = 0;
  bool txBroken_ = false;
  unsigned char rxCopy_[qlap::kRxCopyLen];
  int rxPayloadLen_ = 0;
  unsigned char ackBuf_[qlap::kAckLen];
  unsigned int acceptCount_ = 0;
  unsigned char key_[qlap::kKeyLen];
  std::string snText_ = "FFFFFFFF";
};
