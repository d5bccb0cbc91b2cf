// The connection-settings dialog with the port list of a fake machine (a sysfs tree in a
// temporary folder): what it shows, what OK stores where, and that every other way out returns
// -1 and changes nothing. Buttons are clicked for real.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ConfigDialog.h"
#include "core/Config.h"
#include "core/SiteSettings.h"
#include "platform/SerialPorts.h"
#include "platform/gui/SpeedButton.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

using filetree::Link;
using filetree::MakeDirs;
using filetree::WriteFile;

// Flattens the choice, in its own order, so that one comparison checks the entries, their number
// and their order.
std::vector<wxString> Items(const wxChoice* choice) {
  std::vector<wxString> items;
  for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i));
  return items;
}

// Each test runs the dialog on cfg_, handed over by pointer in Open(), and then reads cfg_ back to
// see what was stored. The port list comes from the tree under sys_, so the ports of the machine
// running the test play no part.
class ConfigDialogTest : public ::testing::Test {
 protected:
  // The tree is complete before SetSerialRoot points the port search at it, and cfg_ is filled
  // before any dialog reads it.
  void SetUp() override {
    SetSiteSettings(SiteSettings::Defaults());
    // The machine: UARTs ttyS2 and ttyS11 (COM3, COM12) and the device's virtual COM port on
    // ttyACM0 (COM150).
    const std::string r = sys_.path();
    const std::string cls = r + "/sys/class/tty/";
    const std::string plat = r + "/sys/devices/platform/serial8250";
    MakeDirs(r + "/sys/bus/platform/drivers/serial8250");
    // Link takes the target first: the platform device's "driver" entry points to the driver
    // folder, and each UART's "device" entry below points to this platform device.
    Link(r + "/sys/bus/platform/drivers/serial8250", plat + "/driver");
    for (const char* n : {"ttyS2", "ttyS11"}) {
      Link(plat, cls + n + "/device");
      WriteFile(cls + n + "/type", "4\n");
      WriteFile(r + "/dev/" + n, "");
    }
    const std::string usb = r + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    WriteFile(usb + "/idVendor", "0483\n");
    WriteFile(usb + "/idProduct", "5740\n");
    WriteFile(usb + "/product", "Pelmora Virtual COM\n");
    MakeDirs(usb + "/1-2:1.0");
    // The tty links to the USB interface folder, while the vendor, product id and name files lie
    // in its parent. The name "Pelmora Virtual COM" is therefore found only by going up from the
    // interface.
    Link(usb + "/1-2:1.0", cls + "ttyACM0/device");
    WriteFile(r + "/dev/ttyACM0", "");
    SetSerialRoot(r);

    cfg_.SetFolder(dir_.path());
    cfg_.SetConnectionType(1);
    // Both maps use the keys "portcom" and "baud", so they get different values: 5 and 4800 in the
    // local map, 8 and 9600 in the network map. A value stored in the wrong map then shows.
    cfg_.SetParamConexio(wxS("portcom"), wxS("5"));
    cfg_.SetParamConexio(wxS("baud"), wxS("4800"));
    cfg_.SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net"));
    cfg_.SetParamTcpIp(wxS("ipcloudport"), wxS("11111"));
    cfg_.SetParamTcpIp(wxS("ipprndest"), wxS("192.168.1.50"));
    cfg_.SetParamTcpIp(wxS("ipprnport"), wxS("9100"));
    cfg_.SetParamTcpIp(wxS("portcom"), wxS("8"));
    cfg_.SetParamTcpIp(wxS("baud"), wxS("9600"));
    main_ = new wxFrame(nullptr, wxID_ANY, wxS("main"), wxPoint(0, 0), wxSize(200, 100));
    main_->Show();
  }
  // Destroy() on a top-level window only queues the deletion, so the pump lets it happen while
  // cfg_, to which the dialog was given a pointer, still exists. The serial root lives outside the
  // fixture and has to be set back here.
  void TearDown() override {
    if (dlg_) dlg_->Destroy();
    main_->Destroy();
    guitest::Pump(20);
    SetSerialRoot("");
  }

  // The toolkit owns the dialog, so it is ended with Destroy() and not deleted. SetCfg fills the
  // controls from cfg_. A second Open() overwrites dlg_, so a test that opens several must destroy
  // the earlier one first.
  ConfigDialog* Open() {
    dlg_ = new ConfigDialog(main_, 4321);
    dlg_->SetCfg(&cfg_);
    return dlg_;
  }

  // Everything the store would write.
  std::string Settings() const {
    std::string text;
    // Comparing the whole generated text also catches a change in a setting that the test does not
    // name.
    cfg_.GenConfigXML(&text);
    return text;
  }

  // A setting of the local (serial) map, whatever the current type.
  wxString Local(const char* key) {
    // GetConnectionParam picks its map by the current type, so the type is switched to 0 for the
    // read and put back afterwards. Without that, later checks of the type would see 0.
    const int type = cfg_.GetConnectionType();
    cfg_.SetConnectionType(0);
    wxString value = cfg_.GetConnectionParam(wxString::FromAscii(key));
    cfg_.SetConnectionType(type);
    return value;
  }

  TempDir sys_;
  TempDir dir_;
  CConfig cfg_;
  wxFrame* main_ = nullptr;
  // Null while no dialog is open; TearDown relies on this to avoid destroying one twice.
  ConfigDialog* dlg_ = nullptr;
};

TEST_F(ConfigDialogTest, ShowsTheStoredSettingsAndThePortsPresent) {
  Open();
  EXPECT_EQ(dlg_->GetTitle(), wxS("Config"));
  EXPECT_EQ(dlg_->GetParent(), main_);
  // The id handed to the constructor is not the one the window gets.
  EXPECT_NE(dlg_->GetId(), 4321);
  // 550 by 300 at least, and wide enough for every control (the port names are long).
  EXPECT_GE(dlg_->GetClientSize().x, 550);
  EXPECT_GE(dlg_->GetClientSize().y, 300);
  const wxRect client(dlg_->GetClientSize());
  for (wxWindow* w : dlg_->GetChildren()) EXPECT_TRUE(client.Contains(w->GetRect())) << w->GetClassInfo()->GetClassName();
  EXPECT_EQ(Items(dlg_->GetConnectionChoice()), (std::vector<wxString>{"USB", "RS485", "TCP-IP", "Cloud"}));
  EXPECT_EQ(dlg_->GetConnectionChoice()->GetSelection(), 1);
  // The order is by port number; sorted as text, COM12 and COM150 would come before COM3.
  EXPECT_EQ(Items(dlg_->GetPortChoice()),
            (std::vector<wxString>{"COM3 - Serial port", "COM12 - Serial port", "COM150 - Pelmora Virtual COM"}));
  EXPECT_EQ(dlg_->GetPortChoice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(Items(dlg_->GetSpeedChoice()),
            (std::vector<wxString>{"4800", "9600", "19200", "38400", "57600", "115200"}));
  // 4800 is stored and is in the list, yet nothing is selected: filling in does not preselect the
  // stored speed.
  EXPECT_EQ(dlg_->GetSpeedChoice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(dlg_->GetCloudAddressField()->GetValue(), wxS("cloud.example.net"));
  EXPECT_EQ(dlg_->GetCloudPortField()->GetValue(), wxS("11111"));
  EXPECT_TRUE(dlg_->GetCloudAddressField()->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(dlg_->GetCloudPortField()->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(dlg_->GetPrinterAddressField()->GetValue(), wxS("192.168.1.50"));
  EXPECT_EQ(dlg_->GetPrinterPortField()->GetValue(), wxS("9100"));
  EXPECT_EQ(dlg_->GetModemPortField()->GetValue(), wxString());
  for (wxSpeedButton* b : {dlg_->GetOkButton(), dlg_->GetExitButton()}) {
    EXPECT_EQ(b->GetSize(), wxSize(60, 60));
    EXPECT_TRUE(b->HasImage());
  }

  // A port plugged in meanwhile shows the next time the settings are filled in.
  ClearComPortOverrides();
  const std::string extra = sys_.file("extra-port");
  ASSERT_TRUE(TempDir::Write(extra, ""));
  SetComPortOverride(7, extra);
  dlg_->SetCfg(&cfg_);
  // The list is rebuilt and not appended to: three ports plus the new one make 4. COM7 sorts
  // between COM3 and COM12, hence index 1.
  EXPECT_EQ(dlg_->GetPortChoice()->GetCount(), 4u);
  EXPECT_EQ(dlg_->GetPortChoice()->GetString(1), wxString("COM7 - ") + extra);
  ClearComPortOverrides();
}

// What OK stores, by the choices made. Expected values by hand: "portcom" is the four characters
// after "COM" of the entry.
struct OkCase {
  const char* name;
  // Index into the connection choice (0 USB, 1 RS485, 2 TCP-IP, 3 Cloud), and also the value the
  // dialog returns on OK.
  int type;
  // Index into the fixture's list: 0 is COM3, 1 is COM12, 2 is COM150.
  int port;   // -1 none
  int speed;  // -1 none
  bool network;  // where "portcom" and "baud" must land
  const char* portcom;
  const char* baud;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of OkCase; failures
// then print the case's name instead of its raw bytes.
void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }

class ConfigDialogOk : public ConfigDialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(ConfigDialogOk, StoresTheChoicesInTheMapOfTheChosenType) {
  const OkCase& c = GetParam();
  Open();
  dlg_->GetConnectionChoice()->SetSelection(c.type);
  // SetSelection sends no event, so the result depends on what the dialog reads from the controls
  // at OK. An index of -1 clears the selection.
  dlg_->GetPortChoice()->SetSelection(c.port);
  dlg_->GetSpeedChoice()->SetSelection(c.speed);
  dlg_->GetPrinterPortField()->ChangeValue(wxS("9101"));
  const int result = guitest::RunModal(*dlg_, [this](wxDialog&) { guitest::ClickOn(dlg_->GetOkButton()); });
  EXPECT_EQ(result, c.type);
  EXPECT_EQ(cfg_.GetConnectionType(), c.type);
  EXPECT_EQ(cfg_.GetParamTcpIp(wxS("ipprnport")), wxS("9101"));
  // The masked cloud fields go back as they were.
  EXPECT_EQ(cfg_.GetParamTcpIp(wxS("ipclouddest")), wxS("cloud.example.net"));
  EXPECT_EQ(cfg_.GetParamTcpIp(wxS("ipcloudport")), wxS("11111"));
  const wxString net[] = {cfg_.GetParamTcpIp(wxS("portcom")), cfg_.GetParamTcpIp(wxS("baud"))};
  const wxString local[] = {Local("portcom"), Local("baud")};
  // Points at the map that must have received the values and at the one that must still hold what
  // SetUp put there.
  const wxString* chosen = c.network ? net : local;
  const wxString* other = c.network ? local : net;
  EXPECT_EQ(chosen[0], wxString(c.portcom));
  EXPECT_EQ(chosen[1], wxString(c.baud));
  EXPECT_EQ(other[0], wxString(c.network ? "5" : "8"));  // the other map keeps its values
  EXPECT_EQ(other[1], wxString(c.network ? "4800" : "9600"));
}

// From "COM12 - Serial port" the four characters are "12 -", from "COM150 - ..." they are "150 ".
// The port decides whether anything is stored: a port without a speed stores an empty "baud",
// while a speed without a port is dropped and 5 and 4800 stay.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDialogOk,
    ::testing::Values(OkCase{"Rs485PortAndSpeed", 1, 0, 2, false, "3 - ", "19200"},
                      OkCase{"TwoDigitPortNoSpeed", 0, 1, -1, false, "12 -", ""},
                      OkCase{"NoPortKeepsPortAndSpeed", 1, -1, 4, false, "5", "4800"},
                      OkCase{"TcpIpWithPortGoesToTheNetworkSettings", 2, 2, 1, true, "150 ", "9600"},
                      OkCase{"CloudWithPort", 3, 0, 5, true, "3 - ", "115200"}),
    [](const ::testing::TestParamInfo<OkCase>& i) { return std::string(i.param.name); });

TEST_F(ConfigDialogTest, OkWithNothingChangedStoresTheSameSettings) {
  const std::string before = Settings();
  Open();
  // The result 1 is the stored type, which the dialog had selected itself.
  EXPECT_EQ(guitest::RunModal(*dlg_, [this](wxDialog&) { guitest::ClickOn(dlg_->GetOkButton()); }), 1);
  EXPECT_EQ(Settings(), before);
}

TEST_F(ConfigDialogTest, EveryOtherWayOutReturnsMinusOneAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(wxDialog&)> act;
  } cases[] = {
      {"exit button", [this](wxDialog&) { guitest::ClickOn(dlg_->GetExitButton()); }},
      {"close box", [](wxDialog& d) { d.Close(); }},
      {"esc", [](wxDialog&) { guitest::PressKey(WXK_ESCAPE); }},
  };
  const std::string before = Settings();
  for (const Case& c : cases) {
    Open();
    // Each of these edits differs from what is stored, so any that leaked into cfg_ would change
    // the settings text.
    dlg_->GetConnectionChoice()->SetSelection(3);
    dlg_->GetPortChoice()->SetSelection(0);
    dlg_->GetSpeedChoice()->SetSelection(0);
    dlg_->GetCloudAddressField()->ChangeValue(wxS("elsewhere"));
    EXPECT_EQ(guitest::RunModal(*dlg_, c.act), -1) << c.name;
    EXPECT_EQ(Settings(), before) << c.name;
    dlg_->Destroy();
    // Cleared so that TearDown does not destroy this dialog again if the loop ends here.
    dlg_ = nullptr;
    guitest::Pump(20);
  }
}

TEST_F(ConfigDialogTest, OkWithNoConnectionChosenLeavesTheStoredTypeAlone) {
  cfg_.SetConnectionType(7);  // a type the choice does not hold (hand-edited file)
  Open();
  EXPECT_EQ(dlg_->GetConnectionChoice()->GetSelection(), wxNOT_FOUND);
  dlg_->GetPortChoice()->SetSelection(0);
  dlg_->GetSpeedChoice()->SetSelection(0);
  dlg_->GetPrinterAddressField()->ChangeValue(wxS("192.168.1.51"));
  // OK returns the connection selection, here -1 as well. In this case -1 does not mean that
  // nothing was stored, as the address below shows.
  EXPECT_EQ(guitest::RunModal(*dlg_, [this](wxDialog&) { guitest::ClickOn(dlg_->GetOkButton()); }), -1);
  EXPECT_EQ(cfg_.GetConnectionType(), 7);
  EXPECT_EQ(cfg_.GetParamTcpIp(wxS("ipprndest")), wxS("192.168.1.51"));  // the fields are still taken
  // With no type chosen there is no map to pick, so the chosen port and speed reach neither.
  EXPECT_EQ(Local("portcom"), wxS("5"));
  EXPECT_EQ(cfg_.GetParamTcpIp(wxS("portcom")), wxS("8"));
}

TEST_F(ConfigDialogTest, Screenshot) {
  Open();
  dlg_->GetPortChoice()->SetSelection(2);
  dlg_->GetSpeedChoice()->SetSelection(5);
  wxString path;
  // The picture is taken from inside the modal run, while the dialog is on screen; closing it then
  // ends the run.
  guitest::RunModal(*dlg_, [&](wxDialog& d) {
    path = guitest::SaveScreenshot(&d, wxS("ConfigDialog"));
    d.Close();
  });
  EXPECT_FALSE(path.empty());
}

}  // namespace
