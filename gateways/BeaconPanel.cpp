#include "gateways/BeaconPanel.h"

#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstdint>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "model/Latin1.h"
#include "core/Language.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

namespace {

// The progress dialog counts to this; the read advances it as answers come.
constexpr int kProgressMaximum = 32;

wxString Decimal(long value) { return wxString::Format("%ld", value); }

void SetColumns(wxListCtrl* list, const std::initializer_list<std::pair<const char*, int>>& columns) {
  list->ClearAll();
  int i = 0;
  for (const auto& c : columns) list->InsertColumn(i++, wxString::FromAscii(c.first), wxLIST_FORMAT_LEFT, c.second);
}

}  // namespace

BeaconPanel::BeaconPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(544, 524), wxTAB_TRAVERSAL),
      buffer_(kBufferBytes, 0) {
  BuildContent();
}

void BeaconPanel::BuildContent() {
  auto* grid = new wxFlexGridSizer(3, 1, 0, 0);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("BLE Devices"));
  wxStaticBox* boxWin = box->GetStaticBox();
  list_ = new wxListCtrl(boxWin, wxID_ANY, wxDefaultPosition, wxSize(672, 595), wxLC_REPORT | wxHSCROLL | wxVSCROLL);
  SetColumns(list_, {{"BLE-MAC", 100}, {"TTL", 90}, {"Status", 90}, {"RSSI", 90}, {"acc.", 90}});
  box->Add(list_, 1, wxALL | wxEXPAND, 5);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  download_ = new wxSpeedButton(boxWin, wxID_ANY, wxEmptyString, _("./icons/toolbar/download.png"));
  row->Add(download_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  box->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  grid->Add(box, 1, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
  SetSizer(grid);
  Layout();

  download_->Bind(wxEVT_COMMAND_LEFT_CLICK, &BeaconPanel::OnbtRxLeftClick, this);
}

void BeaconPanel::SetPelmora(Cpelmora* controller, CLanguage* language) {
  pelmora_ = controller;
  lang_ = language;
}

wxString BeaconPanel::Text(const char* key) const {
  if (lang_) return lang_->GetAppMiss(key);
  return pelmora_ ? pelmora_->GetAppMiss(key) : wxString::FromAscii(key);
}

BeaconRecord BeaconRecord::Read(const unsigned char* r) {
  BeaconRecord record{};
  std::copy(r, r + 6, record.mac);
  // Byte by byte, low byte first: the device's byte order, whatever the host's.
  record.ttl = static_cast<uint16_t>(r[6] | r[7] << 8);
  record.acc = static_cast<int16_t>(static_cast<uint16_t>(r[10] | r[11] << 8));
  record.rssi = static_cast<int8_t>(r[13]);
  record.status = r[14];
  return record;
}

BeaconPanel::Row BeaconPanel::DecodeRecord(const unsigned char* bytes) {
  const BeaconRecord record = BeaconRecord::Read(bytes);
  Row row;
  for (unsigned char b : record.mac) {
    row.mac += static_cast<char>(nibble2ascii(b >> 4));
    row.mac += static_cast<char>(nibble2ascii(b));
  }
  row.ttl = Decimal(record.ttl);
  row.acc = Decimal(record.acc);
  row.rssi = Decimal(record.rssi);
  row.status = Decimal(record.status);
  return row;
}

void BeaconPanel::ShowRecords(const unsigned char* records, int bytes) {
  const int count = std::min(std::max(bytes, 0) / kRecordBytes, kMaxRecords);
  if (count < 1) return;
  // Up to a thousand rows: built frozen and drawn once.
  wxWindowUpdateLocker frozen(list_);
  SetColumns(list_, {{"indx", 90}, {"BLE-MAC", 120}, {"TTL", 90}, {"Status", 90}, {"RSSI", 90}, {"acc", 90}});
  for (int i = 0; i < count; ++i) {
    const Row row = DecodeRecord(records + i * kRecordBytes);
    // Each record goes on top: the last one read heads the list, every row keeps its number.
    list_->InsertItem(0, wxS("-"));
    list_->SetItem(0, 0, Decimal(i));
    list_->SetItem(0, 1, row.mac);
    list_->SetItem(0, 2, row.ttl);
    list_->SetItem(0, 3, row.status);
    list_->SetItem(0, 4, row.rssi);
    list_->SetItem(0, 5, row.acc);
  }
  list_->EnsureVisible(0);
}

void BeaconPanel::OnbtRxLeftClick(wxCommandEvent&) {
  if (pelmora_ == nullptr || pelmora_->RefuseWhileExchange()) return;
  int stored = 0;
  {
    // While the read lets the GUI run, nothing may destroy this panel.
    Cpelmora::ExchangeMark mark(*pelmora_);
    const wxString title = Text("MSG_DLG_TIT_RECV");
    // The panel's own dialog: the read advances it and honours its cancel button.
    pelmora_->ShowProgress(title, title, kProgressMaximum);
    std::fill(buffer_.begin(), buffer_.end(), 0);
    stored = pelmora_->RequestBleDevSt(buffer_.data(), kBufferBytes);
    pelmora_->CloseProgress();
  }
  if (stored > 0) {
    ShowRecords(buffer_.data(), std::min(stored, kBufferBytes));
    return;
  }
  // The list stays as it was; without a word the user would take it for the device's answer.
  const std::string why = pelmora_->GetLastError();
  if (!why.empty()) Ui().Inform(model::FromLatin1(why), Text("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
}
