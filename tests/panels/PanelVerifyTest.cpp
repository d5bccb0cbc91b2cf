// The production verification panel on the production line: the board variant rules, the
// prompts, the checks with their re-reads and the right to ignore one, the production record to
// the production server, the serial number written into the board, the clock, the save to flash
// and the labels on the printer - end to end against the simulated device, the local TLS server
// and the fake printer - and every way a run must stop before the board is called verified.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "model/Data.h"
#include "model/ProfileKey.h"
#include "panels/LabelPrinter.h"
#include "panels/ProductionFixture.h"
#include "tools/simdevice/SimFrame.h"

namespace {

using sim::ProductionBoard;

// ---- the board variant ----

struct FeatureCase {
  const char* name;   // installation name
  const char* type;   // installation type
  const char* descr;  // key description
  bool applies;
};
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name << "/" << c.descr; }

// Calls the rule directly with a key and an installation built in memory, so these cases need no
// device, session or window.
class CheckFeatures : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(CheckFeatures, DecidesWhetherTheKeyAppliesToTheVariant) {
  const FeatureCase& c = GetParam();
  CData data;
  data.setname(c.name);
  data.settype(c.type);
  CProfileKey key;
  key.SetDescr(c.descr);
  EXPECT_EQ(CPanelVerify::checkfeatures(&key, &data), c.applies);
}

// A description that names several features needs all of them: on GE-1 "Gsm" alone passes and
// "Wifi" alone does not, so "Gsm Wifi combo" is skipped. A description without a recognised
// feature word applies to each variant. That is why lower-case "gsm level" passes, while "Gsm
// level" fails on the lower-case code ge-1.
INSTANTIATE_TEST_SUITE_P(
    Variants, CheckFeatures,
    ::testing::Values(
        // MVQ-GE-1: the code GE-1 holds G and E; the name holds VQ- (inside MVQ-).
        FeatureCase{"MVQ-GE-1", "RES", "Gsm level", true}, FeatureCase{"MVQ-GE-1", "RES", "Wifi level", false},
        FeatureCase{"MVQ-GE-1", "RES", "Ethernet link", true}, FeatureCase{"MVQ-GE-1", "RES", "VCNL proximity", true},
        FeatureCase{"MVQ-GE-1", "RES", "BATT current", true}, FeatureCase{"MVQ-GE-1", "RES", "LRW rssi", false},
        FeatureCase{"MVQ-GE-1", "RES", "BLE scan", false}, FeatureCase{"MVQ-GE-1", "RES", "Gsm Wifi combo", false},
        FeatureCase{"MVQ-GE-1", "RES", "Supply voltage", true},
        // TMZ-E: no VCNL, but a battery.
        FeatureCase{"TMZ-E", "RES", "VCNL proximity", false}, FeatureCase{"TMZ-E", "RES", "BATT current", true},
        FeatureCase{"TMZ-E", "RES", "Ethernet link", true}, FeatureCase{"TMZ-E", "RES", "Gsm level", false},
        FeatureCase{"TMZ-T", "RES", "Gsm level", true}, FeatureCase{"AB-P", "RES", "Satellite fix", true},
        FeatureCase{"AB-P", "RES", "Z-Axis tilt", true}, FeatureCase{"AB-E", "RES", "Z-Axis tilt", false},
        FeatureCase{"MVQK-X", "RES", "VCNL proximity", true}, FeatureCase{"DORVAN-1", "RES", "BATT current", true},
        FeatureCase{"OTHER-1", "RES", "BATT current", false},
        // No '-': an empty code, so every feature key is skipped.
        FeatureCase{"BOARD", "RES", "Gsm level", false}, FeatureCase{"BOARD", "RES", "Ethernet link", false},
        FeatureCase{"BOARD", "RES", "Z-Axis tilt", false}, FeatureCase{"BOARD", "RES", "Tamper input", true},
        // Sensors only on agricultural installations; the type is compared exactly.
        FeatureCase{"MVQ-GE-1", "RES", "sensor1 temperature", false},
        FeatureCase{"MVQ-GE-1", "AGR", "sensor1 temperature", true},
        FeatureCase{"MVQ-GE-1", "agr", "sensor1 temperature", false},
        // Tests are case-sensitive.
        FeatureCase{"MVQ-ge-1", "RES", "Gsm level", false}, FeatureCase{"MVQ-GE-1", "RES", "gsm level", true}));

// 'B' is 11 and gives channel 10, and '3' gives 2. The digit 0 would give -1 and is held at 0,
// which is also the answer for a character that is no hex digit and for a text that is too short.
TEST(SensorChannel, IsTheSeventhCharacterAsAHexDigitLessOne) {
  EXPECT_EQ(CPanelVerify::SensorChannel("sensor1 temperature"), 0);
  EXPECT_EQ(CPanelVerify::SensorChannel("sensor3 humidity"), 2);
  EXPECT_EQ(CPanelVerify::SensorChannel("sensor0"), 0);
  EXPECT_EQ(CPanelVerify::SensorChannel("sensorB"), 10);
  EXPECT_EQ(CPanelVerify::SensorChannel("sensorx"), 0);
  EXPECT_EQ(CPanelVerify::SensorChannel("sensor"), 0);  // six characters: nothing at index 6
  EXPECT_EQ(CPanelVerify::SensorChannel(""), 0);
}

// ---- the panel ----

TEST_F(ProductionLine, PromptsAtCreationAreRememberedForTheNextBoard) {
  // A fatal assertion inside a helper returns only from that helper. The macro carries the failure
  // up and ends the test, so it does not go on with a session that never opened.
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  MakePanel();
  EXPECT_EQ(panel->GetLotCode(), kLot);
  EXPECT_EQ(panel->GetMeasuredVoltage(), kVoltage);
  EXPECT_EQ(panel->GetBoardVersion(), kBoardVersion);
  EXPECT_EQ(s.verifyLotCode, kLot);
  EXPECT_EQ(s.verifyVoltage, kVoltage);
  EXPECT_EQ(s.verifyBoardVersion, kBoardVersion);
  // The first board's version was proposed from the model's "CDD".
  ASSERT_EQ(ui.promptDefaults.size(), 3u);
  EXPECT_EQ(ui.promptDefaults[0], "");
  // The third default is the proposed board version. The operator's entry replaces it, and the
  // proposal for the next panel below is then what was typed.
  EXPECT_EQ(ui.promptDefaults[2], "3");
  const std::vector<std::string> titles = {"Lot Code", "Voltage", "xx"};
  int i = 0;
  for (const auto& c : ui.calls) {
    if (c.what == "PromptText") {
      EXPECT_EQ(c.title, titles[static_cast<size_t>(i++)]);
    }
  }
  EXPECT_EQ(panel->GetList()->GetColumnCount(), CPanelVerify::COL_COUNT);
  EXPECT_EQ(panel->GetList()->GetItemCount(), 0);
  EXPECT_EQ(panel->GetVerifyButton()->GetLabel(), "Verify");
  EXPECT_EQ(panel->GetLabelButton()->GetLabel(), "Label");
  EXPECT_EQ(panel->GetCheckButton()->GetLabel(), "Check");

  // The next panel proposes what the operator typed; a cancelled prompt gives an empty text.
  frame_->Destroy();
  // The frame has just been destroyed, so the fixture's pointer to it must not be used again.
  frame_ = nullptr;
  ui.promptDefaults.clear();
  auto* other = new wxFrame(nullptr, wxID_ANY, "next");
  // The answers are used in the order of the prompts: lot code, voltage, board version. The cancel
  // therefore falls on the voltage, and the empty text replaces the remembered one.
  ui.QueueText("LOT-8");
  ui.QueueTextCancel();
  ui.QueueText("5");
  CPanelVerify next(&s, s.profile.GetControlPanel(), other);
  EXPECT_EQ(ui.promptDefaults, (std::vector<wxString>{kLot, kVoltage, kBoardVersion}));
  EXPECT_EQ(next.GetMeasuredVoltage(), "");
  EXPECT_EQ(s.verifyVoltage, "");
  EXPECT_EQ(s.verifyLotCode, "LOT-8");
  // Destroying a wxFrame only queues its deletion. The panel on the stack is destructed first, at
  // the closing brace, so the frame no longer has it as a child to delete.
  other->Destroy();
}

TEST_F(ProductionLine, AFullVerifyRunEndToEnd) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  MakePanel();
  // The label prints the year and week straight after the lot code, so the expected text depends
  // on the day the test runs. YearWeek takes a broken-down time, which the lambda makes from the
  // current local time.
  const std::string week = LabelJob::YearWeek([] {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
  }());
  // The argument is the answer to "Imprimir etiquetas?". Tests whose run stops before that
  // question mostly click the button directly.
  Verify(UiServices::ANSWER_YES);

  // The result list: every key that applies, in model order, all passed.
  wxListCtrl* list = panel->GetList();
  const std::vector<std::string> rows = {"Serial",       "IMEI",         "Firmware text",       "Supply voltage",
                                         "Tamper input", "Gsm level",    "VCNL proximity",      "BATT current",
                                         "sensor1 temperature", "sensor3 humidity", "Radio quality"};
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const long r = static_cast<long>(i);
    EXPECT_EQ(Cell(r, CPanelVerify::COL_PARAM), rows[i]);
    EXPECT_EQ(Colour(r), kGreen) << rows[i];
    EXPECT_FALSE(Cell(r, CPanelVerify::COL_DATE).empty());
  }
  // INFO marks a value that is shown without being judged, while OK and FAIL come from a check. In
  // a Label run, which checks nothing, even the supply voltage reads INFO.
  EXPECT_EQ(Cell(0, CPanelVerify::COL_RESULT), "INFO");
  // The list shows the bytes in the order the board stores them. The record turns them round, so
  // D4C3B2A1 here becomes A1B2C3D4 in its "SN".
  EXPECT_EQ(Cell(0, CPanelVerify::COL_VAL), "D4C3B2A1");
  EXPECT_EQ(Cell(RowOf("Supply voltage"), CPanelVerify::COL_RESULT), "OK");
  // These limits decide the result. The failing board, which reads 980 in LabelRun, falls below
  // 1150 and gets FAIL.
  EXPECT_EQ(Cell(RowOf("Supply voltage"), CPanelVerify::COL_MAX), "1450");
  EXPECT_EQ(Cell(RowOf("Supply voltage"), CPanelVerify::COL_MIN), "1150");
  // The value is signed, and the minus sign must survive the way from the board to the list.
  EXPECT_EQ(Cell(RowOf("BATT current"), CPanelVerify::COL_VAL), "-12");
  EXPECT_EQ(Cell(RowOf("Radio quality"), CPanelVerify::COL_RESULT), "INFO");

  // The record: 13 members, the board's serial number big-endian, the checks' results.
  const wxJSONValue record = Request(0);
  // A Label run's record has only 11 members; see LabelRun.
  EXPECT_EQ(record.Size(), 13);
  EXPECT_EQ(record["Op"].AsString(), "Production");
  EXPECT_EQ(record["SN"].AsString(), "A1B2C3D4");
  EXPECT_EQ(record["user"].AsString(), "produccion");
  EXPECT_EQ(record["codeLot"].AsString(), kLot);
  EXPECT_EQ(record["voltage"].AsString(), kVoltage);
  EXPECT_EQ(record["iccid"].AsString(), "8934071234567890123");
  EXPECT_EQ(record["appId"].AsString(), "0A01");
  EXPECT_EQ(record["tdevice"].AsString(), "Production test board");
  EXPECT_FALSE(record.HasMember("pass"));
  // One entry for each row of the list.
  EXPECT_EQ(record["pKeys"].Size(), 11);
  EXPECT_EQ(record["pKeys"]["Gsm level"].AsString(), "022");
  EXPECT_EQ(record["pKeys"]["Serial"].AsString(), "D4C3B2A1");
  // The code differs from run to run as far as this test is concerned, so it is taken from the
  // record. The message box and the label must then repeat exactly this one.
  const wxString code = record["VC"].AsString();
  EXPECT_EQ(code.length(), 4u);

  // The board holds its version, its AppID and the number the server assigned (little-endian).
  EXPECT_EQ(Ram(ProductionBoard::kCDD, 1), (sim::Bytes{4}));
  // The AppID is stored in the order it is written, 0A 01 for "0A01". The serial number next to it
  // is stored reversed.
  EXPECT_EQ(Ram(ProductionBoard::kAppID, 2), (sim::Bytes{0x0A, 0x01}));
  EXPECT_EQ(Ram(ProductionBoard::kSN, 4), (sim::Bytes{0xF8, 0xE7, 0xD6, 0xC5}));
  // The key keeps the text in the board's byte order and the session keeps it most significant
  // byte first, so one number appears as F8E7D6C5 and as C5D6E7F8.
  EXPECT_EQ(s.profile.GetControlPanel()->GetpKeyById("SN")->GetStringVal(), "F8E7D6C5");
  EXPECT_EQ(s.GetDevSN(), "C5D6E7F8");
  // The time written depends on the moment of the run, so the test only asks that the six bytes
  // are no longer all zero.
  EXPECT_NE(Ram(ProductionBoard::kClock, 6), sim::Bytes(6, 0)) << "the clock was written";
  // Sensor channels 0 and 2 before their reads, then the clock, then the save to flash.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"42.0", "42.2", "18", "27"}));

  // The installation went up to the cloud with the new serial number.
  const wxJSONValue upload = Request(1);
  EXPECT_EQ(upload["Op"].AsString(), "save");
  EXPECT_EQ(upload["SN"].AsString(), "C5D6E7F8");

  const std::vector<std::string> messages = ui.Messages();
  // Fatal, because the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[0], "*** CIRCUITO VERIFICADO!!! :-) ***\r\n SN:C5D6E7F8 VC:" + code.ToStdString());
  EXPECT_EQ(messages[1], "*** PEGATINAS IMPRESAS !!! :-) ***");
  EXPECT_EQ(ui.CountAsked("Imprimir etiquetas?"), 1);

  // Three labels with the assigned number and the same code.
  ASSERT_TRUE(printer->WaitJobs(1, 5000));
  // The job is compared byte for byte. The setup commands end in a bare carriage return and the
  // label's lines in CR LF. Only the code and the week vary, so they are spliced in.
  const std::string want = std::string("^Q30,3,0,0\r^H12\r^S3\r^C3\r") +
                           "^L\r\n\r\n"
                           "AT,7,5,24,24,2,0,0,0,Mod:MVQ-GE-1 010A\r\n"
                           "AT,7,28,24,24,2,0,0,0,SN:C5D6E7F8 VC:" + code.ToStdString() + "\r\n"
                           "AT,7,53,24,24,2,0,0,0,FW:100 LOT-7" + week + "\r\n"
                           "AT,7,78,24,24,2,0,0,0,Batt:LiFePO4 7.4V\r\n"
                           "AT,7,103,24,24,2,0,0,0,Input:12Vdc\r\n"
                           "AT,7,128,24,24,2,0,0,0,EN54-21 EN50136-2\r\n"
                           "Y245,2,ACME\r\n"
                           "Y20,160,manual\r\nY120,160,rohs\r\nY250,120,cpr34\r\nY280,165,imqa1\r\nY170,110,DC\r\n"
                           "E\r\n\r\n";
  EXPECT_EQ(printer->Jobs().at(0), want);

  // The upload carried the login's password; no log line does.
  s.logger.Flush();
  // An empty log would pass the password check below without showing anything.
  EXPECT_FALSE(log.text.empty());
  EXPECT_FALSE(log.text.Contains("prod2026"));

  // The panel is ready for the next board.
  EXPECT_FALSE(panel->IsRunning());
  EXPECT_FALSE(s.IsExchangeRunning());
  EXPECT_TRUE(panel->GetVerifyButton()->IsEnabled());
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "verify-passed").empty());
}

TEST_F(ProductionLine, AFailingBoardStopsAfterItsChecksAndNothingLeaves) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // Replaces the board's values before the panel exists, so the whole run sees the failing board.
  ASSERT_TRUE(ProductionBoard::Load(dev.device, ProductionBoard::Failing()));
  MakePanel();
  ui.QueueAnswer(UiServices::ANSWER_NO);  // the tamper input failed three reads: ignore it?
  Click(panel->GetVerifyButton());

  EXPECT_EQ(ui.CountAsked("Ignore param?"), 1) << "asked after the third read, whoever is logged in";
  EXPECT_TRUE(Shown("*** ERROR EN LA VERIFICACION!!! :-( ***"));
  // One request to activate the function for each of the three reads. The search text stops before
  // the accented letter, which keeps it plain ASCII.
  EXPECT_EQ(CountShown("Active funci"), 3);
  const long text = RowOf("Firmware text");
  ASSERT_GE(text, 0);
  EXPECT_EQ(Colour(text), kSalmon);
  EXPECT_EQ(Cell(text, CPanelVerify::COL_RESULT), "") << "a failed text key has no result";
  EXPECT_EQ(Cell(RowOf("Supply voltage"), CPanelVerify::COL_RESULT), "FAIL");
  EXPECT_EQ(Cell(RowOf("Tamper input"), CPanelVerify::COL_RESULT), "FAIL");
  EXPECT_EQ(Cell(RowOf("BATT current"), CPanelVerify::COL_VAL), "-300");
  // A key that is only shown stays green although the run failed, since colour follows the key's
  // own result.
  EXPECT_EQ(Colour(RowOf("Serial")), kGreen);
  EXPECT_EQ(server->Accepted(), 0);
  EXPECT_EQ(printer->Accepted(), 0);
  // The board's SN bytes are still zero. They are written only after the server has answered, and
  // a failed board never contacts it.
  EXPECT_EQ(Ram(ProductionBoard::kSN, 4), sim::Bytes(4, 0));
  // Only the two sensor channels were selected. Order 18 for the clock and 27 for the save belong
  // to the part of the run that a failed check never reaches.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"42.0", "42.2"}));
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "verify-failed").empty());
}

TEST_F(ProductionLine, AReReadThatFailsTwiceThenPassesEndsGreenAndACheckEndsSilently) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  sim::BoardValues board = ProductionBoard::Passing();
  // The input starts inactive, so the first read fails and the panel asks the operator to activate
  // it.
  board.tamper = 0;
  ASSERT_TRUE(ProductionBoard::Load(dev.device, board));
  MakePanel();
  int activations = 0;
  // The operator activates the function after the second request.
  ui.onCall = [&](const ScriptedUi::Call& c) {
    // The counter sits behind the text test, so only requests for this input raise it. On the
    // second one the board's value becomes 1, and the next read passes without a third request or
    // the question about ignoring.
    if (c.what == "Inform" && c.text.StartsWith(wxString::FromUTF8("Active función para lectura de Tamper input")) &&
        ++activations == 2)
      dev.device.WriteRam(ProductionBoard::kTamper, {1});
  };
  Click(panel->GetCheckButton());

  EXPECT_EQ(activations, 2);
  // The two messages are the two requests to activate the input.
  EXPECT_EQ(ui.Messages().size(), 2u) << "a check that passed ends without a message";
  const long tamper = RowOf("Tamper input");
  ASSERT_GE(tamper, 0);
  EXPECT_EQ(Cell(tamper, CPanelVerify::COL_RESULT), "OK");
  EXPECT_EQ(Cell(tamper, CPanelVerify::COL_VAL), "001");
  EXPECT_EQ(Colour(tamper), kGreen);
  // A repeated read updates its key's row; adding a row for each read would give more than the 11
  // keys.
  EXPECT_EQ(panel->GetList()->GetItemCount(), 11) << "one row per key, re-reads included";
  EXPECT_EQ(ui.CountAsked("Ignore param?"), 0);
  // The check-only state belongs to one run and is cleared at its end. If it stayed set, the next
  // Verify would act as a check.
  EXPECT_FALSE(panel->IsCheckOnly());
  EXPECT_EQ(server->Accepted(), 0) << "a check sends no record";
  // A check writes the board version and the AppID too.
  EXPECT_EQ(Ram(ProductionBoard::kCDD, 1), (sim::Bytes{4}));
}

struct IgnoreCase {
  const char* name;
  const char* user;
  const char* pass;
  int level;
  bool checkRun;
  bool asked;
};
void PrintTo(const IgnoreCase& c, std::ostream* os) { *os << c.name; }

// Each case opens the session as a different user and level on a board with a single value out of
// limits, so at most one question can come up.
class IgnoreRight : public ProductionLine, public ::testing::WithParamInterface<IgnoreCase> {};

TEST_P(IgnoreRight, IsOfferedOnlyToTheEngineerAtAnEngineersLevel) {
  const IgnoreCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.user, c.pass, c.level));
  sim::BoardValues board = ProductionBoard::Passing();
  board.gsm = 3;  // one checked key out of its limits
  ASSERT_TRUE(ProductionBoard::Load(dev.device, board));
  MakePanel();
  // An answer is queued only where the question is expected. Answering no leaves the key at FAIL,
  // so the run ends the same way in all the cases and only the question tells them apart.
  if (c.asked) ui.QueueAnswer(UiServices::ANSWER_NO);
  Click(c.checkRun ? panel->GetCheckButton() : panel->GetVerifyButton());
  EXPECT_EQ(ui.CountAsked("Ignore param?"), c.asked ? 1 : 0);
  EXPECT_EQ(Cell(RowOf("Gsm level"), CPanelVerify::COL_RESULT), "FAIL");
  EXPECT_TRUE(Shown("*** ERROR EN LA VERIFICACION!!! :-( ***"));
  EXPECT_EQ(server->Accepted(), 0);
}

// The name and the level must both fit, and the run must be a Verify. The engineer is asked at
// levels 4 and 5 but not at 1, and produccion is not asked even at 10. The tamper input differs:
// after its third failed read the question comes for produccion too.
INSTANTIATE_TEST_SUITE_P(
    Users, IgnoreRight,
    ::testing::Values(IgnoreCase{"EngineerLevel4", "engineer", "eng4code", 4, false, true},
                      IgnoreCase{"EngineerLevel5", "engineer", "pelm5eng", 5, false, true},
                      IgnoreCase{"EngineerNameAtInstallerLevel", "engineer", "instal", 1, false, false},
                      IgnoreCase{"Production", "produccion", "prod2026", 10, false, false},
                      IgnoreCase{"EngineerInACheck", "engineer", "eng4code", 4, true, false}),
    [](const ::testing::TestParamInfo<IgnoreCase>& info) { return std::string(info.param.name); });

TEST_F(ProductionLine, AnIgnoredCheckTravelsAsAFailAndTheBoardIsSavedEvenWithoutLabels) {
  ASSERT_NO_FATAL_FAILURE(Open("engineer", "eng4code", 4));
  sim::BoardValues board = ProductionBoard::Passing();
  board.gsm = 3;
  ASSERT_TRUE(ProductionBoard::Load(dev.device, board));
  MakePanel();
  ui.QueueAnswer(UiServices::ANSWER_YES);  // ignore it
  Verify(UiServices::ANSWER_NO);           // no labels
  const long gsm = RowOf("Gsm level");
  // Ignoring lets the run go on but does not turn the key into a pass: the row keeps the colour of
  // a failure.
  EXPECT_EQ(Cell(gsm, CPanelVerify::COL_RESULT), "IGNORED");
  EXPECT_EQ(Colour(gsm), kSalmon);
  const wxJSONValue record = Request(0);
  // The record keeps the value that was read, 003, behind a mark that it failed, so the server can
  // tell an ignored key from a good one.
  EXPECT_EQ(record["pKeys"]["Gsm level"].AsString(), "*fail*:003");
  EXPECT_EQ(record["user"].AsString(), "engineer");
  EXPECT_TRUE(Shown("*** CIRCUITO VERIFICADO!!! :-) ***"));
  EXPECT_EQ(Orders().back(), "27") << "saved whatever the answer to the labels";
  EXPECT_EQ(printer->Accepted(), 0);
}

TEST_F(ProductionLine, AKeyReadThatBringsNoValueFailsTheRunInsteadOfCheckingThePreviousBoards) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  MakePanel();
  // The previous board left a passing value in the key; this board acknowledges the read of the
  // tamper input and never sends the value.
  std::string previous = "001";
  // "001" is what an active tamper input reads. A panel that judged this leftover text would pass
  // a board that never sent its value.
  s.profile.GetControlPanel()->GetpKeyById("TAMPER")->SetStringVal(previous);
  // This handler answers RAM reads in place of the device. The request carries a four-byte address
  // and a two-byte length, both little-endian, and the answer repeats the address ahead of the
  // data.
  dev.device.SetHandler(0x40, [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    // The top byte is widened before the shift, because shifting an int by 24 would run into the
    // sign bit for values from 0x80 up.
    const uint32_t at = f.payload[0] | f.payload[1] << 8 | f.payload[2] << 16 | static_cast<uint32_t>(f.payload[3]) << 24;
    if (at == ProductionBoard::kTamper) return;  // ACK only
    const size_t n = static_cast<size_t>(f.payload[4] | f.payload[5] << 8);
    sim::Bytes p(f.payload.begin(), f.payload.begin() + 4);
    const sim::Bytes bytes = d.ReadRam(at, n);
    p.insert(p.end(), bytes.begin(), bytes.end());
    r.frames.push_back(d.BuildAnswer(0x20 | sim::kCrcFlag, p, f));
  });
  Click(panel->GetVerifyButton());
  EXPECT_TRUE(Shown("*** FALLO AL COMUNICAR :-( ***"));
  // Serial, IMEI, Firmware text and Supply voltage come before the tamper input in the model's
  // order. The key without a value gets no row.
  EXPECT_EQ(panel->GetList()->GetItemCount(), 4) << "the rows before it stay";
  EXPECT_EQ(RowOf("Tamper input"), -1);
  EXPECT_EQ(server->Accepted(), 0);
  // Missing data is reported as a failure to communicate and must not look like a board that
  // failed its checks.
  EXPECT_FALSE(Shown("*** ERROR EN LA VERIFICACION"));
}

// The serial number of the server's answer: the first 8 characters of its "SN" when they are
// hex digits go into the board (little-endian), the session and the label; otherwise the board
// keeps its own number, which the record, the box and the label show, and the operator is told
// that the answer held no usable number and that the server may have assigned one. A text that
// is no hex number never reaches the board's "SN" key.
struct SerialCase {
  const char* name;
  const char* answer;
  const char* taken;  // the serial number taken, big-endian; null: the board keeps its own
};
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

// Runs a complete Verify for each answer and follows the resulting number through the board, the
// model's key, the session, the upload and the label, which must all agree.
class AssignedSerial : public ProductionLine, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(AssignedSerial, TheFirstEightHexDigitsAreTakenAndAnythingElseIsSaid) {
  const SerialCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // The default reply serves the upload as well as the record, so both requests of the run get
  // this text.
  server->SetDefault(tlstest::Reply::Text(c.answer));
  CProfileKey* snKey = s.profile.GetControlPanel()->GetpKeyById("SN");
  ASSERT_NE(snKey, nullptr);
  // Saved before the run, because a refused number must leave the key's text exactly as it was.
  const std::string keyBefore = snKey->GetStringVal();
  MakePanel();
  Verify(UiServices::ANSWER_YES);

  const std::string serial = c.taken ? c.taken : "A1B2C3D4";  // the board's own: "Serial" reads D4C3B2A1
  const std::vector<std::string> messages = ui.Messages();
  ASSERT_FALSE(messages.empty());
  // Index of the message that reports the verified board. It is 0 when the number was taken and 1
  // when the warning about the answer comes first.
  size_t verified = 0;
  if (c.taken) {
    sim::Bytes little;
    // Takes the digit pairs from last to first: "C5D6E7F8" gives F8, E7, D6, C5, the order in the
    // board's memory.
    for (int i = 3; i >= 0; --i) little.push_back(static_cast<unsigned char>(std::stoul(serial.substr(2 * i, 2), nullptr, 16)));
    EXPECT_EQ(Ram(ProductionBoard::kSN, 4), little);
    EXPECT_EQ(snKey->GetStringVal(), serial.substr(6, 2) + serial.substr(4, 2) + serial.substr(2, 2) + serial.substr(0, 2));
    EXPECT_FALSE(Shown("*** LA RESPUESTA DEL SERVIDOR NO TRAE")) << messages[0];
  } else {
    // The board's own number is read through the key "Serial", which lies apart from the bytes of
    // "SN". Those bytes start at zero here and stay so when nothing is written.
    EXPECT_EQ(Ram(ProductionBoard::kSN, 4), sim::Bytes(4, 0)) << "the key SN was not written";
    EXPECT_EQ(snKey->GetStringVal(), keyBefore);
    // A result of 0 from find means that the message begins with this text.
    EXPECT_EQ(messages[0].find("*** LA RESPUESTA DEL SERVIDOR NO TRAE UN NUMERO DE SERIE UTILIZABLE: LA PLACA "
                               "CONSERVA EL SUYO (A1B2C3D4) ***\n"),
              0u)
        << messages[0];
    // The two escapes are the UTF-8 bytes of the accented u. The hex escape ends by itself at the
    // following m, which is no hex digit.
    EXPECT_NE(messages[0].find("puede haber asignado ya un n\xC3\xBAmero de serie"), std::string::npos) << messages[0];
    verified = 1;
  }
  EXPECT_EQ(s.GetDevSN(), wxString(serial));
  EXPECT_EQ(Request(1)["SN"].AsString(), serial) << "the installation went up with it";
  ASSERT_GT(messages.size(), verified);
  EXPECT_EQ(messages[verified].find("*** CIRCUITO VERIFICADO!!! :-) ***\r\n SN:" + serial + " VC:"), 0u)
      << messages[verified];
  ASSERT_TRUE(printer->WaitJobs(1, 5000));
  EXPECT_NE(printer->Jobs()[0].find("SN:" + serial + " VC:"), std::string::npos);
  // The parameters are saved to flash in both outcomes, since keeping the board's own number still
  // counts as a complete run.
  EXPECT_TRUE(Ordered("27"));
}

// Only the first eight characters count. "C5D6E7F8-rev2" is therefore accepted, while
// "C5D6E7FG1234" fails on the G in eighth place and "C5D6E7" is too short. An unquoted JSON number
// is taken by its digits, and lower-case letters are turned to upper case.
INSTANTIATE_TEST_SUITE_P(
    Answers, AssignedSerial,
    ::testing::Values(SerialCase{"EightHexDigits", "{\"SN\":\"C5D6E7F8\"}", "C5D6E7F8"},
                      SerialCase{"LowerCaseIsUpperCased", "{\"SN\":\"c5d6e7f8\"}", "C5D6E7F8"},
                      SerialCase{"TwelveHexDigits", "{\"SN\":\"0123456789AB\"}", "01234567"},
                      SerialCase{"EightHexDigitsThenMore", "{\"SN\":\"C5D6E7F8-rev2\"}", "C5D6E7F8"},
                      SerialCase{"ANumberOfEightDigits", "{\"SN\":12345678}", "12345678"},
                      SerialCase{"SixCharacters", "{\"SN\":\"C5D6E7\"}", nullptr},
                      SerialCase{"NotHexInTheFirstEight", "{\"SN\":\"C5D6E7FG1234\"}", nullptr},
                      SerialCase{"Empty", "{\"SN\":\"\"}", nullptr},
                      SerialCase{"Null", "{\"SN\":null}", nullptr},
                      SerialCase{"Missing", "{\"result\":\"ok\"}", nullptr}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

// Answers that end the run before anything reaches the board: no JSON, or no answer at all.
struct ServerCase {
  const char* name;
  tlstest::ProductionScript::Mode mode;
  const char* message;  // the run's last message begins so
};
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// Unlike an answer that is valid JSON without a usable number, after which the board keeps its own
// and the run goes on, these answers stop the run.
class ServerAnswer : public ProductionLine, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ServerAnswer, AnAnswerWithoutAUsableNumberNeverReachesTheBoard) {
  const ServerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  server->SetDefault(tlstest::ProductionScript(c.mode).AsReply());
  MakePanel();
  Verify(UiServices::ANSWER_YES);
  EXPECT_EQ(Ram(ProductionBoard::kSN, 4), sim::Bytes(4, 0)) << "the key SN was not written";
  const std::vector<std::string> messages = ui.Messages();
  ASSERT_FALSE(messages.empty());
  // Compares only as many characters as the expected text has, so whatever the panel adds after it
  // does not matter.
  EXPECT_EQ(messages.back().compare(0, std::string(c.message).size(), c.message), 0) << messages.back();
  EXPECT_FALSE(Shown("*** CIRCUITO VERIFICADO"));
  EXPECT_EQ(printer->Accepted(), 0);
  EXPECT_FALSE(Ordered("27"));
  // The session holds neither the board's own number nor one from the server.
  EXPECT_EQ(s.GetDevSN(), wxString("FFFFFFFF"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServerAnswer,
    ::testing::Values(ServerCase{"NotJson", tlstest::ProductionScript::Mode::NotJson, "*** RESPUESTA DEL SERVIDOR ILEGIBLE"},
                      ServerCase{"Silence", tlstest::ProductionScript::Mode::Silence,
                                 "*** ERROR AL CONECTAR CON EL SERVIDOR COMPRUEBE CONEXION IP :-( ***"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

TEST_F(ProductionLine, AnUnreadableAnswerSaysTheServerMayHaveAssignedANumber) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // An answer that fills the whole buffer may have been cut short.
  server->SetDefault(tlstest::Reply::Text("{\"SN\":\"C5D6E7F8\",\"pad\":\"" + std::string(40000, 'x') + "\"}"));
  MakePanel();
  Verify(UiServices::ANSWER_YES);
  ASSERT_FALSE(ui.Messages().empty());
  const std::string last = ui.Messages().back();
  EXPECT_EQ(last.find("*** RESPUESTA DEL SERVIDOR DEMASIADO LARGA"), 0u) << last;
  EXPECT_NE(last.find("puede haber asignado"), std::string::npos) << last;
  // The long answer begins with a complete, well-formed number, and still nothing of it may be
  // written: once the answer may have been cut, the whole of it is refused.
  EXPECT_EQ(Ram(ProductionBoard::kSN, 4), sim::Bytes(4, 0));
  EXPECT_EQ(printer->Accepted(), 0);
}

TEST_F(ProductionLine, AFailedSerialNumberWriteEndsTheRunWithoutALabel) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // The board refuses writes to its serial number.
  dev.device.SetHandler(0x20, [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    // A RAM write carries its little-endian address in the first four bytes and the data after
    // them.
    const uint32_t at = f.payload[0] | f.payload[1] << 8 | f.payload[2] << 16 | static_cast<uint32_t>(f.payload[3]) << 24;
    // The handler replaces the device's own, so it has to carry out the other writes itself. The
    // test for the serial number comes first and short-circuits, so that write is refused without
    // touching memory. Any write the device rejects is refused as well.
    if (at == ProductionBoard::kSN || !d.WriteRam(at, sim::Bytes(f.payload.begin() + 4, f.payload.end())))
      r.ack = sim::Reply::Ack::Nak;
  });
  MakePanel();
  Verify(UiServices::ANSWER_YES);
  ASSERT_FALSE(ui.Messages().empty());
  const std::string last = ui.Messages().back();
  EXPECT_EQ(last.find("*** FALLO AL ESCRIBIR SN EN LA PLACA :-( ***"), 0u) << last;
  EXPECT_NE(last.find("C5D6E7F8"), std::string::npos) << "names the number the server assigned";
  EXPECT_FALSE(Shown("*** CIRCUITO VERIFICADO"));
  EXPECT_EQ(printer->Accepted(), 0);
  // The single request is the record. The upload comes after the serial number write, so the
  // failure prevents it.
  EXPECT_EQ(server->Received().size(), 1u) << "no upload";
  EXPECT_FALSE(Ordered("27"));
  // What was written before counts: the board version and the AppID.
  EXPECT_EQ(Ram(ProductionBoard::kCDD, 1), (sim::Bytes{4}));
}

TEST_F(ProductionLine, AFailedBoardVersionWriteEndsTheRunBeforeTheChecks) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // With all RAM writes refused, the first one of the run fails. That is the board version, ahead
  // of the reads, which is why the list stays empty and the server hears nothing.
  dev.device.SetHandler(0x20, [](sim::SimDevice&, const sim::Frame&, sim::Reply& r) { r.ack = sim::Reply::Ack::Nak; });
  MakePanel();
  Click(panel->GetVerifyButton());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].find("*** FALLO AL ESCRIBIR CDD EN LA PLACA :-( ***"), 0u) << ui.Messages()[0];
  EXPECT_EQ(panel->GetList()->GetItemCount(), 0);
  EXPECT_EQ(server->Accepted(), 0);
}

TEST_F(ProductionLine, AFailedSaveToFlashEndsTheRunWithoutALabel) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // The board acknowledges every command but the save of its parameters.
  dev.device.SetHandler(0x60, [](sim::SimDevice&, const sim::Frame& f, sim::Reply& r) {
    // Command 0 with parameter 27 is the save that Orders lists as "27". The size is tested before
    // the two bytes are read, and for other commands the reply is left as it came.
    if (f.payload.size() >= 2 && f.payload[0] == 0x00 && f.payload[1] == 27) r.ack = sim::Reply::Ack::Nak;
  });
  MakePanel();
  Verify(UiServices::ANSWER_YES);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back().find("*** FALLO AL GUARDAR LA CONFIGURACION EN LA PLACA :-( ***"), 0u)
      << ui.Messages().back();
  EXPECT_FALSE(Shown("*** CIRCUITO VERIFICADO"));
  // The question about labels comes only after the save has succeeded, so a board whose settings
  // may be lost at power-off gets no label.
  EXPECT_EQ(ui.CountAsked("Imprimir etiquetas?"), 0);
  EXPECT_EQ(printer->Accepted(), 0);
}

TEST_F(ProductionLine, AFailedUploadEndsTheRunWithoutALabel) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // The pushed reply is used for the first request and the default for those after it, so the
  // record succeeds and the upload fails.
  server->Push(tlstest::ProductionScript().AsReply());  // the record is answered
  server->SetDefault(tlstest::Reply::CloseNow());       // the upload is not
  MakePanel();
  Verify(UiServices::ANSWER_YES);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back().find("*** FALLO AL SUBIR LA INSTALACION A LA NUBE :-( ***"), 0u)
      << ui.Messages().back();
  EXPECT_FALSE(Shown("*** CIRCUITO VERIFICADO"));
  EXPECT_EQ(printer->Accepted(), 0);
  // The upload comes before the save to flash. A run that cannot upload therefore ends without
  // order 27, although the serial number is already in the board's RAM.
  EXPECT_FALSE(Ordered("27"));
}

struct PrinterCase {
  const char* name;
  fakeprinter::FakePrinter::Mode mode;
  bool listening;
  bool printed;
};
void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.name; }

// Covers the Label button with printers that work, are absent, never read or break off the
// connection. The reading and the record must come out the same in all of them; only the last
// message and the job differ.
class LabelRun : public ProductionLine, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(LabelRun, ReadsSendsAndPrintsAtOnce) {
  const PrinterCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // With listening false there is nothing to connect to, which stands for a printer that is
  // switched off.
  ASSERT_NO_FATAL_FAILURE(StartPrinter(c.mode, c.listening));
  // A Label run reads without checking: a failing board still gets its labels.
  ASSERT_TRUE(ProductionBoard::Load(dev.device, ProductionBoard::Failing()));
  MakePanel();
  Click(panel->GetLabelButton());

  EXPECT_EQ(panel->GetList()->GetItemCount(), 11);
  EXPECT_EQ(Cell(RowOf("Supply voltage"), CPanelVerify::COL_RESULT), "INFO");
  EXPECT_EQ(Colour(RowOf("Supply voltage")), kGreen);
  const wxJSONValue record = Request(0);
  // Two members fewer than the 13 of a Verify run.
  EXPECT_EQ(record.Size(), 11);
  EXPECT_EQ(record["pKeys"]["Supply voltage"].AsString(), "00980");
  EXPECT_EQ(Ram(ProductionBoard::kCDD, 1), (sim::Bytes{0})) << "a Label run leaves the board version";
  // The number from the server is written in a Label run too, even though the board version and
  // the save to flash are left out.
  EXPECT_EQ(Ram(ProductionBoard::kSN, 4), (sim::Bytes{0xF8, 0xE7, 0xD6, 0xC5}));
  EXPECT_FALSE(Ordered("27")) << "no save to flash";
  EXPECT_EQ(ui.CountAsked("Imprimir etiquetas?"), 0);
  EXPECT_FALSE(Shown("*** CIRCUITO VERIFICADO"));
  ASSERT_FALSE(ui.Messages().empty());
  const std::string last = ui.Messages().back();
  if (c.printed) {
    EXPECT_EQ(last, "*** PEGATINAS IMPRESAS !!! :-) ***");
    ASSERT_TRUE(printer->WaitJobs(1, 5000));
    const std::string job = printer->Jobs()[0];
    // In a Label run the model line ends after the installation's name, and the lot has its own
    // "Lot:" caption, unlike the label of a Verify run.
    EXPECT_NE(job.find("AT,7,5,24,24,2,0,0,0,Mod:MVQ-GE-1\r\n"), std::string::npos) << job;
    EXPECT_NE(job.find("AT,7,53,24,24,2,0,0,0,FW:100  Lot:LOT-7-"), std::string::npos) << job;
    EXPECT_NE(job.find("AT,7,28,24,24,2,0,0,0,SN:C5D6E7F8 VC:" + record["VC"].AsString().ToStdString() + "\r\n"),
              std::string::npos)
        << job;
  } else {
    EXPECT_EQ(last.find("*** FALLO AL IMPRIMIR !!! :-) ***"), 0u) << last;
    // The message must be longer than its fixed opening, which shows that a reason follows without
    // tying the test to its wording.
    EXPECT_GT(last.size(), std::string("*** FALLO AL IMPRIMIR !!! :-) ***").size()) << "with the reason";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, LabelRun,
    ::testing::Values(PrinterCase{"Printed", fakeprinter::FakePrinter::Mode::Record, true, true},
                      PrinterCase{"NoPrinter", fakeprinter::FakePrinter::Mode::Record, false, false},
                      PrinterCase{"PrinterNeverReads", fakeprinter::FakePrinter::Mode::NeverRead, true, false},
                      PrinterCase{"PrinterResetsMidJob", fakeprinter::FakePrinter::Mode::ResetAfter, true, false}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

TEST_F(ProductionLine, ARuleOfImeiPrintsTheBoardsImei) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  // The rule is set on the installation before the run. With it, the line that normally lists the
  // EN standards carries the IMEI, and the symbols at the bottom change to CE.
  s.profile.GetDataObj()->setrule("IMEI");
  MakePanel();
  Click(panel->GetLabelButton());
  EXPECT_TRUE(Shown("imei is IMEI:356938035643809"));
  ASSERT_TRUE(printer->WaitJobs(1, 5000));
  EXPECT_NE(printer->Jobs()[0].find("AT,7,128,24,24,2,0,0,0,IMEI:356938035643809 \r\nY245,2,ACME\r\nY5,156,CE\r\n"),
            std::string::npos)
      << printer->Jobs()[0];
}

TEST_F(ProductionLine, ARunHoldsTheExchangeMarkWithItsButtonsDisabled) {
  ASSERT_NO_FATAL_FAILURE(Open("produccion", "prod2026", 10));
  MakePanel();
  bool seen = false;
  ui.onCall = [&](const ScriptedUi::Call& c) {
    // The ICCID prompt appears in the middle of a run, which gives the test a moment to look at
    // the panel while it is busy. Other calls are passed over.
    if (c.what != "PromptText" || c.title != "Scan Iccid") return;
    seen = true;
    EXPECT_TRUE(panel->IsRunning());
    EXPECT_TRUE(s.IsExchangeRunning()) << "tree selection, Login and Quit wait";
    EXPECT_FALSE(panel->GetVerifyButton()->IsEnabled());
    EXPECT_FALSE(panel->GetLabelButton()->IsEnabled());
    EXPECT_FALSE(panel->GetCheckButton()->IsEnabled());
    // A second run asked for meanwhile does not start.
    const int rows = panel->GetList()->GetItemCount();
    // Clicks Check from inside the running Verify. An unchanged row count shows that no second run
    // cleared or filled the list, and the check-only flag must not leak into the run in progress.
    Click(panel->GetCheckButton());
    EXPECT_EQ(panel->GetList()->GetItemCount(), rows);
    EXPECT_FALSE(panel->IsCheckOnly());
  };
  Verify(UiServices::ANSWER_NO);
  // Without this, a run that never showed the prompt would skip all the expectations in the hook
  // and still pass.
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Shown("*** CIRCUITO VERIFICADO"));
  EXPECT_FALSE(s.IsExchangeRunning());
  EXPECT_TRUE(panel->GetCheckButton()->IsEnabled());
}

}  // namespace
