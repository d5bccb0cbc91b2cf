// The custom packet file and the frame texts it holds: how lines are split and written, which
// names and frames can be stored, how a frame text turns into a text line or frame bytes, and an
// atomic rewrite that keeps the previous file when it fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/CustomPackets.h"
#include "support/TempDir.h"

namespace cp = custompackets;

namespace {

// Names the converter explicitly, so each byte becomes the character with the same code whatever
// the locale: "\xE9" gives U+00E9.
wxString L1(const char* latin1) { return wxString(latin1, wxConvISO8859_1); }

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<const char*, const char*>> entries;  // Latin-1 texts
};
// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// ParseCase. A failing case then prints its name instead of a dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseFile : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFile, GivesTheEntriesInFileOrder) {
  const ParseCase& c = GetParam();
  std::vector<cp::Entry> expected;
  for (const auto& e : c.entries) expected.push_back({L1(e.first), L1(e.second)});
  const std::vector<cp::Entry> got = cp::Parse(c.bytes);
  // Stops the test on a wrong count, because the loop below indexes expected with positions taken
  // from got.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].name) << i;
    EXPECT_EQ(got[i].frame, expected[i].frame) << i;
  }
}

// The separator is five characters, a blank on each side of "<=>", and only its first occurrence
// splits a line. Further blanks belong to the texts: "  spaced name  <=>  63 01 " gives the name "
// spaced name " and the frame " 63 01 ". CR, LF and CR LF each end a line, and empty lines yield
// nothing, so in "b <=> 2\n\rc <=> 3" the LF ends b's line and the CR ends an empty one.
const ParseCase kParseCases[] = {
    {"OneEntry", "Ping <=> 6301FF\r\n", {{"Ping", "6301FF"}}},
    {"SplitAtTheFirstSeparator", "a <=> b <=> c\r\n", {{"a", "b <=> c"}}},
    {"LineWithoutSeparatorSkipped", "just a note\r\nPing <=> 63\r\n", {{"Ping", "63"}}},
    {"SeparatorNeedsItsBlanks", "a<=>b\r\na <=>b\r\na<=> b\r\n", {}},
    {"CrLfLineEnds", "a <=> 1\r\nb <=> 2\r\n", {{"a", "1"}, {"b", "2"}}},
    {"LfLineEnds", "a <=> 1\nb <=> 2\n", {{"a", "1"}, {"b", "2"}}},
    {"CrLineEnds", "a <=> 1\rb <=> 2\r", {{"a", "1"}, {"b", "2"}}},
    {"MixedLineEndsAndBlankLines", "\r\n\na <=> 1\r\n\r\nb <=> 2\n\rc <=> 3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
    {"NoLineEndAtTheEnd", "a <=> 1\r\nb <=> 2", {{"a", "1"}, {"b", "2"}}},
    {"EmptyName", " <=> 6301\r\n", {{"", "6301"}}},
    {"EmptyFrame", "a <=> \r\n", {{"a", ""}}},
    {"DuplicatesAsTheyStand", "a <=> 1\r\na <=> 2\r\nA <=> 3\r\n", {{"a", "1"}, {"a", "2"}, {"A", "3"}}},
    {"BlanksKept", "  spaced name  <=>  63 01 \r\n", {{"  spaced name ", " 63 01 "}}},
    {"Latin1Bytes", "Caf\xE9 <=> AT\xB5\xFF\r\n", {{"Caf\xE9", "AT\xB5\xFF"}}},
    {"EmptyFile", "", {}},
};

// The generator puts the case name into the test name, so the names in the table must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseFile, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(CustomPacketFile, IsWrittenWithCrLfInLatin1AndReadsBackTheSame) {
  const std::vector<cp::Entry> entries = {
      {wxS("Ping"), wxS("6301FF")}, {wxS(""), wxS("AT")}, {L1("Caf\xE9"), wxS("b <=> c")}, {wxS("Ping"), wxS("")}};
  const std::string bytes = cp::Format(entries);
  EXPECT_EQ(bytes, "Ping <=> 6301FF\r\n <=> AT\r\nCaf\xE9 <=> b <=> c\r\nPing <=> \r\n");
  // The frame "b <=> c" survives because its name holds no separator, which makes the first one in
  // the line the one Format wrote. Order, the empty name and the repeated "Ping" must survive too.
  EXPECT_EQ(cp::Parse(bytes), entries);
  EXPECT_EQ(cp::Format({}), "");
}

TEST(CustomPacketFile, SavesAndLoadsThroughARealFile) {
  TempDir dir;
  const std::string path = dir.file("tramas.sav");
  EXPECT_TRUE(cp::Load(path).empty()) << "no file: no entries";
  const std::vector<cp::Entry> entries = {{wxS("Ping"), wxS("6301FF")}, {wxS("Hello"), wxS("AT")}};
  std::string why;
  ASSERT_TRUE(cp::Save(path, entries, &why)) << why;
  EXPECT_EQ(TempDir::Read(path), "Ping <=> 6301FF\r\nHello <=> AT\r\n");
  EXPECT_EQ(cp::Load(path), entries);
  // A rewrite replaces the whole file, and leaves nothing else in the folder.
  ASSERT_TRUE(cp::Save(path, {entries[1]}, &why)) << why;
  EXPECT_EQ(TempDir::Read(path), "Hello <=> AT\r\n");
  // Counts all directory entries, so a temporary file left by either save would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// How a rewrite is made to fail. A write beyond the process's file size limit fails for every
// user, root included; a read-only folder only for others.
enum class Damage { FileSizeLimit, FolderReadOnly };
struct SaveFault {
  const char* name;
  Damage damage;
};
void PrintTo(const SaveFault& f, std::ostream* os) { *os << f.name; }

class FailedRewrite : public ::testing::TestWithParam<SaveFault> {};

TEST_P(FailedRewrite, KeepsThePreviousFileAndSaysWhy) {
  TempDir dir;
  const std::string path = dir.file("tramas.sav");
  const std::string old = "Ping <=> 6301FF\r\n";
  ASSERT_TRUE(TempDir::Write(path, old));
  std::vector<cp::Entry> entries = cp::Load(path);
  // Makes the new text far longer than the old one: 17 bytes for the loaded line plus 24 + 5 + 200
  // + 2 = 231 for this entry, 248 in all.
  entries.push_back({wxS("A rather long designator"), wxString('6', 200)});

  std::string why;
  // Starts as true so that the check below can only pass if Save ran and returned false.
  bool saved = true;
  if (GetParam().damage == Damage::FileSizeLimit) {
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Copies the hard limit along with the soft one. Only the soft limit is lowered, so the
    // process may raise it again afterwards.
    struct rlimit small = was;
    // 17 + 8 = 25 bytes: room for the old content, but not for the 248 bytes of the new one.
    small.rlim_cur = old.size() + 8;
    auto* sig = signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of a signal
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    saved = cp::Save(path, entries, &why);
    // The limit and the signal handling apply to the whole process, so both are put back before
    // any expectation can report or a later test writes a file.
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, sig);
  } else {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Permission bits do not stop root, so the save would succeed and the case would prove
    // nothing. The mode is restored before skipping, since the skip leaves the test at once.
    if (access(dir.path().c_str(), W_OK) == 0) {
      chmod(dir.path().c_str(), 0755);
      GTEST_SKIP() << "a read-only folder is writable for this user (root)";
    }
    saved = cp::Save(path, entries, &why);
    // Without write permission on the folder its files cannot be removed, so the mode is restored
    // before the checks.
    chmod(dir.path().c_str(), 0755);
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(why.empty()) << "no reason given";
  EXPECT_NE(why.find(path), std::string::npos) << why;
  EXPECT_EQ(TempDir::Read(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "the temporary file is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRewrite,
                         ::testing::Values(SaveFault{"FileSizeLimit", Damage::FileSizeLimit},
                                           SaveFault{"FolderReadOnly", Damage::FolderReadOnly}),
                         [](const ::testing::TestParamInfo<SaveFault>& i) { return std::string(i.param.name); });

// The rules differ for the two sides of a line: a separator inside a name would move the split,
// while one inside a frame comes after it. Line breaks and characters beyond Latin-1 are refused
// on both sides.
TEST(CustomPacketFile, OnlyWhatComesBackUnchangedCanBeStored) {
  struct Case {
    wxString text;
    cp::TextFault asName, asFrame;
  };
  const Case cases[] = {
      {wxS("Ping"), cp::TextFault::None, cp::TextFault::None},
      {wxS(""), cp::TextFault::None, cp::TextFault::None},
      {wxS("a <=> b"), cp::TextFault::Separator, cp::TextFault::None},  // a frame may hold it
      {wxS("a<=>b"), cp::TextFault::None, cp::TextFault::None},
      {wxS("a\rb"), cp::TextFault::LineBreak, cp::TextFault::LineBreak},
      {wxS("a\nb"), cp::TextFault::LineBreak, cp::TextFault::LineBreak},
      {wxS("ab\r\n"), cp::TextFault::LineBreak, cp::TextFault::LineBreak},
      {L1("Caf\xE9 \xFF"), cp::TextFault::None, cp::TextFault::None},
      {wxString::FromUTF8("Price \xE2\x82\xAC"), cp::TextFault::NotLatin1, cp::TextFault::NotLatin1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.ToUTF8().data());
    EXPECT_EQ(cp::CheckName(c.text), c.asName);
    EXPECT_EQ(cp::CheckFrame(c.text), c.asFrame);
    // Only texts accepted in both roles make the round trip. "a <=> b" as name and frame would be
    // written as "a <=> b <=> a <=> b" and come back with the name "a".
    if (c.asName == cp::TextFault::None && c.asFrame == cp::TextFault::None) {
      EXPECT_EQ(cp::Parse(cp::Format({{c.text, c.text}})), (std::vector<cp::Entry>{{c.text, c.text}}));
    }
  }
}

// The first character alone decides. "A201FF" is therefore a text line although it consists of hex
// digits, while "6301FF" is not. '@' (64) and 0x80 (128) lie just outside the range, and an empty
// text has no first character to qualify.
TEST(CustomPacketFrame, TextLinesBeginWithCodesFrom65To127) {
  struct Case {
    wxString text;
    bool line;
  };
  const Case cases[] = {
      {wxS("AT"), true},       {wxS("A201FF"), true},  {wxS("a201"), true},  {wxS("Z"), true},
      {wxS("[x"), true},       {wxS("~"), true},       {wxS("\x7F"), true},  {wxS("@AT"), false},
      {wxS("6301FF"), false},  {wxS(" AT"), false},    {wxS(""), false},     {L1("\xC9T"), false},
      {L1("\x80"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(cp::IsTextLine(c.text), c.line) << c.text.ToUTF8().data();
}

// Pairs are formed by position, and a blank takes up a digit's place instead of being skipped: "63
// 01 02" splits into "63", " 0", "1 ", "02" and packs to 63 00 10 02. At least one full pair is
// needed.
TEST(CustomPacketFrame, HexTextsPackInPairsWithoutCutting) {
  struct Case {
    const char* name;
    wxString text;
    cp::HexFault fault;
    std::vector<unsigned char> bytes;
  };
  // 2 + 254 = 256 digits make 128 bytes, the longest frame accepted. One more digit is refused as
  // too long, although a last odd digit is ignored in shorter texts.
  const wxString max = wxS("63") + wxString('A', 254);
  std::vector<unsigned char> maxBytes(128, 0xAA);
  maxBytes[0] = 0x63;
  const Case cases[] = {
      {"Ping", wxS("6301FF"), cp::HexFault::None, {0x63, 0x01, 0xFF}},
      {"BlanksCountAsZero", wxS("63 01 02"), cp::HexFault::None, {0x63, 0x00, 0x10, 0x02}},
      {"LastOddDigitIgnored", wxS("6301A"), cp::HexFault::None, {0x63, 0x01}},
      {"LowerCase", wxS("63ff"), cp::HexFault::None, {0x63, 0xFF}},
      {"NonDigitsCountAsZero", wxS("6G-1"), cp::HexFault::None, {0x60, 0x01}},
      {"FlagsOnly", wxS("62"), cp::HexFault::None, {0x62}},
      {"FullFrame", max, cp::HexFault::None, maxBytes},
      {"OneDigitTooMany", max + wxS("0"), cp::HexFault::TooLong, {}},
      {"FarTooLong", wxString('1', 1000), cp::HexFault::TooLong, {}},
      {"OneDigit", wxS("6"), cp::HexFault::TooShort, {}},
      {"Empty", wxS(""), cp::HexFault::TooShort, {}},
      {"NotLatin1", wxString::FromUTF8("63\xE2\x82\xAC"), cp::HexFault::NotLatin1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a marker byte, so the comparison fails if PackHex appends to the vector or
    // leaves old content in it when it reports a fault.
    std::vector<unsigned char> bytes = {0xEE};
    EXPECT_EQ(cp::PackHex(c.text, &bytes), c.fault);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(CustomPacketFile, TheShippedFileHoldsOnlyMemoryReads) {
  std::string bytes = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/tramas.sav");
  // An empty or unreadable file must stop here, as empty text would pass the round trip below.
  ASSERT_FALSE(bytes.empty());
  // Parse drops lines without a separator and accepts other line ends, while Format writes CR LF
  // only. A stray note, a blank line or a bare LF in the file would therefore make the two texts
  // differ.
  EXPECT_EQ(cp::Format(cp::Parse(bytes)), bytes) << "CR LF lines, every one an entry";
  const std::vector<cp::Entry> entries = cp::Parse(bytes);
  ASSERT_GE(entries.size(), 2u);
  for (const cp::Entry& e : entries) {
    SCOPED_TRACE(e.name.ToUTF8().data());
    EXPECT_EQ(cp::CheckName(e.name), cp::TextFault::None);
    // A frame taken as a text line would not be sent as packed hex, so the byte checks below would
    // say nothing about it.
    ASSERT_FALSE(cp::IsTextLine(e.frame));
    std::vector<unsigned char> frame;
    ASSERT_EQ(cp::PackHex(e.frame, &frame), cp::HexFault::None);
    // A RAM or flash read asking for an acknowledgement: address (4 bytes) and length (2 bytes).
    EXPECT_TRUE(frame[0] == 0x43 || frame[0] == 0x33) << int(frame[0]);
    // One leading byte, four of address and two of length: 1 + 4 + 2 = 7.
    EXPECT_EQ(frame.size(), 7u);
  }
}

}  // namespace
