// The cloud device browser: the devices of a cloud account, ten at a time, narrowed by group or
// searched by alias; the device the user opens is fetched as an installation record for the main
// window to open.
//
// Every exchange is one request to the cloud server's request endpoint: an unformatted JSON line
// (the account's user and password, the operation and its member) over the verified TLS client,
// answered by one JSON text. The request runs on a thread of its own while the GUI seam's progress
// dialog is up, so the window stays painted and Cancel gives control back at once (the abandoned
// request ends on its own, and its answer is dropped). A failure says why; an answer that fills the
// receive buffer is refused as cut short; a list answer that does not parse leaves the rows as they
// were. The password is never logged or shown.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxJSONValue;

// One device of a list or search answer ("devices"), as the list's columns show it.
struct CloudDeviceEntry {
  wxString sn, alias, group, lastPoll, lastEvent, device, fw, batt, ac;

  // The entry's members as text (CloudDialog::MemberText); FW, Batt and Ext power stay empty
  // without their members.
  static CloudDeviceEntry Read(const wxJSONValue& entry);
};
class wxLCDWindow;
class wxListCtrl;
class wxListEvent;
class wxSpeedButton;
class wxTextCtrl;

class CloudDialog : public wxDialog {
 public:
  // Receive buffers: list and search answers, and installation records.
  static constexpr int kListCapacity = 32768;
  static constexpr int kOpenCapacity = 256000;
  // The longest a request can take when the server never answers (connect, handshake, answer).
  static constexpr int kLongestWaitSeconds = 26;

  CloudDialog(wxWindow* parent, int id);
  ~CloudDialog() override;

  // The account, its device count, the server and the request port; `firmwareOut` receives the
  // firmware text of the device opened. Runs the first list request at once.
  void SetParams(const wxString& user, const wxString& password, int count, const wxString& server, int port,
                 wxString* firmwareOut);
  // The folder of the certificate store ("." until set).
  void SetCertFolder(const std::string& folder) { certFolder_ = folder; }
  // The installation record of the device opened; empty unless an open succeeded.
  wxString GetJSONDev() const { return record_; }

  // The list request for the current page and the Filter Group box.
  bool Query();

  void OnSpeedButton1LeftClick(wxCommandEvent& event);  // open
  void OnSpeedButton2LeftClick(wxCommandEvent& event);  // exit
  void OnFindLeftClick(wxCommandEvent& event);
  void OnBackClick(wxCommandEvent& event);
  void OnForwardClick(wxCommandEvent& event);
  void OnListabBeginDrag(wxListEvent& event);

  // Requests still running, this one's included (an abandoned one ends on its own).
  static int RequestsRunning();

  // ---- parts (tests, screenshots) ----
  wxListCtrl* GetList() const { return list_; }
  wxLCDWindow* GetIndexCounter() const { return indexLcd_; }
  wxLCDWindow* GetCountCounter() const { return countLcd_; }
  wxTextCtrl* GetAliasBox() const { return alias_; }
  wxTextCtrl* GetGroupBox() const { return group_; }
  wxSpeedButton* GetOpenButton() const { return openButton_; }
  wxSpeedButton* GetExitButton() const { return exitButton_; }
  wxSpeedButton* GetFindButton() const { return findButton_; }
  wxButton* GetBackButton() const { return back_; }
  wxButton* GetForwardButton() const { return forward_; }
  int GetPageIndex() const { return index_; }

  // The text a list column shows for a member of a device entry: a string as it stands, a number
  // in decimal (a real with up to ten significant digits), true or false, and "null" for a member
  // that is null or missing (so an entry without a name shows "null" under Alias); an object or
  // an array shows empty.
  static wxString MemberText(const wxJSONValue& value);
  // A level as the Batt and Ext power columns show it: six decimals, a decimal point whatever the
  // locale.
  static wxString LevelText(double value);

 private:
  enum SendResult { SENT, CANCELLED, FAILED };

  void BuildContent(wxWindow* parent, int id);
  // Sends the request and waits for the answer under the progress dialog: SENT with the whole
  // answer, CANCELLED by the user (nothing said), or FAILED (the reason shown).
  SendResult Send(const wxJSONValue& request, int capacity, std::string& answer);
  // The CloudRequest of an operation: the account's "Login" and "pass", and "Op"; the caller adds
  // the operation's own member. Send writes it unformatted on one line ended by CR LF.
  wxJSONValue CloudRequest(const char* op) const;
  // Replaces the rows by the answer's devices; false (rows kept) when it does not parse.
  bool FillList(const std::string& answer);
  void ShowCounters();
  void Finish(int code);
  void Tell(const wxString& text);

  wxString user_, password_, server_;
  int count_ = 0;
  int index_ = 0;
  int port_ = 0;
  wxString* firmwareOut_ = nullptr;
  wxString record_;
  std::string certFolder_ = ".";
  bool busy_ = false;

  wxListCtrl* list_ = nullptr;
  wxLCDWindow* indexLcd_ = nullptr;
  wxLCDWindow* countLcd_ = nullptr;
  wxButton* back_ = nullptr;
  wxButton* forward_ = nullptr;
  wxSpeedButton* openButton_ = nullptr;
  wxSpeedButton* exitButton_ = nullptr;
  wxSpeedButton* findButton_ = nullptr;
  wxTextCtrl* alias_ = nullptr;
  wxTextCtrl* group_ = nullptr;
};
