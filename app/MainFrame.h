// The program's only top-level window: installation tree on the left, the work panel of the
// selected node on the right, the log pane below both; menu bar, toolbar and a one-field status
// line. Its enabling follows two flags (an installation is open; the link is online) and the
// session's privilege level (app/MainRules.h).
#pragma once

#include <wx/frame.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>

#include "app/TreeView.h"
#include "app/WxUiServices.h"
#include "session/Pelmora.h"
#include <vector>

class CConfig;
class CLanguage;
struct CommandLine;
class CLogPane;
class CWorkPanel;

// The hello timer as the session controller drives it.
class FrameHelloTimer : public HelloTimer {
 public:
  explicit FrameHelloTimer(wxTimer& timer) : timer_(timer) {}
  void Start() override { timer_.Start(kPeriodMs); }
  void Stop() override { timer_.Stop(); }
  static constexpr int kPeriodMs = 20000;

 private:
  wxTimer& timer_;
};

class MyFrame;

// What the controller tells the window at the end of every exchange.
class FrameExchangeWatch : public Cpelmora::ExchangeWatch {
 public:
  explicit FrameExchangeWatch(MyFrame& frame) : frame_(frame) {}
  void ExchangeEnded() override;

 private:
  MyFrame& frame_;
};

// What a login left: the privilege level (below 0 refused) and whether it was a cloud account.
struct LoginOutcome {
  int level = -1;
  bool cloud = false;
};

class MyFrame : public wxFrame, public ProgressHost {
 public:
  MyFrame(wxFrame* parent, const wxString& title, CLanguage* language, Cpelmora* controller);
  ~MyFrame() override;

  void SetOnline(bool online);
  void SetInstOberta(bool open);
  bool IsOnline() const { return online_; }
  bool IsInstOberta() const { return instOberta_; }
  // Sets every tool and menu item again from the two flags and the session level.
  void ApplyEnabling();
  void SetTitleBar();
  void Setpelmora(Cpelmora* controller);
  Cpelmora* Getpelmora() const { return pelmora_; }
  // Fills the installation menu: its fixed items once, then the recent files.
  void MakeFileInstal(wxMenu* menu);
  // Replaces the recent-file items of `menu` by those of `entries` (0 the most recent).
  void FillRecentFiles(wxMenu* menu, const std::vector<wxString>& entries);

  // Login at start (when the configuration asks for one) and the showing of the log pane.
  void NeedLogin();
  // Splits the log pane in below the tree and the work panel (100 pixels high), or removes it.
  void ShowLogPane(bool show);

  // The file title, the first part of the window title (the installation commands set it).
  void SetFileTitle(const wxString& title) { fileTitle_ = title; }
  const wxString& GetFileTitle() const { return fileTitle_; }

  // The session's privilege level (1 while no controller is set).
  int SessionLevel() const;
  // The account logged in last is a cloud account (cloud tools and commands).
  bool FromCloudLogin() const { return fromLogin_; }
  bool ShowsCloudTools() const { return cloudTools_; }

  // ---- parts (the application object hands them to the controller; tests look at them) ----
  wxTreeCtrl* GetTree() const { return tree_; }
  CTreeView* GetTreeView() { return treeView_.get(); }
  CWorkPanel* GetWorkPanel() const { return workPanel_; }
  CLogPane* GetLogPane() const { return logPane_; }
  wxTimer* GetHelloTimer() { return &helloTimer_; }
  HelloTimer* GetHelloTimerPort() { return &helloPort_; }
  // Hands the controller the window's parts (tree, work panel, hello timer, log pane) before
  // its Init.
  void WireSession();
  wxSplitterWindow* GetOuterSplitter() const { return outer_; }
  wxSplitterWindow* GetInnerSplitter() const { return inner_; }
  wxPanel* GetPanelHost() const { return panelHost_; }
  CLanguage* GetLanguage() const { return lang_; }

  // ---- handlers ----
  void OnAbout(wxCommandEvent& event);
  void OnButtLog(wxCommandEvent& event);
  void OnTreeSelection(wxTreeEvent& event);
  void OnTreeSelChanging(wxTreeEvent& event);
  void OnLogin(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnXQuit(wxCloseEvent& event);

  // The login that NeedLogin and the Login command run (the login dialog); replaceable for tests.
  using LoginFunction = std::function<LoginOutcome(MyFrame*)>;
  static void SetLoginFunction(LoginFunction fn);
  static bool HasLoginFunction();
  // Whether the configuration asks for a login at start ("login" exactly "true").
  bool LoginWanted() const;

  // Opens one installation file: error box on failure; on success the tree, the recent files, the
  // file title, the panel of the item below the root and the title bar.
  bool OpenProfile(std::string& path);

  // Whether a close that could not be refused waits for the running exchange to end.
  bool CloseIsWaiting() const { return closeWait_.IsRunning(); }

  // A progress dialog over the window has come up (true) or gone (false). The dialog disables
  // the whole window, and the toolkit then drops a close request without a word: the window
  // stays enabled for its close request and its Quit tool, which say in the status line why
  // they are refused; its menus, its other tools, the tree and the panels wait as before.
  void ProgressShown(bool shown) override;
  bool HeldByProgress() const { return heldByProgress_; }

  // Acts on the command line (an installation file, then optionally host and port).
  void StartFromCommandLine(const CommandLine& line);

  // The configuration store's level: -1 until a login succeeded in this run.
  int ConfigLevel() const;
  // The configuration store (settings, login, recent files, branding); the window owns it while
  // no session controller holds one.
  void SetConfig(std::unique_ptr<CConfig> config);
  CConfig* GetConfig() const;

 private:
  void BuildMenus();
  void BuildToolbar();
  void AddTool(int id, const char* bitmap, const wxString& label, const wxString& help,
               wxItemKind kind = wxITEM_NORMAL);
  wxBitmap ToolBitmap(const char* file) const;
  // The Open and Save tools of a cloud account (cloud pictures) or of a local one.
  void SetCloudTools(bool cloud);
  bool cloudTools_ = false;
  void ApplyBranding();
  LoginOutcome RunLogin();
  // The login until the login dialog is part of the program: user name and password prompts,
  // checked by the configuration store.
  LoginOutcome PromptLogin();
  // Before the window goes: hello timer stopped, link closed (when the user may still be asked),
  // log pane detached, the controller's pointers to the windows cleared.
  void TearDown(bool mayAsk);

  // ---- what the window reads of the session (app/MainFrameSession.cpp) ----
  wxString InstalName() const;
  int LinkType() const;
  std::vector<wxString> RecentFiles() const;
  wxString OemIcon() const;
  bool ExchangeRunning() const;
  // Whether a handler that waits for the device, or shows a progress dialog, is on the stack:
  // the window and the controller must not go under it. (A transfer flag the hello tick has not
  // released yet does not keep the window from closing.)
  bool HandlerWaiting() const;
  // The status line's "another operation is under way": a click or a close refused while an
  // operation runs says why there (a box on every click would be worse than the click); the
  // text goes when the operation has ended or the next action goes through.
  void SayBusy();
  void ClearBusy();
  void SetSessionLevel(int level, bool cloud, bool atStart);
  void SetConfigLevel(int level, bool cloud);
  void ApplyLogLevel();
  wxString AboutText() const;
  bool DisconnectSession();
  // Opens the installation file of the command line (error box on failure).
  bool OpenAtStart(const wxString& path);
  // The error box: the controller's last error under the error title.
  void ErrorBox();
  // Connects by TCP to the command line's host and port; true when the link is online.
  bool ConnectAtStart(const std::string& host, int port);
  void SaveConfig();
  void SelectNode(const wxTreeItemId& item);
  void DetachSession();

  Cpelmora* pelmora_ = nullptr;
  std::unique_ptr<CConfig> ownConfig_;
  CLanguage* lang_;
  bool online_ = false;
  bool instOberta_ = false;
  int configLevel_ = -1;
  int sessionLevel_ = 1;
  bool fromLogin_ = false;
  bool tornDown_ = false;
  bool heldByProgress_ = false;
  wxString fileTitle_;
  wxSplitterWindow* outer_ = nullptr;
  wxSplitterWindow* inner_ = nullptr;
  wxTreeCtrl* tree_ = nullptr;
  std::unique_ptr<CTreeView> treeView_;
  wxPanel* panelHost_ = nullptr;
  CWorkPanel* workPanel_ = nullptr;
  CLogPane* logPane_ = nullptr;
  wxToolBar* toolbar_ = nullptr;
  wxTimer helloTimer_;
  FrameHelloTimer helloPort_{helloTimer_};
  FrameExchangeWatch exchangeWatch_{*this};
  // A close that could not be refused while an exchange ran: looks again every kCloseWaitMs.
  wxTimer closeWait_;
  static constexpr int kCloseWaitMs = 100;

  // ==== installation commands (app/MainFrameInstal.cpp) ====
 public:
  // Binds the installation commands' handlers; the constructor calls it once.
  void BindInstallCommands();
  void OnOpenMnu(wxCommandEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnOpenRecent0(wxCommandEvent& event);
  void OnOpenRecent1(wxCommandEvent& event);
  void OnOpenRecent2(wxCommandEvent& event);
  void OnOpenRecent3(wxCommandEvent& event);
  // -2 the file chooser; -1 the cloud device browser for a cloud account, else the file
  // chooser; 0 to 3 the recent file of that rank.
  void Open(int which);
  void OnNew(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnSaveAs(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnChangeModelName(wxCommandEvent& event);
  // The save question: true when the command may go on (nothing to save, No, or Yes and the
  // save happened); false when the user cancelled or the save failed or was cancelled.
  bool AskSaveProfile();
  // Save (Save as without a file name and without a cloud account); false when nothing was saved.
  bool SaveInstallation();
  // Save as: a file chosen by the user; false when nothing was saved.
  bool SaveInstallationAs();
  // The installation file for a chosen name: the name with ".qvi" added unless it already ends
  // in ".qvi" in any case.
  static wxString InstallationFileName(const wxString& chosen);

 private:
  // Before an installation is replaced or closed: refused while an exchange runs, the save
  // question, then the link closed. False when the command must end.
  bool LeaveInstallation();
  // The cloud device browser; the device chosen is opened from its installation record.
  void OpenFromCloud();
  // The panel of the item below the root, the layout and the title after an open.
  void ShowFirstNode();
  // After a successful save: the box, the recent files, the device clock when online, the title.
  void AfterSave();
  // ==== end of installation commands ====

  // ==== device commands (app/MainFrameDevice.cpp) ====
 public:
  // Binds the device commands' handlers; the constructor calls it once.
  void BindDeviceCommands();
  void OnConConfig(wxCommandEvent& event);
  void OnConnect(wxCommandEvent& event);
  void OnDisconnect(wxCommandEvent& event);
  void TimerHello(wxTimerEvent& event);
  void OnButtReceive(wxCommandEvent& event);
  void OnButtSend(wxCommandEvent& event);
  void OnButtVerify(wxCommandEvent& event);
  void OnApply(wxCommandEvent& event);
  void OnButtReset(wxCommandEvent& event);
  void OnButtEep(wxCommandEvent& event);
  void OnButtFlash(wxCommandEvent& event);
  void OnMenuRxFlash(wxCommandEvent& event);
  void OnMenuTxFlash(wxCommandEvent& event);
  // The custom packet dialog, modal; it sends through the controller itself.
  void OnMenuMngPacket(wxCommandEvent& event);
  // A TCP port as typed: decimal digits only, 1 to 65535; -1 otherwise.
  static int ParseTcpPort(const wxString& text);
  // The flash address a raw image's file name proposes: the four characters after the first
  // "add" of the name (not of the folders), empty without one.
  static wxString FlashAddressProposal(const wxString& path);
  // A typed read length: the leading number; a number too large for any type reads as the
  // largest value, no number as 0.
  static long long ReadLengthText(const wxString& text);
  static constexpr int kMaxFlashRead = 65535;  // one read request carries the length in 16 bits

 private:
  // The error box of the device commands: the controller's last error under the error title.
  void DeviceErrorBox();
  // Whether a device command may start now: false, with the user told, while another exchange
  // runs. A command that starts holds a Cpelmora::ExchangeMark for its whole run.
  bool MayStartExchange();
  // The connection settings (dialog, host and port); the Connect command runs it too.
  void RunConConfig();
  // A device address as typed (1 to 8 hex digits, "0x" allowed) as the 8 hex digits the
  // controller takes; false, with a message and nothing sent, for anything else.
  bool TypedAddress(const wxString& text, std::string* hex);
  // The link is gone: the controller stops its engine and closes the transport, the window goes
  // offline.
  void DropLink();
 public:
  // After every exchange: a session that the exchange ended takes the window offline at once.
  void AfterExchange();

 private:
  TreeItemId SelectedNode() const;
  // Sends a parameter memory copy order; false, with the reason as the controller's last error,
  // when the device did not acknowledge it.
  bool SendCopyOrder(int order);
  // ==== end of device commands ====
};
