/*
 * Builds and checks the device's frames: a 16-byte header, the payload and, as the flags ask,
 * padding and a CRC. Build takes the CRC over the plain bytes and enciphers last; Parse deciphers
 * first and then checks the CRC. Bytes 0 to 7 are never enciphered, so WireLength can tell a
 * frame's size from its raw flags and length field. The rest converts keys, hex text and numbers.
 */
#include "tools/simdevice/SimFrame.h"

#include <cstdlib>
#include <cstring>

#include "core/Helpers.h"
#include "core/crypto/AES_iv.h"

namespace sim {

namespace {

// Counts header bytes 8 to 15, the payload and the CRC: a payload of 4 uses 14 bytes and gets 2 of
// pad, one of 6 fills 16 and gets none.
size_t PadFor(size_t len) {
  // Payload, pad and the two crc bytes fill whole blocks from byte 8 on.
  const size_t used = (8 + len + 2) % 16;
  return used == 0 ? 0 : 16 - used;
}

// n must be a multiple of 16, as only whole blocks are processed. The input is copied because the
// result overwrites span, and the fresh zero iv lets each frame be deciphered on its own.
void Crypt(uint8_t* span, size_t n, const uint8_t key[16], bool encipher) {
  Bytes in(span, span + n);
  unsigned char iv[16] = {0};
  AES aes;
  aes.SetParameters(128, 128);
  if (encipher) {
    aes.StartEncryption(key);
    aes.Encrypt(in.data(), span, static_cast<int>(n / 16), AES::CBC, iv);
  } else {
    aes.StartDecryption(key);
    aes.Decrypt(in.data(), span, static_cast<int>(n / 16), AES::CBC, iv);
  }
}

}  // namespace

uint16_t LenField(const uint8_t* raw) { return static_cast<uint16_t>(raw[4] + 256 * raw[5]); }

size_t WireLength(const uint8_t* raw) {
  const uint8_t flags = raw[1];
  size_t n = 16 + LenField(raw);
  if (flags & kAesBits) n += PadFor(LenField(raw));
  if (flags & kCrcFlag) n += 2;
  return n;
}

// The length field comes from payload, not from head.len, and has two bytes, so a payload must
// stay below 65536 bytes.
Bytes Build(const Header& head, const Bytes& payload, const uint8_t key[16]) {
  uint8_t flags = head.flags;
  const bool aes = (flags & kAesBits) != 0;
  if (aes) flags |= kCrcFlag;
  Bytes f;
  f.reserve(16 + payload.size() + 18);
  f.push_back(0x01);
  f.push_back(flags);
  f.push_back(0x02);
  f.push_back(head.tryNo);
  f.push_back(static_cast<uint8_t>(payload.size() % 256));
  f.push_back(static_cast<uint8_t>(payload.size() / 256));
  f.push_back(0);
  f.push_back(0);
  f.insert(f.end(), head.sn, head.sn + 4);
  f.push_back(static_cast<uint8_t>(head.hops << 4));
  f.push_back(head.subType);
  f.push_back(static_cast<uint8_t>(head.seq % 256));
  f.push_back(static_cast<uint8_t>(head.seq / 256));
  f.insert(f.end(), payload.begin(), payload.end());
  if (aes) {
    const size_t pad = PadFor(payload.size());
    for (size_t i = 0; i < pad; ++i) f.push_back(static_cast<uint8_t>(i));
  }
  if (flags & kCrcFlag) {
    const uint16_t crc = Crc16Xmodem(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
  }
  if (aes) Crypt(f.data() + 8, f.size() - 8, key, true);
  return f;
}

Bytes BuildAckNak(const uint8_t* plainHeader, bool ack, bool withTrailer) {
  Bytes f(plainHeader, plainHeader + 16);
  f[1] = ack ? 0xF1 : 0xF0;
  f[4] = 0;
  f[5] = 0;
  if (withTrailer) {
    const uint16_t crc = Crc16Xmodem(f.data(), 16);
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
  }
  return f;
}

ParseResult Parse(const uint8_t* raw, size_t n, const uint8_t key[16], Frame& out) {
  if (n < 16 || raw[0] != 0x01) return ParseResult::BadSoh;
  const uint8_t flags = raw[1];
  if ((flags & kAesBits) && !(flags & kCrcFlag)) return ParseResult::AesWithoutCrc;
  // An exact match also ensures that an enciphered part is whole blocks and that the payload
  // copied below lies inside the frame.
  if (n != WireLength(raw)) return ParseResult::BadLength;
  out.plain.assign(raw, raw + n);
  if (flags & kAesBits) Crypt(out.plain.data() + 8, n - 8, key, false);
  if (flags & kCrcFlag) {
    // A wrong key normally shows up here as BadCrc; out.plain is then already replaced, while head
    // and payload keep their earlier contents.
    const uint16_t crc = Crc16Xmodem(out.plain.data(), n - 2);
    if (out.plain[n - 2] != (crc >> 8) || out.plain[n - 1] != (crc & 0xFF)) return ParseResult::BadCrc;
  }
  const uint8_t* p = out.plain.data();
  out.head.flags = flags;
  out.head.tryNo = p[3];
  out.head.len = LenField(p);
  std::memcpy(out.head.sn, p + 8, 4);
  out.head.hops = p[12] >> 4;
  out.head.subType = p[13];
  out.head.seq = static_cast<uint16_t>(p[14] + 256 * p[15]);
  out.payload.assign(p + 16, p + 16 + out.head.len);
  return ParseResult::Ok;
}

void KeyBytes(const std::string& text, uint8_t out[16]) {
  std::memset(out, 0, 16);
  std::memcpy(out, text.data(), text.size() < 16 ? text.size() : 16);
}

std::string ToHex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// An odd digit count leaves out empty and a bad digit leaves the bytes before it, so use out only
// on true. Empty text succeeds with no bytes.
bool FromHex(const std::string& text, Bytes& out) {
  out.clear();
  std::string t;
  for (char c : text) {
    if (c != ' ' && c != ':') t += c;
  }
  if (t.size() % 2) return false;
  for (size_t i = 0; i < t.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = t[i + k];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      v = v * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The word is consumed even when it is refused, as 12x is. Values too big for long are clamped by
// strtol and still return true, so range checks are the caller's.
bool NextNumber(std::istream& in, long& value, int base) {
  std::string t;
  if (!(in >> t)) return false;
  char* end = nullptr;
  value = std::strtol(t.c_str(), &end, base);
  return end && *end == '\0' && !t.empty();
}

}  // namespace sim
