// Opening a session against the simulated device over loopback TCP and a pseudo-terminal (as the
// USB port and as an RS485 line): the establish request, the result codes by level and link, the
// identity checks, the serial-number learning and the failures.
#include <gtest/gtest.h>

#include <functional>

#include "SessionFixture.h"
#include "model/DevProfile.h"
#include "model/FlashFile.h"
#include "model/Model.h"

namespace {

// The identity record of a device: model code, firmware version major.minor (hex digits), and
// the rest of the 13 bytes fixed.
sim::Bytes Identity(uint8_t modelCode, uint8_t fwMajor, uint8_t fwMinor) {
  // Only the first three bytes vary. The session reads major and minor as the version's hex
  // digits, so major 0x02 with minor 0x30 stands for version "230", and minor 0x40 for "240".
  return {modelCode, fwMajor, fwMinor, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19};
}
constexpr uint8_t kAlder4 = 0x40;  // the installation's model (demo model "Alder4" at "230")
// A second known model code. An identity carrying it disagrees with the installation on the model
// even when the version digits match.
constexpr uint8_t kRowan = 0x50;

// The device's answer to the establish request: the result byte and its identity record.
struct Establish {
  // No case below refuses or warns about result 1, so a default Establish lets a connect through
  // at the levels tested.
  uint8_t result = 1;
  // Matches the "Alder4" and "230" the fixture installs, so by default the identity check has
  // nothing to ask.
  sim::Bytes identity = Identity(kAlder4, 0x02, 0x30);
};

// One simulated device and one session already set up to reach it, one step short of Connect. A
// test changes what it needs (answers, settings, serial number) after construction and then
// connects.
class ConnectFixture {
 public:
  // The order matters: the device opens before UseLink reads dev.port, and the control panel is
  // set before the connection settings. The result of dev.Open is only stored, because gtest's
  // ASSERT macros cannot be used in a constructor; tests check Ok() first.
  explicit ConnectFixture(int type, int level = 1) : type_(type) {
    Answer(Establish());
    ok_ = dev.Open(type);
    // Init loads the tree icons into this view, so it has to be in place beforehand.
    s.treeView = &tree;
    s.Init();
    // Must follow Init, which puts the level back to 1. Set earlier, every test would run at level
    // 1 whatever it asked for.
    s.privLevel = level;
    s.profile.SetControlPanel("0", "Alder4", "230");
    UseLink(type);
  }

  // The installation's connection type and the settings that reach the device.
  void UseLink(int type) {
    // The loopback host and port are passed for each type, but a serial link is found through the
    // "portcom" setting written below. That is why a test can break a USB link by changing
    // "portcom" alone.
    s.SetConnectionParams(type, 0, "", false, false, "127.0.0.1", dev.port, "", 0);
    if (type == CON_USB) {
      s.config.SetParamConexio("portcom", wxString::Format("%d", kTestCom));
    } else if (type == CON_RS485) {
      s.config.SetParamConexio("portcom", wxString::Format("%d", kTestCom));
      s.config.SetParamConexio("baud", "115200");
      s.config.SetParamConexio("bitsdata", "8");
      s.config.SetParamConexio("bitsstop", "1");
      s.config.SetParamConexio("paritat", "0");
    }
  }

  // Sets both halves of the simulated device's answer. It can be called again between two
  // connects, and the next establish request then gets the new result and identity.
  void Answer(const Establish& e) {
    dev.commands.SetEstablishResult(e.result);
    dev.device.SetIdentity(e.identity);
  }
  bool Ok() const { return ok_; }

  // Members are destroyed in reverse order, so the session goes first while the user interface,
  // device and tree it works with still exist. The interface must also come before the session,
  // because the session's constructor may already show a message box.
  RealTimeUi ui;
  DeviceLink dev;
  FakeTreeView tree;
  Cpelmora s{nullptr};

 private:
  int type_;
  bool ok_ = false;
};

// The name labels failures through SCOPED_TRACE; the type is what the fixture configures.
const Carrier kUsb{"USB", CON_USB};
const Carrier kRs485{"RS485", CON_RS485};
const Carrier kTcp{"TCP", CON_TCPIP};

// ------------------------------------------------------------------------------------------------
// Result codes and identity checks

struct ConnectCase {
  const char* name;
  Carrier carrier;
  int level;
  uint8_t result;
  sim::Bytes identity;
  // Replies to the questions asked during the connect, in order. The test also requires exactly as
  // many questions as there are entries, so an empty list means that nothing may be asked.
  std::vector<UiServices::Answer> answers;
  bool connected;
  std::string error;                // lastError when not connected
  // A first entry of "*FOUND*" is a marker, not a text: the box then holds a longer message, which
  // the test checks piece by piece.
  std::vector<std::string> informs;  // texts of the message boxes, in order
  // On an adopted identity these are the device's values; in the other cases they stay "Alder4"
  // and "230".
  std::string model, version;        // the installation's model afterwards
};
// gtest finds this overload by argument lookup and prints the case's name instead of dumping the
// raw bytes of the struct.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

const std::string kModelMismatch = "Model mismatch - Modelo no correponde";

// A result code is refused up to some level and only warned about above it: result 2 is refused at
// level 3 and warned about at 4, result 3 is refused at 4 and warned about at 5. Result 0 also
// depends on the link, since level 3 is refused over TCP but warned over USB. For a foreign
// identity, level 3 refuses another model outright while level 4 asks; Yes turns model 0x50 with 2
// and 0x40 into "Rowan" "240".
const ConnectCase kConnectCases[] = {
    {"Level1OtherResultOpens", kTcp, 1, 1, Identity(kAlder4, 2, 0x30), {}, true, "", {}, "Alder4", "230"},
    {"Level3Result0OverTcpRefused", kTcp, 3, 0, Identity(kAlder4, 2, 0x30), {}, false, "MSG_ERROR_CON_ESTABLISH", {},
     "Alder4", "230"},
    {"Level1Result0OverRs485Refused", kRs485, 1, 0, Identity(kAlder4, 2, 0x30), {}, false, "MSG_ERROR_CON_ESTABLISH",
     {}, "Alder4", "230"},
    {"Level3Result0OverUsbWarnsAndOpens", kUsb, 3, 0, Identity(kAlder4, 2, 0x30), {}, true, "",
     {"WRONG devProfileer code"}, "Alder4", "230"},
    {"Level4Result0OverTcpWarnsAndOpens", kTcp, 4, 0, Identity(kAlder4, 2, 0x30), {}, true, "",
     {"WRONG devProfileer code"}, "Alder4", "230"},
    {"Level3Result2Refused", kTcp, 3, 2, Identity(kAlder4, 2, 0x30), {}, false, "MSG_ERROR_CON_ESTABLISH_L2", {},
     "Alder4", "230"},
    {"Level4Result2WarnsAndOpens", kRs485, 4, 2, Identity(kAlder4, 2, 0x30), {}, true, "",
     {"Level 3 not level 2 enabled!"}, "Alder4", "230"},
    {"Level4Result3Refused", kTcp, 4, 3, Identity(kAlder4, 2, 0x30), {}, false, "MSG_ERROR_CON_ESTABLISH_L3", {},
     "Alder4", "230"},
    {"Level5Result3WarnsAndOpens", kTcp, 5, 3, Identity(kAlder4, 2, 0x30), {}, true, "",
     {"Level 4 not level 3 enabled!"}, "Alder4", "230"},
    {"Level10NeverReadsTheResult", kTcp, 10, 0, Identity(kAlder4, 2, 0x30), {}, true, "", {}, "Alder4", "230"},
    {"Level3OtherModelRefused", kTcp, 3, 1, Identity(kRowan, 2, 0x30), {}, false, kModelMismatch, {"*FOUND*"},
     "Alder4", "230"},
    {"Level4OtherModelKeptOnNo", kTcp, 4, 1, Identity(kRowan, 2, 0x30), {UiServices::ANSWER_NO}, true, "", {},
     "Alder4", "230"},
    {"Level4OtherModelAdoptedOnYes", kUsb, 4, 1, Identity(kRowan, 2, 0x40), {UiServices::ANSWER_YES}, true, "",
     {"MSG_DLG_ASK_SAVECLOSE"}, "Rowan", "240"},
    {"Level1OtherVersionAdoptedOnYes", kTcp, 1, 1, Identity(kAlder4, 2, 0x40), {UiServices::ANSWER_YES}, true, "",
     {"MSG_DLG_ASK_SAVECLOSE"}, "Alder4", "240"},
    {"Level10OtherVersionKeptOnCancel", kTcp, 10, 1, Identity(kAlder4, 2, 0x20), {UiServices::ANSWER_CANCEL}, true,
     "", {}, "Alder4", "230"},
};

class ConnectOnDevice : public ::testing::TestWithParam<ConnectCase> {};

// Runs one table row from connect to disconnect. The device's answer and the user's replies are
// both prepared before Connect, because the questions come up while it is still running.
TEST_P(ConnectOnDevice, ResultCodeAndIdentityDecide) {
  const ConnectCase& c = GetParam();
  ConnectFixture f(c.carrier.type, c.level);
  ASSERT_TRUE(f.Ok());
  f.Answer(Establish{c.result, c.identity});
  for (UiServices::Answer a : c.answers) f.ui.QueueAnswer(a);

  const bool connected = f.s.Connect();
  EXPECT_EQ(c.connected, connected) << f.s.GetLastError();

  // The establish request went out once, with the level's access byte and the installer code
  // of the installation ("1234" in the demo model).
  const std::vector<std::string> sent = f.dev.Payloads();
  // Fatal, because the next check reads the first element.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(c.level == 10 ? "08 C0 12 34 00" : "08 40 12 34 00", sent[0]);

  std::vector<std::string> informs;
  // The scripted interface records all kinds of calls in one list, so the message boxes are
  // filtered out to compare their number and order with the row.
  for (const ScriptedUi::Call& call : f.ui.calls)
    if (call.what == "Inform") informs.push_back(call.text.ToStdString());
  if (!c.informs.empty() && c.informs[0] == "*FOUND*") {
    // The error box shows what was found and what was expected.
    ASSERT_EQ(1u, informs.size());
    // A position of 0 means the text starts with this part; what follows the device name is left
    // open.
    EXPECT_EQ(0u, informs[0].find("MSG_DLG_ASK_FOUND Device   : Rowan\r"));
    EXPECT_NE(std::string::npos, informs[0].find("\r\nMSG_DLG_ASK_EXPECTEDAlder4-230\r\n"));
    EXPECT_EQ("MSG_DLG_TIT_ERROR", f.ui.Last("Inform")->title);
    EXPECT_EQ(UiServices::KIND_ERROR, f.ui.Last("Inform")->value);
  } else {
    EXPECT_EQ(c.informs, informs);
  }
  // Catches both a question that was skipped and one that was asked without need.
  EXPECT_EQ(static_cast<int>(c.answers.size()), f.ui.Count("Ask"));
  if (!c.answers.empty()) {
    EXPECT_EQ("MSG_DLG_TIT_CONFIRM", f.ui.Last("Ask")->title);
    EXPECT_TRUE(f.ui.Last("Ask")->text.EndsWith("\r\nMSG_DLG_ASK_NOMATCH"));
  }

  CModel* model = f.s.profile.GetControlPanel();
  EXPECT_EQ(c.model, model->GetModel().ToStdString());
  EXPECT_EQ(c.version, model->GetVersio().ToStdString());
  EXPECT_EQ(connected, f.s.IsOnline());
  EXPECT_EQ(connected, f.s.link.IsConnected());
  // The busy mark and the progress dialog must be gone after a refused connect as well as after a
  // good one, so these checks stand before the early return.
  EXPECT_FALSE(f.s.IsTxOn());
  EXPECT_FALSE(f.s.progressDlg);
  EXPECT_FALSE(f.ui.ProgressActive());
  if (!connected) {
    EXPECT_EQ(c.error, f.s.GetLastError());
    return;
  }
  // The identity went into the installation's model.
  EXPECT_EQ(c.identity[0] == kRowan ? "Rowan" : "Alder4", model->GetDevice().GetId());
  // From level 4 up, leaving the session asks a question of its own. The reply is queued only now
  // so that it cannot be used up by a question from Connect.
  if (c.level >= 4) f.ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(f.s.Disconnect());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectOnDevice, ::testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------------
// Links and levels

TEST(Connect, Level5OnASerialLinkExchangesNothing) {
  for (const Carrier carrier : {kUsb, kRs485}) {
    SCOPED_TRACE(carrier.name);
    ConnectFixture f(carrier.type, 5);
    ASSERT_TRUE(f.Ok());
    // Planted so that the check after the connect proves the mode is worked out anew and not just
    // left at its default.
    f.s.firmwareMode = true;  // left by an earlier session
    ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
    EXPECT_TRUE(f.s.IsOnline());
    EXPECT_TRUE(f.dev.device.Received().empty());
    // Nothing was learnt, and the mode was decided afresh from the selection (none).
    EXPECT_EQ("FFFFFFFF", f.s.GetDevSN());
    EXPECT_FALSE(f.s.firmwareMode);
    EXPECT_EQ(5, f.ui.Last("ProgressBegin")->value);
    EXPECT_EQ("MSG_DLG_TIT_CONNECT", f.ui.Last("ProgressBegin")->title);
    f.ui.QueueAnswer(UiServices::ANSWER_YES);  // "APPLY on exit?"
    EXPECT_TRUE(f.s.Disconnect());
    // The goodbye is the only payload of the whole session, which confirms from the device's side
    // that neither the connect nor the Yes on leaving sent anything else.
    EXPECT_EQ(std::vector<std::string>{kGoodbye}, f.dev.Payloads());
  }
}

TEST(Connect, Level4OverUsbSendsTheEstablishRequestWithThreeTries) {
  ConnectFixture f(CON_USB, 4);
  ASSERT_TRUE(f.Ok());
  f.s.SetDevSN(kSessionSN);  // addressed to the device: each try waits for its acknowledgement
  // The device still receives the requests but does not respond, so each try can be counted on its
  // side.
  f.dev.device.SetSilent(true);
  EXPECT_FALSE(f.s.Connect());
  // The establish step's own code is followed directly by the engine's reason, "NO ANSWER".
  EXPECT_EQ("MSG_ERROR_CON_ESTABLISH_FAILNO ANSWER", f.s.GetLastError());
  // Three equal payloads: the same request is repeated unchanged until the tries run out.
  EXPECT_EQ((std::vector<std::string>(3, "08 40 12 34 00")), f.dev.Payloads());
  EXPECT_FALSE(f.s.IsOnline());
  EXPECT_FALSE(f.s.link.IsConnected());
  EXPECT_FALSE(f.s.progressDlg);
  EXPECT_FALSE(f.s.IsTxOn());
}

// A request to a device whose number is not known yet goes to every device and is not
// acknowledged: only the missing answer tells.
TEST(Connect, UnansweredEstablishToAnUnknownDeviceTimesOut) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  f.dev.device.SetSilent(true);
  EXPECT_FALSE(f.s.Connect());
  // Differs from the addressed case above: with no acknowledgement to wait for, the send itself
  // succeeds and the failure comes from waiting for the answer.
  EXPECT_EQ("TIMEOUT", f.s.GetLastError());
  EXPECT_FALSE(f.s.IsOnline());
  EXPECT_FALSE(f.s.link.IsConnected());
  EXPECT_EQ("FFFFFFFF", f.s.GetDevSN());
}

TEST(Connect, ProgressMaximumByLink) {
  for (const Carrier carrier : {kUsb, kRs485, kTcp}) {
    SCOPED_TRACE(carrier.name);
    ConnectFixture f(carrier.type, 1);
    ASSERT_TRUE(f.Ok());
    ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
    EXPECT_EQ(carrier.type == CON_TCPIP ? 16 : 5, f.ui.Last("ProgressBegin")->value);
    // The connect closes its dialog itself, exactly once, and does so before the session is ended.
    EXPECT_EQ(1, f.ui.Count("ProgressEnd"));
    EXPECT_TRUE(f.s.Disconnect());
  }
}

TEST(Connect, LearnsTheSerialNumberAndAddressesTheSameDeviceNextTime) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  // Learnt from the answer, kept in the installation's form (digit pairs reversed).
  EXPECT_EQ(kSessionSN, f.s.GetDevSN());
  ASSERT_TRUE(f.s.Disconnect());
  // The first request was addressed to every device; the next session's go to this one.
  const std::vector<sim::Frame> first = f.dev.device.Received();
  ASSERT_FALSE(first.empty());
  // The pair of pointers forms a range over the four serial-number bytes of the frame header. All
  // FF addresses every device.
  EXPECT_EQ("FF FF FF FF", DeviceLink::Hex({first[0].head.sn, first[0].head.sn + 4}));

  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  const std::vector<sim::Frame> all = f.dev.device.Received();
  // Valid only because the second connect has sent at least one frame; the record goes on growing
  // across sessions.
  const sim::Frame& again = all[first.size()];
  EXPECT_EQ("00 12 A3 F4", DeviceLink::Hex({again.head.sn, again.head.sn + 4}));
  EXPECT_EQ(kSessionSN, f.s.GetDevSN());
  EXPECT_TRUE(f.s.Disconnect());
}

TEST(Connect, SerialNumberOfTheInstallationIsKept) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  // Set before the first connect, so even the very first request carries the device's number
  // instead of the address for all.
  f.s.SetDevSN(kSessionSN);
  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  const sim::Frame first = f.dev.device.Received().at(0);
  EXPECT_EQ("00 12 A3 F4", DeviceLink::Hex({first.head.sn, first.head.sn + 4}));
  EXPECT_EQ(kSessionSN, f.s.GetDevSN());
  EXPECT_TRUE(f.s.Disconnect());
}

TEST(Connect, NewOrClosedInstallationForgetsTheDevice) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  ASSERT_TRUE(f.s.Disconnect());
  ASSERT_EQ(kSessionSN, f.s.GetDevSN());

  ASSERT_TRUE(f.s.NewInstal("Alder4", "230", nullptr)) << f.s.GetLastError();
  EXPECT_EQ("FFFFFFFF", f.s.GetDevSN());
  // The new installation is given its connection settings again before it connects.
  f.UseLink(CON_TCPIP);
  // Marks where the next session's frames begin, since the record still holds those of the first
  // session.
  const size_t before = f.dev.device.Received().size();
  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  const sim::Frame first = f.dev.device.Received().at(before);
  EXPECT_EQ("FF FF FF FF", DeviceLink::Hex({first.head.sn, first.head.sn + 4}));  // addressed to no one in particular
  ASSERT_TRUE(f.s.Disconnect());

  EXPECT_EQ(kSessionSN, f.s.GetDevSN());  // learnt again
  f.s.CloseProfile();
  EXPECT_EQ("FFFFFFFF", f.s.GetDevSN());
}

TEST(Connect, WhileOnlineIsTrueWithoutAnyExchange) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  ASSERT_TRUE(f.s.Connect());
  // Both the frames at the device and the dialogs are counted, so a second connect that silently
  // repeated the establish request or flashed a dialog would be noticed.
  const size_t sent = f.dev.device.Received().size();
  const int dialogs = f.ui.Count("ProgressBegin");
  EXPECT_TRUE(f.s.Connect());
  EXPECT_EQ(sent, f.dev.device.Received().size());
  EXPECT_EQ(dialogs, f.ui.Count("ProgressBegin"));
  EXPECT_TRUE(f.s.Disconnect());
}

TEST(Connect, AfterTheBudgetRanOutTheNextConnectReusesTheOpenLink) {
  for (const Carrier carrier : {kUsb, kTcp}) {
    SCOPED_TRACE(carrier.name);
    ConnectFixture f(carrier.type, 1);
    ASSERT_TRUE(f.Ok());
    ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
    // The budget tolerates 8 points. 6 is still within it, and 3 more make 9, which ends the
    // session without closing the link.
    ASSERT_FALSE(f.s.TooMuchError(6));
    ASSERT_TRUE(f.s.TooMuchError(3));
    EXPECT_FALSE(f.s.IsOnline());
    EXPECT_TRUE(f.s.link.IsConnected());
    ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
    EXPECT_TRUE(f.s.IsOnline());
    // One request from each connect and no goodbye between them: running out of budget says
    // nothing to the device.
    EXPECT_EQ((std::vector<std::string>(2, "08 40 12 34 00")), f.dev.Payloads());
    EXPECT_EQ(0, f.s.engine->errorPoints.load());  // the good send reset the budget
    EXPECT_TRUE(f.s.Disconnect());
  }
}

TEST(Connect, ApplyPendingIsClearedByEveryConnect) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  // Set by hand to stand for a change left over from earlier work.
  f.s.applyPending = true;
  ASSERT_TRUE(f.s.Connect());
  EXPECT_FALSE(f.s.applyPending);
  EXPECT_TRUE(f.s.Disconnect());
  EXPECT_EQ((std::vector<std::string>{"08 40 12 34 00", kGoodbye}), f.dev.Payloads());
}

// ------------------------------------------------------------------------------------------------
// Firmware mode

TEST(Connect, FirmwareModeFollowsTheSelectedNodeAndAdoptsAnotherModelWithoutAsking) {
  ConnectFixture f(CON_TCPIP, 4);
  ASSERT_TRUE(f.Ok());
  CModel* model = f.s.profile.GetControlPanel();
  CFlashFileGr* firmware = model->GetFlashFileGrById("Update Firmware");
  ASSERT_NE(nullptr, firmware) << "the demo model has a firmware flash group";
  const TreeItemId root = f.tree.NewItem(TreeItemId());
  const TreeItemId item = f.tree.NewItem(root);
  // The tree registry ties a node to the object behind it. The root stands for the model and its
  // child for the firmware group, so the selection alone switches the mode between the two
  // connects.
  f.s.treeReg.Add(root, model);
  f.s.treeReg.Add(item, firmware);
  f.tree.selection = item;
  // Another model at level 4 would normally bring up a question. No reply is queued, and the count
  // of questions below shows that none was needed.
  f.Answer(Establish{1, Identity(kRowan, 2, 0x30)});

  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  EXPECT_TRUE(f.s.firmwareMode);
  EXPECT_EQ(0, f.ui.Count("Ask"));
  EXPECT_EQ("MSG_DLG_ASK_SAVECLOSE", f.ui.Last("Inform")->text);
  EXPECT_EQ("Rowan", model->GetModel());
  // Leaving in firmware mode asks nothing either.
  EXPECT_TRUE(f.s.Disconnect());
  EXPECT_EQ(0, f.ui.Count("Ask"));

  // Another selection: the next connect is not in firmware mode, and another version is asked.
  f.tree.selection = root;
  // The installation became "Rowan" "230" in the first part, so now only the version differs.
  f.Answer(Establish{1, Identity(kRowan, 2, 0x40)});
  f.ui.QueueAnswer(UiServices::ANSWER_NO);
  ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
  EXPECT_FALSE(f.s.firmwareMode);
  EXPECT_EQ(1, f.ui.Count("Ask"));
  f.ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(f.s.Disconnect());
}

// ------------------------------------------------------------------------------------------------
// Failures before the exchange

TEST(Connect, WithoutAnInstallationIsRefused) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  ASSERT_TRUE(s.Init());
  EXPECT_FALSE(s.Connect());
  EXPECT_EQ("MSG_ERROR_CON_PANEL", s.GetLastError());
  // The refusal comes before the progress dialog is opened, so there is nothing to take down
  // again.
  EXPECT_EQ(0, ui.Count("ProgressBegin"));
}

TEST(Connect, IncompleteSettingsAreRefused) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  // An empty host and port 0 make the TCP settings incomplete, which isToCfgConnection reports
  // before any connect is tried.
  f.s.SetConnectionParams(CON_TCPIP, 0, "", false, false, "", 0, "", 0);
  EXPECT_TRUE(f.s.isToCfgConnection());
  EXPECT_FALSE(f.s.Connect());
  EXPECT_EQ("MSG_ERROR_CON_PARAMS", f.s.GetLastError());
  EXPECT_EQ(0, f.ui.Count("ProgressBegin"));
  EXPECT_TRUE(f.dev.device.Received().empty());
}

TEST(Connect, UnknownConnectionTypeIsRefused) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  // A type that is not known is refused when it is set, not later at the connect.
  EXPECT_FALSE(s.SetConnectionParams(7, 0, "", false, false, "h", 1, "", 0));
  EXPECT_EQ("MSG_ERROR_CON_TYPE", s.GetLastError());
  EXPECT_TRUE(s.SetConnectionParams(CON_TCPIP, 0, "", false, false, "10.1.2.3", 4001, "", 0));
  EXPECT_EQ(CON_TCPIP, s.profile.GetDataObj()->getconType());
  EXPECT_EQ("10.1.2.3", s.profile.GetDataObj()->gethost());
  EXPECT_EQ(4001, s.profile.GetDataObj()->getport());
  // The type is kept twice, in the installation's data and in the configuration, and the two have
  // to agree.
  EXPECT_EQ(CON_TCPIP, s.config.GetConnectionType());
}

TEST(Connect, LinkThatDoesNotOpenIsReportedWithTheTransportsText) {
  ConnectFixture f(CON_USB, 1);
  ASSERT_TRUE(f.Ok());
  f.s.config.SetParamConexio("portcom", "42");  // no such port
  EXPECT_FALSE(f.s.Connect());
  // Three parts are joined without separators: the connect step, the transport's code and the port
  // name. Only the start is compared, so the transport may add more text after it.
  EXPECT_EQ(0u, f.s.GetLastError().find("MSG_ERROR_CON_STARTMSG_ERROR_SERIAL_NOTFOUNDCOM42")) << f.s.GetLastError();
  EXPECT_FALSE(f.s.IsOnline());
  EXPECT_FALSE(f.s.IsTxOn());
  EXPECT_FALSE(f.s.progressDlg);
  EXPECT_FALSE(f.ui.ProgressActive());
  EXPECT_TRUE(f.dev.device.Received().empty());
}

// Each failing connect names its own cause; the text of an earlier failure never stands in.
TEST(Connect, EveryFailureSaysItsOwnCause) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"EstablishAnswerWithoutData",
       [&] {
         f.s.SetConnectionParams(CON_TCPIP, 0, "", false, false, "127.0.0.1", f.dev.port, "", 0);
         // Replaces the device's handling of the establish request with an answer that is well
         // formed but carries no data. The handler stays installed for the next case, which fails
         // before it reaches the device.
         f.dev.device.SetHandler(0x60, [](sim::SimDevice& d, const sim::Frame& req, sim::Reply& r) {
           r.frames.push_back(d.BuildAnswer(0x60 | sim::kCrcFlag, {}, req));
         });
       },
       "MSG_ERROR_CON_ESTABLISH_EMPTY"},
      {"UnknownHost",
       [&] { f.s.SetConnectionParams(CON_TCPIP, 0, "", false, false, "no-such-host.invalid", 4000, "", 0); },
       "MSG_ERROR_CON_STARTMSG_ERROR_TCP_UNKNOWNHOSTno-such-host.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the whole text afterwards shows that the old one was replaced, neither kept nor
    // extended.
    f.s.lastError = "an earlier operation's text";
    c.arrange();
    EXPECT_FALSE(f.s.Connect());
    EXPECT_EQ(c.error, f.s.GetLastError());
    EXPECT_FALSE(f.s.IsOnline());
    EXPECT_FALSE(f.s.link.IsConnected());
  }
}

TEST(Connect, CancelAtTheEstablishStepClosesTheLink) {
  ConnectFixture f(CON_USB, 1);
  ASSERT_TRUE(f.Ok());
  f.ui.CancelProgressAt(1);
  EXPECT_FALSE(f.s.Connect());
  EXPECT_EQ("MSG_ERROR_USER_ABORT", f.s.GetLastError());
  // The cancel takes effect before the establish request is sent, so the device has seen nothing
  // at all.
  EXPECT_TRUE(f.dev.device.Received().empty());
  EXPECT_FALSE(f.s.IsOnline());
  EXPECT_FALSE(f.s.link.IsConnected());
  EXPECT_FALSE(f.s.progressDlg);
}

// A connect talks to the device with the GUI running meanwhile: it holds the exchange mark for
// its whole run. One that fails after the link opened leaves no session started on the closed
// link (the bridges ask the engine whether one is before they start), and the next connect opens
// as the first would have.
TEST(Connect, HoldsTheExchangeMarkAndAFailureLeavesNoSessionStarted) {
  struct Case {
    const char* name;
    int type;
    int level;
    std::function<void(ConnectFixture&)> arrange;
    bool connects;
  };
  const Case cases[] = {
      {"Opens", CON_TCPIP, 1, [](ConnectFixture&) {}, true},
      {"CancelledAtTheEstablishStep", CON_USB, 1, [](ConnectFixture& f) { f.ui.CancelProgressAt(1); }, false},
      {"EstablishRefused", CON_TCPIP, 3, [](ConnectFixture& f) { f.Answer({2, Identity(kAlder4, 2, 0x30)}); }, false},
      {"EstablishNotAcknowledged", CON_RS485, 1,
       [](ConnectFixture& f) {
         // With a known number the request is acknowledged, so the three refusals use up the
         // connect's three tries. None is left over for the repeat connect further down.
         f.s.SetDevSN(kSessionSN);
         f.dev.device.NakNext(3);
       },
       false},
      {"OtherModel", CON_TCPIP, 3, [](ConnectFixture& f) { f.Answer({1, Identity(kRowan, 2, 0x30)}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectFixture f(c.type, c.level);
    ASSERT_TRUE(f.Ok());
    c.arrange(f);
    int up = 0, down = 0;
    // Called whenever the session lets the GUI run. It adds one to either counter depending on the
    // mark, so a single gap in the mark shows up in "down".
    f.ui.onIdle = [&] { ++(f.s.IsExchangeRunning() ? up : down); };
    EXPECT_EQ(c.connects, f.s.Connect()) << f.s.GetLastError();
    // Removed before anything else runs, because Disconnect may let the GUI run too. The hook also
    // refers to the two local counters, which are destroyed before the fixture.
    f.ui.onIdle = nullptr;
    EXPECT_EQ(0, down) << "the GUI ran while the connect talked to the device without the mark";
    // Guards against an empty proof: with no GUI turn at all, "down" would be 0 as well.
    EXPECT_GT(up, 0);
    EXPECT_FALSE(f.s.IsExchangeRunning());
    EXPECT_EQ(c.connects, f.s.engine->IsOnline());
    EXPECT_EQ(c.connects, f.s.link.IsConnected());
    if (!c.connects) {
      // Puts back the default answer, so the repeat connect meets an ordinary device and only
      // leftovers of the failure could stop it.
      f.Answer(Establish());
      ASSERT_TRUE(f.s.Connect()) << f.s.GetLastError();
      EXPECT_TRUE(f.s.engine->IsOnline());
    }
    EXPECT_TRUE(f.s.Disconnect());
  }
}

TEST(Connect, AskReceiveProgShowsTheIdentityWhateverTheAnswer) {
  ConnectFixture f(CON_TCPIP, 1);
  ASSERT_TRUE(f.Ok());
  ASSERT_TRUE(f.s.Connect());
  // AskReceiveProg returns true even on No, so its result does not tell what the user chose.
  f.ui.QueueAnswer(UiServices::ANSWER_NO);
  EXPECT_TRUE(f.s.AskReceiveProg());
  EXPECT_EQ("MSG_DLG_TIT_CONFIRM", f.ui.Last("Ask")->title);
  EXPECT_TRUE(f.ui.Last("Ask")->text.StartsWith("MSG_DLG_CON_CONNECTED:\rDevice   : Alder4\r"));
  EXPECT_TRUE(f.ui.Last("Ask")->text.EndsWith("\n\r\n"));
  EXPECT_TRUE(f.s.Disconnect());
}

}  // namespace
