// The simulated device's own frame code: deliberately separate from the tool's codec, so that a
// mistake made in one of them shows up as a failure instead of hiding itself. Only CRC and AES
// come from the shared core.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

enum : uint8_t {
  kNeedAck = 0x01,
  kCrcFlag = 0x02,
  kAesBits = 0x0C,
  kAesFlag = 0x04,  // the bit the device sets on its own enciphered frames
};

struct Header {
  uint8_t flags = 0;
  uint8_t tryNo = 0;
  uint16_t len = 0;
  uint8_t sn[4] = {0, 0, 0, 0};
  uint8_t hops = 0;  // hop count (high nibble of byte 12)
  uint8_t subType = 0;
  uint16_t seq = 0;
  uint8_t Type() const { return flags & 0xF0; }
};

struct Frame {
  Header head;
  Bytes payload;
  Bytes plain;  // the whole frame as received, deciphered (header, payload, pad, crc)
};

// 16-bit length field as the header announces it, read from raw bytes (at least 16).
uint16_t LenField(const uint8_t* raw);
// Bytes a frame occupies on the wire according to its header.
size_t WireLength(const uint8_t* raw);

// Builds one frame. With kAesBits in the flags the frame also gets the CRC, its pad, and bytes
// 8..end enciphered with `key` (16 bytes, AES-128-CBC, zero IV).
Bytes Build(const Header& head, const Bytes& payload, const uint8_t key[16]);
// The ACK (ack true) or NAK for a frame's plain header: 18 bytes, or 16 without the trailer.
Bytes BuildAckNak(const uint8_t* plainHeader, bool ack, bool withTrailer);

enum class ParseResult { Ok, BadSoh, BadLength, BadCrc, AesWithoutCrc };
// Checks one complete frame of raw bytes (deciphering with `key` when flagged).
ParseResult Parse(const uint8_t* raw, size_t n, const uint8_t key[16], Frame& out);

// Key text to key bytes: first 16 characters, zero-padded.
void KeyBytes(const std::string& text, uint8_t out[16]);

std::string ToHex(const uint8_t* bytes, size_t n);
bool FromHex(const std::string& text, Bytes& out);
// The next word of a command line as a whole number in `base`; false when there is none or it
// is not one.
bool NextNumber(std::istream& in, long& value, int base);

}  // namespace sim
