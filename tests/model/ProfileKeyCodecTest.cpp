// The value codec of profile keys: device bytes to text, user text to bytes, for every data type.
//
// Every expected value here was worked out by hand from the type's rule, or with the Python lines
// quoted next to it (struct packs the IEEE single; '%3.2f' % x is C's printf), never by running the
// code under test. The same tables run once more under a decimal-comma locale.
#include "model/ProfileKey.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct DecodeCase {
  Bytes bytes;
  std::string text;
  int intVal;
};

struct EncodeCase {
  std::string text;  // a user text, normalised by SetStringVal before encoding
  Bytes bytes;
};

struct TypeTables {
  const char* word;
  int code;
  std::vector<DecodeCase> decode;
  std::vector<EncodeCase> encode;
};

std::string Blanks(size_t n) { return std::string(n, ' '); }

Bytes Repeat(unsigned char b, size_t n) { return Bytes(n, b); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 24 bytes 'a'..'x'; 62 bytes 'A'..'Z','a'..'z','0'..'9'.
Bytes Letters24() {
  Bytes b;
  for (char c = 'a'; c <= 'x'; ++c) b.push_back(static_cast<unsigned char>(c));
  return b;
}
const char* const kAlnum62 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
Bytes Alnum62() { return Bytes(kAlnum62, kAlnum62 + 62); }

// Parameterised test names and failure messages show the type word, not the table's bytes.
void PrintTo(const TypeTables& t, std::ostream* os) { *os << t.word; }

const std::vector<TypeTables>& AllTables() {
  static const std::vector<TypeTables> tables = {
      {"bitmask", CProfileKey::TYPE_BITMASK,
       {{{0x05}, "10100000", 5}, {{0x00}, "00000000", 0}, {{0xFF}, "11111111", 255}, {{0x80}, "00000001", 128}},
       {{"10100000", {0x05}}, {"00000001", {0x80}}, {"A5", {0xA5}}, {"11", {0x11}}, {"1", {0x01}},
        {"2x1", {0x04}}, {"", {0x00}}}},
      {"uint8", CProfileKey::TYPE_UINT8,
       {{{0x07}, "007", 7}, {{0xFF}, "255", 255}, {{0x00}, "000", 0}, {{0xFB}, "251", 251}},
       {{"300", {44}}, {"12", {12}}, {"", {0}}, {"007", {7}}, {"255", {255}}, {"1234", {123}}, {"1a", {0}}}},
      {"int8", CProfileKey::TYPE_INT8,
       {{{0xFB}, "-5", -5}, {{0x7F}, "127", 127}, {{0x80}, "-128", -128}, {{0x00}, "0", 0}},
       // -100 = 0x9C; 200 = 0xC8 (low byte); "-1000" is cut to "-100"
       {{"-5", {0xFB}}, {"127", {0x7F}}, {"-128", {0x80}}, {"200", {0xC8}}, {"1-2", {0x01}}, {"", {0x00}},
        {"-1000", {0x9C}}}},
      {"uint16", CProfileKey::TYPE_UINT16,
       {{{0x2C, 0x01}, "00300", 300}, {{0xFF, 0xFF}, "65535", 65535}, {{0x00, 0x00}, "00000", 0}},
       // 70000 = 0x11170 -> low bytes 70 11; 2^32 -> 00 00; 20 nines exceed the 64-bit range and
       // saturate to 0x7FFF...FFFF -> FF FF
       {{"300", {0x2C, 0x01}}, {"00300", {0x2C, 0x01}}, {"65535", {0xFF, 0xFF}}, {"65536", {0x00, 0x00}},
        {"70000", {0x70, 0x11}}, {"4294967296", {0x00, 0x00}}, {"99999999999999999999", {0xFF, 0xFF}},
        {"", {0x00, 0x00}}}},
      {"int16", CProfileKey::TYPE_INT16,
       {{{0x2C, 0x01}, "300", 300}, {{0x00, 0x80}, "-32768", -32768}, {{0xFF, 0xFF}, "-1", -1}},
       // 40000 = 0x9C40
       {{"-1", {0xFF, 0xFF}}, {"-32768", {0x00, 0x80}}, {"300", {0x2C, 0x01}}, {"40000", {0x40, 0x9C}}}},
      {"nibble2", CProfileKey::TYPE_NIBBLE2,
       {{{0xAB}, "AB", 0xAB}, {{0x0F}, "0F", 0x0F}},
       {{"AB", {0xAB}}, {"ab", {0xAB}}, {"1", {0x1F}}, {"G1", {0xFF}}, {"", {0xFF}}}},
      {"nibble4", CProfileKey::TYPE_NIBBLE4,
       {{{0x12, 0xAB}, "12AB", 0x12}},
       {{"12AB", {0x12, 0xAB}}, {"12", {0x12, 0xFF}}, {"123456", {0x12, 0x34}}, {"12X4", {0xFF, 0xFF}}}},
      {"nibble6", CProfileKey::TYPE_NIBBLE6,
       {{{0x01, 0x02, 0x03}, "010203", 1}},
       {{"A", {0xAF, 0xFF, 0xFF}}, {"c0ffee", {0xC0, 0xFF, 0xEE}}}},
      {"nibble8", CProfileKey::TYPE_NIBBLE8,
       {{{0xDE, 0xAD, 0xBE, 0xEF}, "DEADBEEF", 0xDE}},
       {{"deadbeef", {0xDE, 0xAD, 0xBE, 0xEF}}, {"DEADBEEF00", {0xDE, 0xAD, 0xBE, 0xEF}}}},
      {"nibble14", CProfileKey::TYPE_NIBBLE14,
       {{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, "00112233445566", 0}},
       {{"", Repeat(0xFF, 7)}, {"0011223344556677", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}}},
      {"nibble16", CProfileKey::TYPE_NIBBLE16,
       {{{1, 2, 3, 4, 5, 6, 7, 8}, "0102030405060708", 1}},
       {{"0102030405060708AA", {1, 2, 3, 4, 5, 6, 7, 8}}, {"01", Concat({0x01}, Repeat(0xFF, 7))}}},
      {"nibble28", CProfileKey::TYPE_NIBBLE28,
       {{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD},
         "00112233445566778899AABBCCDD", 0}},
       {{"00112233445566778899AABBCCDD",
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD}},
        {"zz", Repeat(0xFF, 14)}}},
      {"nibble32", CProfileKey::TYPE_NIBBLE32,
       {{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         "00112233445566778899AABBCCDDEEFF", 0}},
       {{"00112233445566778899aabbccddeeff",
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}}}},
      {"horaquart", CProfileKey::TYPE_HORAQUART,
       // 0x25 = 37 = 9*4+1; 0x28 = 40 = 10*4; 96 = 24*4
       {{{0x25}, "9:15", 0x25}, {{0x28}, "10:00", 0x28}, {{0xFF}, "63:45", 0xFF}, {{96}, "24:00", 96},
        {{0x00}, "0:00", 0}, {{43}, "10:45", 43}},
       // minutes 0..7 add 0, 8..22 add 1, 23..37 add 2, 38..59 add 3; hours above 24 give 0
       {{"10:53", {43}}, {"63:45", {0xFF}}, {"25:00", {0}}, {"9:15", {0x25}}, {"24:00", {96}},
        {"00:07", {0}}, {"00:08", {1}}, {"00:22", {1}}, {"00:23", {2}}, {"00:37", {2}}, {"00:38", {3}},
        {"00:59", {3}}, {"10:60", {40}}, {"1030", {0}}}},
      {"ipv4", CProfileKey::TYPE_IPV4,
       {{{192, 168, 1, 10}, "192.168.1.10", 192}, {{0, 0, 0, 0}, "0.0.0.0", 0}},
       // inet_addr reads "1.2.3" as 1.2.0.3 (last part 16 bits)
       {{"192.168.1.10", {192, 168, 1, 10}}, {"10.0.0.1", {10, 0, 0, 1}}, {"router", {0, 0, 0, 0}},
        {"255.255.255.255", {0, 0, 0, 0}}, {"1.2.3", {1, 2, 0, 3}}, {"", {0, 0, 0, 0}}}},
      {"string", CProfileKey::TYPE_STRING,
       {{Concat({'A', 'B'}, Repeat(0, 14)), "AB" + Blanks(14), 'A'},
        // control bytes read as blanks; Latin-1 bytes pass unchanged
        {Concat({'h', 0x01, 0xE9, 0x1F, 'x'}, Repeat(' ', 11)), "h \xE9 x" + Blanks(11), 'h'}},
       {{"AB", Concat({'A', 'B'}, Repeat(0x20, 14))},
        {"0123456789abcdefXYZ", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
        {"caf\xE9", Concat({'c', 'a', 'f', 0xE9}, Repeat(0x20, 12))}}},
      {"string24", CProfileKey::TYPE_STRING24,
       {{Letters24(), "abcdefghijklmnopqrstuvwx", 'a'}},
       {{"", Repeat(0x20, 24)}, {"abcdefghijklmnopqrstuvwxyz", Letters24()}}},
      {"string32", CProfileKey::TYPE_STRING32,
       {{Repeat(0, 32), Blanks(32), 0}},
       {{"z", Concat({'z'}, Repeat(0x20, 31))}}},
      {"string64", CProfileKey::TYPE_STRING64,
       {{Alnum62(), kAlnum62, 'A'}},
       {{"x", Concat({'x'}, Repeat(0x20, 61))}, {std::string(kAlnum62) + "++", Alnum62()}}},
      {"float16", CProfileKey::TYPE_FLOAT16,
       // 0xEB = 235 -> 23.50; 0xFFFB = -5 -> -0.50
       {{{0xEB, 0x00}, "23.50", 235}, {{0xFB, 0xFF}, "-0.50", -5}, {{0x00, 0x00}, "0.00", 0}},
       // 0.15*10 = 1.5 truncates to 1; 10000*10 = 100000 = 0x186A0 keeps A0 86
       {{"-0.5", {0xFB, 0xFF}}, {"23.50", {0xEB, 0x00}}, {"0.15", {0x01, 0x00}}, {"10000", {0xA0, 0x86}},
        {"x", {0x00, 0x00}}}},
      {"alim050", CProfileKey::TYPE_ALIM050,
       // '%3.2f' % f32(c*3.3/2048): 100 -> 0.16, -100 -> -0.16, 2048 -> 3.30, -1 -> -0.00
       {{{0x64, 0x00}, "0.16", 100}, {{0x9C, 0xFF}, "-0.16", -100}, {{0x00, 0x08}, "3.30", 2048},
        {{0xFF, 0xFF}, "-0.00", -1}},
       // 0.16*2048/3.3 = 99.297 -> 99; 3.3*2048/3.3 = 2048.0; -3.3 -> -2048 = 0xF800
       {{"0.16", {0x63, 0x00}}, {"3.30", {0x00, 0x08}}, {"-3.3", {0x00, 0xF8}}}},
      {"alim018", CProfileKey::TYPE_ALIM018,
       // r = f32(0.18) = 0.18000000715255737; '%3.2f' % f32(c*3.3/(4096*r)):
       // 1000 -> 4.48, -1000 -> -4.48, 4096 -> 18.33
       {{{0xE8, 0x03}, "4.48", 1000}, {{0x18, 0xFC}, "-4.48", -1000}, {{0x00, 0x10}, "18.33", 4096}},
       // t*r*4096/3.3: 4.48 -> 1000.913 -> 1000; 18.33 -> 4095.255 -> 4095 = 0x0FFF; 1 -> 223.418 -> 223
       {{"4.48", {0xE8, 0x03}}, {"-4.48", {0x18, 0xFC}}, {"18.33", {0xFF, 0x0F}}, {"1", {0xDF, 0x00}}}},
      {"alim100", CProfileKey::TYPE_ALIM100,
       // 4096*3.3/4096 = 3.30; 1000*3.3/4096 = 0.8057 -> 0.81
       {{{0x00, 0x10}, "3.30", 4096}, {{0xE8, 0x03}, "0.81", 1000}},
       // 3.3*4096/3.3 = 4096.0; 1.5*4096/3.3 = 1861.8 -> 1861 = 0x745
       {{"3.30", {0x00, 0x10}}, {"1.5", {0x45, 0x07}}}},
      {"ch32", CProfileKey::TYPE_CH32,
       // '%4.4f' % f32(c*3.3/4096): 4096 -> 3.3000, 1000 -> 0.8057, 0xFFFFFFFF -> 3460300.7500;
       // the integer value is the signed 16-bit number of the two low bytes
       {{{0x00, 0x10, 0x00, 0x00}, "3.3000", 4096}, {{0xE8, 0x03, 0x00, 0x00}, "0.8057", 1000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "3460300.7500", -1}},
       // 0.8057*4096/3.3 = 1000.04 -> 1000; 1.5 -> 1861
       {{"0.8057", {0xE8, 0x03, 0x00, 0x00}}, {"1.5", {0x45, 0x07, 0x00, 0x00}}}},
      {"alimmv", CProfileKey::TYPE_ALIMMV,
       // 3300 = 0x0CE4; 12345 = 0x3039; -1500 = 0xFA24; 1115 = 0x045B, -1115 = 0xFBA5:
       // '%3.2f' % (1115/1000.0) = 1.11 (the double lies just below 1.115; a single lies above)
       {{{0xE4, 0x0C}, "3.30", 3300}, {{0x39, 0x30}, "12.35", 12345}, {{0x24, 0xFA}, "-1.50", -1500},
        {{0x5B, 0x04}, "1.11", 1115}, {{0xA5, 0xFB}, "-1.11", -1115}},
       {{"3.30", {0xE4, 0x0C}}, {"-1.5", {0x24, 0xFA}}, {"12.345", {0x39, 0x30}}}},
      {"mbar", CProfileKey::TYPE_MBAR,
       {{{0xE8, 0x03}, "01000", 1000}, {{0xFF, 0xFF}, "65535", 65535}},
       {{"1000", {0xE8, 0x03}}, {"01013", {0xF5, 0x03}}}},
      {"float", CProfileKey::TYPE_FLOAT,
       // struct.pack('<f', 2.5) = 00 00 20 40; 0.1 -> cd cc cc 3d; -1 -> 00 00 80 bf; the integer
       // value stays the first stored byte
       {{{0x00, 0x00, 0x20, 0x40}, "2.5000", 0}, {{0xCD, 0xCC, 0xCC, 0x3D}, "0.1000", 0xCD},
        {{0x00, 0x00, 0x80, 0xBF}, "-1.0000", 0}, {{0x00, 0x00, 0x80, 0x7F}, "inf", 0}},
       // a number beyond the single range saturates to FLT_MAX = 7f7fffff
       {{"2.5000", {0x00, 0x00, 0x20, 0x40}}, {"0.1", {0xCD, 0xCC, 0xCC, 0x3D}}, {"-1", {0x00, 0x00, 0x80, 0xBF}},
        {"1" + std::string(40, '0'), {0xFF, 0xFF, 0x7F, 0x7F}}}},
      {"int32", CProfileKey::TYPE_INT32,
       {{{0x00, 0x00, 0x01, 0x00}, "65536", 65536}, {{0xFF, 0xFF, 0xFF, 0xFF}, "-1", -1},
        {{0x00, 0x00, 0x00, 0x80}, "-2147483648", -2147483647 - 1}},
       // out of the int range: 2^32 keeps its low bytes 00 00 00 00; beyond the 64-bit range the
       // number saturates (LLONG_MAX -> FF FF FF FF, LLONG_MIN -> 00 00 00 00)
       {{"65536", {0x00, 0x00, 0x01, 0x00}}, {"-1", {0xFF, 0xFF, 0xFF, 0xFF}}, {"4294967296", {0, 0, 0, 0}},
        {"99999999999999999999", {0xFF, 0xFF, 0xFF, 0xFF}}, {"-99999999999999999999", {0, 0, 0, 0}}}},
  };
  return tables;
}

void CheckDecodeTable(const TypeTables& t) {
  for (const auto& c : t.decode) {
    SCOPED_TRACE(std::string(t.word) + " decode to \"" + c.text + "\"");
    CProfileKey key;
    ASSERT_TRUE(key.SetTypeData(t.code));
    ASSERT_EQ(static_cast<size_t>(key.GetValLength()), c.bytes.size()) << "test case has the wrong length";
    // An exact-size heap copy: reading one byte too many shows under AddressSanitizer.
    std::vector<unsigned char> exact(c.bytes);
    EXPECT_TRUE(key.SetVal(exact.data(), exact.size()));
    EXPECT_EQ(key.GetStringVal(), c.text);
    EXPECT_EQ(key.GetIntVal(), c.intVal);
  }
}

void CheckEncodeTable(const TypeTables& t) {
  for (const auto& c : t.encode) {
    SCOPED_TRACE(std::string(t.word) + " encode \"" + c.text + "\"");
    CProfileKey key;
    ASSERT_TRUE(key.SetTypeData(t.code));
    std::string text = c.text;
    key.SetStringVal(text);
    const unsigned char* raw = key.GetVal();
    ASSERT_EQ(static_cast<size_t>(key.GetValLength()), c.bytes.size()) << "test case has the wrong length";
    EXPECT_EQ(Bytes(raw, raw + c.bytes.size()), c.bytes);
    EXPECT_TRUE(key.VerifyVal(c.bytes.data(), c.bytes.size()));
  }
}

class CodecByType : public ::testing::TestWithParam<TypeTables> {};

TEST_P(CodecByType, DeviceBytesToText) { CheckDecodeTable(GetParam()); }

TEST_P(CodecByType, UserTextToDeviceBytes) { CheckEncodeTable(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, CodecByType, ::testing::ValuesIn(AllTables()),
                         [](const ::testing::TestParamInfo<TypeTables>& info) { return std::string(info.param.word); });

// Every type except the reserved code 14 has a table above.
TEST(ProfileKeyCodec, TablesCoverEveryType) {
  std::vector<bool> seen(CProfileKey::kMaxType + 1, false);
  for (const auto& t : AllTables()) seen[static_cast<size_t>(t.code)] = true;
  for (int code = 0; code <= CProfileKey::kMaxType; ++code)
    EXPECT_EQ(seen[static_cast<size_t>(code)], code != CProfileKey::TYPE_RESERVED) << "code " << code;
}

// The number conversions must not follow the user's locale: under a decimal-comma locale the
// reals still print and parse with a point.
TEST(ProfileKeyCodec, AllTablesUnderDecimalCommaLocale) {
  CommaLocale locale;
  std::string why;
  if (!locale.Activate(&why)) GTEST_SKIP() << why;
  for (const auto& t : AllTables()) {
    CheckDecodeTable(t);
    CheckEncodeTable(t);
  }
  // A comma typed by a user passes no number test and never becomes a decimal separator.
  CProfileKey key;
  ASSERT_TRUE(key.SetTypeData(CProfileKey::TYPE_FLOAT));
  std::string text = "2,5";
  key.SetStringVal(text);
  EXPECT_EQ(key.GetStringVal(), "0");
}

// "alimmv" prints every one of the 65536 device values as C's printf prints the exact double
// v / 1000 with two decimals, in the "C" locale and again under a decimal-comma locale.
TEST(ProfileKeyCodec, AlimmvMatchesDoublePrintfForEveryValue) {
  std::vector<std::string> expected(65536);
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (int v = -32768; v <= 32767; ++v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v / 1000.0);
    expected[static_cast<size_t>(v + 32768)] = buf;
  }
  auto checkAll = [&](const char* where) {
    CProfileKey key;
    ASSERT_TRUE(key.SetTypeData(CProfileKey::TYPE_ALIMMV));
    int mismatches = 0;
    for (int v = -32768; v <= 32767; ++v) {
      const auto u = static_cast<uint16_t>(v);
      const unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
      ASSERT_TRUE(key.SetVal(bytes, 2));
      const std::string& want = expected[static_cast<size_t>(v + 32768)];
      if (key.GetStringVal() != want && ++mismatches <= 5)
        ADD_FAILURE() << where << ": " << v << " reads \"" << key.GetStringVal() << "\", printf gives \"" << want
                      << "\"";
    }
    EXPECT_EQ(mismatches, 0) << where;
  };
  checkAll("C locale");
  CommaLocale locale;
  std::string why;
  if (!locale.Activate(&why)) GTEST_SKIP() << why;
  checkAll("decimal-comma locale");
}

// The type table: the model file's word, the code, the byte length and the editor's text limit.
TEST(ProfileKeyCodec, TypeWordsLengthsAndTextLimits) {
  struct Row {
    const char* word;
    int code, bytes, limit;
  };
  const Row rows[] = {
      {"bitmask", 0, 1, 8},    {"uint8", 1, 1, 3},      {"int8", 2, 1, 4},        {"uint16", 3, 2, 5},
      {"int16", 4, 2, 5},      {"nibble2", 5, 1, 2},    {"nibble4", 6, 2, 4},     {"nibble6", 7, 3, 6},
      {"nibble8", 8, 4, 8},    {"nibble14", 9, 7, 0},   {"nibble16", 10, 8, 16},  {"nibble28", 11, 14, 28},
      {"nibble32", 12, 16, 0}, {"horaquart", 13, 1, 5}, {"ipv4", 15, 4, 15},      {"string", 16, 16, 16},
      {"string24", 17, 24, 24}, {"string32", 18, 32, 32}, {"string64", 19, 62, 62}, {"float16", 20, 2, 5},
      {"alim050", 21, 2, 4},   {"alim018", 22, 2, 4},   {"alim100", 23, 2, 4},    {"ch32", 24, 4, 16},
      {"alimmv", 25, 2, 4},    {"mbar", 26, 2, 5},      {"float", 27, 4, 16},     {"int32", 28, 4, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(CProfileKey::TypeFromWord(r.word), r.code);
    CProfileKey key;
    ASSERT_TRUE(key.SetTypeData(r.code));
    EXPECT_EQ(key.GetValLength(), r.bytes);
    EXPECT_EQ(key.GetValStringLength(), r.limit);
  }
  EXPECT_EQ(CProfileKey::TypeFromWord("uint64"), 0);
  EXPECT_EQ(CProfileKey::TypeFromWord("UINT8"), 0);
  EXPECT_EQ(CProfileKey::TypeFromWord(""), 0);
  EXPECT_EQ(CProfileKey::TypeLength(29), 0);
  EXPECT_EQ(CProfileKey::TypeLength(-1), 0);
}

// SetStringVal: user text to stored text, changed in place (the caller's text too).
TEST(ProfileKeyCodec, NormalisationOfUserTexts) {
  struct Row {
    int code;
    std::string in, out;
  };
  const Row rows[] = {
      {CProfileKey::TYPE_BITMASK, "A5", "10100101"},
      {CProfileKey::TYPE_BITMASK, "11", "10001000"},
      {CProfileKey::TYPE_BITMASK, "1", "10000000"},
      {CProfileKey::TYPE_BITMASK, "2x1", "00100000"},
      {CProfileKey::TYPE_BITMASK, "1111000011", "11110000"},
      {CProfileKey::TYPE_BITMASK, "", "00000000"},
      {CProfileKey::TYPE_UINT8, "1234", "123"},
      {CProfileKey::TYPE_UINT8, "12a", "0"},
      {CProfileKey::TYPE_UINT8, "-1", "0"},
      {CProfileKey::TYPE_UINT8, "", ""},
      {CProfileKey::TYPE_UINT16, "300", "300"},
      {CProfileKey::TYPE_UINT16, "1234567", "1234567"},
      {CProfileKey::TYPE_UINT16, "3.5", "0"},
      {CProfileKey::TYPE_MBAR, "x", "0"},
      {CProfileKey::TYPE_INT8, "-12345", "-123"},
      {CProfileKey::TYPE_INT8, "1-2", "1-2"},
      {CProfileKey::TYPE_INT16, "12e3", "0"},
      {CProfileKey::TYPE_INT32, "-2147483648", "-2147483648"},
      {CProfileKey::TYPE_FLOAT16, "1.2.3", "1.2.3"},
      {CProfileKey::TYPE_ALIMMV, " 3.3", "0"},
      {CProfileKey::TYPE_CH32, "", ""},
      {CProfileKey::TYPE_FLOAT, "+2.5", "0"},
      {CProfileKey::TYPE_NIBBLE4, "12", "12FF"},
      {CProfileKey::TYPE_NIBBLE4, "1g", "FFFF"},
      {CProfileKey::TYPE_NIBBLE4, "123456", "1234"},
      {CProfileKey::TYPE_NIBBLE4, "ab", "abFF"},
      {CProfileKey::TYPE_NIBBLE14, "", std::string(14, 'F')},
      {CProfileKey::TYPE_NIBBLE32, "0", "0" + std::string(31, 'F')},
      {CProfileKey::TYPE_HORAQUART, "1030", "00:00"},
      {CProfileKey::TYPE_HORAQUART, "10:300", "10:30"},
      {CProfileKey::TYPE_HORAQUART, "9:15", "9:15"},
      {CProfileKey::TYPE_HORAQUART, "", "00:00"},
      {CProfileKey::TYPE_STRING, "abc", "abc" + Blanks(13)},
      {CProfileKey::TYPE_STRING, std::string(20, 'q'), std::string(16, 'q')},
      {CProfileKey::TYPE_STRING24, "", Blanks(24)},
      {CProfileKey::TYPE_STRING32, "x", "x" + Blanks(31)},
      {CProfileKey::TYPE_STRING64, std::string(70, 'w'), std::string(62, 'w')},
      {CProfileKey::TYPE_IPV4, "not an address", "not an address"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("code " + std::to_string(r.code) + " \"" + r.in + "\"");
    CProfileKey key;
    ASSERT_TRUE(key.SetTypeData(r.code));
    std::string text = r.in;
    EXPECT_TRUE(key.SetStringVal(text));
    EXPECT_EQ(text, r.out);
    EXPECT_EQ(key.GetStringVal(), r.out);
  }
}

// Round trips that the device relies on: what is written reads back as the same text.
TEST(ProfileKeyCodec, WrittenValuesReadBackUnchanged) {
  struct Row {
    int code;
    std::string text;
  };
  const Row rows[] = {
      {CProfileKey::TYPE_FLOAT, "2.5000"},     {CProfileKey::TYPE_HORAQUART, "63:45"},
      {CProfileKey::TYPE_IPV4, "192.168.1.10"}, {CProfileKey::TYPE_STRING, "AB" + Blanks(14)},
      {CProfileKey::TYPE_ALIMMV, "3.30"},      {CProfileKey::TYPE_UINT16, "00300"},
      {CProfileKey::TYPE_INT32, "-70000"},     {CProfileKey::TYPE_NIBBLE8, "0A0B0C0D"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    CProfileKey writer, reader;
    ASSERT_TRUE(writer.SetTypeData(r.code));
    ASSERT_TRUE(reader.SetTypeData(r.code));
    std::string text = r.text;
    writer.SetStringVal(text);
    const unsigned char* raw = writer.GetVal();
    Bytes device(raw, raw + writer.GetValLength());
    ASSERT_TRUE(reader.SetVal(device.data(), device.size()));
    EXPECT_EQ(reader.GetStringVal(), r.text);
  }
}

}  // namespace
