#include "core/Helpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <locale>
#include <sstream>

namespace {

// CRC-16/XMODEM, one table entry per byte value (MSB first, polynomial 0x1021).
struct CrcTable {
  uint16_t t[256];
  constexpr CrcTable() : t{} {
    for (int i = 0; i < 256; ++i) {
      uint16_t r = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
      t[i] = r;
    }
  }
};
constexpr CrcTable kCrc;

}  // namespace

uint16_t Crc16Xmodem(const unsigned char* bytes, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc.t[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}

void CalcCRC(const unsigned char* bytes, int length, unsigned char out[2]) {
  uint16_t crc = length > 0 ? Crc16Xmodem(bytes, static_cast<size_t>(length)) : 0;
  out[0] = static_cast<unsigned char>(crc >> 8);
  out[1] = static_cast<unsigned char>(crc & 0xFF);
}

// ---- characters and nibbles ----

namespace {

// The "signed" tests of the protocol treat bytes 0x80-0xFF as control characters; say so
// explicitly instead of depending on whether plain char is signed on this platform.
inline int SignedByte(char c) { return static_cast<signed char>(c); }
inline bool BelowBlank(char c) { return SignedByte(c) < 32; }

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

unsigned char nibble2ascii(unsigned char value) { return static_cast<unsigned char>("0123456789ABCDEF"[value & 0x0F]); }

unsigned char ascii2nibble(unsigned char c) {
  int v = HexDigitValue(c);
  return static_cast<unsigned char>(v < 0 ? 0 : v);
}

bool IsHexValue(unsigned char c) { return HexDigitValue(c) >= 0; }

bool ishexchar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

bool isletterchar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isprnchar(char c) { return !BelowBlank(c); }  // 32..127; every byte from 0x80 is negative

char SetMinorCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

uint32_t Get_Mask(unsigned char n) { return uint32_t{1} << (n % 32); }

unsigned char SwapA(unsigned char b) { return static_cast<unsigned char>((b << 4) | (b >> 4)); }

unsigned char TextEditAsciiToLcd(unsigned char c) { return c; }

unsigned char LcdtoLatin1(unsigned char c) { return c; }

// ---- text comparison ----

unsigned char StrCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (BelowBlank(a[0]) || BelowBlank(b[0]) || a[0] != b[0]) return 0;
  size_t i = 1;
  while (!BelowBlank(a[i]) && !BelowBlank(b[i])) {
    if (a[i] != b[i]) return 0;
    ++i;
  }
  return static_cast<unsigned char>(i);  // characters matched, as one byte
}

// ---- hex chains ----

int AsciiChainToHex(const char* text, unsigned char* bytes, size_t capacity, int limit) {
  if (text == nullptr || bytes == nullptr) return 0;
  int i = 0;
  for (; text[i] != '\0' && (limit == 0 || i < limit); ++i) {
    size_t at = static_cast<size_t>(i) / 2;
    if (at >= capacity) break;
    unsigned char v = ascii2nibble(static_cast<unsigned char>(text[i]));
    if (i % 2 == 0)
      bytes[at] = static_cast<unsigned char>(v << 4);
    else
      bytes[at] = static_cast<unsigned char>(bytes[at] | v);
  }
  return i;
}

std::string HexChainToAscii(const unsigned char* bytes, int n) {
  std::string out;
  if (bytes == nullptr || n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    unsigned char b = bytes[i / 2];
    out[static_cast<size_t>(i)] = static_cast<char>(nibble2ascii(i % 2 == 0 ? b >> 4 : b));
  }
  return out;
}

unsigned char* Push_ChainNibble(unsigned char* bytes, int position, unsigned char nibble) {
  if (bytes == nullptr || position < 0) return bytes;
  unsigned char& b = bytes[position / 2];
  if (position % 2 == 0)
    b = static_cast<unsigned char>(nibble * 16);
  else
    b = static_cast<unsigned char>(b | nibble);
  return bytes;
}

// ---- numbers to text ----
// snprintf with integer conversions does not depend on the locale.

namespace {
template <typename T>
std::string Format(const char* format, T value) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, format, value);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

std::string iToS(int value) { return Format("%d", value); }
std::string iToS(long value) { return Format("%ld", value); }
std::string iToS(unsigned int value) { return Format("%u", value); }
std::string iToH(unsigned int value) { return Format("%X", value); }

std::string iToH(unsigned int value, int width) {
  // Widths 2-4 print the low 16 bits (so 256 at width 2 is "100"): callers rely on it.
  // Width 8 is used for 32-bit values and keeps all of them.
  switch (width) {
    case 2: return Format("%02X", value & 0xFFFFu);
    case 3: return Format("%03X", value & 0xFFFFu);
    case 4: return Format("%04X", value & 0xFFFFu);
    case 8: return Format("%08X", value);
    default: return std::string();
  }
}

// ---- text to numbers ----

int sToI(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int value = 0;
  if (!(in >> value)) return 0;  // no number, or one that does not fit an int
  return value;
}

int hToI(const std::string& text) {
  uint32_t value = 0;
  size_t n = text.size();
  for (size_t j = 0; j < n && j < 8; ++j) {
    int v = HexDigitValue(static_cast<unsigned char>(text[n - 1 - j]));
    if (v > 0) value |= static_cast<uint32_t>(v) << (4 * j);
  }
  return static_cast<int>(static_cast<int32_t>(value));
}

bool isHexString(const std::string& text) {
  for (char c : text)
    if (!IsHexValue(static_cast<unsigned char>(c))) return false;
  return true;
}

bool isNumberString(const std::string& text, bool allowSignAndPoint) {
  for (char c : text) {
    if (isdigitchar(c)) continue;
    if (allowSignAndPoint && (c == '.' || c == '-')) continue;
    return false;
  }
  return true;
}

namespace {
// Leading blanks, an optional sign and the digits up to the first other character, as atoi
// reads them; saturates instead of overflowing.
long long LeadingDecimal(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && isdigitchar(s[i]); ++i)
    if (v < 100000000000LL) v = v * 10 + (s[i] - '0');
  return negative ? -v : v;
}
}  // namespace

int getver(const std::string& date) {
  long long part[3] = {0, 0, 0};
  size_t start = 0;
  for (int k = 0; k < 3 && start <= date.size(); ++k) {
    size_t slash = date.find('/', start);
    part[k] = LeadingDecimal(date.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  long long v = part[0] + 31 * part[1] + 365 * part[2];
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// ---- byte order of hex identifiers ----

std::string LE2BEHexSN(const std::string& text) {
  if (text.size() < 8) return text;
  return text.substr(6, 2) + text.substr(4, 2) + text.substr(2, 2) + text.substr(0, 2);
}

std::string LE2BEHexAPPID(const std::string& text) {
  // Only the first two bytes are the identifier, so a 4-character value is exchanged too.
  if (text.size() < 4) return text;
  return text.substr(2, 2) + text.substr(0, 2);
}

// ---- memory map ----

std::string MapEepToFlash(const std::string& address, bool upper) {
  std::string padded = address;
  if (padded.size() < 4) padded.insert(0, 4 - padded.size(), '0');
  return (upper ? "FF80" : "FF00") + padded;
}

// ---- attribute lookup ----

std::string getAtrVal(const std::string& text, const std::string& name) {
  const std::string hay = " " + text;
  const std::string needle = " " + name + "=";
  size_t at = hay.find(needle);
  if (at == std::string::npos) return std::string();
  size_t begin = at + needle.size();
  if (begin >= hay.size()) return std::string();
  char quote = hay[begin];
  char end = ' ';
  if (quote == '"' || quote == '\'') {
    end = quote;
    ++begin;
  }
  size_t stop = hay.find(end, begin);
  return hay.substr(begin, stop == std::string::npos ? std::string::npos : stop - begin);
}

// ---- dates and times ----

std::string NowTime() { return NowTime(std::time(nullptr)); }

std::string NowTime(std::time_t when) {
  // A display text in the user's locale (what the toolkit's "%X" gives), built with the C
  // library's re-entrant calls so that the worker thread may stamp lines too. The locale's
  // multibyte text is widened, then kept as 8-bit text: characters outside Latin-1 (an AM/PM
  // mark in another script) become '?' rather than emptying the whole text.
  std::tm local{};
  char narrow[128];
  if (localtime_r(&when, &local) == nullptr) return std::string();
  const size_t n = std::strftime(narrow, sizeof narrow, "%X", &local);
  if (n == 0) return std::string();
  std::string out;
  std::mbstate_t state{};
  const char* p = narrow;
  const char* const end = narrow + n;
  while (p < end) {
    wchar_t wc = 0;
    const size_t used = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {  // not valid here
      out += static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
      state = std::mbstate_t{};
      ++p;
      continue;
    }
    out += static_cast<unsigned long>(wc) <= 0xFF ? static_cast<char>(wc) : '?';
    p += used == 0 ? 1 : used;
  }
  return out;
}

std::string NowDate(const std::string& language) { return NowDate(language, std::time(nullptr)); }

std::string NowDate(const std::string& language, std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  int year = local.tm_year + 1900;
  if (year > 2000) year -= 2000;
  const int first = language == "en" ? local.tm_mon + 1 : local.tm_mday;
  const int second = language == "en" ? local.tm_mday : local.tm_mon + 1;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", first, second, year);
  return buf;
}

namespace {
// The span of a typed text without the blanks around it: [*b, *e).
void TypedSpan(const std::string& text, size_t* b, size_t* e) {
  *b = 0;
  *e = text.size();
  while (*b < *e && (text[*b] == ' ' || text[*b] == '\t')) ++*b;
  while (*e > *b && (text[*e - 1] == ' ' || text[*e - 1] == '\t')) --*e;
}
}  // namespace

bool ReadDeviceAddress(const std::string& text, uint32_t* value) {
  size_t b, e;
  TypedSpan(text, &b, &e);
  if (e - b >= 2 && text[b] == '0' && (text[b + 1] == 'x' || text[b + 1] == 'X')) b += 2;
  const size_t digits = e - b;
  if (digits < 1 || digits > 8) return false;
  uint32_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (!IsHexValue(static_cast<unsigned char>(text[i]))) return false;
    v = (v << 4) | ascii2nibble(static_cast<unsigned char>(text[i]));
  }
  if (value) *value = v;
  return true;
}

bool ReadTypedCount(const std::string& text, int* value) {
  size_t b, e;
  TypedSpan(text, &b, &e);
  if (b == e) return false;
  long long v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = std::min<long long>(v * 10 + (text[i] - '0'), INT_MAX);
  }
  if (value) *value = static_cast<int>(v);
  return true;
}
