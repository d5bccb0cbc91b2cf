/*
 * Lets the user read a block of device memory into a text field as hex, or write the field's
 * contents back. Both buttons take the same path: MayRun checks the session and privilege level,
 * ReadRequest parses length and address, and Transfer runs the exchange and reports its failure.
 * Each direction has its own buffer, allocated once at its largest block size and zeroed before
 * use. The controller must be set before either button does anything.
 */
#include "panels/MemoryPanel.h"

#include <wx/choice.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "model/Latin1.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

namespace {

constexpr int kRawMemLevel = 4;  // the raw memory node is offered only above level 3

wxString Number(int n) { return wxString::Format("%d", n); }

}  // namespace

MemPanel::MemPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
      downBlock_(kDownloadBlock, 0),
      upBlock_(kUploadBlock, 0) {
  BuildContent();
}

void MemPanel::BuildContent() {
  auto* column = new wxBoxSizer(wxVERTICAL);
  const int itemFlags = wxALL | wxALIGN_CENTER_VERTICAL;

  auto* debug = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Mem debug"));
  wxStaticBox* debugBox = debug->GetStaticBox();
  debug->Add(new wxStaticText(debugBox, wxID_ANY, _("Mem Address")), 0, itemFlags, 5);
  address_ = new wxTextCtrl(debugBox, wxID_ANY, wxEmptyString);
  debug->Add(address_, 0, itemFlags, 5);
  debug->Add(new wxStaticText(debugBox, wxID_ANY, _("Mem Type")), 0, itemFlags, 5);
  type_ = new wxChoice(debugBox, wxID_ANY);
  type_->Append(_("RAM"));
  type_->Append(_("FLASH"));
  debug->Add(type_, 0, itemFlags, 5);
  debug->Add(new wxStaticText(debugBox, wxID_ANY, _("Length")), 0, itemFlags, 5);
  length_ = new wxTextCtrl(debugBox, wxID_ANY, wxS("16"));
  debug->Add(length_, 0, itemFlags, 5);
  column->Add(debug, 0, wxALL | wxEXPAND, 5);

  // Rich mode is what lets the Windows control show the text style that a read sets.
  data_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(632, 164),
                         wxTE_MULTILINE | wxTE_RICH2);
  // Proportion 1 on this item alone gives the data field all the spare height.
  column->Add(data_, 1, wxALL | wxEXPAND, 5);

  auto* actions = new wxStaticBoxSizer(wxHORIZONTAL, this, _("actions"));
  wxStaticBox* actionsBox = actions->GetStaticBox();
  download_ = new wxSpeedButton(actionsBox, wxID_ANY, wxEmptyString, _("./icons/toolbar/download.png"));
  download_->SetToolTip(_("Read"));
  upload_ = new wxSpeedButton(actionsBox, wxID_ANY, wxEmptyString, _("./icons/toolbar/upload.png"));
  upload_->SetToolTip(_("Write"));
  // The outcome stays readable beside the buttons; a long error text is cut, not the panel widened.
  result_ = new wxStaticText(actionsBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  actions->Add(download_, 0, itemFlags, 5);
  actions->Add(upload_, 0, itemFlags, 5);
  actions->Add(result_, 1, itemFlags, 5);
  column->Add(actions, 0, wxALL | wxEXPAND, 5);

  SetSizerAndFit(column);

  download_->Bind(wxEVT_COMMAND_LEFT_CLICK, &MemPanel::OnBtDownloadLeftClick, this);
  upload_->Bind(wxEVT_COMMAND_LEFT_CLICK, &MemPanel::OnBtUploadLeftClick, this);
}

// The language argument is ignored. Until a controller is set, MayRun turns both buttons away
// without a message.
void MemPanel::SetPelmora(Cpelmora* controller, CLanguage*) { pelmora_ = controller; }

// Formats a block as one line, high nibble first: the bytes 0x12 and 0x05 become ">12, 05" and a
// newline. The reserved size is exact: 1 for the mark, 2n digits, 2(n - 1) for separators and 1
// for the newline make 4n. A null pointer or a count below 1 gives an empty string.
std::string MemPanel::DumpLine(const unsigned char* bytes, int n) {
  std::string line;
  if (bytes == nullptr || n < 1) return line;
  // One allocation for the whole line: a full block is 256000 characters.
  line.reserve(4 * static_cast<size_t>(n));
  line += '>';
  for (int i = 0; i < n; ++i) {
    if (i > 0) line += ", ";
    line += static_cast<char>(nibble2ascii(bytes[i] >> 4));
    line += static_cast<char>(nibble2ascii(bytes[i]));
  }
  line += '\n';
  return line;
}

// Skips leading blanks and tabs, then reads digits up to the first other character: " 16 bytes"
// gives 16, while "-5", "abc" and empty text give 0, which ReadRequest refuses as too short.
int MemPanel::ReadLength(const wxString& text) {
  size_t i = 0;
  while (i < text.length() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long value = 0;
  for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i].GetValue() - '0');
    // Stopping here keeps value at no more than INT_MAX before the next multiplication, so the
    // long long cannot overflow however many digits are typed. INT_MAX itself then meets the
    // caller's upper limit.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// Index 0 means RAM only because BuildContent appends that entry first; reordering the choice
// would swap the memories.
bool MemPanel::Ram() const { return type_->GetSelection() == 0; }

// Leaves the reason in the label after the message is dismissed. It uses the controller unchecked,
// so call it only after MayRun has found one.
void MemPanel::Refuse(const wxString& text) {
  result_->SetLabel(text);
  Ui().Inform(text, pelmora_->GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
}

bool MemPanel::Transfer(const std::function<bool()>& transfer) {
  bool ok = false;
  {
    // The inner block ends the mark's life before Refuse opens its message, so the mark covers the
    // transfer alone.
    Cpelmora::ExchangeMark mark(*pelmora_);
    ok = transfer();
  }
  if (ok) return true;
  // The controller's own error text comes first; the general message is used only when that is
  // empty.
  wxString why = model::FromLatin1(pelmora_->GetLastError());
  if (why.empty()) why = pelmora_->GetAppMiss("MSG_ERROR_MEM_FAILED");
  Refuse(why);
  return false;
}

bool MemPanel::MayRun() {
  // The null test must stay first, as the second test and everything after MayRun use the
  // controller.
  if (pelmora_ == nullptr || pelmora_->RefuseWhileExchange()) return false;
  // A login from the menu may have lowered the level since the panel was built.
  if (!pelmora_->CheckPrivLevel(kRawMemLevel)) {
    Refuse(pelmora_->GetAppMiss("MSG_ERROR_MEM_LEVEL"));
    return false;
  }
  return true;
}

// Reports the first bad field itself, so callers just return on false. The length is stored before
// it is checked and may hold a refused value then; use the outputs only after true.
bool MemPanel::ReadRequest(int maxLength, const char* lengthKey, uint32_t* address, int* length) {
  *length = ReadLength(length_->GetValue());
  if (*length < 1 || *length > maxLength) {
    Refuse(pelmora_->GetAppMiss(lengthKey));
    return false;
  }
  if (!ReadDeviceAddress(model::ToLatin1(address_->GetValue()), address)) {
    Refuse(pelmora_->GetAppMiss("MSG_ERROR_MEM_ADDRESS"));
    return false;
  }
  return true;
}

void MemPanel::OnBtDownloadLeftClick(wxCommandEvent&) {
  if (!MayRun()) return;
  uint32_t address = 0;
  int length = 0;
  if (!ReadRequest(kDownloadBlock, "MSG_ERROR_MEM_RXLEN", &address, &length)) return;
  // Bytes no answer brought must not show what an earlier read left.
  std::fill(downBlock_.begin(), downBlock_.end(), 0);
  const bool ram = Ram();
  if (!Transfer([&] { return pelmora_->RxMemBlock(length, iToH(address, 8), downBlock_.data(), ram); })) return;
  // Built once and appended once: a full block is one line of 256000 characters.
  const std::string line = DumpLine(downBlock_.data(), length);
  // The style applies to text appended from here on, so it has to be set before AppendText.
  // Earlier dumps stay in the field, and the new one goes at the end.
  data_->SetDefaultStyle(wxTextAttr(*wxBLUE, *wxWHITE,
                                    wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD)));
  data_->AppendText(wxString::FromAscii(line.c_str(), line.size()));
  result_->SetLabel(pelmora_->GetAppMiss("MSG_MEM_READ") + Number(length));
}

void MemPanel::OnBtUploadLeftClick(wxCommandEvent&) {
  if (!MayRun()) return;
  uint32_t address = 0;
  int length = 0;
  if (!ReadRequest(kUploadBlock, "MSG_ERROR_MEM_TXLEN", &address, &length)) return;
  // Takes the whole field, including any dumps that earlier reads left in it.
  const std::string text = model::ToLatin1(data_->GetValue());
  if (text.empty() || text.size() > static_cast<size_t>(kMaxDataChars)) {
    Refuse(pelmora_->GetAppMiss("MSG_ERROR_MEM_DATA"));
    return;
  }
  // Bytes beyond the text are 0, never what an earlier write left.
  std::fill(upBlock_.begin(), upBlock_.end(), 0);
  const int chars = AsciiChainToHex(text.c_str(), upBlock_.data(), upBlock_.size());
  // Two characters make a byte, and an odd last one still counts as a byte: 32 characters give 16
  // bytes, 31 also give 16, and 30 give 15.
  const int packed = (chars + 1) / 2;
  // Refuses rather than padding the block with the buffer's zeros. A length below the packed count
  // is fine: that length is what goes to the transfer.
  if (length > packed) {
    Refuse(pelmora_->GetAppMiss("MSG_ERROR_MEM_SHORTDATA") + Number(packed));
    return;
  }
  const bool ram = Ram();
  if (!Transfer([&] { return pelmora_->TxMemBlock(length, iToH(address, 8), upBlock_.data(), ram); })) return;
  result_->SetLabel(pelmora_->GetAppMiss("MSG_MEM_WRITTEN") + Number(length));
}
