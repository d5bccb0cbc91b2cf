/*
 * Lets the user page through or search the devices of a cloud account and fetch the record of one
 * of them. SetParams must come first: it supplies account, server and device count and runs the
 * first query. Paging, finding and opening each build a JSON request with CloudRequest and pass it
 * to Send, which checks the settings, runs the TLS exchange and reports failures. List answers go
 * through FillList into the table, whereas the answer to an open request is appended to record_
 * and ends the dialog. The flag busy_ is shared by all of these paths and keeps a second request,
 * or the closing of the dialog, from starting during an exchange.
 */
#include "gateways/CloudDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/BackgroundWork.h"
#include "core/CertStore.h"
#include "core/Helpers.h"
#include "core/Tls.h"
#include "core/UiServices.h"
#include "platform/Json.h"
#include "platform/gui/LcdWindow.h"
#include "platform/gui/SpeedButton.h"

namespace {

// The order is shared by three places: these values, the headings in kColumns and the pointer
// array in FillList. A new column has to be added at the same position in all of them.
enum Column { COL_SN, COL_ALIAS, COL_GROUP, COL_POLL, COL_EVENT, COL_DEVICE, COL_FW, COL_BATT, COL_AC, COL_COUNT };
const char* const kColumns[COL_COUNT] = {"SN", "Alias", "group", "Last Poll", "Last Event", "Device", "FW", "Batt",
                                         "Ext power"};
constexpr int kPage = 10;

wxString Utf8Text(const std::string& bytes) {
  wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  // Bytes that are no UTF-8 are kept as Latin-1 rather than dropped.
  if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
  return text;
}

}  // namespace

int CloudDialog::RequestsRunning() { return background::Running(); }

// Builds the controls only; no request goes out before SetParams.
CloudDialog::CloudDialog(wxWindow* parent, int id) { BuildContent(parent, id); }

CloudDialog::~CloudDialog() = default;

void CloudDialog::BuildContent(wxWindow* parent, int id) {
  Create(parent, id, _("Cloud Devices"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  auto* top = new wxBoxSizer(wxVERTICAL);

  list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxHSCROLL | wxVSCROLL);
  for (const char* name : kColumns) list_->AppendColumn(name, wxLIST_FORMAT_LEFT, 80);
  top->Add(list_, 2, wxALL | wxEXPAND, 5);

  auto* paging = new wxBoxSizer(wxHORIZONTAL);
  paging->AddStretchSpacer();
  indexLcd_ = new wxLCDWindow(this, wxDefaultPosition, wxSize(70, 30), 4);
  paging->Add(indexLcd_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  paging->Add(new wxStaticText(this, wxID_ANY, _("devices of"), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  countLcd_ = new wxLCDWindow(this, wxDefaultPosition, wxSize(70, 30), 4);
  paging->Add(countLcd_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  back_ = new wxButton(this, wxID_ANY, _("<<"));
  paging->Add(back_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  forward_ = new wxButton(this, wxID_ANY, _(">>"));
  paging->Add(forward_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  paging->AddStretchSpacer();
  top->Add(paging, 0, wxALL | wxEXPAND, 5);

  auto* actions = new wxBoxSizer(wxHORIZONTAL);
  actions->AddStretchSpacer();
  // Each call also adds the button to the row, so the order of the calls is the order from left to
  // right.
  auto button = [&](const wxString& image) {
    auto* b = new wxSpeedButton(this, wxID_ANY, wxEmptyString, image, wxDefaultPosition, wxSize(90, 60));
    actions->Add(b, 0, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED | wxFIXED_MINSIZE, 5);
    return b;
  };
  openButton_ = button(_("./icons/toolbar/cloud-download.png"));
  exitButton_ = button(_("./icons/toolbar/exit.png"));
  auto* aliasColumn = new wxBoxSizer(wxVERTICAL);
  aliasColumn->Add(new wxStaticText(this, wxID_ANY, _("Device Alias")), 0, wxALL, 5);
  alias_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(80, 21));
  aliasColumn->Add(alias_, 0, wxALL, 5);
  actions->Add(aliasColumn, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  auto* groupColumn = new wxBoxSizer(wxVERTICAL);
  groupColumn->Add(new wxStaticText(this, wxID_ANY, _("Filter Group"), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE),
                   0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  group_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(76, 21), wxTE_CENTRE);
  groupColumn->Add(group_, 0, wxALL, 5);
  actions->Add(groupColumn, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  findButton_ = button(_("./icons/search64.png"));
  actions->AddStretchSpacer();
  top->Add(actions, 1, wxALL | wxEXPAND, 5);

  SetSizer(top);
  // 750 by 350, or more when the theme needs it to show every control whole.
  const wxSize need = top->GetMinSize();
  SetClientSize(std::max(750, need.x), std::max(350, need.y));
  Layout();
  ShowCounters();

  openButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &CloudDialog::OnSpeedButton1LeftClick, this);
  exitButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &CloudDialog::OnSpeedButton2LeftClick, this);
  findButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &CloudDialog::OnFindLeftClick, this);
  back_->Bind(wxEVT_BUTTON, &CloudDialog::OnBackClick, this);
  forward_->Bind(wxEVT_BUTTON, &CloudDialog::OnForwardClick, this);
  list_->Bind(wxEVT_LIST_BEGIN_DRAG, &CloudDialog::OnListabBeginDrag, this);
  // The close box and Esc give cancel, as the exit button.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
  // Other keys must be skipped on, or the alias and group fields would receive no typing.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      Finish(wxID_CANCEL);
    else
      event.Skip();
  });
}

// Returns only after the first query has ended, whether or not it filled the list. The firmwareOut
// pointer is kept and written at a later click, so its target must live as long as the dialog can
// be used. The count comes from the caller and is not updated by the answers.
void CloudDialog::SetParams(const wxString& user, const wxString& password, int count, const wxString& server,
                            int port, wxString* firmwareOut) {
  user_ = user;
  password_ = password;
  count_ = count;
  server_ = server;
  port_ = port;
  firmwareOut_ = firmwareOut;
  Query();
}

void CloudDialog::ShowCounters() {
  indexLcd_->SetValue(wxString::Format("%d", index_));
  countLcd_->SetValue(wxString::Format("%d", count_));
}

void CloudDialog::Tell(const wxString& text) { Ui().Inform(text, _("Cloud Devices"), UiServices::KIND_ERROR); }

void CloudDialog::Finish(int code) {
  if (busy_) return;  // a request under way ends first (its progress dialog has Cancel)
  // EndModal is valid only while ShowModal runs. Otherwise the code is stored and the window
  // hidden, so GetReturnCode works in both cases.
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

wxJSONValue CloudDialog::CloudRequest(const char* op) const {
  wxJSONValue request;
  request["Login"] = user_;
  request["pass"] = password_;
  request["Op"] = op;
  return request;
}

// Gives the caller text in `answer` only with SENT; with FAILED or CANCELLED it is empty. Each
// FAILED path has already told the user why, so callers show no message of their own.
CloudDialog::SendResult CloudDialog::Send(const wxJSONValue& request, int capacity, std::string& answer) {
  answer.clear();
  // This range check also protects the cast to 16 bits below, where 65616 would silently turn into
  // port 80.
  if (port_ < 1 || port_ > 65535) {
    Tell(wxString::Format(_("The cloud request port %d cannot be used: set the cloud port in the connection "
                            "settings"),
                          port_));
    return FAILED;
  }
  if (server_.empty()) {
    Tell(_("No cloud server is set: log in with a cloud account or set the cloud server"));
    return FAILED;
  }
  std::string ca, why;
  if (!certstore::LoadCa(certFolder_, ca, &why)) {
    Tell(_("The certificate store cannot be used: ") + wxString::FromUTF8(why));
    return FAILED;
  }
  std::string text = wxJSONWriter::ToUtf8(request) + "\r\n";

  // The exchange shows a progress dialog, so events can still arrive here while it runs. The
  // handlers and Finish test this flag and return early.
  busy_ = true;
  // Cancel gives control back at once: the request goes on by itself until it ends, and its
  // answer is dropped.
  background::TlsReply reply =
      background::TlsRequest(std::string(server_.ToUTF8()), static_cast<uint16_t>(port_), std::move(ca),
                             std::move(text), capacity, _("Cloud Devices"), _("Waiting for the cloud server..."),
                             kLongestWaitSeconds);
  busy_ = false;
  // Tested before the other results, and without a message, since the user asked for it.
  if (reply.outcome == background::Outcome::Cancelled) return CANCELLED;

  if (!reply.answered) {
    Tell(_("The request to the cloud server failed: ") + wxString::FromUTF8(TlsStatusText(reply.status)));
    return FAILED;
  }
  if (reply.full) {
    Tell(wxString::Format(_("The cloud server's answer fills the %d bytes a request takes and may be cut short: "
                            "it was not used"),
                          capacity));
    return FAILED;
  }
  answer = std::move(reply.answer);
  return SENT;
}

// False covers a running request, a cancel, a failure and an unreadable answer; the list then
// keeps its former rows. The counters are updated before the request, so they show the index asked
// for even when the rows are still those of another page.
bool CloudDialog::Query() {
  if (busy_) return false;
  ShowCounters();
  wxJSONValue request = CloudRequest("get");
  request["group"] = group_->GetValue();
  request["indx"] = wxString::Format("%d", index_);
  std::string answer;
  if (Send(request, kListCapacity, answer) != SENT) return false;
  return FillList(answer);
}

// Turns any JSON value into cell text. Null and missing members both read "null", while objects
// and arrays give an empty cell.
wxString CloudDialog::MemberText(const wxJSONValue& value) {
  switch (value.GetType()) {
    case wxJSONTYPE_STRING:
    case wxJSONTYPE_INT:
    case wxJSONTYPE_UINT:
      return value.AsString();
    case wxJSONTYPE_DOUBLE: {
      std::ostringstream out;
      // The classic locale keeps the decimal point whatever language the GUI uses. Ten significant
      // digits hide binary noise: the sum of 0.1 and 0.2 prints as 0.3.
      out.imbue(std::locale::classic());
      out << std::setprecision(10) << value.AsDouble();
      return wxString::FromUTF8(out.str());
    }
    case wxJSONTYPE_BOOL:
      return value.AsBool() ? "true" : "false";
    case wxJSONTYPE_NULL:
    case wxJSONTYPE_INVALID:  // a member the entry does not have
      return "null";
    default:
      return wxString();
  }
}

// Always writes six decimals, so 4.1 becomes "4.100000". A value narrowed to float beforehand
// shows its rounding: 1234.1 becomes "1234.099976".
wxString CloudDialog::LevelText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(6) << value;
  return wxString::FromUTF8(out.str());
}

CloudDeviceEntry CloudDeviceEntry::Read(const wxJSONValue& entry) {
  CloudDeviceEntry e;
  e.sn = CloudDialog::MemberText(entry["SN"]);
  e.alias = CloudDialog::MemberText(entry["name"]);
  e.group = CloudDialog::MemberText(entry["group"]);
  const wxJSONValue& last = entry["lastEvent"];
  e.lastPoll = CloudDialog::MemberText(last["receivedAtHR"]);
  e.lastEvent = CloudDialog::MemberText(last["event"]);
  e.device = CloudDialog::MemberText(entry["tdevice"]);
  const wxJSONValue& high = entry["fwh"];
  const wxJSONValue& low = entry["fwl"];
  // Both parts must be numbers, otherwise the firmware cell stays empty. They are joined without a
  // separator, and this text is also what the open button hands to the caller.
  if (high.IsNumber() && low.IsNumber())
    e.fw = wxString::FromAscii((iToS(high.AsInt()) + iToH(static_cast<unsigned>(low.AsInt()), 2)).c_str());
  if (entry["levelBatt"].IsNumber()) e.batt = CloudDialog::LevelText(entry["levelBatt"].AsDouble());
  // The external power level is kept in single precision.
  if (entry["levelAc"].IsNumber()) e.ac = CloudDialog::LevelText(static_cast<float>(entry["levelAc"].AsDouble()));
  return e;
}

bool CloudDialog::FillList(const std::string& answer) {
  wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
  wxJSONValue root;
  // Parse returns the number of errors. Leaving here, before the list is touched, keeps the old
  // rows on a bad answer.
  if (reader.Parse(answer, &root) > 0) {
    Tell(_("The cloud server's answer could not be read"));
    return false;
  }
  const wxJSONValue& devices = root["devices"];
  list_->Freeze();
  list_->DeleteAllItems();
  // An answer without a "devices" array counts as an empty result: the list is cleared and true is
  // returned.
  const int n = devices.IsArray() ? devices.Size() : 0;
  for (int i = 0; i < n; ++i) {
    const CloudDeviceEntry entry = CloudDeviceEntry::Read(devices[i]);
    // Each entry goes on top: the array's last device ends first in the list.
    list_->InsertItem(0, "-");
    // Must name exactly COL_COUNT texts in Column order; a missing one would leave a null pointer
    // that the loop below dereferences.
    const wxString* columns[COL_COUNT] = {&entry.sn,     &entry.alias, &entry.group, &entry.lastPoll, &entry.lastEvent,
                                          &entry.device, &entry.fw,    &entry.batt,  &entry.ac};
    for (int c = 0; c < COL_COUNT; ++c) list_->SetItem(0, c, *columns[c]);
    list_->EnsureVisible(0);
  }
  list_->Thaw();
  return true;
}

// Searches by alias alone, without group or index. Since index_ is left as it was, the paging
// buttons afterwards go on from the page shown before the search.
void CloudDialog::OnFindLeftClick(wxCommandEvent&) {
  if (busy_) return;
  wxJSONValue request = CloudRequest("find");
  request["devName"] = alias_->GetValue();
  std::string answer;
  if (Send(request, kListCapacity, answer) == SENT) FillList(answer);
}

void CloudDialog::OnBackClick(wxCommandEvent&) {
  if (busy_) return;
  // Stops at the start: 25 goes to 15, and 7 goes to 0. At 0 the same page is simply asked for
  // again.
  index_ = index_ > kPage ? index_ - kPage : 0;
  Query();
}

void CloudDialog::OnForwardClick(wxCommandEvent&) {
  if (busy_) return;
  // Moves only if a device exists at the new index: from 0, a count of 11 allows 10 but a count of
  // 10 does not. The step is kept even if the query then fails.
  if (index_ + kPage < count_) index_ += kPage;
  Query();
}

void CloudDialog::OnSpeedButton1LeftClick(wxCommandEvent&) {
  if (busy_) return;
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  const wxString sn = row >= 0 ? list_->GetItemText(row, COL_SN) : wxString();
  // Written before the request, so the caller's text changes even when opening fails or is
  // cancelled; it belongs to a record only after wxID_OK.
  if (firmwareOut_) *firmwareOut_ = row >= 0 ? list_->GetItemText(row, COL_FW) : wxString();
  wxJSONValue request = CloudRequest("open");
  request["SN"] = sn;
  std::string answer;
  switch (Send(request, kOpenCapacity, answer)) {
    case SENT:
      // The answer is not parsed here: anything the server sent within the capacity counts as
      // success and closes the dialog with wxID_OK.
      record_ += Utf8Text(answer);
      Finish(wxID_OK);
      break;
    case FAILED:  // (the reason was shown)
      // A code other than wxID_CANCEL lets the caller tell a failed request from a user who left.
      Finish(wxID_CLOSE);
      break;
    case CANCELLED:  // the user may pick another device
      break;
  }
}

void CloudDialog::OnSpeedButton2LeftClick(wxCommandEvent&) { Finish(wxID_CANCEL); }

void CloudDialog::OnListabBeginDrag(wxListEvent&) {}
