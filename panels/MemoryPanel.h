// The raw memory panel: reads a block of the connected device's memory (RAM or flash) and appends
// it to a text field as a hex dump line, and writes a block typed in that field as hex text.
// The transfers are the session controller's (RxMemBlock, TxMemBlock); the panel reads and checks
// the fields, shows what came back, and shows the controller's error when a transfer fails.
//
// A command does nothing while another exchange runs, needs an engineer's level (above 3) at the
// moment it runs, and refuses an address that is not 1 to 8 hex digits, a read length outside
// 1..64000, a write length outside 1..512, a data text outside 1..1024 characters, or a write
// length beyond the bytes the data text packs into - before anything is sent.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLanguage;
class Cpelmora;
class wxChoice;
class wxSpeedButton;
class wxStaticText;
class wxTextCtrl;

class MemPanel : public wxPanel {
 public:
  static constexpr int kDownloadBlock = 64000;  // bytes one read may ask for
  static constexpr int kUploadBlock = 512;      // bytes one write may carry
  static constexpr int kMaxDataChars = 1024;    // hex characters packed into the write block

  explicit MemPanel(wxWindow* parent);

  // The controller the commands call (not owned). The panel keeps no language table: its own
  // labels are fixed texts, its messages come through the controller.
  void SetPelmora(Cpelmora* controller, CLanguage* language);

  void OnBtDownloadLeftClick(wxCommandEvent& event);
  void OnBtUploadLeftClick(wxCommandEvent& event);

  // The dump line of n bytes (n >= 1): ">", the bytes as two upper-case hex digits separated by
  // ", ", and "\n".
  static std::string DumpLine(const unsigned char* bytes, int n);
  // The length field's number: leading blanks skipped, then its leading decimal digits; a text
  // without them reads as 0. Values beyond what an int holds read as INT_MAX.
  static int ReadLength(const wxString& text);

  // ---- controls (tests, screenshots) ----
  wxTextCtrl* GetAddressField() const { return address_; }
  wxChoice* GetTypeChoice() const { return type_; }
  wxTextCtrl* GetLengthField() const { return length_; }
  wxTextCtrl* GetDataField() const { return data_; }
  wxSpeedButton* GetDownloadButton() const { return download_; }
  wxSpeedButton* GetUploadButton() const { return upload_; }
  // The outcome of the last command (bytes read or written, or the error).
  wxStaticText* GetResultText() const { return result_; }

 private:
  void BuildContent();
  // The checks every command makes first; false (the user told) when it must not run.
  bool MayRun();
  // The address and length fields, checked; false (the user told) when refused.
  bool ReadRequest(int maxLength, const char* lengthKey, uint32_t* address, int* length);
  bool Ram() const;
  void Refuse(const wxString& text);
  // Runs one controller transfer under the exchange mark; a failure shows the controller's error.
  bool Transfer(const std::function<bool()>& transfer);

  Cpelmora* pelmora_ = nullptr;
  std::vector<unsigned char> downBlock_;
  std::vector<unsigned char> upBlock_;

  wxTextCtrl* address_ = nullptr;
  wxChoice* type_ = nullptr;
  wxTextCtrl* length_ = nullptr;
  wxTextCtrl* data_ = nullptr;
  wxSpeedButton* download_ = nullptr;
  wxSpeedButton* upload_ = nullptr;
  wxStaticText* result_ = nullptr;
};
