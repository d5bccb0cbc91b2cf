// Enciphered values and files under fixed test keys.
//
// Golden texts were computed independently with Python's "cryptography" package:
//   from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
//   def crc(b):  # CRC-16/XMODEM, bit by bit
//       r = 0
//       for x in b:
//           r ^= x << 8
//           for _ in range(8): r = (((r << 1) ^ 0x1021) if r & 0x8000 else r << 1) & 0xffff
//       return r
//   def tag(v, key):
//       if len(v) % 16: v += b'\0' * (16 - len(v) % 16)
//       e = Cipher(algorithms.AES(key), modes.CBC(b'\0' * 16)).encryptor()
//       c = e.update(v) + e.finalize()
//       return (c + crc(c).to_bytes(2, 'big')).hex().upper()
//   tag(b"abc", b"0123456789ABCDEF"), tag(b"abc", b"TestLegacyKey16!"),
//   tag(b"00000A", ...), tag(b"00001B", ...), tag(b"00002", ...)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "support/TempDir.h"

namespace {

const char kAppKey[] = "0123456789ABCDEF";
const char kLegacyKey[] = "TestLegacyKey16!";
const std::string kAbcApp = "58E6250FB71A1DDC21A07145D13CFF91D20B";
const std::string kAbcLegacy = "606DCF60E2F6000E9C5A1F853E2061EC4AB9";
const std::string kLine0A = "15C320CD6E4FFB2E1925AE4F2A2134F8F860";  // "00000A"
const std::string kLine1B = "79CA4B30292DEBEC1EC7C6DDAB10E7CE8C0C";  // "00001B"
const std::string kLine2 = "8DC373B77B742412F5CAF8AC8AD0566D1053";   // "00002"

class CipherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SiteSettings s = SiteSettings::Defaults();
    s.appAesKey = kAppKey;
    s.legacyAppAesKey = kLegacyKey;
    SetSiteSettings(s);
  }
  TempDir dir_;
};

TEST_F(CipherTest, ValueGoldenTextsUnderBothKeys) {
  EXPECT_EQ(CalcAppAes(), kAppKey);
  EXPECT_EQ(LegacyCalcAppAes(), kLegacyKey);
  EXPECT_EQ(CipherTag("abc", false), kAbcApp);
  EXPECT_EQ(CipherTag("abc", true), kAbcLegacy);
  EXPECT_EQ(CipherTag("", true), "0000");
  bool ok = false;
  EXPECT_EQ(UnCipherTag(kAbcApp, true, false, &ok), "abc");
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnCipherTag(kAbcLegacy, true, true, &ok), "abc");
  EXPECT_TRUE(ok);
}

class CipherRoundTrip : public CipherTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CipherRoundTrip, EveryLengthComesBackWholeUnderEachKey) {
  size_t len = GetParam();
  std::string value;
  for (size_t i = 0; i < len; ++i) value += static_cast<char>(1 + (i * 37) % 255);  // no NUL, Latin-1 high bytes too
  for (bool legacy : {false, true}) {
    std::string key = legacy ? kLegacyKey : kAppKey, text, back;
    ASSERT_TRUE(CipherTagBytes(value, key, text));
    EXPECT_EQ(text.size(), 2 * (16 * ((len + 15) / 16) + 2));
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(UnCipherTagBytes(text, key, back), len == 0 ? TagCheck::Plain : TagCheck::Ok);
    EXPECT_EQ(back, len == 0 ? "0000" : value);  // the empty form is too short to decipher
    // Through the settings' text form as well.
    wxString wxValue = FromLatin1(value);
    bool ok = false;
    EXPECT_EQ(UnCipherTag(CipherTag(wxValue, legacy), true, legacy, &ok), len == 0 ? wxString("0000") : wxValue);
    EXPECT_TRUE(ok);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CipherRoundTrip, ::testing::Values(0, 1, 15, 16, 17, 1003, 1008));

TEST_F(CipherTest, DamagedShortAndOverlongTexts) {
  bool ok = true;
  std::string flipped = kAbcApp;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  EXPECT_EQ(UnCipherTag(flipped, true, false, &ok), "Tamper");
  EXPECT_FALSE(ok);
  flipped = kAbcApp;
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';  // a cipher digit: the check covers the cipher bytes
  EXPECT_EQ(UnCipherTag(flipped, true, false, &ok), "Tamper");
  EXPECT_FALSE(ok);
  // Deciphering off, or too short to be enciphered: unchanged, and no failed check.
  EXPECT_EQ(UnCipherTag(flipped, false, false, &ok), flipped);
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnCipherTag("0000", true, true, &ok), "0000");
  EXPECT_EQ(UnCipherTag("123456789012345", true, true, &ok), "123456789012345");
  EXPECT_TRUE(ok);
  // The other key: the check still passes (it covers only the cipher bytes), the text is not abc.
  EXPECT_NE(UnCipherTag(kAbcApp, true, true, &ok), "abc");
  // Longer than an enciphered text may be: refused, never written past a buffer.
  std::string out;
  EXPECT_EQ(UnCipherTagBytes(std::string(4000, 'A'), kAppKey, out), TagCheck::TooLong);
  EXPECT_EQ(out, "Tamper");
  EXPECT_FALSE(CipherTagBytes(std::string(1009, 'x'), kAppKey, out));
  EXPECT_TRUE(CipherTag(wxString(1009, 'x'), true).empty());
}

TEST_F(CipherTest, NulCutsTheValueAndNonLatin1IsRefusedNotEmptied) {
  std::string text, back;
  ASSERT_TRUE(CipherTagBytes(std::string("ab\0cd", 5), kAppKey, text));
  EXPECT_EQ(UnCipherTagBytes(text, kAppKey, back), TagCheck::Ok);
  EXPECT_EQ(back, "ab");
  EXPECT_TRUE(CipherTag(wxString::FromUTF8("price \xe2\x82\xac"), true).empty());  // euro sign
  wxString latin = wxString::FromUTF8("Jos\xc3\xa9 \xc3\xb1");
  EXPECT_EQ(UnCipherTag(CipherTag(latin, true), true, true), latin);
}

// ---- files ----

TEST_F(CipherTest, FileGoldenBytesWithCrLfAndLineCounting) {
  std::string plain = dir_.file("plain.txt"), cipher = dir_.file("out.zpy");
  ASSERT_TRUE(TempDir::Write(plain, "A\r\nB"));
  ASSERT_TRUE(CipherFile(plain, cipher));
  EXPECT_EQ(TempDir::Read(cipher), kLine0A + "\r\n" + kLine1B + "\r\n");
  // A final line end gives one more line holding the prefix alone.
  ASSERT_TRUE(TempDir::Write(plain, "A\nB\n"));
  ASSERT_TRUE(CipherFile(plain, cipher));
  EXPECT_EQ(TempDir::Read(cipher), kLine0A + "\r\n" + kLine1B + "\r\n" + kLine2 + "\r\n");
  // Reading back: every line and the empty piece after the last line end, CR LF on disk.
  std::string back = dir_.file("back.txt");
  ASSERT_TRUE(UnCipherFile(cipher, back, false));
  EXPECT_EQ(TempDir::Read(back), "A\r\nB\r\n\r\n\r\n");
  std::string mem;
  ASSERT_TRUE(UnCipherFileToText(cipher, mem, false));
  EXPECT_EQ(mem, "A\nB\n\n\n");

  ASSERT_TRUE(TempDir::Write(plain, ""));
  ASSERT_TRUE(CipherFile(plain, cipher));
  std::string one = TempDir::Read(cipher), value;
  ASSERT_EQ(one.size(), 38u);
  EXPECT_EQ(UnCipherTagBytes(one.substr(0, 36), kAppKey, value), TagCheck::Ok);
  EXPECT_EQ(value, "00000");
}

TEST_F(CipherTest, LinePrefixesCountInHex) {
  std::string plain;
  for (int i = 0; i < 11; ++i) plain += "line" + std::to_string(i) + "\n";
  std::string text, value;
  ASSERT_TRUE(CipherText(plain, text));
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end - pos));
  ASSERT_EQ(lines.size(), 12u);
  ASSERT_EQ(UnCipherTagBytes(lines[3], kAppKey, value), TagCheck::Ok);
  EXPECT_EQ(value, "00003line3");
  ASSERT_EQ(UnCipherTagBytes(lines[10], kAppKey, value), TagCheck::Ok);
  EXPECT_EQ(value, "0000Aline10");
}

TEST_F(CipherTest, LongestLineIsTakenAndALongerOneRefused) {
  std::string text, back;
  std::string longest(kCipherFileMaxLine, 'L');
  ASSERT_TRUE(CipherText(longest, text));
  ASSERT_TRUE(UnCipherText(text, back, false));
  EXPECT_EQ(back, longest + "\n\n");  // the line, then the empty piece after the last line end
  EXPECT_FALSE(CipherText(longest + "L", text));
  EXPECT_TRUE(text.empty());
}

TEST_F(CipherTest, FailedEncipherLeavesTheOldTargetByteIdentical) {
  std::string plain = dir_.file("plain.txt"), cipher = dir_.file("target.zpy");
  const std::string old = "old contents\r\n";
  ASSERT_TRUE(TempDir::Write(cipher, old));
  // Source missing: nothing is touched (the target is not even emptied).
  EXPECT_FALSE(CipherFile(dir_.file("missing.txt"), cipher));
  EXPECT_EQ(TempDir::Read(cipher), old);
  // A line that cannot be enciphered, after good ones: still nothing written.
  ASSERT_TRUE(TempDir::Write(plain, "good\n" + std::string(2000, 'x') + "\n"));
  EXPECT_FALSE(CipherFile(plain, cipher));
  EXPECT_EQ(TempDir::Read(cipher), old);
  // A folder that cannot be written: the rename never happens.
  if (geteuid() != 0) {
    ASSERT_TRUE(TempDir::Write(plain, "fine\n"));
    ASSERT_EQ(chmod(dir_.path().c_str(), 0500), 0);
    EXPECT_FALSE(CipherFile(plain, cipher));
    ASSERT_EQ(chmod(dir_.path().c_str(), 0700), 0);
    EXPECT_EQ(TempDir::Read(cipher), old);
  }
  // A write that fails half-way (file size limit; works for root as well).
  {
    std::string many;
    for (int i = 0; i < 200; ++i) many += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(TempDir::Write(plain, many));
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = CipherFile(plain, cipher);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TempDir::Read(cipher), old);
  }
  // No temporary files are left behind.
  ASSERT_TRUE(TempDir::Write(plain, "fine\n"));
  ASSERT_TRUE(CipherFile(plain, cipher));
  std::string listing;
  FILE* ls = popen(("ls -A '" + dir_.path() + "'").c_str(), "r");
  char buf[256];
  while (ls && fgets(buf, sizeof buf, ls)) listing += buf;
  if (ls) pclose(ls);
  EXPECT_EQ(listing, "plain.txt\ntarget.zpy\n");
}

TEST_F(CipherTest, DamagedOrMissingFilesAreReportedAndWriteNothing) {
  std::string plainPath = dir_.file("plain.txt"), cipher = dir_.file("c.zpy"), out = dir_.file("out.txt");
  EXPECT_FALSE(UnCipherFile(dir_.file("missing.zpy"), out, false));
  EXPECT_FALSE(TempDir::Exists(out));

  ASSERT_TRUE(TempDir::Write(cipher, kLine0A + "\r\n" + kLine1B + "\r\n"));
  std::string text = TempDir::Read(cipher);
  text[36 + 2 + 5] = text[36 + 2 + 5] == '0' ? '1' : '0';  // one digit of the second line
  ASSERT_TRUE(TempDir::Write(cipher, text));
  ASSERT_TRUE(TempDir::Write(out, "previous"));
  EXPECT_FALSE(UnCipherFile(cipher, out, false));
  EXPECT_EQ(TempDir::Read(out), "previous");
  std::string mem;
  EXPECT_FALSE(UnCipherFileToText(cipher, mem, false));
  EXPECT_TRUE(mem.empty());

  // A plain file given as enciphered: refused, long and short lines alike.
  std::string plainText;
  EXPECT_FALSE(UnCipherText("<?xml version=\"1.0\"?>\r\n<a/>\r\n", plainText, false));
  // LF-only line ends read as well as CR LF.
  EXPECT_TRUE(UnCipherText(kLine0A + "\n" + kLine1B, plainText, false));
  EXPECT_EQ(plainText, "A\nB\n");
}

// Each enciphered line passes its own check wherever it stands, so lines exchanged, missing or
// repeated are told only by the number each carries: its place among the file's lines, counted
// from 0 as the writer counts them. A file whose lines are out of place is refused whole.
struct Shuffle {
  const char* name;
  void (*apply)(std::vector<std::string>& lines);  // the enciphered lines of "line0" ... "line19"
  bool read;
};

void PrintTo(const Shuffle& c, std::ostream* os) { *os << c.name; }

// The enciphered line of a plain line with the given number text in front.
std::string Numbered(const std::string& number, const std::string& plain) {
  std::string out;
  EXPECT_TRUE(CipherTagBytes(number + plain, kAppKey, out));
  return out;
}

class CipherShuffledFile : public CipherTest, public ::testing::WithParamInterface<Shuffle> {};

TEST_P(CipherShuffledFile, IsReadOnlyWithEveryLineInItsPlace) {
  std::string plain;
  for (int i = 0; i < 20; ++i) plain += (i ? "\n" : "") + std::string("line") + std::to_string(i);
  std::string text;
  ASSERT_TRUE(CipherText(plain, text));
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end - pos));
  ASSERT_EQ(lines.size(), 20u);
  GetParam().apply(lines);
  std::string changed;
  for (const std::string& l : lines) changed += l + "\r\n";

  const std::string cipher = dir_.file("shuffled.zpy"), out = dir_.file("plain.txt");
  ASSERT_TRUE(TempDir::Write(cipher, changed));
  std::string back;
  EXPECT_EQ(UnCipherFileToText(cipher, back, false), GetParam().read);
  EXPECT_EQ(UnCipherFile(cipher, out, false), GetParam().read);
  if (GetParam().read) {
    EXPECT_EQ(back, plain + "\n\n");
  } else {
    EXPECT_TRUE(back.empty()) << "nothing of a refused file is given";
    EXPECT_FALSE(TempDir::Exists(out));
  }
  EXPECT_EQ(TempDir::Read(cipher), changed) << "the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CipherShuffledFile,
    ::testing::Values(
        Shuffle{"AsWritten", [](std::vector<std::string>&) {}, true},
        Shuffle{"TwoLinesExchanged", [](std::vector<std::string>& l) { std::swap(l[3], l[12]); }, false},
        Shuffle{"NeighboursExchanged", [](std::vector<std::string>& l) { std::swap(l[18], l[19]); }, false},
        Shuffle{"LineMissing", [](std::vector<std::string>& l) { l.erase(l.begin() + 5); }, false},
        Shuffle{"FirstLineMissing", [](std::vector<std::string>& l) { l.erase(l.begin()); }, false},
        Shuffle{"LineRepeated", [](std::vector<std::string>& l) { l.insert(l.begin() + 5, l[5]); }, false},
        Shuffle{"LastLineRepeated", [](std::vector<std::string>& l) { l.push_back(l.back()); }, false},
        Shuffle{"NumberWithASign", [](std::vector<std::string>& l) { l[7] = Numbered("+0007", "line7"); }, false},
        Shuffle{"NumberWithBlanks", [](std::vector<std::string>& l) { l[7] = Numbered("   7 ", "line7"); }, false},
        Shuffle{"NumberInDecimal", [](std::vector<std::string>& l) { l[16] = Numbered("00016", "line16"); }, false},
        Shuffle{"NumberTooShort", [](std::vector<std::string>& l) { l[1] = Numbered("0001", "line1"); }, false},
        // The number is read, not compared as text: lower-case digits give the same number.
        Shuffle{"NumberInLowerCase", [](std::vector<std::string>& l) { l[10] = Numbered("0000a", "line10"); }, true}),
    [](const ::testing::TestParamInfo<Shuffle>& info) { return std::string(info.param.name); });

}  // namespace
