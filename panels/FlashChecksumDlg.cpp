/*
 * Shows two sets of block checksums side by side and lets the user confirm or cancel. The
 * constructor builds the whole window, and ShowData must then be called to fill the list. Every
 * way out, whether button, close box or Esc, goes through Finish, which sets the result.
 */
#include "panels/FlashChecksumDlg.h"

#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "core/Helpers.h"
#include "platform/gui/SpeedButton.h"

namespace {
// Address step between rows: from 0x10000, the third row (i = 2) shows 12000.
constexpr unsigned int kBlockSize = 4096;

// Upper-case hexadecimal without leading zeros, all 32 bits.
wxString Hex(unsigned int value) { return wxString::FromAscii(iToH(value).c_str()); }
}  // namespace

// The id, position and size passed in are ignored; BuildContent uses its own.
FlashChecksumDlg::FlashChecksumDlg(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&) {
  BuildContent(parent);
}

void FlashChecksumDlg::BuildContent(wxWindow* parent) {
  // The window must be created before the controls below, which take it as their parent.
  Create(parent, wxID_ANY, _("Flash compare resutl"), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

  auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
  list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(380, 306),
                         wxLC_REPORT | wxVSCROLL | wxHSCROLL);
  grid->Add(list_, 1, wxALL | wxEXPAND, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  okButton_ = new wxSpeedButton(this, wxID_ANY, wxEmptyString, _("./icons/toolbar/ok.png"),
                                wxDefaultPosition, wxSize(50, 50), wxTAB_TRAVERSAL);
  okButton_->SetUserData(0);
  okButton_->SetMinSize(wxDefaultSize);
  buttons->Add(okButton_, 1, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED, 5);
  exitButton_ = new wxSpeedButton(this, wxID_ANY, wxEmptyString, _("./icons/toolbar/exit.png"),
                                  wxDefaultPosition, wxSize(50, 50), wxTAB_TRAVERSAL);
  exitButton_->SetUserData(0);
  buttons->Add(exitButton_, 1, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED, 5);
  grid->Add(buttons, 1, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxSHAPED, 5);

  SetSizer(grid);
  grid->Fit(this);
  grid->SetSizeHints(this);

  okButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &FlashChecksumDlg::OnSpeedButton1LeftClick, this);
  exitButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &FlashChecksumDlg::OnSpeedButton2LeftClick, this);
  // Leaving by the close box or Esc must never count as a confirmation: it is cancel, whatever
  // buttons the dialog holds.
  Bind(wxEVT_CLOSE_WINDOW, &FlashChecksumDlg::OnClose, this);
  // The hook sees keys before the focused control does, so Esc also works while the list has the
  // focus.
  Bind(wxEVT_CHAR_HOOK, &FlashChecksumDlg::OnCharHook, this);
}

// Both arrays must hold at least count entries and are only read. A count of zero leaves just the
// headings.
void FlashChecksumDlg::ShowData(unsigned int address, unsigned short* fileSums,
                                unsigned short* deviceSums, int count) {
  // Removes the columns as well as the rows, so a repeated call does not double the headings.
  list_->ClearAll();
  const wxString headings[] = {wxS("Address"), wxS("Source Check"), wxS("Flash Check"),
                               wxS("Result")};
  const int widths[] = {100, 100, 100, 80};
  for (int c = 0; c < 4; ++c) list_->InsertColumn(c, headings[c], wxLIST_FORMAT_LEFT);
  for (int c = 0; c < 4; ++c) list_->SetColumnWidth(c, widths[c]);

  for (int i = 0; i < count; ++i) {
    // The dash is a placeholder that the address replaces in column 0.
    const long row = list_->InsertItem(i, wxS("-"));
    list_->SetItemData(row, i);
    list_->SetItem(row, 0, Hex(address + static_cast<unsigned int>(i) * kBlockSize));
    list_->SetItem(row, 1, Hex(fileSums[i]));
    list_->SetItem(row, 2, Hex(deviceSums[i]));
    list_->SetItem(row, 3, fileSums[i] == deviceSums[i] ? wxS("EQUAL") : wxS("*"));
    // Scrolls along while filling, so the list ends with its last row in view.
    list_->EnsureVisible(row);
  }
}

void FlashChecksumDlg::OnSpeedButton1LeftClick(wxCommandEvent&) { Finish(wxID_OK); }

void FlashChecksumDlg::OnSpeedButton2LeftClick(wxCommandEvent&) { Finish(wxID_CANCEL); }

// Neither branch destroys the window, so its owner can still read the result afterwards.
void FlashChecksumDlg::Finish(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {  // shown modeless: hide it with the same result instead of asserting
    SetReturnCode(code);
    Hide();
  }
}

// The event is not skipped, so the default close handling does not run as well.
void FlashChecksumDlg::OnClose(wxCloseEvent&) { Finish(wxID_CANCEL); }

// Other keys must be skipped, or the list and buttons would never receive them.
void FlashChecksumDlg::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE)
    Finish(wxID_CANCEL);
  else
    event.Skip();
}
