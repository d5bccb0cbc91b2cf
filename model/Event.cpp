/*
 * Decodes the 16-byte records of the device's event log into texts ready to show, and keeps the
 * decoded events in a list. SetReportEvent does the main work: the code word gives the qualifier
 * and the Contact ID code, SearchIndx finds the code's row in taulaCID, and that row supplies the
 * event type and the key that Text translates. GetTypeCon builds on the type and qualifier stored
 * there. CEventList owns the events and holds the ring parameters apart from them; set its
 * capacity before the read index, because SetPunter reduces the index with the capacity it finds.
 */
#include "model/Event.h"

#include "core/Helpers.h"
#include "core/Language.h"
#include "model/Latin1.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

// Contact ID codes, their language keys and event types. Codes 000-030 use "MSG_EVENT_CODE" and
// the code's two last digits; the others "MSG_EVENT_CID" and the code, but 610 shares the key of
// 611. The sentinel ends every search.
const TCidRow taulaCID[] = {
    // TAlarm
    {"000", "MSG_EVENT_CODE00", TAlarm},
    {"001", "MSG_EVENT_CODE01", TAlarm},
    {"002", "MSG_EVENT_CODE02", TAlarm},
    {"003", "MSG_EVENT_CODE03", TAlarm},
    {"004", "MSG_EVENT_CODE04", TAlarm},
    {"005", "MSG_EVENT_CODE05", TAlarm},
    {"006", "MSG_EVENT_CODE06", TAlarm},
    {"007", "MSG_EVENT_CODE07", TAlarm},
    {"008", "MSG_EVENT_CODE08", TAlarm},
    {"009", "MSG_EVENT_CODE09", TAlarm},
    {"010", "MSG_EVENT_CODE10", TAlarm},
    {"011", "MSG_EVENT_CODE11", TAlarm},
    {"012", "MSG_EVENT_CODE12", TAlarm},
    {"013", "MSG_EVENT_CODE13", TAlarm},
    {"014", "MSG_EVENT_CODE14", TAlarm},
    {"015", "MSG_EVENT_CODE15", TAlarm},
    {"016", "MSG_EVENT_CODE16", TAlarm},
    {"017", "MSG_EVENT_CODE17", TAlarm},
    {"018", "MSG_EVENT_CODE18", TAlarm},
    {"019", "MSG_EVENT_CODE19", TAlarm},
    {"020", "MSG_EVENT_CODE20", TAlarm},
    {"021", "MSG_EVENT_CODE21", TAlarm},
    {"022", "MSG_EVENT_CODE22", TAlarm},
    {"023", "MSG_EVENT_CODE23", TAlarm},
    {"024", "MSG_EVENT_CODE24", TAlarm},
    {"025", "MSG_EVENT_CODE25", TAlarm},
    {"026", "MSG_EVENT_CODE26", TAlarm},
    {"027", "MSG_EVENT_CODE27", TAlarm},
    {"028", "MSG_EVENT_CODE28", TAlarm},
    {"029", "MSG_EVENT_CODE29", TAlarm},
    {"030", "MSG_EVENT_CODE30", TAlarm},
    {"100", "MSG_EVENT_CID100", TAlarm},
    {"101", "MSG_EVENT_CID101", TAlarm},
    {"102", "MSG_EVENT_CID102", TAlarm},
    {"110", "MSG_EVENT_CID110", TAlarm},
    {"111", "MSG_EVENT_CID111", TAlarm},
    {"112", "MSG_EVENT_CID112", TAlarm},
    {"113", "MSG_EVENT_CID113", TAlarm},
    {"114", "MSG_EVENT_CID114", TAlarm},
    {"115", "MSG_EVENT_CID115", TAlarm},
    {"116", "MSG_EVENT_CID116", TAlarm},
    {"117", "MSG_EVENT_CID117", TAlarm},
    {"118", "MSG_EVENT_CID118", TAlarm},
    {"120", "MSG_EVENT_CID120", TAlarm},
    {"121", "MSG_EVENT_CID121", TAlarm},
    {"122", "MSG_EVENT_CID122", TAlarm},
    {"123", "MSG_EVENT_CID123", TAlarm},
    {"124", "MSG_EVENT_CID124", TAlarm},
    {"125", "MSG_EVENT_CID125", TAlarm},
    {"130", "MSG_EVENT_CID130", TAlarm},
    {"131", "MSG_EVENT_CID131", TAlarm},
    {"132", "MSG_EVENT_CID132", TAlarm},
    {"133", "MSG_EVENT_CID133", TAlarm},
    {"134", "MSG_EVENT_CID134", TAlarm},
    {"135", "MSG_EVENT_CID135", TAlarm},
    {"136", "MSG_EVENT_CID136", TAlarm},
    {"137", "MSG_EVENT_CID137", TAlarm},
    {"138", "MSG_EVENT_CID138", TAlarm},
    {"139", "MSG_EVENT_CID139", TAlarm},
    {"140", "MSG_EVENT_CID140", TAlarm},
    {"141", "MSG_EVENT_CID141", TAlarm},
    {"142", "MSG_EVENT_CID142", TAlarm},
    {"143", "MSG_EVENT_CID143", TAlarm},
    {"144", "MSG_EVENT_CID144", TAlarm},
    {"145", "MSG_EVENT_CID145", TAlarm},
    {"146", "MSG_EVENT_CID146", TAlarm},
    {"147", "MSG_EVENT_CID147", TAlarm},
    {"150", "MSG_EVENT_CID150", TAlarm},
    {"151", "MSG_EVENT_CID151", TAlarm},
    {"152", "MSG_EVENT_CID152", TAlarm},
    {"153", "MSG_EVENT_CID153", TAlarm},
    {"154", "MSG_EVENT_CID154", TAlarm},
    {"155", "MSG_EVENT_CID155", TAlarm},
    {"156", "MSG_EVENT_CID156", TAlarm},
    {"157", "MSG_EVENT_CID157", TAlarm},
    {"158", "MSG_EVENT_CID158", TAlarm},
    {"159", "MSG_EVENT_CID159", TAlarm},
    {"161", "MSG_EVENT_CID161", TAlarm},
    {"162", "MSG_EVENT_CID162", TAlarm},
    {"163", "MSG_EVENT_CID163", TAlarm},
    {"1FA", "MSG_EVENT_CID1FA", TAlarm},
    {"383", "MSG_EVENT_CID383", TAlarm},
    // TSupervisory
    {"200", "MSG_EVENT_CID200", TSupervisory},
    {"201", "MSG_EVENT_CID201", TSupervisory},
    {"202", "MSG_EVENT_CID202", TSupervisory},
    {"203", "MSG_EVENT_CID203", TSupervisory},
    {"204", "MSG_EVENT_CID204", TSupervisory},
    {"205", "MSG_EVENT_CID205", TSupervisory},
    {"206", "MSG_EVENT_CID206", TSupervisory},
    {"306", "MSG_EVENT_CID306", TSupervisory},
    {"313", "MSG_EVENT_CID313", TSupervisory},
    // TFailure
    {"300", "MSG_EVENT_CID300", TFailure},
    {"301", "MSG_EVENT_CID301", TFailure},
    {"302", "MSG_EVENT_CID302", TFailure},
    {"303", "MSG_EVENT_CID303", TFailure},
    {"304", "MSG_EVENT_CID304", TFailure},
    {"305", "MSG_EVENT_CID305", TFailure},
    {"307", "MSG_EVENT_CID307", TFailure},
    {"308", "MSG_EVENT_CID308", TFailure},
    {"309", "MSG_EVENT_CID309", TFailure},
    {"310", "MSG_EVENT_CID310", TFailure},
    {"311", "MSG_EVENT_CID311", TFailure},
    {"312", "MSG_EVENT_CID312", TFailure},
    {"326", "MSG_EVENT_CID326", TFailure},
    {"327", "MSG_EVENT_CID327", TFailure},
    {"330", "MSG_EVENT_CID330", TFailure},
    {"331", "MSG_EVENT_CID331", TFailure},
    {"332", "MSG_EVENT_CID332", TFailure},
    {"333", "MSG_EVENT_CID333", TFailure},
    {"334", "MSG_EVENT_CID334", TFailure},
    {"335", "MSG_EVENT_CID335", TFailure},
    {"336", "MSG_EVENT_CID336", TFailure},
    {"337", "MSG_EVENT_CID337", TFailure},
    {"338", "MSG_EVENT_CID338", TFailure},
    {"339", "MSG_EVENT_CID339", TFailure},
    {"341", "MSG_EVENT_CID341", TFailure},
    {"342", "MSG_EVENT_CID342", TFailure},
    {"343", "MSG_EVENT_CID343", TFailure},
    {"344", "MSG_EVENT_CID344", TFailure},
    {"350", "MSG_EVENT_CID350", TFailure},
    {"351", "MSG_EVENT_CID351", TFailure},
    {"352", "MSG_EVENT_CID352", TFailure},
    {"353", "MSG_EVENT_CID353", TFailure},
    {"354", "MSG_EVENT_CID354", TFailure},
    {"355", "MSG_EVENT_CID355", TFailure},
    {"356", "MSG_EVENT_CID356", TFailure},
    {"357", "MSG_EVENT_CID357", TFailure},
    {"359", "MSG_EVENT_CID359", TFailure},
    {"35D", "MSG_EVENT_CID35D", TFailure},
    {"35E", "MSG_EVENT_CID35E", TFailure},
    {"35F", "MSG_EVENT_CID35F", TFailure},
    {"370", "MSG_EVENT_CID370", TFailure},
    {"371", "MSG_EVENT_CID371", TFailure},
    {"372", "MSG_EVENT_CID372", TFailure},
    {"373", "MSG_EVENT_CID373", TFailure},
    {"374", "MSG_EVENT_CID374", TFailure},
    {"375", "MSG_EVENT_CID375", TFailure},
    {"376", "MSG_EVENT_CID376", TFailure},
    {"377", "MSG_EVENT_CID377", TFailure},
    {"378", "MSG_EVENT_CID378", TFailure},
    {"380", "MSG_EVENT_CID380", TFailure},
    {"381", "MSG_EVENT_CID381", TFailure},
    {"382", "MSG_EVENT_CID382", TFailure},
    {"384", "MSG_EVENT_CID384", TFailure},
    {"385", "MSG_EVENT_CID385", TFailure},
    {"386", "MSG_EVENT_CID386", TFailure},
    {"387", "MSG_EVENT_CID387", TFailure},
    {"388", "MSG_EVENT_CID388", TFailure},
    {"389", "MSG_EVENT_CID389", TFailure},
    {"391", "MSG_EVENT_CID391", TFailure},
    {"392", "MSG_EVENT_CID392", TFailure},
    {"393", "MSG_EVENT_CID393", TFailure},
    // TOnOff
    {"400", "MSG_EVENT_CID400", TOnOff},
    {"401", "MSG_EVENT_CID401", TOnOff},
    {"402", "MSG_EVENT_CID402", TOnOff},
    {"403", "MSG_EVENT_CID403", TOnOff},
    {"404", "MSG_EVENT_CID404", TOnOff},
    {"405", "MSG_EVENT_CID405", TOnOff},
    {"406", "MSG_EVENT_CID406", TOnOff},
    {"407", "MSG_EVENT_CID407", TOnOff},
    {"408", "MSG_EVENT_CID408", TOnOff},
    {"409", "MSG_EVENT_CID409", TOnOff},
    {"441", "MSG_EVENT_CID441", TOnOff},
    {"442", "MSG_EVENT_CID442", TOnOff},
    {"450", "MSG_EVENT_CID450", TOnOff},
    {"451", "MSG_EVENT_CID451", TOnOff},
    {"452", "MSG_EVENT_CID452", TOnOff},
    {"453", "MSG_EVENT_CID453", TOnOff},
    {"454", "MSG_EVENT_CID454", TOnOff},
    {"455", "MSG_EVENT_CID455", TOnOff},
    {"456", "MSG_EVENT_CID456", TOnOff},
    {"457", "MSG_EVENT_CID457", TOnOff},
    {"458", "MSG_EVENT_CID458", TOnOff},
    {"459", "MSG_EVENT_CID459", TOnOff},
    {"4FC", "MSG_EVENT_CID4FC", TOnOff},
    {"461", "MSG_EVENT_CID461", TOnOff},
    {"462", "MSG_EVENT_CID462", TOnOff},
    {"463", "MSG_EVENT_CID463", TOnOff},
    {"464", "MSG_EVENT_CID464", TOnOff},
    {"465", "MSG_EVENT_CID465", TOnOff},
    {"466", "MSG_EVENT_CID466", TOnOff},
    {"411", "MSG_EVENT_CID411", TOnOff},
    {"412", "MSG_EVENT_CID412", TOnOff},
    {"413", "MSG_EVENT_CID413", TOnOff},
    {"414", "MSG_EVENT_CID414", TOnOff},
    {"415", "MSG_EVENT_CID415", TOnOff},
    {"416", "MSG_EVENT_CID416", TOnOff},
    {"421", "MSG_EVENT_CID421", TOnOff},
    {"422", "MSG_EVENT_CID422", TOnOff},
    {"423", "MSG_EVENT_CID423", TOnOff},
    {"424", "MSG_EVENT_CID424", TOnOff},
    {"425", "MSG_EVENT_CID425", TOnOff},
    {"426", "MSG_EVENT_CID426", TOnOff},
    {"427", "MSG_EVENT_CID427", TOnOff},
    {"428", "MSG_EVENT_CID428", TOnOff},
    {"429", "MSG_EVENT_CID429", TOnOff},
    {"430", "MSG_EVENT_CID430", TOnOff},
    {"431", "MSG_EVENT_CID431", TOnOff},
    {"432", "MSG_EVENT_CID432", TOnOff},
    {"433", "MSG_EVENT_CID433", TOnOff},
    {"434", "MSG_EVENT_CID434", TOnOff},
    // TBypass
    {"501", "MSG_EVENT_CID501", TBypass},
    {"520", "MSG_EVENT_CID520", TBypass},
    {"521", "MSG_EVENT_CID521", TBypass},
    {"522", "MSG_EVENT_CID522", TBypass},
    {"523", "MSG_EVENT_CID523", TBypass},
    {"524", "MSG_EVENT_CID524", TBypass},
    {"525", "MSG_EVENT_CID525", TBypass},
    {"526", "MSG_EVENT_CID526", TBypass},
    {"527", "MSG_EVENT_CID527", TBypass},
    {"531", "MSG_EVENT_CID531", TBypass},
    {"532", "MSG_EVENT_CID532", TBypass},
    {"551", "MSG_EVENT_CID551", TBypass},
    {"552", "MSG_EVENT_CID552", TBypass},
    {"553", "MSG_EVENT_CID553", TBypass},
    {"570", "MSG_EVENT_CID570", TBypass},
    {"571", "MSG_EVENT_CID571", TBypass},
    {"572", "MSG_EVENT_CID572", TBypass},
    {"573", "MSG_EVENT_CID573", TBypass},
    {"574", "MSG_EVENT_CID574", TBypass},
    {"575", "MSG_EVENT_CID575", TBypass},
    {"576", "MSG_EVENT_CID576", TBypass},
    {"577", "MSG_EVENT_CID577", TBypass},
    // TTest
    {"601", "MSG_EVENT_CID601", TTest},
    {"602", "MSG_EVENT_CID602", TTest},
    {"603", "MSG_EVENT_CID603", TTest},
    {"604", "MSG_EVENT_CID604", TTest},
    {"605", "MSG_EVENT_CID605", TTest},
    {"606", "MSG_EVENT_CID606", TTest},
    {"607", "MSG_EVENT_CID607", TTest},
    {"608", "MSG_EVENT_CID608", TTest},
    {"609", "MSG_EVENT_CID609", TTest},
    {"610", "MSG_EVENT_CID611", TTest},
    {"611", "MSG_EVENT_CID611", TTest},
    {"612", "MSG_EVENT_CID612", TTest},
    {"613", "MSG_EVENT_CID613", TTest},
    {"614", "MSG_EVENT_CID614", TTest},
    {"615", "MSG_EVENT_CID615", TTest},
    {"616", "MSG_EVENT_CID616", TTest},
    {"621", "MSG_EVENT_CID621", TTest},
    {"622", "MSG_EVENT_CID622", TTest},
    {"623", "MSG_EVENT_CID623", TTest},
    {"624", "MSG_EVENT_CID624", TTest},
    {"625", "MSG_EVENT_CID625", TTest},
    {"626", "MSG_EVENT_CID626", TTest},
    {"627", "MSG_EVENT_CID627", TTest},
    {"628", "MSG_EVENT_CID628", TTest},
    {"629", "MSG_EVENT_CID629", TTest},
    {"62A", "MSG_EVENT_CID62A", TTest},
    {"630", "MSG_EVENT_CID630", TTest},
    {"631", "MSG_EVENT_CID631", TTest},
    {"632", "MSG_EVENT_CID632", TTest},
    {"641", "MSG_EVENT_CID641", TTest},
    {"642", "MSG_EVENT_CID642", TTest},
    {"651", "MSG_EVENT_CID651", TTest},
    {"652", "MSG_EVENT_CID652", TTest},
    {"653", "MSG_EVENT_CID653", TTest},
    {"654", "MSG_EVENT_CID654", TTest},
    // TOutput
    {"320", "MSG_EVENT_CID320", TOutput},
    {"321", "MSG_EVENT_CID321", TOutput},
    {"322", "MSG_EVENT_CID322", TOutput},
    {"323", "MSG_EVENT_CID323", TOutput},
    {"324", "MSG_EVENT_CID324", TOutput},
    {"325", "MSG_EVENT_CID325", TOutput},
    {"700", "MSG_EVENT_CID700", TOutput},
    {"701", "MSG_EVENT_CID701", TOutput},
    // TAnalog
    {"60A", "MSG_EVENT_CID60A", TAnalog},
    {"60B", "MSG_EVENT_CID60B", TAnalog},
    // TGeolocation
    {"6E0", "MSG_EVENT_CID6E0", TGeolocation},
    {"6E2", "MSG_EVENT_CID6E2", TGeolocation},
    // sentinel
    {"0", "MSG_EVENT_CID0", TAlarm},
};
// Computed here because the header declares the array without a bound, so sizeof works only where
// the rows are defined.
const int kNumCidRows = static_cast<int>(sizeof(taulaCID) / sizeof(taulaCID[0]));

namespace {

// printf("%f") in the "C" locale.
std::string Real6(double v) {
  // Room for the longest double in fixed notation: a sign, 309 integer digits, the point and 6
  // decimals.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return std::string();
  // to_chars writes no terminating zero, so r.ptr marks the end of the text; 12.5 gives
  // "12.500000".
  return std::string(buf, r.ptr);
}

// Reads a little-endian IEEE 754 float: the bytes 00 00 80 3F give 1.0. The shifts make the result
// independent of the host's byte order, and memcpy copies the bits without breaking the aliasing
// rules.
float Single(const unsigned char* b) {
  const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Little-endian as well: 10 27 00 00 gives 10000. Each byte is widened before its shift, because a
// byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t U32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// Callers pass a single nibble, 0..15. The digits end up in codes that SearchIndx compares
// exactly, so a code such as 1FA is found only with upper-case letters.
char Hex(unsigned v) { return static_cast<char>(nibble2ascii(static_cast<unsigned char>(v))); }

}  // namespace

// The language is kept as a plain pointer and not owned; it must outlive the event, since
// GetTypeCon still uses it after decoding. Null is allowed, see Text.
CEvent::CEvent(CLanguage* language) : language_(language) {}

// Without a language the key itself serves as the text, so an event can be decoded before or
// without any translation.
std::string CEvent::Text(const char* key) const {
  if (language_ == nullptr) return key;
  return model::ToLatin1(language_->GetAppMiss(key));
}

// Linear search, since the rows are grouped by event type and not sorted by code: 383 stands among
// the alarms, before 200. The result indexes taulaCID directly.
int CEvent::SearchIndx(const std::string& code) {
  for (int i = 0; i < kNumCidRows; ++i) {
    // Tested before the comparison, so that even a search for "0" gives -1 and not the sentinel's
    // row.
    if (std::strcmp(taulaCID[i].code, "0") == 0) break;  // the sentinel
    if (code == taulaCID[i].code) return i;
  }
  return -1;
}

// Record layout: bytes 0-1 code word, 2-3 zone and area, 4-7 time, 8-15 data whose meaning depends
// on the code word. The record must have 16 readable bytes. When the code is unknown, qualifier,
// area and Contact ID have already been overwritten while type, description and time have not, so
// the event is not usable after false.
bool CEvent::SetReportEvent(const unsigned char* r) {
  if (r == nullptr || r[0] == 0xFF) return false;
  // Bit 15 is the qualifier, bits 13 and 12 select the meaning of bytes 8-15, and the low 12 bits
  // are the three digits of the code. The bytes 30 81 give 0x8130: qualifier set, code 130,
  // account data.
  const unsigned codeWord = r[0] | r[1] << 8;
  qualifier_ = (codeWord & 0x8000) != 0;
  // The high nibble of byte 3 counts areas from 0; the stored number runs from 1 to 16.
  area_ = (r[3] >> 4) + 1;

  std::string cid;
  // Contact ID puts a qualifier digit before the code: 1 for a new event or an opening, 3 for a
  // restore or a closing. With 0x8130 the text becomes "1130", with 0x0130 "3130".
  cid += qualifier_ ? '1' : '3';
  cid += Hex(r[1] & 0x0F);
  cid += Hex(r[0] >> 4);
  cid += Hex(r[0] & 0x0F);
  contactId_ = cid;
  // The table holds the code without its qualifier digit, so "1130" is looked up as "130".
  const int row = SearchIndx(cid.substr(1));
  if (row < 0) return false;
  type_ = taulaCID[row].type;
  // Translated once, here: the description keeps the language in use at decoding, while GetTypeCon
  // looks its text up at every call.
  descr_ = Text(taulaCID[row].key);

  // Time of the event in the PC's time zone.
  const int32_t seconds = static_cast<int32_t>(U32(r + 4));
  // The count is signed, so a value from 0x80000000 up lies before 1970, and the year check below
  // then replaces its year.
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // If the conversion fails, the zeroed fields still format as defined values: the time becomes
  // 00:00:00.
  if (localtime_r(&t, &local) == nullptr) std::memset(&local, 0, sizeof local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  time_ = buf;
  int year = local.tm_year + 1900;
  // An implausible year, as from a clock that was never set, is shown as 2017; day, month and time
  // stay as decoded. A count of 0 in UTC gives 01/01/2017.
  if (year < 2017 || year > 2130) year = 2017;
  std::snprintf(buf, sizeof buf, "%02d/%02d/%d", local.tm_mday, local.tm_mon + 1, year);
  date_ = buf;

  // The low 12 bits number the zone or user from 0, and the top 4 bits are the area read above.
  // The bytes 04 20 give 0x2004: zone 5, area 3. The value 0xFFF means no zone and is stored as 0,
  // which no real zone can have because of the + 1.
  const unsigned zoneUser = r[2] | r[3] << 8;
  zone_ = (zoneUser & 0xFFF) == 0xFFF ? 0 : static_cast<int>(zoneUser & 0xFFF) + 1;

  // Bit 13 is tested first, so it wins when bit 12 is set too. Only the fields of the branch taken
  // are written.
  if (codeWord & 0x2000) {
    latitude_ = Single(r + 8);
    longitude_ = Single(r + 12);
    // The text is "latitude,longitude", such as "41.500000,2.250000". A NaN, or a value at or
    // above its limit, fails the comparison and leaves fix_ as it was, which is empty in a new
    // event.
    if (latitude_ < 90.1 && longitude_ < 180.1) fix_ = Real6(latitude_) + "," + Real6(longitude_);
  } else if (codeWord & 0x1000) {
    for (int i = 0; i < 2; ++i) {
      // Two unsigned values in tenths, at bytes 8-11 and 12-15: a raw 235 becomes 23.5 and the
      // text "23.500000".
      analog_[i] = static_cast<float>(U32(r + 8 + 4 * i) * 0.1);
      analogText_[i] = Real6(analog_[i]);
    }
  } else {
    // Four hex digits in the order of the bytes, high nibble first, unlike the code word, whose
    // low byte comes first: 12 34 gives "1234".
    std::string acc;
    acc += Hex(r[8] >> 4);
    acc += Hex(r[8] & 0x0F);
    acc += Hex(r[9] >> 4);
    acc += Hex(r[9] & 0x0F);
    account_ = acc;
  }
  return true;
}

// Gives the formatted text, not the number. It is empty for an index other than 0 or 1, and also
// when no analog record has been decoded.
std::string CEvent::GetAnalog(int i) const {
  if (i < 0 || i > 1) return std::string();
  return analogText_[i];
}

// Picks the key by type and qualifier, then stores the text in the event; the returned reference
// therefore shows the new text after a later call. With no decoded type (0) the stored text is
// returned unchanged, at first empty.
const std::string& CEvent::GetTypeCon() {
  // The row number is the EventType value, so the order must follow that enum, and row 0 only
  // fills the place of the unused 0. Column 0 is for a set qualifier, column 1 for a clear one:
  // TOnOff gives OFF when set and ON when clear, as Contact ID reports an opening with qualifier
  // 1.
  static const char* const kKeys[10][2] = {
      {nullptr, nullptr},
      {"MSG_EVT_TIPUS_ALARM", "MSG_EVT_TIPUS_RESTORE"},
      {"MSG_EVT_TIPUS_SUPERVISIO_ALARMA", "MSG_EVT_TIPUS_SUPERVISIO_REST"},
      {"MSG_EVT_TIPUS_AVERIA", "MSG_EVT_TIPUS_RESTORE"},
      {"MSG_EVT_TIPUS_OFF", "MSG_EVT_TIPUS_ON"},
      {"MSG_EVT_TIPUS_OMISIO", "MSG_EVT_TIPUS_RESTORE"},
      {"MSG_EVT_TIPUS_TEST_ALARMA", "MSG_EVT_TIPUS_TEST_REST"},
      {"MSG_EVT_TIPUS_OUTPUT_ALARM", "MSG_EVT_TIPUS_OUTPUT_REST"},
      {"MSG_EVT_TIPUS_ANALOG", "MSG_EVT_TIPUS_ANALOG"},
      {"MSG_EVT_TIPUS_GEO", "MSG_EVT_TIPUS_GEO"},
  };
  if (type_ >= 1 && type_ <= 9) typeText_ = Text(kKeys[type_][qualifier_ ? 0 : 1]);
  return typeText_;
}

// Zero is accepted here, but IsRingUsable then reports false. A read index already stored is not
// reduced again, so call SetPunter after this.
bool CEventList::SetMaxPunter(int capacity) {
  if (capacity < 0) return false;
  capacity_ = capacity;
  return true;
}

// Refuses only negative sizes; whether the size suits the event reading is decided by
// IsRingUsable.
bool CEventList::SetBytesEvent(int bytes) {
  if (bytes < 0) return false;
  bytesEvent_ = bytes;
  return true;
}

// With a capacity of 100, 250 becomes 50 and -1 becomes 99: the remainder of a negative number is
// negative or zero in C++, hence the correction. With a capacity below 1 there is nothing to
// divide by, and the index is stored as given.
void CEventList::SetPunter(int index) {
  if (capacity_ >= 1) {
    index %= capacity_;
    if (index < 0) index += capacity_;  // a negative index from a file lands inside the ring
  }
  punter_ = index;
}

// A new list fails this test, because both parameters start at -1.
bool CEventList::IsRingUsable() const {
  return bytesEvent_ >= kMinRecordBytes && bytesEvent_ <= kMaxRecordBytes && capacity_ >= 1;
}

// Writes the fields directly, since the setters refuse negative values. The events, the flash
// address and the read index stay.
void CEventList::DropRing() {
  capacity_ = -1;
  bytesEvent_ = -1;
}

// The returned index stays valid until Clear, as events are only appended.
int CEventList::AddEvent(CEvent* event) {
  events_.emplace_back(event);
  return static_cast<int>(events_.size()) - 1;
}

// The list keeps ownership: the pointer is valid until Clear or the end of the list. Adding events
// does not invalidate it, because the vector moves only its owning pointers and not the events.
CEvent* CEventList::GetEvent(int i) const {
  if (i < 0 || i >= GetNumEvents()) return nullptr;
  return events_[static_cast<size_t>(i)].get();
}

// Pointers obtained from GetEvent dangle after this, and the next AddEvent returns 0 again.
void CEventList::Clear() { events_.clear(); }
