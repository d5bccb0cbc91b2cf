// The production record: its members in a Verify and a Label run, the serial number turned
// big-endian, the key results, the verification code, and how the server's answer is read.
#include <gtest/gtest.h>

#include <string>

#include "model/Data.h"
#include "panels/ProductionRecord.h"
#include "platform/Json.h"

namespace {

CData SampleData() {
  CData d;
  d.setname("MVQ-GE-1");
  d.setcusname("ACME");
  d.setrule("EN54-21");
  d.setextPower("12Vdc");
  d.settBatt(2);
  d.setSimSolution("M2M");
  d.setaddress("Main St 1");
  return d;
}

// Both kinds get the same values, address and iccid included, so a member absent from a Label run
// is left out because of the kind and not because it was empty.
ProductionRecord Sample(ProductionRecord::Kind kind) {
  ProductionRecord r(kind);
  // Lowest byte first, as the board holds it. It is turned by pairs of digits: D4 C3 B2 A1 is sent
  // as A1B2C3D4.
  r.boardSerial = "D4C3B2A1";
  r.verificationCode = "10D6";
  r.SetData(SampleData());
  r.appId = "0A01";
  r.deviceType = "Production test board";
  r.version = "100";
  r.lotCode = "LOT-7";
  r.voltage = "13.82";
  r.user = "produccion";
  r.iccid = "8934071234567890123";
  r.SetKey("Gsm level", "022");
  r.SetKey("Supply voltage", "*fail*:00980");
  return r;
}

// Reads the record back from its own text after checking the framing: the first line feed found
// must be the last character, so none can stand earlier. Parse returns its number of errors, hence
// the 0. The checks are EXPECTs because an ASSERT cannot stand in a function that returns a value.
wxJSONValue Parsed(const ProductionRecord& r) {
  const std::string text = r.ToText();
  EXPECT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  wxJSONValue v;
  wxJSONReader reader(wxJSONREADER_STRICT);
  EXPECT_EQ(reader.Parse(text, &v), 0) << text;
  return v;
}

TEST(ProductionRecordTest, AVerifyRunSendsThirteenMembers) {
  const wxJSONValue v = Parsed(Sample(ProductionRecord::VERIFY_RUN));
  ASSERT_TRUE(v.IsObject());
  // Eleven texts plus the objects dades and pKeys. The count catches a member too many, which the
  // lookups below would not notice.
  EXPECT_EQ(v.Size(), 13);
  EXPECT_EQ(v["SN"].AsString(), "A1B2C3D4");  // the board's little-endian number, big-endian
  EXPECT_EQ(v["VC"].AsString(), "10D6");
  EXPECT_EQ(v["company"].AsString(), "Main St 1");
  EXPECT_EQ(v["appId"].AsString(), "0A01");
  EXPECT_EQ(v["tdevice"].AsString(), "Production test board");
  EXPECT_EQ(v["version"].AsString(), "100");
  EXPECT_EQ(v["codeLot"].AsString(), "LOT-7");
  EXPECT_EQ(v["voltage"].AsString(), "13.82");
  EXPECT_EQ(v["user"].AsString(), "produccion");
  EXPECT_EQ(v["iccid"].AsString(), "8934071234567890123");
  EXPECT_EQ(v["Op"].AsString(), "Production");
  const wxJSONValue& dades = v["dades"];
  ASSERT_TRUE(dades.IsObject());
  EXPECT_EQ(dades.Size(), 6);
  EXPECT_EQ(dades["name"].AsString(), "MVQ-GE-1");
  EXPECT_EQ(dades["cusname"].AsString(), "ACME");
  EXPECT_EQ(dades["rule"].AsString(), "EN54-21");
  EXPECT_EQ(dades["extPower"].AsString(), "12Vdc");
  EXPECT_EQ(dades["tBatt"].AsString(), "2");
  // AsString gives 2 for a number as well, so this check is what holds tBatt to a quoted text
  // although settBatt was given a number.
  EXPECT_TRUE(dades["tBatt"].IsString());
  EXPECT_EQ(dades["simSolution"].AsString(), "M2M");
  const wxJSONValue& keys = v["pKeys"];
  ASSERT_TRUE(keys.IsObject());
  EXPECT_EQ(keys.Size(), 2);
  EXPECT_EQ(keys["Gsm level"].AsString(), "022");
  EXPECT_EQ(keys["Supply voltage"].AsString(), "*fail*:00980");
}

TEST(ProductionRecordTest, ALabelRunSendsElevenMembers) {
  const wxJSONValue v = Parsed(Sample(ProductionRecord::LABEL_RUN));
  EXPECT_EQ(v.Size(), 11);
  EXPECT_FALSE(v.HasMember("company"));
  EXPECT_FALSE(v.HasMember("iccid"));
  EXPECT_EQ(v["Op"].AsString(), "Production");
}

TEST(ProductionRecordTest, ALaterKeyOfTheSameDescriptionReplacesTheEarlierAndNoKeysIsAnObject) {
  ProductionRecord r(ProductionRecord::LABEL_RUN);
  // With no SetKey call the member must still be there as an empty object, not null or left out.
  EXPECT_TRUE(Parsed(r)["pKeys"].IsObject());
  r.SetKey("Level", "1");
  r.SetKey("Other", "2");
  r.SetKey("Level", "*fail*:3");
  const wxJSONValue keys = Parsed(r)["pKeys"];
  // Three calls leave two members, as the description is the key: the second Level overwrites 1
  // instead of adding a duplicate name to the JSON.
  EXPECT_EQ(keys.Size(), 2);
  EXPECT_EQ(keys["Level"].AsString(), "*fail*:3");
}

TEST(ProductionRecordTest, TextsOutsideAsciiTravelAsUtf8AndSerialsShorterThanEightStay) {
  ProductionRecord r(ProductionRecord::LABEL_RUN);
  CData d = SampleData();
  d.setcusname("Caf\xE9");  // Latin-1, as the installation holds it
  r.SetData(d);
  // Three pairs only. Turned like a full serial it would read C3B2A1, so the unchanged text
  // expected below shows that the turning is skipped.
  r.boardSerial = "A1B2C3";
  const wxJSONValue v = Parsed(r);
  EXPECT_EQ(v["dades"]["cusname"].AsString(), wxString::FromUTF8("Caf\xC3\xA9"));
  EXPECT_EQ(v["SN"].AsString(), "A1B2C3");
}

struct CodeCase {
  int hour, minute, second, day;
  const char* code;
};

// The four values go into the CRC as one byte each, in this order. For 10:30:45 on day 5 the bytes
// are 0A 1E 2D 05, and the register, starting at 0, goes through A14A, 1C34 and 1272 to 10D6. For
// midnight on day 1 the zero bytes leave it at 0 and the 01 gives 1021.
TEST(ProductionRecordTest, VerificationCodeIsTheCrcOfHourMinuteSecondAndDay) {
  // CRC-16/XMODEM worked out by hand for each byte quadruple.
  const CodeCase cases[] = {{10, 30, 45, 5, "10D6"}, {0, 0, 0, 1, "1021"}, {23, 59, 59, 31, "456F"}};
  for (const CodeCase& c : cases) {
    std::tm t{};
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    t.tm_mday = c.day;
    t.tm_mon = 4;    // month and year take no part
    t.tm_year = 125;
    EXPECT_EQ(ProductionRecord::VerificationCode(t), c.code) << c.hour << ":" << c.minute << ":" << c.second;
  }
  const wxString now = ProductionRecord::VerificationCode();
  EXPECT_EQ(now.length(), 4u);
  EXPECT_TRUE(ProductionReply::IsSerialNumber(now + now));  // four upper-case hex digits
}

struct ReplyCase {
  const char* name;
  const char* answer;
  ProductionReply::Read read;
  const char* serial;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplyCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyReading : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReading, TakesTheFirstEightCharactersWhenTheyAreHexDigits) {
  const ReplyCase& c = GetParam();
  // Filled beforehand so that a read which reports a serial but never writes it fails the
  // comparison below.
  wxString serial = "stale";
  EXPECT_EQ(ProductionReply::ReadSerial(c.answer, &serial), c.read);
  if (c.read == ProductionReply::REPLY_SERIAL) {
    EXPECT_EQ(serial, c.serial);
  }
}

// Text that does not parse is unreadable; JSON that parses but does not yield eight leading hex
// digits has no serial. The number 1234567890 is taken as text and cut to 12345678, while C5D6
// E7F8AB fails because the space falls within its first eight characters. The names become part of
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReplyReading,
    ::testing::Values(
        ReplyCase{"Assigned", "{\"SN\":\"C5D6E7F8\"}", ProductionReply::REPLY_SERIAL, "C5D6E7F8"},
        ReplyCase{"AssignedWithOtherMembers", "{\"result\":\"ok\",\"SN\":\"C5D6E7F8\"}\r\n",
                  ProductionReply::REPLY_SERIAL, "C5D6E7F8"},
        ReplyCase{"LowerCaseIsUpperCased", "{\"SN\":\"c5d6e7f8\"}", ProductionReply::REPLY_SERIAL, "C5D6E7F8"},
        ReplyCase{"SixCharacters", "{\"SN\":\"C5D6E7\"}", ProductionReply::REPLY_NO_SERIAL, ""},
        ReplyCase{"NineCharacters", "{\"SN\":\"C5D6E7F81\"}", ProductionReply::REPLY_SERIAL, "C5D6E7F8"},
        ReplyCase{"TwelveHexDigits", "{\"SN\":\"0123456789ab\"}", ProductionReply::REPLY_SERIAL, "01234567"},
        ReplyCase{"NotHex", "{\"SN\":\"C5D6E7FG\"}", ProductionReply::REPLY_NO_SERIAL, ""},
        ReplyCase{"NotHexInTheFirstEight", "{\"SN\":\"C5D6 E7F8AB\"}", ProductionReply::REPLY_NO_SERIAL, ""},
        ReplyCase{"ANumber", "{\"SN\":1234567890}", ProductionReply::REPLY_SERIAL, "12345678"},
        ReplyCase{"Null", "{\"SN\":null}", ProductionReply::REPLY_NO_SERIAL, ""},
        ReplyCase{"Missing", "{\"result\":\"ok\"}", ProductionReply::REPLY_NO_SERIAL, ""},
        ReplyCase{"NotJson", "<html>502 Bad Gateway</html>", ProductionReply::REPLY_UNREADABLE, ""},
        ReplyCase{"CutShort", "{\"SN\":\"C5D6", ProductionReply::REPLY_UNREADABLE, ""},
        ReplyCase{"Empty", "", ProductionReply::REPLY_UNREADABLE, ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
