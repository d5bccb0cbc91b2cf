// The G500 label printer driver against the fake printer on a loopback port: the job byte for
// byte with the marks each rule and power text calls for, the year-week code, control characters
// kept out of the command lines, the arguments refused before anything is sent, and the printers
// that must not pass for one that printed: none listening, one that never reads, one that resets
// in the middle of the job, one that closes after the first lines; and one that takes the job
// slowly, which printed.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "panels/LabelPrinter.h"
#include "support/ScriptedUi.h"
#include "tools/fakeprinter/FakePrinter.h"

namespace {

using fakeprinter::FakePrinter;

std::tm Day(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::mktime(&t);  // fills the day of the year
  return t;
}

std::tm Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

struct WeekCase {
  int year, month, day;
  const char* code;
};

TEST(LabelJobYearWeek, IsTheYearAndTheSevenDayBlockOfTheYear) {
  const WeekCase cases[] = {
      {2025, 1, 1, "-251"},  {2025, 1, 7, "-251"},  {2025, 1, 8, "-252"}, {2024, 2, 5, "-246"},
      {2024, 12, 31, "-2453"}, {2023, 12, 31, "-2353"}, {2030, 6, 15, "-3024"},
  };
  for (const WeekCase& c : cases)
    EXPECT_EQ(LabelJob::YearWeek(Day(c.year, c.month, c.day)), c.code) << c.year << "-" << c.month << "-" << c.day;
}

TEST(LabelJobText, ControlCharactersNeverReachACommandLine) {
  EXPECT_EQ(LabelJob::CommandText("ACME\r\nE\r\n"), "ACMEE");
  EXPECT_EQ(LabelJob::CommandText(wxString::FromUTF8("Caf\xC3\xA9\t\x7F" "1")), "Caf\xE9" "1");
  EXPECT_EQ(LabelJob::CommandText(wxString(wxUniChar(0x85)) + "x"), "x");  // C1 control (NEL)
}

// The printer and a client's GUI seam; the job goes through the real socket.
class G500Test : public ::testing::Test {
 protected:
  bool Print(uint16_t port, const LabelTexts& t, int copies = 3, const wxString& host = "127.0.0.1") {
    return printer_.G500LabelPrint(copies, host, port, t.model, t.serial, t.firmware, t.logo, t.input, t.battery,
                                   t.rule);
  }
  static LabelTexts Texts(const wxString& rule, const wxString& input) {
    LabelTexts t;
    t.model = "MVQ-GE-1 010A";
    t.serial = "C5D6E7F8 VC:1A2B";
    t.firmware = "100 LOT-7";
    t.logo = "ACME";
    t.input = input;
    t.battery = "LiFePO4 7.4V";
    t.rule = rule;
    return t;
  }

  ScriptedUi ui_;
  G500 printer_;
};

struct MarkCase {
  const char* name;
  const char* rule;
  const char* input;
  const char* marks;  // the job's bytes between the logo line and the end
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class G500Marks : public G500Test, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(G500Marks, TheJobArrivesByteForByte) {
  const MarkCase& c = GetParam();
  FakePrinter fake;
  ASSERT_TRUE(fake.Start());
  const std::string week = LabelJob::YearWeek(Today());
  EXPECT_TRUE(Print(fake.Port(), Texts(c.rule, c.input))) << printer_.GetLastError();
  ASSERT_TRUE(fake.WaitJobs(1, 5000));
  const std::string want = std::string("^Q30,3,0,0\r^H12\r^S3\r^C3\r") +  // 24 bytes
                           "^L\r\n\r\n"
                           "AT,7,5,24,24,2,0,0,0,Mod:MVQ-GE-1 010A\r\n"
                           "AT,7,28,24,24,2,0,0,0,SN:C5D6E7F8 VC:1A2B\r\n"
                           "AT,7,53,24,24,2,0,0,0,FW:100 LOT-7" + week + "\r\n"
                           "AT,7,78,24,24,2,0,0,0,Batt:LiFePO4 7.4V\r\n"
                           "AT,7,103,24,24,2,0,0,0,Input:" + c.input + "\r\n"
                           "AT,7,128,24,24,2,0,0,0," + c.rule + "\r\n"
                           "Y245,2,ACME\r\n" + c.marks + "E\r\n\r\n";
  EXPECT_EQ(fake.Jobs().at(0), want);
  EXPECT_EQ(fake.Accepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, G500Marks,
    ::testing::Values(
        MarkCase{"EN54_21_And_EN50136_2_Dc", "EN54-21 EN50136-2", "12Vdc",
                 "Y20,160,manual\r\nY120,160,rohs\r\nY250,120,cpr34\r\nY280,165,imqa1\r\nY170,110,DC\r\n"},
        MarkCase{"EN54_21_Ac", "EN54-21", "230Vac", "Y20,160,manual\r\nY120,160,rohs\r\nY250,120,cpr34\r\nY170,110,AC11\r\n"},
        MarkCase{"EN50136_2_Ac", "EN50136-2 grade 2", "230Vac",
                 "Y5,156,CE\r\nY110,160,rohs\r\nY200,156,manual\r\nY280,165,imqa1\r\nY170,110,AC11\r\n"},
        MarkCase{"NeitherRuleBothPowers", "IMEI:356938035643809", "12Vdc/230Vac",
                 "Y5,156,CE\r\nY110,160,rohs\r\nY200,156,manual\r\nY170,110,DC\r\n"},
        MarkCase{"DefaultPowerHasNoMark", "", "13.8", "Y5,156,CE\r\nY110,160,rohs\r\nY200,156,manual\r\n"},
        MarkCase{"RulesAreCaseSensitive", "en54-21", "12vdc", "Y5,156,CE\r\nY110,160,rohs\r\nY200,156,manual\r\n"}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST_F(G500Test, ALineBreakInATextCannotInjectAPrinterCommand) {
  FakePrinter fake;
  ASSERT_TRUE(fake.Start());
  LabelTexts t = Texts("EN54-21", "12Vdc");
  t.logo = "ACME\r\n^C9\r\nE";
  t.model = "Board\n^Q99";
  ASSERT_TRUE(Print(fake.Port(), t, 1)) << printer_.GetLastError();
  ASSERT_TRUE(fake.WaitJobs(1, 5000));
  const std::string job = fake.Jobs().at(0);
  EXPECT_EQ(job.substr(0, 24), "^Q30,3,0,0\r^H12\r^S3\r^C1\r");
  EXPECT_NE(job.find("Y245,2,ACME^C9E\r\n"), std::string::npos) << job;
  EXPECT_NE(job.find("Mod:Board^Q99\r\n"), std::string::npos) << job;
  EXPECT_EQ(job.find("^C9\r"), std::string::npos);
  EXPECT_EQ(job.find("\n^Q99"), std::string::npos);
}

TEST_F(G500Test, CopiesAndPortsOutsideTheirRangesAreRefusedBeforeConnecting) {
  FakePrinter fake;
  ASSERT_TRUE(fake.Start());
  const LabelTexts t = Texts("EN54-21", "12Vdc");
  for (int copies : {0, 10, -1}) {
    EXPECT_FALSE(Print(fake.Port(), t, copies)) << copies;
    EXPECT_FALSE(printer_.GetLastError().empty());
  }
  for (int port : {0, 65536, -80}) EXPECT_FALSE(printer_.G500LabelPrint(3, "127.0.0.1", port, "", "", "", "", "", "", ""));
  EXPECT_FALSE(Print(fake.Port(), t, 3, ""));
  EXPECT_EQ(fake.Accepted(), 0);
  // The edges are taken.
  EXPECT_TRUE(Print(fake.Port(), t, 1)) << printer_.GetLastError();
  EXPECT_TRUE(Print(fake.Port(), t, 9)) << printer_.GetLastError();
  ASSERT_TRUE(fake.WaitJobs(2, 5000));
  EXPECT_EQ(fake.Jobs()[1].substr(0, 24), "^Q30,3,0,0\r^H12\r^S3\r^C9\r");
}

struct BadPrinter {
  const char* name;
  FakePrinter::Mode mode;
  bool listening;
};
void PrintTo(const BadPrinter& c, std::ostream* os) { *os << c.name; }

class G500BadPrinter : public G500Test, public ::testing::WithParamInterface<BadPrinter> {};

TEST_P(G500BadPrinter, IsAFailureWithItsReason) {
  const BadPrinter& c = GetParam();
  FakePrinter fake(c.mode, 40);
  uint16_t port = FakePrinter::UnusedPort();
  if (c.listening) {
    ASSERT_TRUE(fake.Start());
    port = fake.Port();
  }
  ASSERT_NE(port, 0);
  printer_.SetIdleMs(500);  // a printer that stopped taking the job is given up after that long
  EXPECT_FALSE(Print(port, Texts("EN54-21", "12Vdc")));
  EXPECT_FALSE(printer_.GetLastError().empty());
  // The wait went through the GUI seam's progress dialog, and it is closed again.
  EXPECT_GE(ui_.Count("ProgressBegin"), 1);
  EXPECT_FALSE(ui_.ProgressActive());
}

INSTANTIATE_TEST_SUITE_P(Printers, G500BadPrinter,
                         ::testing::Values(BadPrinter{"NoListener", FakePrinter::Mode::Record, false},
                                           BadPrinter{"NeverReads", FakePrinter::Mode::NeverRead, true},
                                           BadPrinter{"ResetsMidJob", FakePrinter::Mode::ResetAfter, true}),
                         [](const ::testing::TestParamInfo<BadPrinter>& info) { return std::string(info.param.name); });

// A printer that read the first part of the job and then closed the connection printed
// nothing useful: the job is not counted as printed, however the close reached the tool (an end
// of the connection while bytes were still on their way, or a reset for the unread rest).
TEST_F(G500Test, APrinterThatClosesBeforeTakingTheWholeJobDidNotPrint) {
  for (int run = 0; run < 20; ++run) {
    FakePrinter fake(FakePrinter::Mode::CloseAfter, 100);
    ASSERT_TRUE(fake.Start());
    EXPECT_FALSE(Print(fake.Port(), Texts("EN54-21", "12Vdc"))) << "run " << run;
    EXPECT_FALSE(printer_.GetLastError().empty());
    ASSERT_TRUE(fake.WaitJobs(1, 5000));
    EXPECT_EQ(fake.Jobs().at(0).size(), 100u);
  }
}

// A printer that takes the whole job at its own pace (8 bytes every 80 ms: about 3 s for a label)
// printed it: the wait lasts as long as the printer makes progress.
TEST_F(G500Test, ASlowPrinterThatTakesTheWholeJobPrinted) {
  FakePrinter fake(FakePrinter::Mode::Slow, 8, 80);
  ASSERT_TRUE(fake.Start());
  EXPECT_TRUE(Print(fake.Port(), Texts("EN54-21 EN50136-2", "12Vdc"))) << printer_.GetLastError();
  ASSERT_TRUE(fake.WaitJobs(1, 5000));
  const std::string job = fake.Jobs().at(0);
  EXPECT_GT(job.size(), 8u * 3000 / 80);  // longer than the old fixed 3 s wait could see through
  EXPECT_EQ(job.substr(job.size() - 5), "E\r\n\r\n");
}

TEST_F(G500Test, AHostThatDoesNotResolveIsAFailure) {
  EXPECT_FALSE(Print(9100, Texts("", ""), 3, "no-such-printer.invalid"));
  EXPECT_TRUE(printer_.GetLastError().Contains("resolved")) << printer_.GetLastError();
}

TEST_F(G500Test, CancelGivesControlBackAndReportsNoPrint) {
  FakePrinter fake(FakePrinter::Mode::NeverRead);
  ASSERT_TRUE(fake.Start());
  ui_.CancelProgressAt(1);
  EXPECT_FALSE(Print(fake.Port(), Texts("", "")));
  EXPECT_TRUE(printer_.GetLastError().Contains("cancelled")) << printer_.GetLastError();
}

}  // namespace
