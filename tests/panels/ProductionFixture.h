// The production line for the verification panel's tests: a session controller online with the
// simulated device serving the production test board (tests/fixtures/model/Prodboard-100.xml),
// the production server (the local TLS test server, whose CA the fixture enciphers into the
// certificate store), the label printer (the fake printer on a loopback port), a user logged in,
// and the panel in a frame under Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Cipher.h"
#include "core/Language.h"
#include "core/SiteSettings.h"
#include "link/Logger.h"
#include "link/ProtocolQLAP.h"
#include "model/Model.h"
#include "platform/ExeDir.h"
#include "panels/PanelVerify.h"
#include "platform/Json.h"
#include "session/SessionFixture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/fakeprinter/FakePrinter.h"
#include "tools/simdevice/SimBoard.h"
#include "tools/tls-test-server/ProductionScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

// The scripted seam, telling the test about each question, prompt and message as it comes (an
// operator acting on what the panel asked), and keeping the text each prompt was pre-filled with.
class LineUi : public RealTimeUi {
 public:
  std::function<void(const Call&)> onCall;
  std::vector<wxString> promptDefaults;

  Answer Ask(const wxString& text, const wxString& title, bool withCancel) override {
    const Answer a = RealTimeUi::Ask(text, title, withCancel);
    Tell();
    return a;
  }
  void Inform(const wxString& text, const wxString& title, Kind kind) override {
    RealTimeUi::Inform(text, title, kind);
    Tell();
  }
  bool PromptText(const wxString& text, const wxString& title, wxString& value, bool password) override {
    promptDefaults.push_back(value);
    const bool ok = RealTimeUi::PromptText(text, title, value, password);
    Tell();
    return ok;
  }

  // The texts of the messages shown, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
      if (c.what == "Inform") out.push_back(std::string(c.text.ToUTF8()));
    return out;
  }
  int CountAsked(const wxString& text) const {
    int n = 0;
    for (const Call& c : calls)
      if (c.what == "Ask" && c.text == text) ++n;
    return n;
  }

 private:
  void Tell() {
    if (onCall && !calls.empty()) onCall(calls.back());
  }
};

// Everything the session writes to its log pane.
class LogText : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const auto& l : lines) text += l.Text() + "\n";
  }
  void RemoveFront(size_t) override {}
  wxString text;
};

class ProductionLine : public ::testing::Test {
 protected:
  static constexpr const char* kLot = "LOT-7";
  static constexpr const char* kVoltage = "13.82";
  static constexpr const char* kBoardVersion = "4";

  static void SetUpTestSuite() { pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"})); }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    guitest::Pump(20);
    s.online = false;  // no goodbye: the tests end their sessions by dropping the link
  }

  // Everything up, the user logged in with the password; false when a part could not start.
  void Open(const char* user, const char* pass, int expectLevel) {
    SetSiteSettings(SiteSettings::Defaults());
    ui.calls.clear();  // what the controller said while it was made
    ASSERT_TRUE(lang.Load(wxString::FromUTF8(platform::ExecutableDir() + "/lang.xml")));
    s.lang = &lang;
    ASSERT_TRUE(dev.Open(CON_TCPIP));
    ASSERT_TRUE(sim::ProductionBoard::Load(dev.device, sim::ProductionBoard::Passing()));
    const int level = s.config.Login(wxString::FromUTF8(user), wxString::FromUTF8(pass));
    ASSERT_EQ(level, expectLevel);
    s.helloTimer = &timer;
    s.treeView = &tree;
    s.logger.SetSink(&log);
    ASSERT_TRUE(s.Init());
    dev.Configure(s.link, CON_TCPIP);
    ASSERT_TRUE(s.engine->OpenLink());
    s.engine->SetSN(kWireSN);
    s.engine->Start(level, CON_TCPIP);
    s.engine->SetLogger(&s.logger);  // as the connect does
    s.privLevel = level;
    s.online = true;

    CModel* model = s.profile.GetControlPanel();
    model->SetModel("Prodboard");
    model->SetVersion("100");
    ASSERT_TRUE(model->CompileDocument(TempDir::Read(std::string(PELMORA_FIXTURES_DIR) + "/model/Prodboard-100.xml")));
    ASSERT_NE(model->GetpKeyById("SERIAL"), nullptr);
    s.controlPanel = model;

    CData* data = s.profile.GetDataObj();
    data->setname("MVQ-GE-1");
    data->settype("AGR");
    data->setcusname("ACME");
    data->setaddress("Main St 1");
    data->setrule("EN54-21 EN50136-2");
    data->setextPower("12Vdc");
    data->settBatt(2);
    data->setSimSolution("M2M");

    ASSERT_TRUE(CipherTextToFile(pki_->caCertPem, dir.file("qrb.zpy")));
    s.certFolder = dir.path();
    server = std::make_unique<tlstest::Server>(*pki_);
    server->SetDefault(tlstest::ProductionScript().AsReply());
    std::string error;
    ASSERT_TRUE(server->Start(0, &error)) << error;
    s.config.SetParamTcpIp("ipclouddest", "127.0.0.1");
    s.config.SetParamTcpIp("ipcloudport", wxString::Format("%d", server->Port() + 1));

    StartPrinter(fakeprinter::FakePrinter::Mode::Record, true);
  }

  // A printer of the mode at the printer settings (or, not listening, a port nobody listens on).
  void StartPrinter(fakeprinter::FakePrinter::Mode mode, bool listening) {
    printer = std::make_unique<fakeprinter::FakePrinter>(mode, 40);
    uint16_t port = fakeprinter::FakePrinter::UnusedPort();
    if (listening) {
      ASSERT_TRUE(printer->Start());
      port = printer->Port();
    }
    s.config.SetParamTcpIp("ipprndest", "127.0.0.1");
    s.config.SetParamTcpIp("ipprnport", wxString::Format("%d", port));
  }

  // The panel in a frame; its three prompts are answered with the lot, voltage and version.
  void MakePanel() {
    ui.QueueText(kLot);
    ui.QueueText(kVoltage);
    ui.QueueText(kBoardVersion);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Verify", wxPoint(0, 0), wxSize(820, 460));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel = new CPanelVerify(&s, s.profile.GetControlPanel(), frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                             wxEmptyString, &lang);
    sizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    frame_->SetSizer(sizer);
    frame_->Show();
    frame_->Layout();
    guitest::Pump(20);
  }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  // A Verify run up to the question of the labels, whose answer is given here.
  void Verify(UiServices::Answer print) {
    ui.QueueText("8934071234567890123");  // Scan Iccid
    ui.QueueAnswer(print);
    Click(panel->GetVerifyButton());
  }

  // ---- what happened ----
  std::string Cell(long row, int column) const {
    return std::string(panel->GetList()->GetItemText(row, column).ToUTF8());
  }
  long RowOf(const char* description) const {
    wxListCtrl* list = panel->GetList();
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (list->GetItemText(i, CPanelVerify::COL_PARAM) == description) return i;
    return -1;
  }
  wxColour Colour(long row) const { return panel->GetList()->GetItemBackgroundColour(row); }
  // The request of the n-th connection the server handled, parsed.
  wxJSONValue Request(size_t n) {
    EXPECT_TRUE(server->WaitHandled(static_cast<int>(n + 1), 5000));
    const auto received = server->Received();
    if (received.size() <= n) {
      ADD_FAILURE() << "no request " << n;
      return wxJSONValue();
    }
    wxJSONValue v;
    wxJSONReader reader;
    EXPECT_EQ(reader.Parse(received[n], &v), 0) << received[n];
    return v;
  }
  // The codes of the orders the device received (order 42 with its channel byte as 42.c).
  std::vector<std::string> Orders() const {
    std::vector<std::string> out;
    for (const sim::Bytes& o : dev.commands.Orders()) {
      if (o.size() < 2) continue;
      std::string code = std::to_string(o[1]);
      if (o[1] == 42 && o.size() >= 6) code += "." + std::to_string(o[2]);
      out.push_back(code);
    }
    return out;
  }
  bool Ordered(const std::string& code) const {
    const std::vector<std::string> orders = Orders();
    return std::find(orders.begin(), orders.end(), code) != orders.end();
  }
  sim::Bytes Ram(uint32_t address, size_t n) const { return dev.device.ReadRam(address, n); }
  // Messages shown that begin with `start`.
  int CountShown(const std::string& start) const {
    int n = 0;
    for (const std::string& m : ui.Messages())
      if (m.compare(0, start.size(), start) == 0) ++n;
    return n;
  }
  bool Shown(const std::string& start) const { return CountShown(start) > 0; }

  static tlstest::Pki* pki_;

  LineUi ui;
  LogText log;
  CLanguage lang;
  DeviceLink dev;
  RecordingTimer timer;
  FakeTreeView tree;
  Cpelmora s{nullptr};
  TempDir dir;
  std::unique_ptr<tlstest::Server> server;
  std::unique_ptr<fakeprinter::FakePrinter> printer;
  wxFrame* frame_ = nullptr;
  CPanelVerify* panel = nullptr;
};

inline tlstest::Pki* ProductionLine::pki_ = nullptr;

// Colours of the result rows.
inline const wxColour kGreen(100, 176, 40);
inline const wxColour kSalmon(255, 150, 120);
