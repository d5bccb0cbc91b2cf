// Flash compare dialog: block checksums of an image file beside those of the device's flash.
#pragma once

#include <wx/dialog.h>

class wxListCtrl;
class wxSpeedButton;

// Lists, one row per 4096-byte block, the file's and the device's 16-bit block sums and whether
// they match, and lets the user confirm (wxID_OK, the OK button only) or leave (wxID_CANCEL: the
// exit button, the close box or Esc). It computes nothing and talks to no device.
class FlashChecksumDlg : public wxDialog {
 public:
  // Only the parent is used: the dialog always takes any id, the default position and size.
  FlashChecksumDlg(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // Replaces the list with count rows: block i at address + i * 4096, file sum i, device sum i,
  // "EQUAL" or "*". Both arrays hold at least count entries; count <= 0 leaves the headers alone.
  void ShowData(unsigned int address, unsigned short* fileSums, unsigned short* deviceSums,
                int count);

  wxListCtrl* GetList() const { return list_; }
  wxSpeedButton* GetOkButton() const { return okButton_; }
  wxSpeedButton* GetExitButton() const { return exitButton_; }

 private:
  void BuildContent(wxWindow* parent);
  void OnSpeedButton1LeftClick(wxCommandEvent& event);
  void OnSpeedButton2LeftClick(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void Finish(int code);

  wxListCtrl* list_ = nullptr;
  wxSpeedButton* okButton_ = nullptr;
  wxSpeedButton* exitButton_ = nullptr;
};
