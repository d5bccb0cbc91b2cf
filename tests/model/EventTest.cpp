// Events: the Contact ID table, decoding of ring records (with the time zone fixed by the test)
// and the event list's ring index.
#include "model/Event.h"

#include "CommaLocale.h"
#include "core/Language.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Sets TZ for the test and restores it afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the same variable.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // The C library takes up the new TZ value here; without this call, later conversions to local
    // time could keep using the previous zone.
    tzset();
  }
  ~ScopedTz() {
    // A TZ that was unset must be removed again, not set to empty, since an empty TZ means UTC and
    // not the system's default zone.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class EventTest : public ::testing::Test {
 protected:
  // The language file holds only a few texts on purpose: keys left out of it let the tests check
  // that a missing text shows its key instead.
  void SetUp() override {
    const std::string path = dir_.file("lang.xml");
    ASSERT_TRUE(TempDir::Write(path,
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<lang><app>\n"
                               "<MSG_EVENT_CID130>Burglary</MSG_EVENT_CID130>\n"
                               "<MSG_EVENT_CID611>Periodic test</MSG_EVENT_CID611>\n"
                               "<MSG_EVENT_CODE10>Code ten</MSG_EVENT_CODE10>\n"
                               "<MSG_EVT_TIPUS_ALARM>Alarm</MSG_EVT_TIPUS_ALARM>\n"
                               "<MSG_EVT_TIPUS_RESTORE>Restore</MSG_EVT_TIPUS_RESTORE>\n"
                               "<MSG_EVT_TIPUS_OFF>Closing</MSG_EVT_TIPUS_OFF>\n"
                               "</app></lang>\n"));
    ASSERT_TRUE(lang_.Load(wxString::FromUTF8(path)));
  }

  // A record: code word, zone-user word, time, then 8 payload bytes.
  static Bytes Record(unsigned code, unsigned zoneUser, uint32_t time, Bytes payload = Bytes(8, 0)) {
    // Words are stored low byte first, so code 0xC130 becomes the bytes 30 C1.
    Bytes r = {static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8),
               static_cast<unsigned char>(zoneUser & 0xFF), static_cast<unsigned char>(zoneUser >> 8),
               static_cast<unsigned char>(time & 0xFF), static_cast<unsigned char>(time >> 8),
               static_cast<unsigned char>(time >> 16), static_cast<unsigned char>(time >> 24)};
    // Shorter payloads are filled with zeros and longer ones cut, so a record is 2 + 2 + 4 + 8 =
    // 16 bytes and the decoder can't read past the buffer.
    payload.resize(8, 0);
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
  }

  TempDir dir_;
  CLanguage lang_;
};

// Counts, uniqueness, the key rule and the traps of the Contact ID table, as the codes are listed
// for each type (counted by hand: 31 + 51 alarm codes, 9, 61, 49, 22, 35, 8, 2, 2).
TEST(ContactIdTable, CountsKeysAndTraps) {
  // The 270 codes counted by type plus the closing sentinel row make 271. It is an ASSERT because
  // the next line indexes the table by this count.
  ASSERT_EQ(kNumCidRows, 271);
  const TCidRow& sentinel = taulaCID[kNumCidRows - 1];
  EXPECT_STREQ(sentinel.code, "0");
  EXPECT_STREQ(sentinel.key, "MSG_EVENT_CID0");
  EXPECT_EQ(sentinel.type, 1);

  std::set<std::string> codes;
  std::map<int, int> perType;
  // The loop stops before the sentinel, whose one-character code "0" would fail the length check.
  for (int i = 0; i + 1 < kNumCidRows; ++i) {
    const std::string code = taulaCID[i].code;
    SCOPED_TRACE(code);
    ASSERT_EQ(code.size(), 3u);
    for (char c : code) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    EXPECT_TRUE(codes.insert(code).second) << "duplicate";
    ++perType[taulaCID[i].type];
    std::string key;
    // The digit test must come before stoi, which stops at the first character it can't use: "1FA"
    // would read as 1 and wrongly get a MSG_EVENT_CODE key, and a code starting with a letter
    // would throw.
    const bool decimal = code.find_first_not_of("0123456789") == std::string::npos;
    // Codes 000 to 030 drop their first digit in the key, so "010" gives MSG_EVENT_CODE10. Code
    // 610 shares the key of 611.
    if (decimal && std::stoi(code) <= 30) key = "MSG_EVENT_CODE" + code.substr(1);
    else if (code == "610") key = "MSG_EVENT_CID611";
    else key = "MSG_EVENT_CID" + code;
    EXPECT_EQ(taulaCID[i].key, key);
    // The search must return this very row, which also fails if an earlier row has the same code.
    EXPECT_EQ(CEvent::SearchIndx(code), i);
  }
  const std::map<int, int> expected = {{1, 82}, {2, 9}, {3, 61}, {4, 49}, {5, 22}, {6, 35}, {7, 8}, {8, 2}, {9, 2}};
  EXPECT_EQ(perType, expected);

  struct Trap {
    const char* code;
    int type;  // 0: not in the table
  };
  // These codes show that the type can't be derived from the first digit: 306 is type 2, 320 type
  // 7 and 383 type 1. "0" is the sentinel's own code and must still not be found, and lower case
  // "1fa" does not match.
  const Trap traps[] = {{"000", 1}, {"030", 1}, {"031", 0}, {"00A", 0}, {"999", 0}, {"1FA", 1}, {"383", 1},
                        {"306", 2}, {"313", 2}, {"320", 7}, {"325", 7}, {"35D", 3}, {"4FC", 4}, {"610", 6},
                        {"62A", 6}, {"60A", 8}, {"60B", 8}, {"6E0", 9}, {"6E1", 0}, {"6E2", 9}, {"700", 7},
                        {"0", 0},   {"1fa", 0}};
  for (const auto& t : traps) {
    const int i = CEvent::SearchIndx(t.code);
    if (t.type == 0) {
      EXPECT_EQ(i, -1) << t.code;
    } else {
      ASSERT_GE(i, 0) << t.code;
      EXPECT_EQ(taulaCID[i].type, t.type) << t.code;
    }
  }
  EXPECT_STREQ(taulaCID[CEvent::SearchIndx("010")].key, "MSG_EVENT_CODE10");
}

TEST_F(EventTest, DecodesANewAlarmRecord) {
  ScopedTz tz("UTC0");
  // 30 C1 04 10, time 1700000000 = 2023-11-14 22:13:20 UTC, account 12 34
  const Bytes r = Record(0xC130, 0x1004, 1700000000u, {0x12, 0x34});
  CEvent e(&lang_);
  ASSERT_TRUE(e.SetReportEvent(r.data()));
  // The leading 1 comes from bit 15 of the code word being set; with that bit clear, as in 0x4130,
  // the text starts with 3 and the event is a restore.
  EXPECT_EQ(e.GetContactID(), "1130");
  EXPECT_EQ(e.GetDescr(), "Burglary");
  EXPECT_TRUE(e.isTAlarm());
  EXPECT_EQ(e.GetZona(), 5);
  EXPECT_EQ(e.GetArea(), 2);
  EXPECT_EQ(e.GetAbonat(), "1234");
  EXPECT_EQ(e.GetHora(), "22:13:20");
  EXPECT_EQ(e.GetData(), "14/11/2023");
  EXPECT_EQ(e.GetTypeCon(), "Alarm");
  EXPECT_EQ(e.GetFix(), "");
}

TEST_F(EventTest, TimeFollowsThePcTimeZone) {
  // POSIX zone texts give the hours to add to local time to reach UTC, so minus one means UTC+1
  // and 22:13:20 becomes 23:13:20.
  ScopedTz tz("XYZ-1");  // one hour east of UTC, no zone database needed
  const Bytes r = Record(0xC130, 0x1004, 1700000000u);
  CEvent e(&lang_);
  ASSERT_TRUE(e.SetReportEvent(r.data()));
  EXPECT_EQ(e.GetHora(), "23:13:20");
  EXPECT_EQ(e.GetData(), "14/11/2023");
}

TEST_F(EventTest, QualifierTypeTextsAndKeys) {
  ScopedTz tz("UTC0");
  struct Row {
    unsigned code;
    bool ok;
    const char* cid;
    const char* descr;
    const char* typeText;
  };
  // The two refused rows carry 00A and 999, which are not in the table. In the 610 row the
  // description comes through the key shared with 611, and the type text is the key itself, as the
  // file has no entry for it.
  const Row rows[] = {
      {0x4130, true, "3130", "Burglary", "Restore"},          // restore of 130
      {0x8400, true, "1400", "MSG_EVENT_CID400", "Closing"},  // key missing in the file: the key itself
      {0x8610, true, "1610", "Periodic test", "MSG_EVT_TIPUS_TEST_ALARMA"},
      {0x8010, true, "1010", "Code ten", "Alarm"},
      {0x800A, false, "", "", ""},
      {0x8999, false, "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    const Bytes r = Record(row.code, 0, 1700000000u);
    CEvent e(&lang_);
    ASSERT_EQ(e.SetReportEvent(r.data()), row.ok);
    // A refused record has no decoded texts to compare.
    if (!row.ok) continue;
    EXPECT_EQ(e.GetContactID(), row.cid);
    EXPECT_EQ(e.GetDescr(), row.descr);
    EXPECT_EQ(e.GetTypeCon(), row.typeText);
  }
}

TEST_F(EventTest, EmptySlotZonesAreasAndTheEarliestYear) {
  ScopedTz tz("UTC0");
  Bytes r = Record(0x8130, 0, 0);
  // Only the low byte changes, giving code word 0x81FF. The record must be refused even though its
  // other bytes are not 0xFF.
  r[0] = 0xFF;
  CEvent empty(&lang_);
  EXPECT_FALSE(empty.SetReportEvent(r.data()));

  CEvent none(&lang_);
  // A zone field with all 12 bits set means no zone and reads as 0, not 4096. The temporary record
  // is gone after this statement, so the getters below must work from what the event copied.
  ASSERT_TRUE(none.SetReportEvent(Record(0x8130, 0x0FFF, 0).data()));
  EXPECT_EQ(none.GetZona(), 0);
  EXPECT_EQ(none.GetArea(), 1);
  EXPECT_EQ(none.GetData(), "01/01/2017") << "1970 is shown as 2017";
  EXPECT_EQ(none.GetHora(), "00:00:00");

  CEvent high(&lang_);
  // The other end of both fields: zone bits 0 give zone 1, and the top nibble 15 gives area 16.
  ASSERT_TRUE(high.SetReportEvent(Record(0x8130, 0xF000, 1700000000u).data()));
  EXPECT_EQ(high.GetZona(), 1);
  EXPECT_EQ(high.GetArea(), 16);
}

TEST_F(EventTest, AnalogAndGeolocationPayloads) {
  ScopedTz tz("UTC0");
  // 123 and 4567 (0x11D7) raw: x 0.1 as singles print 12.300000 and 456.700012
  CEvent analog(&lang_);
  // Bit 12 of 0x960A marks a payload with analog readings. The two values start at payload bytes 0
  // and 4, low byte first.
  ASSERT_TRUE(analog.SetReportEvent(Record(0x960A, 0, 1700000000u, {0x7B, 0, 0, 0, 0xD7, 0x11, 0, 0}).data()));
  EXPECT_TRUE(analog.isTAnalog());
  EXPECT_TRUE(analog.isTTest());
  EXPECT_EQ(analog.GetAnalog(0), "12.300000");
  // The trailing 12 shows single precision: the nearest float to 456.7 is about 456.700012, while
  // a double would print 456.700000.
  EXPECT_EQ(analog.GetAnalog(1), "456.700012");
  // The account shares the payload bytes with the readings, so it stays empty here instead of
  // showing part of a reading.
  EXPECT_EQ(analog.GetAbonat(), "");

  // struct.pack('<f', 41.5) = 00 00 26 42, 2.1 = 66 66 06 40, 360 = 00 00 b4 43
  CEvent geo(&lang_);
  // Bit 13 of 0xA6E0 marks a position: two little-endian floats, latitude first.
  ASSERT_TRUE(geo.SetReportEvent(Record(0xA6E0, 0, 1700000000u, {0, 0, 0x26, 0x42, 0x66, 0x66, 0x06, 0x40}).data()));
  EXPECT_TRUE(geo.isTGeolocation());
  EXPECT_EQ(geo.GetFix(), "41.500000,2.100000");

  CEvent nofix(&lang_);
  // The first float is 360, which can't be a latitude, so the whole fix stays empty although the
  // second one is a usable 2.1.
  ASSERT_TRUE(nofix.SetReportEvent(Record(0xA6E0, 0, 1700000000u, {0, 0, 0xB4, 0x43, 0x66, 0x66, 0x06, 0x40}).data()));
  EXPECT_EQ(nofix.GetFix(), "");

  // Bits 12 and 13 together: geolocation.
  CEvent both(&lang_);
  // The code here is 130, an ordinary alarm, so it is the flag bits and not the event code that
  // select how the payload is read.
  ASSERT_TRUE(both.SetReportEvent(Record(0xB130, 0, 1700000000u, {0, 0, 0x26, 0x42, 0x66, 0x66, 0x06, 0x40}).data()));
  EXPECT_EQ(both.GetFix(), "41.500000,2.100000");
  EXPECT_EQ(both.GetAnalog(0), "");
}

// Number formatting that follows the C locale would write "456,700012", and in a position that
// comma could not be told from the one between the two values.
TEST_F(EventTest, RealsStayLocaleFreeUnderADecimalCommaLocale) {
  CommaLocale locale;
  std::string why;
  // The machine may have no such locale installed; the test is then skipped with the reason, not
  // failed.
  if (!locale.Activate(&why)) GTEST_SKIP() << why;
  CEvent analog(&lang_);
  ASSERT_TRUE(analog.SetReportEvent(Record(0x960A, 0, 1700000000u, {0x7B, 0, 0, 0, 0xD7, 0x11, 0, 0}).data()));
  EXPECT_EQ(analog.GetAnalog(1), "456.700012");
  CEvent geo(&lang_);
  ASSERT_TRUE(geo.SetReportEvent(Record(0xA6E0, 0, 1700000000u, {0, 0, 0x26, 0x42, 0x66, 0x66, 0x06, 0x40}).data()));
  EXPECT_EQ(geo.GetFix(), "41.500000,2.100000");
}

TEST(EventList, RingIndexAndOwnership) {
  CEventList list;
  // A value of -1 means not set yet, for the ring size as well as for the record size.
  EXPECT_EQ(list.GetMaxPunter(), -1);
  EXPECT_EQ(list.GetBytesEvent(), -1);
  EXPECT_TRUE(list.GetTypeEvents());
  // With no ring size known, the index is stored as given. Once the size is 61440, the same call
  // wraps it to 70000 - 61440 = 8560.
  list.SetPunter(70000);
  EXPECT_EQ(list.GetPunter(), 70000);
  ASSERT_TRUE(list.SetMaxPunter(61440));
  list.SetPunter(70000);
  EXPECT_EQ(list.GetPunter(), 8560);
  // The C++ remainder of a negative number is negative or zero, so -1 needs the ring size added to
  // become 61439.
  list.SetPunter(-1);
  EXPECT_EQ(list.GetPunter(), 61439) << "a negative index lands inside the ring";
  // A refused value leaves the earlier one in place, as the 61440 read back below shows.
  EXPECT_FALSE(list.SetMaxPunter(-2));
  EXPECT_FALSE(list.SetBytesEvent(-1));
  EXPECT_EQ(list.GetMaxPunter(), 61440);

  // The ring size alone is not enough; a record size has to be set too.
  EXPECT_FALSE(list.IsRingUsable());
  list.SetBytesEvent(16);
  EXPECT_TRUE(list.IsRingUsable());
  list.SetBytesEvent(33);
  EXPECT_FALSE(list.IsRingUsable());

  list.SetDirFlash("1F000");
  // The list takes over the events it is given, so nothing here deletes them. AddEvent returns the
  // position of the new event, counted from 0.
  EXPECT_EQ(list.AddEvent(new CEvent(nullptr)), 0);
  EXPECT_EQ(list.AddEvent(new CEvent(nullptr)), 1);
  EXPECT_NE(list.GetEvent(1), nullptr);
  EXPECT_EQ(list.GetEvent(2), nullptr);
  EXPECT_EQ(list.GetEvent(-1), nullptr);
  // Clear drops the events but keeps the ring position and the flash address, so reading can go on
  // from the same place.
  list.Clear();
  EXPECT_EQ(list.GetNumEvents(), 0);
  EXPECT_EQ(list.GetPunter(), 61439);
  EXPECT_EQ(list.GetDirFlash(), "1F000");
}

}  // namespace
