// The cloud device browser against a local TLS server that serves a scripted cloud account:
// paging, search by alias, the group filter, the columns, opening a device, answers that are
// broken or too long, servers that cannot be trusted or never answer, and the ways out.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/DialogExpect.h"
#include "core/Cipher.h"
#include "gateways/CloudDialog.h"
#include "model/CommaLocale.h"
#include "platform/Json.h"
#include "platform/gui/LcdWindow.h"
#include "platform/gui/SpeedButton.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/tls-test-server/CloudScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

constexpr const char* kUser = "owner@example.com";
// The quote inside the password makes each request depend on correct JSON escaping: the tests
// compare the "pass" member read back from the request with this exact text. The part before the
// quote, "s3cr", is what the leak test searches for, as escaping leaves it unchanged.
constexpr const char* kPass = "s3cr\"et";

// Hands the click straight to the control's event handler, so the handler has run by the time this
// returns and a test can check its effects on the next line. wxSpeedButton is told apart by its
// class because it gets a different event type from an ordinary button.
void Press(wxWindow* control) {
  const bool speed = dynamic_cast<wxSpeedButton*>(control) != nullptr;
  wxCommandEvent click(speed ? wxEVT_COMMAND_LEFT_CLICK : wxEVT_BUTTON, control->GetId());
  click.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(click);
}

// A test calls Serve and then Open, in that order, because Open reads the running server's port.
// Replies queued with Push are used before the account's default reply, so a test can script one
// odd answer and then go on normally.
class CloudDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"})); }
  static void TearDownTestSuite() { delete pki_; }

  void SetUp() override {
    // The authority's certificate has to be in the folder before Open, which hands that folder to
    // the dialog and sends the first request at once.
    ASSERT_TRUE(CipherTextToFile(pki_->caCertPem, dir_.file("qrb.zpy")));
    main_ = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(300, 200));
    main_->Show();
  }
  void TearDown() override {
    if (server_) server_->Stop();
    // A request the user abandoned ends on its own once the server is gone.
    EXPECT_TRUE(guitest::PumpUntil([] { return CloudDialog::RequestsRunning() == 0; }, 15000));
    // Null here means that no dialog was opened or that the test destroyed it itself. This comes
    // after the wait above, so no request is still running when its dialog goes.
    if (dlg_) dlg_->Destroy();
    main_->Destroy();
    // Destroy only schedules a top-level window for deletion; pumping events lets the deletion
    // happen before the next test.
    guitest::Pump(10);
  }

  // Replaces any earlier server, so Open or SetParams has to be called again afterwards to pass on
  // the new port.
  void Serve(const tlstest::CloudAccount& account, const tlstest::Pki& pki) {
    server_ = std::make_unique<tlstest::Server>(pki);
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
    server_->SetDefault(account.AsReply());
  }
  void Serve(const tlstest::CloudAccount& account) { Serve(account, *pki_); }

  // A negative port stands for the running server's own port, while 0 and too large numbers pass
  // through unchanged so that their refusal can be tested. The previous dialog is not destroyed
  // here: a test that opens several must destroy each one and clear dlg_.
  CloudDialog* Open(int count, int port = -1, const wxString& server = "127.0.0.1") {
    dlg_ = new CloudDialog(main_, -1);
    dlg_->SetCertFolder(dir_.path());
    // This already sends the first list request, and the rows are filled when it returns. The
    // dialog keeps the pointer to firmware_ and writes through it later, when a device is opened.
    dlg_->SetParams(kUser, wxString::FromUTF8(kPass), count, server, port >= 0 ? port : server_->Port(), &firmware_);
    return dlg_;
  }

  // The members of every request the server got, in order.
  std::vector<std::map<std::string, std::string>> Requests() {
    std::vector<std::map<std::string, std::string>> out;
    for (const std::string& r : server_->Received()) out.push_back(tlstest::CloudAccount::RequestMembers(r));
    return out;
  }
  std::map<std::string, std::string> LastRequest() {
    auto all = Requests();
    // With no request yet, the empty map makes a member read as "", so the comparison fails
    // instead of back() being called on an empty vector.
    return all.empty() ? std::map<std::string, std::string>() : all.back();
  }
  wxString Cell(long row, int column) { return dlg_->GetList()->GetItemText(row, column); }
  int Rows() { return dlg_->GetList()->GetItemCount(); }

  static tlstest::Pki* pki_;
  TempDir dir_;
  ScriptedUi ui_;
  std::unique_ptr<tlstest::Server> server_;
  wxFrame* main_ = nullptr;
  CloudDialog* dlg_ = nullptr;
  wxString firmware_;
};

tlstest::Pki* CloudDialogTest::pki_ = nullptr;

TEST_F(CloudDialogTest, PagesByTenWithinTheDeviceCount) {
  struct Step {
    char button;  // '>' or '<'
    int index;    // the page index afterwards
    int rows;
  };
  // Forward moves on only while the next index is below the device count. With 25 devices it goes
  // 0, 10, 20 and then stays, since 30 is past the end; with 10 devices it stays at 0. Back stops
  // at 0.
  struct Case {
    int devices;
    std::vector<Step> steps;
  } cases[] = {
      {25, {{'>', 10, 10}, {'>', 20, 5}, {'>', 20, 5}, {'<', 10, 10}, {'<', 0, 10}, {'<', 0, 10}}},
      {10, {{'>', 0, 10}, {'<', 0, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    Serve(tlstest::CloudAccount::Generated(c.devices));
    Open(c.devices);
    ASSERT_EQ(Rows(), 10);
    // The list request: the account, the page, the group box.
    auto first = LastRequest();
    EXPECT_EQ(first["Op"], "get");
    EXPECT_EQ(first["Login"], kUser);
    EXPECT_EQ(first["pass"], kPass);
    EXPECT_EQ(first["indx"], "0");
    EXPECT_EQ(first["group"], "");
    EXPECT_EQ(dlg_->GetIndexCounter()->GetValue(), "0");
    EXPECT_EQ(dlg_->GetCountCounter()->GetValue(), wxString::Format("%d", c.devices));
    // The array's last device on top.
    EXPECT_EQ(Cell(0, 0), "0A0B0009");
    EXPECT_EQ(Cell(9, 0), "0A0B0000");
    for (const Step& s : c.steps) {
      const size_t before = server_->Received().size();
      Press(s.button == '>' ? static_cast<wxWindow*>(dlg_->GetForwardButton())
                            : static_cast<wxWindow*>(dlg_->GetBackButton()));
      ASSERT_EQ(server_->Received().size(), before + 1) << "every press asks again";
      EXPECT_EQ(dlg_->GetPageIndex(), s.index);
      EXPECT_EQ(LastRequest()["indx"], std::to_string(s.index));
      EXPECT_EQ(dlg_->GetIndexCounter()->GetValue(), wxString::Format("%d", s.index));
      EXPECT_EQ(Rows(), s.rows);
      // The bottom row is the page's first device, its number in hex: index 20 gives "0A0B0014",
      // in row 4 of the five rows.
      EXPECT_EQ(Cell(Rows() - 1, 0), wxString::Format("0A0B%04X", s.index));
    }
    EXPECT_EQ(ui_.Count("Inform"), 0) << (ui_.Last("Inform") ? ui_.Last("Inform")->text : wxString());
    dlg_->Destroy();
    // Cleared so that TearDown does not destroy the dialog a second time.
    dlg_ = nullptr;
    server_->Stop();
  }
}

TEST_F(CloudDialogTest, FindsByAliasAndFiltersByGroup) {
  Serve(tlstest::CloudAccount::Generated(25));
  Open(25);
  // Leaves page 0 first; otherwise the later check that a search keeps the page would pass even if
  // the search reset it.
  Press(dlg_->GetForwardButton());
  ASSERT_EQ(dlg_->GetPageIndex(), 10);

  dlg_->GetAliasBox()->ChangeValue("device 2");
  Press(dlg_->GetFindButton());
  auto find = LastRequest();
  EXPECT_EQ(find["Op"], "find");
  EXPECT_EQ(find["devName"], "device 2");
  EXPECT_EQ(find["pass"], kPass);
  // Counted rather than read, because reading a missing member through [] would give "" and hide
  // the difference between missing and empty.
  EXPECT_EQ(find.count("indx"), 0u);
  // "Device 2" and "Device 20" to "Device 24"; the page and its counter stay.
  ASSERT_EQ(Rows(), 6);
  EXPECT_EQ(Cell(5, 1), "Device 2");
  EXPECT_EQ(dlg_->GetPageIndex(), 10);
  EXPECT_EQ(dlg_->GetIndexCounter()->GetValue(), "10");

  // The group box narrows the next list request.
  dlg_->GetGroupBox()->ChangeValue("B");
  Press(dlg_->GetBackButton());
  auto get = LastRequest();
  EXPECT_EQ(get["group"], "B");
  EXPECT_EQ(get["indx"], "0");
  ASSERT_EQ(Rows(), 10);
  for (int r = 0; r < Rows(); ++r) EXPECT_EQ(Cell(r, 2), "B") << r;
}

// Text columns show a null or missing member as "null" (an entry without "name" shows "null"
// under Alias); the FW, Batt and Ext power columns stay empty without their members.
TEST_F(CloudDialogTest, ColumnsShowMembersAsTextAndNullOrMissingOnesAsNull) {
  tlstest::CloudAccount account;
  Serve(account);
  // Queued before Open, so that the dialog's very first list request gets this answer.
  server_->Push(tlstest::Reply::Text(
      "{\"devices\":[{\"SN\":\"X1\",\"name\":null,\"tdevice\":\"7A\",\"fwh\":2,\"fwl\":66,\"levelBatt\":3.6,"
      "\"levelAc\":230.1,\"lastEvent\":{\"receivedAtHR\":\"2026-02-03 10:11\",\"event\":\"E130\",\"zone\":4}},"
      "{\"SN\":\"X2\",\"group\":true,\"tdevice\":64,\"fwh\":1,\"levelBatt\":230.1,\"levelAc\":12.5},"
      "{\"SN\":\"X3\",\"tdevice\":0.25,\"fwh\":1,\"fwl\":5}]}"));
  Open(3);
  ASSERT_EQ(Rows(), 3);
  // Rows run in reverse order of the answer. Firmware is fwh followed by fwl as two hex digits: 2
  // and 66 (0x42) give "242", 1 and 5 give "105", and X2 without fwl stays empty. The same 230.1
  // reads "230.100000" under Batt but "230.100006" under Ext power, whose value goes through
  // single precision.
  struct Row {
    const char* cells[9];
  } expected[] = {
      {{"X3", "null", "null", "null", "null", "0.25", "105", "", ""}},
      {{"X2", "null", "true", "null", "null", "64", "", "230.100000", "12.500000"}},
      {{"X1", "null", "null", "2026-02-03 10:11", "E130", "7A", "242", "3.600000", "230.100006"}},
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(Cell(r, c), expected[r].cells[c]) << "row " << r << " column " << c;

  // Levels and reals are written with a decimal point whatever the locale.
  CommaLocale comma;
  std::string why;
  // A machine without a usable comma locale skips only the two checks below; the cell checks above
  // have already run.
  if (!comma.Activate(&why)) GTEST_SKIP() << why;
  EXPECT_EQ(CloudDialog::LevelText(3.6), "3.600000");
  EXPECT_EQ(CloudDialog::MemberText(wxJSONValue(0.25)), "0.25");
}

TEST_F(CloudDialogTest, OpeningADeviceGivesItsRecordAndFirmware) {
  tlstest::CloudAccount account = tlstest::CloudAccount::Generated(3);
  account.devices[1].fwl = 0x42;
  account.records["0A0B0001"] = "{\"SN\":\"0A0B0001\",\"tdevice\":64,\"dades\":{\"name\":\"Caf\\u00e9\"}}";
  Serve(account);
  Open(3);
  ASSERT_EQ(Rows(), 3);
  // Rows: 0A0B0002, 0A0B0001, 0A0B0000.
  dlg_->GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Press(dlg_->GetOpenButton());
  EXPECT_EQ(dlg_->GetReturnCode(), wxID_OK);
  EXPECT_EQ(LastRequest()["Op"], "open");
  EXPECT_EQ(LastRequest()["SN"], "0A0B0001");
  // The opened record holds no firmware members, so this value comes from the selected device's
  // list entry.
  EXPECT_EQ(firmware_, "242");
  EXPECT_EQ(dlg_->GetJSONDev(), wxString::FromUTF8("{\"SN\":\"0A0B0001\",\"tdevice\":64,\"dades\":{\"name\":\"Caf\\u00e9\"}}"));
}

TEST_F(CloudDialogTest, OpenWithoutASelectionSendsAnEmptySerialAndAFailedOpenEndsWithClose) {
  Serve(tlstest::CloudAccount::Generated(2));
  Open(2);
  // Filled beforehand, so that finding it empty later proves the dialog cleared it.
  firmware_ = "kept?";
  server_->Push(tlstest::Reply::CloseNow());  // the open gets no answer
  Press(dlg_->GetOpenButton());
  EXPECT_EQ(LastRequest()["SN"], "");
  EXPECT_EQ(firmware_, "");
  EXPECT_EQ(dlg_->GetReturnCode(), wxID_CLOSE);
  EXPECT_EQ(dlg_->GetJSONDev(), "");
  const ScriptedUi::Call* box = ui_.Last("Inform");
  ASSERT_NE(box, nullptr) << "the failure says why";
  EXPECT_TRUE(box->text.StartsWith("The request to the cloud server failed")) << box->text;
}

TEST_F(CloudDialogTest, BrokenOrOverlongAnswersKeepTheRows) {
  Serve(tlstest::CloudAccount::Generated(25));
  Open(25);
  ASSERT_EQ(Rows(), 10);
  // The second answer is valid JSON made longer than the list buffer by spaces alone, so only its
  // length can be at fault.
  struct Case {
    const char* name;
    std::string answer;
    const char* says;
  } cases[] = {
      {"syntax error", "{\"devices\":[{\"SN\":\"Z1\",}", "could not be read"},
      {"fills the buffer", "{\"devices\":[" + std::string(CloudDialog::kListCapacity, ' ') + "]}", "cut short"},
  };
  for (const Case& c : cases) {
    server_->Push(tlstest::Reply::Text(c.answer));
    Press(dlg_->GetForwardButton());
    EXPECT_EQ(Rows(), 10) << c.name;
    EXPECT_EQ(Cell(0, 0), "0A0B0009") << c.name;
    const ScriptedUi::Call* box = ui_.Last("Inform");
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_TRUE(box->text.Contains(c.says)) << c.name << ": " << box->text;
    // The counter shows the page asked for.
    EXPECT_EQ(dlg_->GetIndexCounter()->GetValue(), wxString::Format("%d", dlg_->GetPageIndex())) << c.name;
  }
  // An answer without "devices" empties the list.
  server_->Push(tlstest::Reply::Text("{\"result\":\"none\"}"));
  Press(dlg_->GetBackButton());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(CloudDialogTest, UntrustedAndSilentServersLeaveTheDialogUsable) {
  // A server whose certificate another authority signed: refused, and the password never sent.
  const tlstest::Pki stranger = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  Serve(tlstest::CloudAccount::Generated(25), stranger);
  Open(25);
  EXPECT_EQ(Rows(), 0);
  const ScriptedUi::Call* box = ui_.Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text.StartsWith("The request to the cloud server failed: ")) << box->text;
  for (const std::string& r : server_->Received()) EXPECT_EQ(r.find("pass"), std::string::npos);
  server_->Stop();

  // The right server: the same dialog lists the devices.
  Serve(tlstest::CloudAccount::Generated(25));
  dlg_->SetParams(kUser, wxString::FromUTF8(kPass), 25, "127.0.0.1", server_->Port(), &firmware_);
  ASSERT_EQ(Rows(), 10);

  // A server that never answers: the window keeps running under the progress dialog, and its
  // Cancel gives the dialog back at once with the rows as they were and nothing to say.
  server_->Push(tlstest::Reply::Silent());
  // Cancels at the third progress step, which is why at least three yields are expected below.
  ui_.CancelProgressAt(3);
  const int informs = ui_.Count("Inform");
  const int yields = ui_.yields;
  Press(dlg_->GetForwardButton());
  EXPECT_EQ(ui_.Count("Inform"), informs);
  EXPECT_GE(ui_.yields - yields, 3) << "the GUI ran while it waited";
  EXPECT_EQ(ui_.Count("ProgressBegin"), ui_.Count("ProgressEnd"));
  EXPECT_EQ(Rows(), 10);
  EXPECT_EQ(Cell(0, 0), "0A0B0009");
  // The next request works while the abandoned one still waits.
  Press(dlg_->GetForwardButton());
  // Five rows mean index 20: the cancelled press had already moved the page from 0 to 10, and this
  // one moves it on to devices 20 to 24.
  EXPECT_EQ(Rows(), 5);
}

TEST_F(CloudDialogTest, UnusablePortOrServerIsRefusedWithoutConnecting) {
  Serve(tlstest::CloudAccount::Generated(5));
  // 70000 would turn into 4464 if it were cut to 16 bits, so it has to be refused before that. In
  // the last case -1 becomes the server's real port, which leaves the empty server name as the
  // only fault.
  struct Case {
    int port;
    const char* server;
    const char* says;
  } cases[] = {{0, "127.0.0.1", "port 0"}, {70000, "127.0.0.1", "port 70000"}, {-1, "", "No cloud server"}};
  for (const Case& c : cases) {
    Open(5, c.port, c.server);
    const ScriptedUi::Call* box = ui_.Last("Inform");
    ASSERT_NE(box, nullptr) << c.says;
    EXPECT_TRUE(box->text.Contains(c.says)) << box->text;
    EXPECT_EQ(ui_.Count("ProgressBegin"), 0);
    dlg_->Destroy();
    dlg_ = nullptr;
  }
  EXPECT_EQ(server_->Accepted(), 0);
}

TEST_F(CloudDialogTest, ExitCloseBoxAndEscapeCancelAndOpenNothing) {
  Serve(tlstest::CloudAccount::Generated(12));
  enum How { EXIT, CLOSE_BOX, ESCAPE };
  for (How how : {EXIT, CLOSE_BOX, ESCAPE}) {
    Open(12);
    // Taken after Open, so the first list request is not counted and any further one would come
    // from leaving the dialog.
    const size_t requests = server_->Received().size();
    int result = guitest::RunModal(*dlg_, [&](wxDialog&) {
      if (how == EXIT) Press(dlg_->GetExitButton());
      if (how == CLOSE_BOX) dlg_->Close();
      if (how == ESCAPE) {
        // Escape is pressed with the focus on the list, so the key has to work from a child
        // control too; the pump lets the focus change take effect first.
        dlg_->GetList()->SetFocus();
        guitest::Pump(50);
        guitest::PressKey(WXK_ESCAPE);
      }
    });
    EXPECT_EQ(result, wxID_CANCEL) << how;
    EXPECT_EQ(dlg_->GetJSONDev(), "") << how;
    EXPECT_EQ(server_->Received().size(), requests) << how;
    dlg_->Destroy();
    dlg_ = nullptr;
  }
}

TEST_F(CloudDialogTest, ThePasswordIsNeverLoggedOrShown) {
  LogCapture log;
  Serve(tlstest::CloudAccount::Generated(12));
  // A broken answer to the first request brings the error message into the search as well as the
  // normal path.
  server_->Push(tlstest::Reply::Text("not json"));
  Open(12);
  Press(dlg_->GetForwardButton());
  // Proves that the password really was sent; without this the searches below could pass for lack
  // of anything to find.
  EXPECT_EQ(LastRequest()["pass"], kPass);
  EXPECT_EQ(log.Text().find("s3cr"), std::string::npos) << log.Text();
  for (const ScriptedUi::Call& c : ui_.calls) EXPECT_EQ(c.text.Find("s3cr"), wxNOT_FOUND) << c.text;
}

TEST_F(CloudDialogTest, Screenshot) {
  Serve(tlstest::CloudAccount::Generated(25));
  Open(25);
  dlg_->GetGroupBox()->ChangeValue("A");
  dlg_->GetList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  guitest::RunModal(*dlg_, [&](wxDialog&) {
    EXPECT_EQ(dlg_->GetClientSize().x, 750);
    EXPECT_FALSE(guitest::SaveScreenshot(dlg_, "cloud-device-browser").empty());
    // Ends the modal loop, without which RunModal would not return.
    Press(dlg_->GetExitButton());
  });
}

}  // namespace
