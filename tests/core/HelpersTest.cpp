// Text and number helpers. Expected values are worked out by hand from the rules each helper
// follows (hex digits, byte order, zero padding), never by calling the helper.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <locale>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/Helpers.h"

namespace {

// ---------------------------------------------------------------- characters and nibbles

TEST(Nibbles, ToAndFromHexDigit) {
  // Only the low nibble counts: 0x1A gives 'A' and 0xF3 gives '3', whatever the high nibble holds.
  // Letters come out in upper case.
  struct {
    unsigned char in, out;
  } toAscii[] = {{0x00, '0'}, {0x09, '9'}, {0x0A, 'A'}, {0x1A, 'A'}, {0xF3, '3'}, {0xFF, 'F'}};
  for (auto& c : toAscii) EXPECT_EQ(nibble2ascii(c.in), c.out) << int(c.in);

  // The rejected characters sit at the edges of the valid ranges: '/' and ':' enclose the digits,
  // 'g' and 'G' follow the last letters. They give 0, so a caller can't tell them from a real '0'
  // by the result.
  struct {
    unsigned char in, out;
  } fromAscii[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                   {'g', 0}, {'G', 0}, {' ', 0},  {0xFF, 0}, {0x00, 0}, {'/', 0}, {':', 0}};
  for (auto& c : fromAscii) EXPECT_EQ(ascii2nibble(c.in), c.out) << int(c.in);
}

// Every byte value, compared with sets written out as literal characters. Bytes from 0x80 are
// where a plain-char comparison goes wrong, so the sweep covers them all.
TEST(CharacterClasses, EveryByteValue) {
  const std::string hex = "0123456789abcdefABCDEF";
  const std::string digits = "0123456789";
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const unsigned char u = static_cast<unsigned char>(b);
    const bool isHex = b != 0 && hex.find(c) != std::string::npos;
    EXPECT_EQ(IsHexValue(u), isHex) << b;
    EXPECT_EQ(ishexchar(c), isHex) << b;
    EXPECT_EQ(isdigitchar(c), b != 0 && digits.find(c) != std::string::npos) << b;
    EXPECT_EQ(isletterchar(c), b != 0 && letters.find(c) != std::string::npos) << b;
    // The upper bound takes in 127, the delete character, which therefore counts as printable.
    EXPECT_EQ(isprnchar(c), b >= 32 && b <= 127) << b;  // signed: 0x80-0xFF are not printable
    // The two alphabets run in parallel, so a position in one is the position in the other: 'C' is
    // found at 2 and must become lower[2], 'c'. A character that isn't found must come back
    // unchanged.
    const size_t up = b != 0 ? upper.find(c) : std::string::npos;
    EXPECT_EQ(SetMinorCase(c), up != std::string::npos ? lower[up] : c) << b;
    EXPECT_EQ(TextEditAsciiToLcd(u), u);
    EXPECT_EQ(LcdtoLatin1(u), u);
  }
}

TEST(BitHelpers, MaskAndNibbleSwap) {
  // The bit number wraps at 32 instead of shifting out: 33 is bit 1 again, and 255 = 7 * 32 + 31
  // selects bit 31.
  struct {
    unsigned char n;
    uint32_t mask;
  } masks[] = {{0, 0x1u}, {1, 0x2u}, {31, 0x80000000u}, {32, 0x1u}, {33, 0x2u}, {255, 0x80000000u}};
  for (auto& m : masks) EXPECT_EQ(Get_Mask(m.n), m.mask) << int(m.n);

  struct {
    unsigned char in, out;
  } swaps[] = {{0xAB, 0xBA}, {0x0F, 0xF0}, {0x00, 0x00}, {0x12, 0x21}};
  for (auto& s : swaps) EXPECT_EQ(SwapA(s.in), s.out) << int(s.in);
}

// ---------------------------------------------------------------- StrCmp

struct StrCmpCase {
  std::string a, b;
  // A count of matched characters, not an order. The walk ends at the end of either text or at a
  // character below 32 and keeps the count so far; a difference between two printable characters
  // gives 0 even after a match, as with "ab" and "ac". The count is held in one byte, so 300
  // matches give 44.
  int expected;
};

std::ostream& operator<<(std::ostream& os, const StrCmpCase& c) {
  auto shown = [](const std::string& s) {
    // Shortens long texts in failure messages: 300 times 'q' shows as 300 x 'q'. Short ones go
    // through PrintToString, which makes control characters such as CR visible.
    return s.size() > 12 ? std::to_string(s.size()) + " x '" + s.substr(0, 1) + "'" : ::testing::PrintToString(s);
  };
  return os << shown(c.a) << " vs " << shown(c.b);
}

class StrCmpTest : public ::testing::TestWithParam<StrCmpCase> {};

TEST_P(StrCmpTest, CountsMatchedCharacters) {
  const StrCmpCase& c = GetParam();
  EXPECT_EQ(StrCmp(c.a.c_str(), c.b.c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrCmpTest,
    ::testing::Values(StrCmpCase{"+++", "+++\r", 3}, StrCmpCase{"+++\r", "+++", 3},  // CR ends the walk
                      StrCmpCase{"at", "AT", 0},                                     // case-sensitive
                      StrCmpCase{"", "x", 0}, StrCmpCase{"x", "", 0}, StrCmpCase{"ab", "ac", 0},
                      StrCmpCase{"a\xE9", "a\xE9", 1},  // 0xE9 counts as below 32
                      StrCmpCase{"\xE9", "\xE9", 0}, StrCmpCase{"abc", "abc", 3},
                      StrCmpCase{"ATDT123", "AT", 2}, StrCmpCase{"AT\n", "ATZ", 2}, StrCmpCase{"\tx", "\tx", 0},
                      StrCmpCase{std::string(300, 'q'), std::string(300, 'q'), 300 - 256}));  // one byte

TEST(StrCmp, NullTextGivesZero) {
  EXPECT_EQ(StrCmp(nullptr, "a"), 0);
  EXPECT_EQ(StrCmp("a", nullptr), 0);
}

// ---------------------------------------------------------------- hex chains

struct ChainCase {
  const char* text;
  // In characters, not bytes. 0 means no limit, and a negative value reads nothing.
  int limit;
  // In bytes. Two characters fill one byte, so a capacity of 2 stops "1A2B3C" after four
  // characters.
  size_t capacity;
  std::vector<unsigned char> bytes;  // what must be written
  // Characters consumed, not bytes written: "1A2" reads 3 and writes 2 bytes.
  int read;
};

std::ostream& operator<<(std::ostream& os, const ChainCase& c) {
  return os << '"' << c.text << "\" limit " << c.limit << " capacity " << c.capacity;
}

class AsciiChainToHexTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(AsciiChainToHexTest, WritesBytesWithinCapacity) {
  const ChainCase& c = GetParam();
  unsigned char buf[16];
  // The filling marks untouched bytes. The loop over the rest of the buffer relies on it to find a
  // write past the expected bytes, so buf must stay larger than the largest capacity in the cases,
  // 8.
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(AsciiChainToHex(c.text, buf, c.capacity, c.limit), c.read);
  for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(buf[i], c.bytes[i]) << i;
  for (size_t i = c.bytes.size(); i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xEE) << "written past at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiChainToHexTest,
    ::testing::Values(ChainCase{"1A2", 0, 8, {0x1A, 0x20}, 3},    // odd count: high nibble only
                      ChainCase{"1A2B", 2, 8, {0x1A}, 2},         // limit
                      ChainCase{"zz", 0, 8, {0x00}, 2},           // other characters count as 0
                      ChainCase{"aBcD", 0, 8, {0xAB, 0xCD}, 4},   // either case
                      ChainCase{"", 0, 8, {}, 0},                 //
                      ChainCase{"12", 5, 8, {0x12}, 2},           // limit beyond the text
                      ChainCase{"1A2B3C", 0, 2, {0x1A, 0x2B}, 4},  // capacity stops the read
                      ChainCase{"1A2", 0, 1, {0x1A}, 2},          //
                      ChainCase{"1A", 0, 0, {}, 0},               //
                      ChainCase{"1A", -1, 8, {}, 0}));            // a negative limit reads nothing

TEST(HexChainToAscii, UpperCaseNibblesHighFirst) {
  const unsigned char bytes[] = {0x1A, 0x2B, 0xF0};
  struct {
    // Counts nibbles, not bytes: 3 takes both halves of 0x1A and the high half of 0x2B, giving
    // "1A2". Zero and negative counts give an empty text.
    int n;
    const char* text;
  } cases[] = {{6, "1A2BF0"}, {3, "1A2"}, {1, "1"}, {0, ""}, {-2, ""}};
  for (auto& c : cases) EXPECT_EQ(HexChainToAscii(bytes, c.n), c.text) << c.n;
}

TEST(PushChainNibble, BuildsBytesNibbleByNibble) {
  unsigned char bytes[2] = {0xFF, 0xFF};
  const unsigned char nibbles[] = {0x1, 0xA, 0x2, 0xB};
  // Two positions share a byte, the even one being its high nibble. From 0xFF, position 0 with 0x1
  // leaves 0x10 and position 1 with 0xA completes 0x1A. The return value must be the start of the
  // buffer at every position, not the byte just written.
  for (int pos = 0; pos < 4; ++pos) EXPECT_EQ(Push_ChainNibble(bytes, pos, nibbles[pos]), bytes);
  EXPECT_EQ(bytes[0], 0x1A);  // an even position clears the low nibble left from before
  EXPECT_EQ(bytes[1], 0x2B);
}

// ---------------------------------------------------------------- numbers to text

TEST(IToS, DecimalForEveryOverload) {
  EXPECT_EQ(iToS(0), "0");
  EXPECT_EQ(iToS(-42), "-42");
  // INT_MIN has no positive counterpart in an int, so code that drops the sign by negating first
  // would overflow here.
  EXPECT_EQ(iToS(INT_MIN), "-2147483648");
  EXPECT_EQ(iToS(INT_MAX), "2147483647");
  EXPECT_EQ(iToS(-5L), "-5");
  // Needs the unsigned overload; the same bits taken as an int would read "-1".
  EXPECT_EQ(iToS(4294967295u), "4294967295");
}

struct HexWidthCase {
  unsigned int value;
  // The least number of digits, not a cut: 0x1FF at width 2 stays "1FF". Widths 2 and 4 keep the
  // low 16 bits of the value, width 8 keeps all 32. Widths 0, 1, 5, 16 and negative ones give an
  // empty text.
  int width;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const HexWidthCase& c) {
  return os << c.value << " width " << c.width;
}

class IToHTest : public ::testing::TestWithParam<HexWidthCase> {};

TEST_P(IToHTest, PaddedUpperCase) {
  const HexWidthCase& c = GetParam();
  EXPECT_EQ(iToH(c.value, c.width), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IToHTest,
    ::testing::Values(HexWidthCase{255, 2, "FF"}, HexWidthCase{256, 2, "100"},  // low 16 bits, not 8
                      HexWidthCase{0x1FF, 2, "1FF"}, HexWidthCase{0x3A, 4, "003A"},
                      HexWidthCase{70000, 4, "1170"},   // 0x11170: the 17th bit goes
                      HexWidthCase{0x10000, 2, "00"},   //
                      HexWidthCase{5, 3, "005"},        //
                      HexWidthCase{0x12345678, 2, "5678"}, HexWidthCase{0x12345678, 8, "12345678"},  // all 32 bits
                      HexWidthCase{0xABCDEF, 8, "00ABCDEF"}, HexWidthCase{0, 8, "00000000"},
                      HexWidthCase{5, 5, ""}, HexWidthCase{5, 0, ""}, HexWidthCase{5, 1, ""},
                      HexWidthCase{5, -1, ""}, HexWidthCase{5, 16, ""}));

TEST(IToH, Unpadded) {
  EXPECT_EQ(iToH(0u), "0");
  EXPECT_EQ(iToH(0xABCDEFu), "ABCDEF");
  EXPECT_EQ(iToH(0xFFFFFFFFu), "FFFFFFFF");
}

// Two threads formatting at once must each get their own text (no shared buffer).
TEST(IToH, ConcurrentCallsKeepTheirOwnResults) {
  // Each thread writes only its own element, and both are read after the joins, so no lock is
  // needed.
  bool ok[2] = {true, true};
  std::thread a([&ok] {
    for (unsigned i = 0; i < 20000; ++i)
      if (iToS(i) != std::to_string(i)) ok[0] = false;
  });
  std::thread b([&ok] {
    for (unsigned i = 0; i < 20000; ++i)
      if (hToI(iToH(0xFFFF0000u | i, 8)) != static_cast<int>(0xFFFF0000u | i)) ok[1] = false;
  });
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

// ---------------------------------------------------------------- text to numbers

TEST(SToI, StreamExtractionRules) {
  // Leading blanks are skipped and reading stops at the first character that doesn't fit: "0x10"
  // gives 0 because only its first digit is read. A number outside the int range gives 0, not the
  // nearest limit, so 2147483648 is 0.
  struct {
    const char* text;
    int value;
  } cases[] = {{"", 0},         {"abc", 0},          {"99999999999", 0},  {"+5", 5},
               {"12abc", 12},   {" -7", -7},         {"\t42", 42},        {"0x10", 0},
               {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", 0}, {"-", 0},
               {"1.234", 1},    {"1,234", 1}};
  for (auto& c : cases) EXPECT_EQ(sToI(c.text), c.value) << '"' << c.text << '"';
}

TEST(HToI, FromTheLastCharacterBackwards) {
  // A character that isn't a hex digit counts as 0 but still takes up its place: "1G" is 0x10, not
  // 1. Eight digits fill all 32 bits, so from 80000000 upwards the result is negative.
  struct {
    const char* text;
    int value;
  } cases[] = {{"ff", 255},         {"x1", 1},       {"1G", 0x10},       {"", 0},
               {"aBc", 0xABC},      {"FFFFFFFF", -1}, {"7fffffff", INT_MAX}, {"80000000", INT_MIN},
               {"123456789", 0x23456789}, {"ZZ00000001", 1}};
  for (auto& c : cases) EXPECT_EQ(hToI(c.text), c.value) << c.text;
  EXPECT_EQ(hToI("123456789"), hToI("23456789"));  // only the last 8 positions count
}

TEST(IsHexAndNumberString, CharacterSets) {
  EXPECT_TRUE(isHexString(""));
  EXPECT_TRUE(isHexString("09afAF"));
  EXPECT_FALSE(isHexString("0g"));
  EXPECT_FALSE(isHexString(" 1"));
  // The explicit length keeps the zero byte inside the string; built from the literal alone, it
  // would end after "1" and pass as hex.
  EXPECT_FALSE(isHexString(std::string("1\0", 2)));

  struct {
    const char* text;
    // The flag admits '-' and '.', with no check on their place or number, so "1-2.3." passes. A
    // plus sign, a blank or an exponent still fails with the flag set. An empty text passes either
    // way.
    bool flag, result;
  } cases[] = {{"", false, true},     {"", true, true},     {"-1", false, false}, {"-1", true, true},
               {"1e5", true, false},  {"1-2.3.", true, true}, {"123", false, true}, {"1.5", false, false},
               {"+1", true, false},   {" 1", true, false}};
  for (auto& c : cases) EXPECT_EQ(isNumberString(c.text, c.flag), c.result) << c.text << ' ' << c.flag;
}

struct TypedAddress {
  const char* text;
  bool ok;
  // Not looked at when ok is false.
  uint32_t value;
};
// The limit of eight digits is counted after the prefix: "0x00000001" passes, while "12345678A"
// with nine digits fails. Blanks may stand around the number but not inside it, and the prefix may
// appear once.
TEST(ReadDeviceAddress, OneToEightHexDigitsWithAnOptionalPrefix) {
  const TypedAddress cases[] = {
      {"8000", true, 0x8000},         {"0x8000", true, 0x8000},   {"0X8000", true, 0x8000},
      {" 1a2B ", true, 0x1A2B},       {"80000", true, 0x80000},   {"FFFFFFFF", true, 0xFFFFFFFFu},
      {"0x00000001", true, 1},        {"0", true, 0},             {"", false, 0},
      {"   ", false, 0},              {"0x", false, 0},           {"8000h", false, 0},
      {"12345678A", false, 0},        {"0x123456789", false, 0},  {"-1", false, 0},
      {"80 00", false, 0},            {"x8000", false, 0},        {"0x0x10", false, 0},
  };
  for (const TypedAddress& c : cases) {
    SCOPED_TRACE(c.text);
    // A refused text must leave the caller's variable as it was. The preset differs from every
    // expected address, so a stray write shows.
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(c.ok, ReadDeviceAddress(c.text, &v));
    EXPECT_EQ(c.ok ? c.value : 0xDEADBEEF, v);
  }
}

// A number too large for an int is accepted and held at INT_MAX, unlike sToI, which gives 0 for
// the same text.
TEST(ReadTypedCount, DecimalDigitsWithBlanksAroundAndNothingElse) {
  struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},        {"485", true, 485},     {" 20\t", true, 20},     {"00080", true, 80},
      {"99999999999", true, INT_MAX},                {"", false, 0},          {"  ", false, 0},
      {"-1", false, 0},      {"+5", false, 0},       {"8.5", false, 0},       {"80x", false, 0},
      {"0x50", false, 0},    {"1 2", false, 0},      {"abc", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No accepted text can give a negative number, so -7 still being there proves that nothing was
    // written.
    int v = -7;
    EXPECT_EQ(c.ok, ReadTypedCount(c.text, &v));
    EXPECT_EQ(c.ok ? c.value : -7, v);
  }
}

TEST(GetVer, DayPlusMonthsPlusYears) {
  // Each month counts 31 days and each year 365, so the result is a plain weighted sum, not a
  // calendar day number: 05/03/24 is 5 + 93 + 8760 = 8858. A fourth part is ignored.
  struct {
    const char* text;
    int value;
  } cases[] = {{"05/03/24", 5 + 31 * 3 + 365 * 24},  // 8858
               {" 5/ 3/ 24", 8858},                  // leading blanks
               {"1/1/0", 32},
               {"-1/2/3", -1 + 62 + 1095},
               {"10/xx/2", 10 + 0 + 730},  // a part without digits counts 0
               {"3/4/5/6", 3 + 124 + 1825},
               {"05/03", 98},  // incomplete texts: missing parts count 0
               {"7", 7},
               {"", 0}};
  for (auto& c : cases) EXPECT_EQ(getver(c.text), c.value) << c.text;
}

// ---------------------------------------------------------------- identifiers, addresses, attributes

TEST(ByteOrder, SerialNumberAndAppId) {
  // The serial number takes the first eight characters as four pairs and reverses the pairs,
  // dropping what follows: 78 56 34 12 AB becomes 12345678. The application id does the same with
  // the first two pairs. A text shorter than eight or four characters comes back unchanged.
  struct {
    const char* in;
    const char* sn;
    const char* appid;
  } cases[] = {{"78563412AB", "12345678", "5678"},
               {"78563412", "12345678", "5678"},
               {"3412ABCD", "CDAB1234", "1234"},
               {"FFFFFFFF", "FFFFFFFF", "FFFF"},
               {"1234567", "1234567", "3412"},  // short serial numbers stay as they are
               {"3412", "3412", "1234"},
               {"341", "341", "341"},
               {"", "", ""}};
  for (auto& c : cases) {
    EXPECT_EQ(LE2BEHexSN(c.in), c.sn) << c.in;
    EXPECT_EQ(LE2BEHexAPPID(c.in), c.appid) << c.in;
  }
}

TEST(MapEepToFlash, PaddedAddressBehindThePrefix) {
  // The address is filled with zeros to four digits and the flag chooses between the prefixes FF00
  // and FF80. A longer address isn't cut, so five digits give a text of nine characters.
  EXPECT_EQ(MapEepToFlash("3A", false), "FF00003A");
  EXPECT_EQ(MapEepToFlash("3A", true), "FF80003A");
  EXPECT_EQ(MapEepToFlash("ABCD", true), "FF80ABCD");
  EXPECT_EQ(MapEepToFlash("12345", false), "FF0012345");
  EXPECT_EQ(MapEepToFlash("", false), "FF000000");
}

TEST(GetAtrVal, QuotedAndPlainValues) {
  // A plain value ends at the next blank, while a quoted one runs to its closing quote and may
  // hold blanks. A missing name and an empty value both give an empty text, so the result alone
  // can't tell them apart.
  struct {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {{"name=\"x y\" id=5", "name", "x y"},  // at the very start
               {"a id=5 b", "id", "5"},
               {"a x='q r' y", "x", "q r"},
               {"n=\"open", "n", "open"},  // missing end quote: to the end
               {"n=\"\" m=1", "n", ""},
               {"xid=1 id=2", "id", "2"},  // must follow a blank
               {"id=1 id=2", "id", "1"},   // first occurrence
               {"abc=1", "bc", ""},
               {"k=", "k", ""},
               {"k=v", "missing", ""},
               {"", "k", ""}};
  for (auto& c : cases) EXPECT_EQ(getAtrVal(c.text, c.name), c.value) << c.text << " / " << c.name;
}

// ---------------------------------------------------------------- dates and times

// Noon UTC, so the local date is the same in every time zone from -11 to +11 hours.
constexpr std::time_t k5March2024 = 1709640000;  // calendar.timegm((2024, 3, 5, 12, 0, 0))
// Day and month are both below ten and the year ends in 09, so each of the three parts needs its
// leading zero.
constexpr std::time_t k2January2009 = 1230897600;
constexpr std::time_t k15June2000 = 961070400;
constexpr std::time_t k15June1999 = 929448000;

TEST(NowDate, FieldOrderByLanguageAndYearRule) {
  // Only the exact code "en" puts the month first; "EN", an empty code and the others put the day
  // first. Years after 2000 are cut to two digits, while 2000 and 1999 are written in full.
  struct {
    std::time_t when;
    const char* language;
    const char* text;
  } cases[] = {{k5March2024, "en", "03/05/24"},  {k5March2024, "es", "05/03/24"},
               {k5March2024, "EN", "05/03/24"},  {k5March2024, "", "05/03/24"},
               {k2January2009, "en", "01/02/09"}, {k2January2009, "ca", "02/01/09"},
               {k15June2000, "en", "06/15/2000"},  // 2000 itself is not shortened
               {k15June1999, "es", "15/06/1999"}};
  for (auto& c : cases) EXPECT_EQ(NowDate(c.language, c.when), c.text) << c.language << ' ' << c.when;
  // Without a given time the date can't be known in advance, so only its shape is checked.
  EXPECT_TRUE(std::regex_match(NowDate("en"), std::regex("[0-9]{2}/[0-9]{2}/[0-9]{2}")));
}

TEST(NowTime, LocaleTimeRepresentation) {
  // Under the C locale "%X" is hours:minutes:seconds.
  std::tm local{};
  std::time_t when = k5March2024;
  // The expected text is built from the local time of the machine, so the test holds in any time
  // zone.
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  char expect[16];
  std::snprintf(expect, sizeof expect, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_EQ(NowTime(when), expect);
  EXPECT_FALSE(NowTime().empty());
}

// A decimal-comma, dot-grouping global locale must not change how numbers are read or written.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three digits: a stream that picked up this locale would write 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(Locale, DecimalCommaLocaleChangesNothing) {
  // The locale owns the facet and deletes it with the last locale that uses it, so there is no
  // delete here. The former global locale is kept to be put back at the end.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // With '.' as the thousands separator, a stream under this locale would read on past the dot;
  // the expected 1 shows that reading stops there.
  EXPECT_EQ(sToI("1.234"), 1);
  EXPECT_EQ(iToS(1234567), "1234567");
  EXPECT_EQ(iToS(-1234567L), "-1234567");
  EXPECT_EQ(iToH(0x12345u), "12345");
  EXPECT_EQ(NowDate("en", k5March2024), "03/05/24");
  // The global locale belongs to the whole process, so leaving it changed would reach later tests.
  // The checks above are EXPECT and not ASSERT, so a failed one doesn't return before this line.
  std::locale::global(previous);
}

}  // namespace
