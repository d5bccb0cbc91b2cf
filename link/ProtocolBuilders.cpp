// Request builders of the protocol engine: each one formats a QLAP frame in the codec, appends
// its payload fields raw (tag 0xFF) and closes it into the frame to send. Multi-byte integers
// travel little-endian; addresses given as text are hexadecimal.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/UiServices.h"
#include "link/Logger.h"
#include "link/ProtocolQLAP.h"

namespace {

constexpr unsigned char kCmdOrder = 0x00;
constexpr unsigned char kCmdEvent = 0x01;
constexpr unsigned char kCmdBypassZone = 0x03;
constexpr unsigned char kCmdArmArea = 0x04;
constexpr unsigned char kCmdDisarmArea = 0x05;
constexpr unsigned char kCmdOutputOn = 0x06;
constexpr unsigned char kCmdOutputOff = 0x07;
constexpr unsigned char kCmdEstablish = 0x08;
constexpr unsigned char kCmdFwAction = 0x0A;
constexpr unsigned char kCmdFlashSignatures = 0x0B;
constexpr unsigned char kCmdBeaconStatus = 0x0E;
constexpr unsigned char kCmdWaveRecord = 0x10;
constexpr unsigned char kCmdModbus = 0x14;

constexpr unsigned char kOrderBye = 8;
constexpr unsigned char kOrderApplyProg = 9;

// The high nibble is the frame type that BuildLocked and the answer matching go by (0x63 & 0xF0 =
// 0x60). 0x63 and 0x62 differ only in bit 0, and GenOrderPacket picks 0x62 when no acknowledgement
// is wanted.
constexpr unsigned char kFlagsCommand = 0x63;
constexpr unsigned char kFlagsCommandNoAck = 0x62;
constexpr unsigned char kFlagsFlashRead = 0x33;
constexpr unsigned char kFlagsRamRead = 0x43;
constexpr unsigned char kFlagsFlashData = 0x13;
constexpr unsigned char kFlagsRamData = 0x23;
constexpr unsigned char kFlagsStream = 0xA2;
constexpr unsigned char kFlagsText = 0xD3;

// Both letter cases count, so 'b' and 'B' give 11. A non-hex character gives 0, so callers cannot
// tell it from the digit '0'.
unsigned char HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return 0;
}

// Two hex digits as one byte; a missing or non-hex character counts 0.
unsigned char DigitPair(const std::string& text, size_t at) {
  // Each position is checked by itself, so a lone last digit becomes the high half: "7" at 0 gives
  // 0x70, not 0x07.
  const unsigned char hi = at < text.size() ? HexDigit(static_cast<unsigned char>(text[at])) : 0;
  const unsigned char lo = at + 1 < text.size() ? HexDigit(static_cast<unsigned char>(text[at + 1])) : 0;
  return static_cast<unsigned char>((hi << 4) | lo);
}

// Low byte first: 0x8601 is appended as 01 86. Bits above the lowest 16 are dropped.
void PutU16(std::vector<unsigned char>& out, unsigned int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

}  // namespace

// Pads the caller's own string in place, which is why the builders taking a std::string& can
// change their argument. "1A2B" becomes "00001A2B" and out becomes 2B 1A 00 00. Of a text longer
// than 8 characters only the first 8 are read.
void CProtocolQLAP::AddressBytes(std::string& text, unsigned char out[4]) {
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  // The text reads most significant pair first; the wire wants the lowest byte first.
  for (int i = 0; i < 4; ++i) out[3 - i] = DigitPair(text, static_cast<size_t>(2 * i));
}

// The caller holds engineLock_, because codec_, txFrame_, txLen_ and built_ are shared with the
// exchange code. Besides the frame it leaves built_, which SendPacket copies into sent_ at the
// first try to recognise the answer. Each call replaces the frame built before.
bool CProtocolQLAP::BuildLocked(unsigned char flags, unsigned char hops, const unsigned char* payload, int len) {
  codec_.FormatHeader(flags, hops, 0, "");
  // An empty payload adds no block, so the frame is just a header.
  if (len > 0 && !codec_.AddBlock(0xFF, payload, len)) {
    // With the length at 0 SendPacket reports "NOTHING TO SEND" rather than sending the previous
    // frame again.
    txLen_ = 0;
    return false;
  }
  // What answers this frame, read from its plain header and payload (a custom frame may go out
  // enciphered).
  const unsigned char* plain = codec_.GetTxBuff();
  built_ = Request();
  built_.flags = flags;
  // KindAnswerOf compares these two bytes with the same positions of an arriving ACK or NAK, which
  // repeats the request's number.
  built_.seq[0] = plain[14];
  built_.seq[1] = plain[15];
  const unsigned char type = flags & 0xF0;
  // A read needs 4 address bytes and 2 length bytes before a range can be taken from it. With a
  // shorter payload, possible through GenCustomPacket, built_.read stays false and answers are not
  // matched by address.
  if ((type == FT_FLASH_READ || type == FT_RAM_READ) && len >= 6) {
    const unsigned char* p = plain + qlap::kHeaderLen;
    built_.read = true;
    built_.answerType = type == FT_RAM_READ ? FT_RAM_DATA : FT_FLASH_DATA;
    built_.from = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    // The end is exclusive and 64 bits wide: a read of 0x20 bytes at 0xFFFFFFF0 ends at
    // 0x100000010. In 32 bits that would wrap to 0x10 and no answer address could lie in the
    // range.
    built_.to = static_cast<uint64_t>(built_.from) + static_cast<uint64_t>(p[4] | (p[5] << 8));
  }
  txLen_ = codec_.CloseFr(txFrame_);
  return txLen_ > 0;
}

// Takes the lock before reading hops_, which HandleFrame rewrites from received frames, so the
// request carries the hop value of the last accepted one (0 after Start).
bool CProtocolQLAP::Build(unsigned char flags, const unsigned char* payload, int len) {
  Lock lock(engineLock_);
  return BuildLocked(flags, hops_, payload, len);
}

// ---- orders and commands ----

bool CProtocolQLAP::GenOrderPacket(char order, const unsigned char* data, int len, bool noAck) {
  std::vector<unsigned char> p{kCmdOrder, static_cast<unsigned char>(order)};
  // Null data or a length of 0 or less sends just the command byte and the order.
  if (len > 0 && data) p.insert(p.end(), data, data + len);
  return Build(noAck ? kFlagsCommandNoAck : kFlagsCommand, p.data(), static_cast<int>(p.size()));
}

bool CProtocolQLAP::GenByePacket() { return GenOrderPacket(static_cast<char>(kOrderBye), nullptr, 0, false); }

bool CProtocolQLAP::GenTramaApplyProg() {
  return GenOrderPacket(static_cast<char>(kOrderApplyProg), nullptr, 0, false);
}

// Six payload bytes: the command, both 16-bit values low byte first, then c.
bool CProtocolQLAP::GenEventPacket(uint16_t code, uint16_t b, unsigned char c) {
  std::vector<unsigned char> p{kCmdEvent};
  PutU16(p, code);
  PutU16(p, b);
  p.push_back(c);
  return Build(kFlagsCommand, p.data(), static_cast<int>(p.size()));
}

// The payload comes out as 01 01 86 FF FF 00.
bool CProtocolQLAP::GenReportTestPacket() { return GenEventPacket(0x8601, 0xFFFF, 0x00); }

// b goes before a, and only the low byte of each travels: a = 5, b = 2 gives 03 02 05 00 00.
bool CProtocolQLAP::GenBypassZPacket(uint16_t a, uint16_t b) {
  const unsigned char p[] = {kCmdBypassZone, static_cast<unsigned char>(b & 0xFF), static_cast<unsigned char>(a & 0xFF),
                             0x00, 0x00};
  return Build(kFlagsCommand, p, sizeof p);
}

// The area takes two bytes, low first: 0x0102 gives 04 02 01 3F 00.
bool CProtocolQLAP::GenArmAreaPacket(uint16_t area) {
  const unsigned char p[] = {kCmdArmArea, static_cast<unsigned char>(area & 0xFF), static_cast<unsigned char>(area >> 8),
                             0x3F, 0x00};
  return Build(kFlagsCommand, p, sizeof p);
}

// Same layout as GenArmAreaPacket; only the command byte differs.
bool CProtocolQLAP::GenDisarmAreaPacket(uint16_t area) {
  const unsigned char p[] = {kCmdDisarmArea, static_cast<unsigned char>(area & 0xFF),
                             static_cast<unsigned char>(area >> 8), 0x3F, 0x00};
  return Build(kFlagsCommand, p, sizeof p);
}

bool CProtocolQLAP::GenActOutputPacket(unsigned char output) {
  const unsigned char p[] = {kCmdOutputOn, output, 0x00, 0x00, 0x00};
  return Build(kFlagsCommand, p, sizeof p);
}

bool CProtocolQLAP::GenDeactOutputPacket(unsigned char output) {
  const unsigned char p[] = {kCmdOutputOff, output, 0x00, 0x00, 0x00};
  return Build(kFlagsCommand, p, sizeof p);
}

// The access byte starts at 0x40 and gains bits: level 10 with the flag set gives 0x40 | 0x80 |
// 0x01 = 0xC1. Any other level number leaves bit 7 clear and is not sent itself.
bool CProtocolQLAP::GenStablishPacket(int level, const std::string& code, bool flag) {
  unsigned char access = 0x40;
  if (level == 10) access |= 0x80;
  if (flag) access |= 0x01;
  // The code is packed two digits to a byte: "1234" gives 12 34 00 and "12345" gives 12 34 50,
  // since a missing digit counts 0.
  const unsigned char a = DigitPair(code, 0);
  const unsigned char b = DigitPair(code, 2);
  const unsigned char c = code.size() >= 5 ? DigitPair(code, 4) : 0;
  const unsigned char p[] = {kCmdEstablish, access, a, b, c};
  return Build(kFlagsCommand, p, sizeof p);
}

// The action precedes the value, of which the low 16 bits go out, low byte first.
bool CProtocolQLAP::GenFwActionPacket(unsigned int value, unsigned char action) {
  const unsigned char p[] = {kCmdFwAction, action, static_cast<unsigned char>(value & 0xFF),
                             static_cast<unsigned char>((value >> 8) & 0xFF)};
  return Build(kFlagsCommand, p, sizeof p);
}

// The address is taken by value, so the padding done by AddressBytes does not reach the caller's
// string. The count travels as one byte.
bool CProtocolQLAP::GenPacketGetFlashSignatures(std::string address, int count) {
  unsigned char a[4];
  AddressBytes(address, a);
  const unsigned char p[] = {kCmdFlashSignatures, static_cast<unsigned char>(count & 0xFF), a[0], a[1], a[2], a[3]};
  return Build(kFlagsCommand, p, sizeof p);
}

bool CProtocolQLAP::GenPacketGetBeaconSt() {
  const unsigned char p[] = {kCmdBeaconStatus};
  return Build(kFlagsCommand, p, sizeof p);
}

// The channel takes one byte and the count two, low first: 300 (0x012C) goes out as 2C 01.
bool CProtocolQLAP::GenWaveRecordPacket(uint16_t channel, uint16_t count) {
  const unsigned char p[] = {kCmdWaveRecord, static_cast<unsigned char>(channel & 0xFF),
                             static_cast<unsigned char>(count & 0xFF), static_cast<unsigned char>(count >> 8)};
  return Build(kFlagsCommand, p, sizeof p);
}

// The caller chooses the type through flags. Flags of a flash or RAM read with at least 6 payload
// bytes get the same address matching as MemRead. Null data is accepted with length 0.
bool CProtocolQLAP::GenCustomPacket(unsigned char flags, const unsigned char* data, int len) {
  if (len < 0 || (len > 0 && !data)) return false;
  return Build(flags, data, len);
}

bool CProtocolQLAP::SendStreamPkt(const unsigned char* data, int len) {
  if (len < 0 || (len > 0 && !data)) return false;
  // One lock spans building, writing and logging: txFrame_ is shared, and another builder running
  // in between would replace the bytes about to be sent.
  Lock lock(engineLock_);
  if (!BuildLocked(kFlagsStream, hops_, data, len)) return false;  // more than a frame holds
  // One write at once: try 0, no acknowledgement asked, no wait, no retry; true whatever the
  // write did.
  if (link_) link_->SendData(txFrame_, txLen_);
  Log('>', txFrame_, txLen_);
  return true;
}

// ---- memory ----

void CProtocolQLAP::ReadPause() {
  // The device needs this pause between requests; it comes before the lock is taken.
  int type;
  {
    Lock lock(engineLock_);
    type = link_ ? link_->GetTypeCon() : -1;
  }
  // 20 ms on USB and RS485, 100 ms on every other type and when there is no link (-1). The sleep
  // runs without engineLock_, so the worker can go on receiving.
  Ui().Sleep((type == CON_USB || type == CON_RS485) ? 20 : 100);
}

// Blocks the calling thread for the pause before building. The address is already in wire order,
// lowest byte first, and the length is cut to 16 bits. BuildLocked reads these six bytes back to
// work out which addresses answer the request.
bool CProtocolQLAP::MemRead(const unsigned char address[4], bool ram, int len) {
  ReadPause();
  const unsigned char p[] = {address[0], address[1], address[2], address[3], static_cast<unsigned char>(len & 0xFF),
                             static_cast<unsigned char>((len >> 8) & 0xFF)};
  return Build(ram ? kFlagsRamRead : kFlagsFlashRead, p, sizeof p);
}

// Unlike MemRead it makes no pause. The payload is the address followed directly by the data, with
// no length field of its own. KindAnswerOf accepts only an ACK or NAK for such a frame, never a
// data frame.
bool CProtocolQLAP::MemWrite(const unsigned char address[4], bool ram, const unsigned char* data, int len) {
  if (len < 0 || (len > 0 && !data)) return false;
  std::vector<unsigned char> p(address, address + 4);
  if (len > 0) p.insert(p.end(), data, data + len);
  return Build(ram ? kFlagsRamData : kFlagsFlashData, p.data(), static_cast<int>(p.size()));
}

bool CProtocolQLAP::GenRxMemPacket(const unsigned char address[4], bool ram, int len, int) {
  return MemRead(address, ram, len);
}

// The caller's string is left padded to at least 8 digits; the overload taking bytes changes
// nothing.
bool CProtocolQLAP::GenRxMemPacket(std::string& address, bool ram, int len, int) {
  unsigned char a[4];
  AddressBytes(address, a);
  return MemRead(a, ram, len);
}

// Group and key reads put the same request on the wire as a plain memory read; the last parameter
// has no effect.
bool CProtocolQLAP::GenRxGroupPacket(const unsigned char address[4], bool ram, int len, int) {
  return MemRead(address, ram, len);
}

bool CProtocolQLAP::GenRxGroupPacket(std::string& address, bool ram, int len, int unused) {
  return GenRxMemPacket(address, ram, len, unused);
}

bool CProtocolQLAP::GenRxpKeyPacket(const unsigned char address[4], bool ram, int len, int) {
  return MemRead(address, ram, len);
}

bool CProtocolQLAP::GenRxpKeyPacket(std::string& address, bool ram, int len, int unused) {
  return GenRxMemPacket(address, ram, len, unused);
}

// Flash variants fix ram to false, so the frame goes out with the flash read flags.
bool CProtocolQLAP::GenRxFlashPacket(const unsigned char address[4], int len) { return MemRead(address, false, len); }

bool CProtocolQLAP::GenRxFlashPacket(std::string& address, int len) { return GenRxMemPacket(address, false, len, 0); }

bool CProtocolQLAP::GenSendMemPacket(const unsigned char address[4], bool ram, const unsigned char* data, int len,
                                     int) {
  return MemWrite(address, ram, data, len);
}

bool CProtocolQLAP::GenSendMemPacket(std::string& address, bool ram, const unsigned char* data, int len, int) {
  unsigned char a[4];
  AddressBytes(address, a);
  return MemWrite(a, ram, data, len);
}

bool CProtocolQLAP::GenSendpKeyPacket(const unsigned char address[4], bool ram, const unsigned char* data, int len,
                                      int) {
  return MemWrite(address, ram, data, len);
}

bool CProtocolQLAP::GenSendpKeyPacket(std::string& address, bool ram, const unsigned char* data, int len,
                                      int unused) {
  return GenSendMemPacket(address, ram, data, len, unused);
}

// The two bool parameters have no effect on the frame.
bool CProtocolQLAP::GenTxFlashPacket(const unsigned char address[4], const unsigned char* data, int len, bool, bool) {
  return MemWrite(address, false, data, len);
}

bool CProtocolQLAP::GenTxFlashPacket(std::string& address, const unsigned char* data, int len, bool, bool) {
  return GenSendMemPacket(address, false, data, len, 0);
}

// Rewrites base with the computed start address, so a second call with the same string counts from
// there. With base "1000", index 2 and size 32 the start is 0x1000 + 64 and base becomes
// "00001040"; index 1 after that reads at 00001060.
bool CProtocolQLAP::GenRxEventsPacket(std::string& base, bool, int index, int size, int count) {
  // The base text is read as a hex number (leading blanks skipped, up to the first non-digit).
  uint32_t value = 0;
  // An empty or blank text gives npos, the loop is skipped and the base counts as 0.
  size_t i = base.find_first_not_of(" \t");
  for (; i != std::string::npos && i < base.size() && std::isxdigit(static_cast<unsigned char>(base[i])); ++i)
    value = (value << 4) | HexDigit(static_cast<unsigned char>(base[i]));
  const uint32_t start = value + static_cast<uint32_t>(index) * static_cast<uint32_t>(size);
  char text[16];
  // Eight digits exactly, so AddressBytes finds nothing to pad.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned int>(start));
  base = text;
  unsigned char a[4];
  AddressBytes(base, a);
  // The product is the read length in bytes, and MemRead sends its low 16 bits only.
  return MemRead(a, false, size * count);
}

// ---- builders without callers in the program ----

bool CProtocolQLAP::GenTramaRequestModbus(const std::string& reg, int a, int b, int c) {
  unsigned int r;
  // Length decides the base: four characters are read as hex ("0010" is 16), any other length as
  // decimal ("100" is 100).
  if (reg.size() == 4) {
    r = (static_cast<unsigned int>(DigitPair(reg, 0)) << 8) | DigitPair(reg, 2);
  } else {
    long n = std::strtol(reg.c_str(), nullptr, 10);
    // Numbers above 40000 become zero-based offsets: "40011" gives 10, while "40000" stays as it
    // is.
    if (n > 40000) n -= 40001;
    r = static_cast<unsigned int>(n);
  }
  // The register goes high byte first, unlike the 16-bit fields of the other builders: 10 is sent
  // as 00 0A.
  const unsigned char p[] = {kCmdModbus,
                             static_cast<unsigned char>(a & 0xFF),
                             static_cast<unsigned char>(b & 0xFF),
                             static_cast<unsigned char>((r >> 8) & 0xFF),
                             static_cast<unsigned char>(r & 0xFF),
                             0x00,
                             static_cast<unsigned char>(c & 0xFF)};
  // BuildLocked is called directly because Build would put in hops_; this frame always carries 0.
  Lock lock(engineLock_);
  return BuildLocked(kFlagsCommandNoAck, 0, p, sizeof p);
}

// The length is passed explicitly, so the text needs no terminator. Hops are 0 here too.
bool CProtocolQLAP::GenSendTxtPacket(const char* text, int len) {
  if (len < 0 || (len > 0 && !text)) return false;
  Lock lock(engineLock_);
  return BuildLocked(kFlagsText, 0, reinterpret_cast<const unsigned char*>(text), len);
}

// b0 stands where the other builders put their command byte, so the caller picks the command.
bool CProtocolQLAP::GenRPCPacket(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3,
                                 unsigned char b4) {
  const unsigned char p[] = {b0, b1, b2, b3, b4};
  return Build(kFlagsCommand, p, sizeof p);
}
