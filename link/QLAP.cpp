/*
 * Builds outgoing QLAP frames and checks incoming ones. A frame is begun with FormatHeader, filled
 * by AddBlock and finished by CloseFr, all on one transmit buffer that UpdateTry later rewrites
 * for a retry. ProcessQLAPRx checks a received frame and keeps a plain copy of it, from which
 * QLAPAck makes the reply. The two directions meet in the accept count, which numbers the frames
 * built, and in the serial number text, which an accepted frame may fill in.
 */
#include "link/QLAP.h"

#include <algorithm>
#include <cstring>

#include "core/Helpers.h"
#include "core/crypto/AES_iv.h"

namespace qlap {

// The 10 stands for the 8 enciphered header bytes and the 2 CRC bytes. One payload byte gives r =
// 11 and 5 pad bytes: 8 + 1 + 5 + 2 = 16.
int PadCount(int len) {
  const int r = (len + 10) % 16;
  return r == 0 ? 0 : 16 - r;
}

// Works on a frame still enciphered, because flags and length lie in the clear bytes 0..7.
int FrameLength(const unsigned char* header) {
  const int len = header[4] | (header[5] << 8);
  const unsigned char flags = header[1];
  int total = kHeaderLen + len;
  if (flags & FF_AES) total += PadCount(len);
  if (flags & FF_CRC) total += kCrcLen;
  return total;
}

}  // namespace qlap

namespace {

// The buffer needs room for two bytes beyond the covered ones.
void PutCrc(unsigned char* frame, int covered) {
  const uint16_t crc = Crc16Xmodem(frame, static_cast<size_t>(covered));
  frame[covered] = static_cast<unsigned char>(crc >> 8);
  frame[covered + 1] = static_cast<unsigned char>(crc & 0xFF);
}

bool CrcMatches(const unsigned char* frame, int covered) {
  const uint16_t crc = Crc16Xmodem(frame, static_cast<size_t>(covered));
  return frame[covered] == (crc >> 8) && frame[covered + 1] == (crc & 0xFF);
}

}  // namespace

CQLAP::CQLAP() {
  std::memset(txBuf_, 0, sizeof txBuf_);
  std::memset(rxCopy_, 0, sizeof rxCopy_);
  std::memset(ackBuf_, 0, sizeof ackBuf_);
  std::memset(key_, 0, sizeof key_);
}

void CQLAP::SetAesKey(const std::string& text) {
  std::memset(key_, 0, sizeof key_);
  std::memcpy(key_, text.data(), std::min(text.size(), sizeof key_));
}

void CQLAP::Cipher(unsigned char* frame, int total, bool encipher) const {
  // The span from byte 8 to the end is a whole number of blocks (the length rules make it so).
  const int span = total - 8;
  // A span that is not whole blocks leaves the frame as it was, with no sign to the caller.
  if (span <= 0 || span % 16 != 0) return;
  unsigned char plain[qlap::kMaxFrame];
  std::memcpy(plain, frame + 8, static_cast<size_t>(span));
  unsigned char iv[16] = {0};
  AES aes;
  aes.SetParameters(128, 128);
  if (encipher) {
    aes.StartEncryption(key_);
    aes.Encrypt(plain, frame + 8, span / 16, AES::CBC, iv);
  } else {
    aes.StartDecryption(key_);
    aes.Decrypt(plain, frame + 8, span / 16, AES::CBC, iv);
  }
}

void CQLAP::FormatHeader(unsigned char flags, unsigned char hops, unsigned char subType, const std::string& sn) {
  writeIndex_ = 0;
  txBroken_ = false;
  std::memset(txBuf_, 0, qlap::kHeaderLen);
  txBuf_[0] = 0x01;
  txBuf_[1] = flags;
  txBuf_[2] = 0x02;
  txBuf_[3] = 0;
  txBuf_[12] = static_cast<unsigned char>(hops << 4);
  txBuf_[13] = subType;
  // The number moves on only when a frame is accepted, so frames built with none accepted in
  // between share it. A count of 300 (0x012C) is written as 0x2C, 0x01.
  txBuf_[14] = static_cast<unsigned char>(acceptCount_ & 0xFF);
  txBuf_[15] = static_cast<unsigned char>((acceptCount_ >> 8) & 0xFF);

  std::string text = snText_.empty() ? sn : snText_;
  // Padding on the left keeps the value: "1234" becomes "00001234". Characters after the eighth
  // are ignored.
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  for (int i = 0; i < 4; ++i) {
    const unsigned char hi = ascii2nibble(static_cast<unsigned char>(text[2 * i]));
    const unsigned char lo = ascii2nibble(static_cast<unsigned char>(text[2 * i + 1]));
    txBuf_[8 + i] = static_cast<unsigned char>((hi << 4) | lo);
  }
}

// After one refused block all later ones are refused too, until FormatHeader clears the mark, so a
// frame is never sent with a block left out.
bool CQLAP::AddBlock(unsigned char tag, const unsigned char* data, int n) {
  if (n < 0 || txBroken_) {
    txBroken_ = true;
    return false;
  }
  const int need = (tag == 0xFF) ? n : n + 2;
  // A tagged block holds at most 255 bytes because its length travels in one byte.
  if (writeIndex_ + need > qlap::kMaxPayload || (tag != 0xFF && n > 0xFF) || (n > 0 && data == nullptr)) {
    txBroken_ = true;
    return false;
  }
  unsigned char* p = txBuf_ + qlap::kHeaderLen + writeIndex_;
  if (tag != 0xFF) {
    *p++ = tag;
    *p++ = static_cast<unsigned char>(n);
  }
  if (n > 0) std::memcpy(p, data, static_cast<size_t>(n));
  writeIndex_ += need;
  return true;
}

int CQLAP::CloseFr(unsigned char* out) {
  if (txBroken_) {
    txTotal_ = 0;
    return 0;
  }
  const int len = writeIndex_;
  // An enciphered frame without CRC would leave its enciphered span short of whole blocks and
  // the receiver without any check of the key: enciphered frames always carry the CRC.
  if (txBuf_[1] & FF_AES) txBuf_[1] |= FF_CRC;
  const unsigned char flags = txBuf_[1];
  int pad = 0;
  if (flags & FF_AES) {
    pad = qlap::PadCount(len);
    for (int i = 0; i < pad; ++i) txBuf_[qlap::kHeaderLen + len + i] = static_cast<unsigned char>(i);
  }
  // Pad bytes are not counted; the receiver works them out from this length. The largest payload,
  // 520 (0x208), fits the masked high byte.
  txBuf_[4] = static_cast<unsigned char>(len & 0xFF);
  txBuf_[5] = static_cast<unsigned char>((len >> 8) & 0x0F);
  int total = qlap::kHeaderLen + len + pad;
  if (flags & FF_CRC) {
    PutCrc(txBuf_, total);
    total += qlap::kCrcLen;
  }
  if (flags & FF_AES) Cipher(txBuf_, total, true);
  txTotal_ = total;
  if (out) std::memcpy(out, txBuf_, static_cast<size_t>(total));
  return total;
}

// The try number itself is in the clear, but the CRC covers it and is enciphered, so the frame is
// deciphered, given a new CRC and enciphered again. The total must be the one CloseFr returned.
void CQLAP::UpdateTry(int tryNo, int total, unsigned char* out) {
  if (total < qlap::kHeaderLen || total > qlap::kMaxFrame) return;
  txBuf_[3] = static_cast<unsigned char>(tryNo);
  const unsigned char flags = txBuf_[1];
  if (flags & FF_AES) Cipher(txBuf_, total, false);
  if (flags & FF_CRC) PutCrc(txBuf_, total - qlap::kCrcLen);
  if (flags & FF_AES) Cipher(txBuf_, total, true);
  if (out) std::memcpy(out, txBuf_, static_cast<size_t>(total));
}

int CQLAP::QLAPAck(unsigned char code) {
  // The copied header repeats the sender's try and sequence numbers, so the reply must be built
  // before another frame is accepted.
  std::memcpy(ackBuf_, rxCopy_, qlap::kHeaderLen);
  ackBuf_[1] = (code == 6) ? 0xF1 : 0xF0;
  ackBuf_[4] = 0;
  ackBuf_[5] = 0;
  PutCrc(ackBuf_, qlap::kHeaderLen);
  return qlap::kAckLen;
}

int CQLAP::ProcessQLAPRx(unsigned char* frame, int total) {
  if (frame == nullptr || total < qlap::kHeaderLen || frame[0] != 0x01) return -1;
  const int len = GetLenQLAPFr(frame);
  rxPayloadLen_ = len;
  const unsigned char flags = frame[1];
  const unsigned char type = flags & 0xF0;

  if (len > qlap::kMaxPayload) return -1;
  // An enciphered frame must carry the CRC: without it a wrong key or a damaged frame would be
  // taken as good data.
  if ((flags & FF_AES) && !(flags & FF_CRC)) return -1;

  // The ACK/NAK form carries its CRC without the CRC flag: 16 bytes, or 18 with the trailer.
  bool ackTrailer = false;
  // Tested first because FrameLength gives 16 for this form and would refuse its 18 bytes.
  if (type == FT_ACKNAK && !(flags & (FF_CRC | FF_AES)) && len == 0 && total == qlap::kAckLen) {
    ackTrailer = true;
  } else if (total != qlap::FrameLength(frame)) {
    return -1;
  }

  // Deciphers in place before the CRC check, as the CRC covers plain bytes; a frame refused below
  // stays altered.
  if (flags & FF_AES) Cipher(frame, total, false);
  if ((flags & FF_CRC) || ackTrailer) {
    if (!CrcMatches(frame, total - qlap::kCrcLen)) return -1;
  }

  // Adopted only from a frame that passed its checks: a damaged frame must not fix a wrong
  // serial number for the rest of the run.
  if (type != FT_ACKNAK && type != FT_RELAY && snText_ == "FFFFFFFF") {
    // Bytes 8 to 11 are readable only after deciphering.
    snText_ = HexChainToAscii(frame + 8, 8);
  }
  ++acceptCount_;
  // With 520 payload bytes an enciphered frame is 552 long; the 536 kept drop just its pad and
  // CRC.
  const int keep = std::min(total, qlap::kRxCopyLen);
  std::memcpy(rxCopy_, frame, static_cast<size_t>(keep));
  std::memset(rxCopy_ + keep, 0, sizeof rxCopy_ - static_cast<size_t>(keep));
  return len;
}
