// The production line's work panel: verifies a connected board against its model's limits, sends
// the board's production record to the production server, writes the serial number the server
// assigns into the board and prints the board's labels on the G500 printer.
//
// When it is created it asks the lot code, the measured supply voltage and the board version (the
// session remembers the answers for the next board). Three runs:
// - Verify: writes the board version and the AppID, reads and checks every key that applies to the
//   board's variant, then - every check passed - sends the record, stores the assigned serial
//   number in the board and the installation, uploads the installation, sets the board's clock,
//   has the board save its parameters, tells the result and offers the labels;
// - Check: the same up to the end of the checks;
// - Label: reads the keys once without checking them, sends the record and prints at once.
//
// A run holds the session's exchange mark and disables the buttons, so neither a second run nor
// a tree selection, Login or Quit can come in the middle of it. Every step that changes the board
// or the server is checked: a run that fails ends with its reason before the board is called
// verified and before any label is printed, so no label carries a serial number the board does
// not hold. Prompts, questions, messages and waits go through the GUI seam; the exchange with the
// server and the printer job run off the GUI thread under a progress dialog.
#pragma once

#include <wx/panel.h>

#include <map>
#include <string>

class CData;
class CLanguage;
class CModel;
class CProfileKey;
class Cpelmora;
class ProductionRecord;
class wxBoxSizer;
class wxButton;
class wxListCtrl;

class CPanelVerify : public wxPanel {
 public:
  // The result list's columns.
  enum Column { COL_DATE, COL_TIME, COL_PARAM, COL_MAX, COL_MIN, COL_VAL, COL_RESULT, COL_COUNT };
  static constexpr int kLabelCopies = 3;

  CPanelVerify(Cpelmora* session, CModel* model, wxWindow* parent, int id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
               const wxString& name = wxEmptyString, CLanguage* language = nullptr);
  ~CPanelVerify() override;

  // Whether the key applies to the board variant the installation data names.
  static bool checkfeatures(CProfileKey* key, CData* data);
  // The channel the sensor order selects for a sensor key: the hex digit at index 6 of the
  // description, less one (0 stays 0; a short description or another character gives 0).
  static unsigned char SensorChannel(const wxString& description);

  void GenComponents();
  void ListFill();

  void OnButtVerify(wxCommandEvent& event);
  void OnButtCheck(wxCommandEvent& event);
  void OnButtLabel(wxCommandEvent& event);

  // The panel takes no part in the work panel's apply and refresh.
  bool ApplyValues() { return true; }
  bool UpdateValues() { return true; }

  // The ids of the three buttons and the result list.
  static const wxWindowID idBotoVerify;
  static const wxWindowID idBotoLabel;
  static const wxWindowID idBotoCheck;
  static const wxWindowID idlist;

  // ---- inspection (tests, screenshots) ----
  wxListCtrl* GetList() const { return list_; }
  wxButton* GetVerifyButton() const { return verify_; }
  wxButton* GetLabelButton() const { return label_; }
  wxButton* GetCheckButton() const { return check_; }
  const wxString& GetLotCode() const { return lotCode; }
  const wxString& GetMeasuredVoltage() const { return measuredVoltage; }
  const wxString& GetBoardVersion() const { return boardVersion; }
  bool IsCheckOnly() const { return checkOnly; }
  bool IsRunning() const { return running_; }

 private:
  // What the reading of the keys hands on to the rest of a run.
  struct Readings {
    std::map<wxString, wxString> keys;  // the "pKeys" member, by key description
    wxString serial;                    // the "Serial" key's value (little-endian)
    wxString imei;
    int failures = 0;
  };
  class RunGuard;

  // A run's common start: false (nothing done) while an exchange or another run is under way.
  bool MayStart();
  void VerifyRun();
  void LabelRun();
  // Each returns false when it ended the run (the operator was told why).
  bool CheckPhase(Readings& r);
  bool ReadingPhase(Readings& r);
  bool WriteKey(CProfileKey* key, const wxString& what);
  // Sends the record and takes the server's serial number into the board and the session, then
  // uploads the installation and sets the clock. `serial` receives the serial number the board
  // now holds, big-endian.
  bool Exchange(const ProductionRecord& record, const wxString& noAnswerText, const Readings& r, wxString* serial);
  void Print(bool verifyRun, const wxString& serial, const wxString& code, const Readings& r);
  ProductionRecord MakeRecord(bool verifyRun, const Readings& r, const wxString& code) const;
  long AppendRow(CProfileKey* key, int row);
  void FinishRow(long row, const wxString& value, const wxColour& colour);
  void Tell(const wxString& text);
  void Fail(const wxString& text, const wxString& reason);
  wxString Prompt(const wxString& text, const wxString& caption, const wxString& value);
  wxString KeyValue(const char* id) const;
  wxString GetAppMiss(const char* key) const;
  // The right to ignore a failed check: the user "engineer" at an engineer's level (4 or 5).
  bool MayIgnore() const;
  void EnableButtons(bool enable);

  Cpelmora* session_;
  CModel* model_;
  CLanguage* language_;
  wxBoxSizer* sizer_ = nullptr;
  wxBoxSizer* buttonRow_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* verify_ = nullptr;
  wxButton* label_ = nullptr;
  wxButton* check_ = nullptr;
  wxString lotCode, measuredVoltage, boardVersion;
  bool checkOnly = false;
  bool running_ = false;
};
