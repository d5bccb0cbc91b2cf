/*
 * Converts a device parameter between the text that is edited and stored and the little-endian
 * bytes kept in the device. A type code set through SetTypeData selects a row of one table, and
 * that row's byte length drives both directions. Device bytes pass through SetVal and Decode into
 * the value text, typed text passes through SetStringVal, and both end in StoreValue, which raises
 * the changed flag. GetVal goes the other way, from the text into a buffer owned by the key, and
 * VerifyVal compares that buffer with a device reading. Decoding needs a type set beforehand,
 * since an untyped key refuses device bytes.
 */
#include "model/ProfileKey.h"

#include "core/Helpers.h"

#include <arpa/inet.h>
#include <locale.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One row of the type table; the row's index is the type code, so the row itself does not hold it.
struct TypeInfo {
  const char* word;  // model file's type word ("" for the reserved code)
  int bytes;         // device byte length
  int textLimit;     // editor's maximum characters, 0 = no limit
};

// Rows must stand in the order of the DataType enum. A missing row would leave a null word that
// TypeFromWord compares against. No byte length may exceed kRawSize, which "string64" fills
// exactly with its 62 bytes.
constexpr TypeInfo kTypes[CProfileKey::kMaxType + 1] = {
    {"bitmask", 1, 8},    {"uint8", 1, 3},     {"int8", 1, 4},      {"uint16", 2, 5},
    {"int16", 2, 5},      {"nibble2", 1, 2},   {"nibble4", 2, 4},   {"nibble6", 3, 6},
    {"nibble8", 4, 8},    {"nibble14", 7, 0},  {"nibble16", 8, 16}, {"nibble28", 14, 28},
    {"nibble32", 16, 0},  {"horaquart", 1, 5}, {"", 0, 0},          {"ipv4", 4, 15},
    {"string", 16, 16},   {"string24", 24, 24}, {"string32", 32, 32}, {"string64", 62, 62},
    {"float16", 2, 5},    {"alim050", 2, 4},   {"alim018", 2, 4},   {"alim100", 2, 4},
    {"ch32", 4, 16},      {"alimmv", 2, 4},    {"mbar", 2, 5},      {"float", 4, 16},
    {"int32", 4, 8},
};

// The ratio of "alim018" is held as a single-precision float (0.180000007...), not as a double.
const double kAlim018Ratio = static_cast<double>(0.18f);

// Both range tests rely on the codes of a family being contiguous in the enum: 5 to 12 for
// nibbles, 16 to 19 for strings.
bool IsNibbleType(int t) { return t >= CProfileKey::TYPE_NIBBLE2 && t <= CProfileKey::TYPE_NIBBLE32; }
bool IsStringType(int t) { return t >= CProfileKey::TYPE_STRING && t <= CProfileKey::TYPE_STRING64; }

// ---- locale-free number parsing and formatting ----
// The GUI start-up sets the user's locale; strtod/printf would then read and write a decimal
// comma. Every conversion of a value goes through the "C" locale explicitly.
locale_t CLocale() {
  // Created once on first use and kept for the life of the process, so callers must not free it.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// atoi rules (blanks, sign, digits up to the first other character, 0 without digits) with a
// defined result out of range: strtoll saturates.
long long ParseInt(const std::string& text) { return strtoll_l(text.c_str(), nullptr, 10, CLocale()); }

// atof rules, locale-free.
double ParseReal(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

// A real made integer by truncation toward zero, saturated to the 64-bit range (NaN gives 0),
// so that the low bytes taken afterwards are always defined.
long long TruncSat(double d) {
  if (std::isnan(d)) return 0;
  // The bound is 2^63 itself, because LLONG_MAX has no exact double; casting a value at or above
  // it would be undefined.
  if (d >= 9223372036854775808.0) return LLONG_MAX;
  if (d < -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(d);
}

// Narrows to single precision, clamping to the largest finite float because converting a double
// outside that range is undefined. Infinities are clamped too, while NaN stays NaN.
float ToSingle(double d) {
  if (std::isnan(d)) return static_cast<float>(d);
  if (d > FLT_MAX) return FLT_MAX;
  if (d < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(d);
}

// printf("%.<precision>f") in the "C" locale. A field width smaller than the shortest output
// ("%3.2f", "%4.4f") never pads, so only the precision matters.
std::string Fixed(double v, int precision) {
  // The largest double has 309 integer digits, so 512 characters hold it with its sign, point and
  // the few decimals asked for here.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return std::string();
  return std::string(buf, r.ptr);
}

// Pads with zeros on the left but never cuts: 7 at width 3 gives "007", and a longer number stays
// whole.
std::string PadDecimal(unsigned v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Keeps just the low n bytes, so negative numbers come out in two's complement (-5 in one byte is
// FB) and larger ones wrap (70000 in two bytes is stored as 4464).
void PutLE(unsigned char* out, unsigned long long v, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Each byte is widened before its shift; otherwise a top byte of 0x80 or more would be shifted
// into the sign bit of an int.
uint32_t GetLE32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// The cast through 16 unsigned bits restores the sign: bytes FF FF give -1, not 65535.
int16_t GetS16(const unsigned char* b) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

// True for an empty text, so the normaliser lets empty numbers through, and they encode as zero.
bool AllOf(const std::string& s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

// Does not check its input: a character that is no digit gives a number outside 0..9, possibly
// negative, so callers limit or mask the result.
int Digit(char c) { return static_cast<int>(static_cast<unsigned char>(c)) - '0'; }

}  // namespace

CProfileKey::CProfileKey() = default;

int CProfileKey::TypeFromWord(const std::string& word) {
  // Needed before the search, because an empty word would otherwise match the reserved row, whose
  // word is empty.
  if (word.empty()) return TYPE_BITMASK;
  for (int i = 0; i <= kMaxType; ++i)
    if (word == kTypes[i].word) return i;
  return TYPE_BITMASK;
}

int CProfileKey::TypeLength(int code) {
  if (code < 0 || code > kMaxType) return 0;
  return kTypes[code].bytes;
}

int CProfileKey::TypeTextLimit(int code) {
  if (code < 0 || code > kMaxType) return 0;
  return kTypes[code].textLimit;
}

void CProfileKey::AssignLength() { length_ = TypeLength(typeData_); }

int CProfileKey::GetValLength() {
  AssignLength();
  return length_;
}

int CProfileKey::GetValStringLength() const { return TypeTextLimit(typeData_); }

// Sets the changed flag when the text differs and never clears it, so rereading the same device
// value leaves a key unmarked. The integer value is not updated here; it follows device bytes
// only.
void CProfileKey::StoreValue(const std::string& text) {
  if (text != value_) {
    value_ = text;
    changed_ = true;
  }
}

bool CProfileKey::SetVal(const unsigned char* bytes) { return SetVal(bytes, SIZE_MAX); }

// The first byte goes into the integer value before the type is checked, so even a refused call
// may change it. A null pointer counts as zero bytes available and leaves everything as it was.
bool CProfileKey::SetVal(const unsigned char* bytes, size_t available) {
  if (bytes == nullptr) available = 0;
  if (available >= 1) intVal_ = bytes[0];
  // The type code starts as 0, a valid "bitmask", so the separate flag is what tells a key without
  // a type from a real bitmask.
  if (!typed_ || typeData_ < 0 || typeData_ > kMaxType) return false;
  const int len = TypeLength(typeData_);
  if (len == 0 || available < static_cast<size_t>(len)) return false;
  return Decode(bytes);
}

// Expects a valid type and at least its length of bytes, both checked by SetVal. Builds the text
// first, then the integer value, and stores the text last.
bool CProfileKey::Decode(const unsigned char* b) {
  const int t = typeData_;
  const int len = TypeLength(t);
  std::string text;
  switch (t) {
    case TYPE_BITMASK:
      // Bit 0 comes first in the text, the reverse of usual binary notation: 0x05 becomes
      // "10100000".
      for (int i = 0; i < 8; ++i) text += (b[0] & (1u << i)) ? '1' : '0';
      break;
    case TYPE_UINT8:
      text = PadDecimal(b[0], 3);
      break;
    case TYPE_UINT16:
    case TYPE_MBAR:
      text = PadDecimal(static_cast<unsigned>(b[0] | b[1] << 8), 5);
      break;
    case TYPE_INT8:
      text = std::to_string(static_cast<int>(static_cast<int8_t>(b[0])));
      break;
    case TYPE_INT16:
      text = std::to_string(GetS16(b));
      break;
    case TYPE_INT32:
      text = std::to_string(static_cast<int32_t>(GetLE32(b)));
      break;
    case TYPE_HORAQUART: {
      static const char* const kQuarter[4] = {"00", "15", "30", "45"};
      // The upper six bits are the hour and the lower two the quarter. Byte 38 is 9 and 2, giving
      // "9:30"; the hour is not padded, so the text may have four characters.
      text = std::to_string(b[0] >> 2) + ":" + kQuarter[b[0] & 3];
      break;
    }
    case TYPE_IPV4:
      text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
             std::to_string(b[3]);
      break;
    case TYPE_FLOAT16:
      // The device holds tenths: 215 becomes "21.50".
      text = Fixed(GetS16(b) / 10.0, 2);
      break;
    case TYPE_ALIM050:
      // Scales the reading by 3.3/2048, so 1000 gives 1.6113 and the text "1.61".
      text = Fixed(ToSingle(GetS16(b) * 3.3 / 2048.0), 2);
      break;
    case TYPE_ALIM018:
      // The divisor includes the ratio: a reading of 100 gives 330 / 737.28 = 0.4476, stored as
      // "0.45".
      text = Fixed(ToSingle(GetS16(b) * 3.3 / (4096.0 * kAlim018Ratio)), 2);
      break;
    case TYPE_ALIM100:
      text = Fixed(ToSingle(GetS16(b) * 3.3 / 4096.0), 2);
      break;
    case TYPE_ALIMMV:
      // Millivolts to volts in double precision: through a single first, 1115 would print 1.12.
      text = Fixed(GetS16(b) / 1000.0, 2);
      break;
    case TYPE_CH32:
      text = Fixed(ToSingle(GetLE32(b) * 3.3 / 4096.0), 4);
      break;
    case TYPE_FLOAT: {
      uint32_t bits = GetLE32(b);
      float f;
      // Copies the bit pattern into the float, as the device value is already in floating-point
      // form; a numeric cast would change it.
      std::memcpy(&f, &bits, sizeof f);
      text = Fixed(f, 4);
      break;
    }
    default:
      if (IsNibbleType(t)) {
        for (int i = 0; i < len; ++i) {
          // The high nibble is written first, the same order in which GetVal reads the digits
          // back.
          text += static_cast<char>(nibble2ascii(static_cast<unsigned char>(b[i] >> 4)));
          text += static_cast<char>(nibble2ascii(b[i]));
        }
      } else if (IsStringType(t)) {
        for (int i = 0; i < len; ++i) {
          // Control codes, zero included, become spaces, so a string value keeps its full length
          // instead of ending at a zero byte.
          unsigned char c = b[i] < 0x20 ? 0x20 : b[i];
          text += static_cast<char>(LcdtoLatin1(c));
        }
      }
      break;
  }

  // The integer value is the raw device number, not the scaled one: a "float16" shown as "21.50"
  // leaves 215 here. Types not listed keep just their first byte.
  switch (t) {
    case TYPE_INT8:
      intVal_ = static_cast<int8_t>(b[0]);
      break;
    case TYPE_UINT16:
    case TYPE_MBAR:
      intVal_ = b[0] | b[1] << 8;
      break;
    case TYPE_INT16:
    case TYPE_FLOAT16:
    case TYPE_ALIM050:
    case TYPE_ALIM018:
    case TYPE_ALIM100:
    case TYPE_ALIMMV:
    case TYPE_CH32:
      intVal_ = GetS16(b);
      break;
    case TYPE_INT32:
      intVal_ = static_cast<int32_t>(GetLE32(b));
      break;
    default:
      intVal_ = b[0];
      break;
  }

  StoreValue(text);
  AssignLength();
  return true;
}

// Encodes according to the type code without asking whether a type was set, so an untyped key
// encodes as a bitmask. The pointer leads into the key's own buffer, which the next call
// overwrites. The value text itself may be altered on the way, without raising the changed flag.
const unsigned char* CProfileKey::GetVal() {
  // GetStringVal hands out a writable reference, so the text may never have been normalised; the
  // branches below therefore cope with any length and content.
  if (value_.size() > static_cast<size_t>(kRawSize)) value_.resize(kRawSize);
  const int t = typeData_;
  if (t < 0 || t > kMaxType) {
    raw_.fill(0);
    return raw_.data();
  }
  unsigned char* out = raw_.data();
  const std::string& v = value_;
  const int len = TypeLength(t);
  switch (t) {
    case TYPE_BITMASK: {
      unsigned char byte = 0;
      for (size_t i = 0; i < 8 && i < v.size(); ++i)
        if (v[i] == '1') byte |= static_cast<unsigned char>(1u << i);
      out[0] = byte;
      break;
    }
    case TYPE_UINT8: {
      int n = 0;
      // A text longer than three characters gives 0, while three digits above 255 keep their low
      // byte: "300" is sent as 44.
      if (!v.empty() && v.size() <= 3)
        for (char c : v) n = n * 10 + Digit(c);
      out[0] = static_cast<unsigned char>(static_cast<unsigned>(n) & 0xFF);
      break;
    }
    case TYPE_INT8:
      PutLE(out, static_cast<unsigned long long>(ParseInt(v)), 1);
      break;
    case TYPE_UINT16:
    case TYPE_INT16:
    case TYPE_MBAR:
      PutLE(out, static_cast<unsigned long long>(ParseInt(v)), 2);
      break;
    case TYPE_INT32:
      PutLE(out, static_cast<unsigned long long>(ParseInt(v)), 4);
      break;
    case TYPE_HORAQUART: {
      // Byte 0xFF decodes to "63:45", but 63 fails the hour check below, so this case is what lets
      // that value survive a round trip.
      if (v == "63:45") {
        out[0] = 0xFF;
        break;
      }
      int hours = -1, minutes = -1;
      // The length tells the two layouts apart: "09:30" has two hour digits, "9:30" has one. Any
      // other length encodes as 0.
      if (v.size() == 5) {
        hours = Digit(v[0]) * 10 + Digit(v[1]);
        minutes = Digit(v[3]) * 10 + Digit(v[4]);
      } else if (v.size() == 4) {
        hours = Digit(v[0]);
        minutes = Digit(v[2]) * 10 + Digit(v[3]);
        value_[1] = ':';
      } else {
        out[0] = 0;
        break;
      }
      int byte = (hours >= 0 && hours <= 24) ? hours * 4 : 0;
      // Rounds to the nearest quarter but never into the next hour: "9:40" gives 36 + 3 = 39,
      // which reads back as "9:45", and minute 59 also gives quarter 3.
      if (minutes >= 0 && minutes <= 59) byte += minutes <= 7 ? 0 : minutes <= 22 ? 1 : minutes <= 37 ? 2 : 3;
      out[0] = static_cast<unsigned char>(byte);
      break;
    }
    case TYPE_IPV4: {
      // inet_addr gives the address in network order, which is the text order in memory; the
      // all-ones address cannot be told from a refusal and gives zeros as well.
      in_addr_t a = inet_addr(v.c_str());
      if (a == INADDR_NONE) a = 0;
      std::memcpy(out, &a, 4);
      break;
    }
    case TYPE_FLOAT16:
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * 10)), 2);
      break;
    case TYPE_ALIM050:
      // The inverse of the decoding scale, cut toward zero: "1.61" gives 999.17 and is sent as
      // 999.
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * 2048 / 3.3)), 2);
      break;
    case TYPE_ALIM018:
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * kAlim018Ratio * 4096 / 3.3)), 2);
      break;
    case TYPE_ALIM100:
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * 4096 / 3.3)), 2);
      break;
    case TYPE_ALIMMV:
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * 1000)), 2);
      break;
    case TYPE_CH32:
      PutLE(out, static_cast<unsigned long long>(TruncSat(ParseReal(v) * 4096 / 3.3)), 4);
      break;
    case TYPE_FLOAT: {
      float f = ToSingle(ParseReal(v));
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      PutLE(out, bits, 4);
      break;
    }
    default:
      if (IsNibbleType(t)) {
        for (int i = 0; i < len; ++i) {
          size_t hi = 2 * static_cast<size_t>(i), lo = hi + 1;
          // Missing digits count as 0 here, whereas SetStringVal fills them with F, so a short
          // text gives different bytes depending on whether it was normalised.
          unsigned char h = hi < v.size() ? ascii2nibble(static_cast<unsigned char>(v[hi])) : 0;
          unsigned char l = lo < v.size() ? ascii2nibble(static_cast<unsigned char>(v[lo])) : 0;
          out[i] = static_cast<unsigned char>(h << 4 | l);
        }
      } else if (IsStringType(t)) {
        for (int i = 0; i < len; ++i)
          out[i] = static_cast<size_t>(i) < v.size() ? TextEditAsciiToLcd(static_cast<unsigned char>(v[i])) : 0x20;
      }
      break;
  }
  return raw_.data();
}

// Never rejects a text but replaces what does not fit the type, and the caller's string is
// rewritten too. Only characters and lengths are checked, not numeric ranges.
bool CProfileKey::SetStringVal(std::string& text) {
  const int t = typeData_;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Tests characters, not form: "1-2" passes and is later read as 1, while "1e5" or "+5" becomes
  // "0".
  auto isNum = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
  auto isHex = [](char c) { return IsHexValue(static_cast<unsigned char>(c)); };
  switch (t) {
    case TYPE_BITMASK:
      // Two hex digits are taken as a byte in hex, even when both are 0 or 1: "10" means 0x10 and
      // becomes "00001000". Any other text is read as bits from bit 0 on, so "101" becomes
      // "10100000".
      if (text.size() == 2 && isHex(text[0]) && isHex(text[1])) {
        unsigned byte = ascii2nibble(static_cast<unsigned char>(text[0])) << 4 |
                        ascii2nibble(static_cast<unsigned char>(text[1]));
        text.clear();
        for (int i = 0; i < 8; ++i) text += (byte & (1u << i)) ? '1' : '0';
      } else {
        text.resize(8, '0');
        for (char& c : text)
          if (c != '0' && c != '1') c = '0';
      }
      break;
    case TYPE_UINT8:
    case TYPE_UINT16:
    case TYPE_MBAR:
      if (t == TYPE_UINT8 && text.size() > 3) text.resize(3);
      if (!AllOf(text, +isDigit)) text = "0";
      break;
    case TYPE_INT8:
    case TYPE_INT16:
    case TYPE_INT32:
    case TYPE_FLOAT16:
    case TYPE_ALIM050:
    case TYPE_ALIM018:
    case TYPE_ALIM100:
    case TYPE_ALIMMV:
    case TYPE_CH32:
    case TYPE_FLOAT:
      if (t == TYPE_INT8 && text.size() > 4) text.resize(4);
      if (!AllOf(text, +isNum)) text = "0";
      break;
    case TYPE_HORAQUART:
      if (text.size() > 5) text.resize(5);
      // The search runs after the cut to five characters, so a colon further on does not count.
      if (text.find(':') == std::string::npos) text = "00:00";
      break;
    default:
      if (IsNibbleType(t)) {
        const size_t n = 2 * static_cast<size_t>(TypeLength(t));
        // Cutting comes before the hex check, so bad characters beyond the type's length do no
        // harm. For "nibble4", "12" becomes "12FF" and "12G" becomes "FFFF".
        if (text.size() > n) text.resize(n);
        if (!AllOf(text, +isHex)) text.clear();
        text.resize(n, 'F');
      } else if (IsStringType(t)) {
        // Spaces fill the text to the length that Decode produces, so a typed string can equal one
        // read from the device.
        text.resize(static_cast<size_t>(TypeLength(t)), ' ');
      }
      // "ipv4" (and anything unknown) is kept as given
      break;
  }
  StoreValue(text);
  return true;
}

// Compares encoded bytes rather than texts, so "300" matches a reading of "00300". The caller must
// supply the full type length; a type of length 0 matches without reading anything.
bool CProfileKey::VerifyVal(const unsigned char* bytes) {
  const unsigned char* mine = GetVal();
  const int len = GetValLength();
  return len == 0 || std::memcmp(mine, bytes, static_cast<size_t>(len)) == 0;
}

bool CProfileKey::VerifyVal(const unsigned char* bytes, size_t available) {
  const int len = GetValLength();
  if (available < static_cast<size_t>(len) || (bytes == nullptr && len > 0)) return false;
  return VerifyVal(bytes);
}

// Sets the current value as well as the default, since normalising goes through the value; this
// may raise the changed flag.
bool CProfileKey::SetDefVal(std::string& text) {
  SetStringVal(text);
  defVal_ = value_;
  return true;
}

// Also replaces the current value, and needs the type's full length of bytes because no count is
// passed on. If decoding is refused, the old default stays.
bool CProfileKey::SetDefVal(const unsigned char* bytes) {
  if (!SetVal(bytes)) return false;
  defVal_ = value_;
  return true;
}

bool CProfileKey::Reset() {
  // Assigned directly instead of through StoreValue, which would raise the changed flag; the
  // integer value keeps the last device reading.
  value_ = defVal_;
  return true;
}

bool CProfileKey::SetTypeData(int code) {
  if (code < 0 || code > kMaxType || code == TYPE_RESERVED) return false;
  typeData_ = code;
  typed_ = true;
  AssignLength();
  // The existing text is normalised again for the new type and becomes the initial value. This can
  // raise the changed flag: an empty value typed as bitmask turns into "00000000". A copy is
  // passed because SetStringVal rewrites its argument, and StoreValue would see no difference if
  // that were the value itself.
  std::string text = value_;
  SetStringVal(text);
  iniVal_ = value_;
  return true;
}

bool CProfileKey::SetAddress(const std::string& hex) {
  if (!isHexString(hex)) return false;
  address_ = hex;
  return true;
}

bool CProfileKey::SetOffset(int offset) {
  if (offset < 0) return false;
  offset_ = offset;
  return true;
}

bool CProfileKey::SetBitDescr(int i, const wxString& text) {
  if (i < 0 || i > 7) return false;
  bitDescr_[static_cast<size_t>(i)] = wxString(std::to_string(i + 1)) + ".-" + text;
  return true;
}

const wxString& CProfileKey::GetBitDescr(int i) const {
  // The result is a reference, so a bad index must still lead to an existing element.
  if (i < 0 || i > 7) i = 0;
  return bitDescr_[static_cast<size_t>(i)];
}
