// The session controller: one object for the whole run of the program that owns everything a
// device session needs (tree registry, protocol engine, transport, frame logger) and that every
// window calls for device operations.
//
// Everything runs on the GUI thread. Dialogs, questions, message boxes, text prompts, sounds and
// waits go through the GUI seam (core/UiServices.h); the tree control, the work panel and the hello
// timer are reached through small interfaces that the window layer implements, so this layer and
// its tests need no windows. Device exchanges let the GUI run while they wait, so a second command
// may arrive meanwhile: the busy mark `txOn` refuses it, and the hello tick clears a mark whose
// answer never came.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Config.h"
#include "link/Connection.h"
#include "link/Logger.h"
#include "session/TreeCtrl.h"
#include "session/WorkPanel.h"
#include "model/DevProfile.h"

class CLanguage;
class CModel;
class CGroup;
class CProtocolQLAP;
class CProfileKey;
class CFlashFile;
class CFlashFileGr;
class CEventList;

// The main window's 20-second hello timer, as the controller drives it.
class HelloTimer {
 public:
  virtual ~HelloTimer() = default;
  // (Re)starts the timer with its interval, continuous.
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// Installation tree and installation files (PelmoraTree.cpp, PelmoraFiles.cpp).
class CData;
class CFlashFileGr;
class InstallTreeView;

class Cpelmora {
 public:
  static constexpr const char* kVersion = "2.42";
  static constexpr int kRawMemSize = 65536;
  static constexpr int kBudgetLimit = 8;  // error points above this: the link counts as lost

  // Loads "config.xml" (a failure is shown in a message box; the defaults stay in force).
  explicit Cpelmora(CLanguage* lang);
  ~Cpelmora();
  Cpelmora(const Cpelmora&) = delete;
  Cpelmora& operator=(const Cpelmora&) = delete;

  // Loads the tree icons, gives the registry the tree control, attaches the transport to the
  // engine and starts the engine's worker. privLevel := 1. The worker's start result.
  bool Init();

  // ---- accessors ----
  std::string& GetLastError() { return lastError; }
  wxString GetDevSN() const { return devSN; }
  void SetDevSN(const wxString& sn) { devSN = sn; }
  bool CheckPrivLevel(int level) const { return privLevel >= level; }
  bool IsOnline() const { return online; }
  bool IsTxOn() const { return txOn; }

  // ---- the "exchange running" mark ----
  // Set for as long as any operation talks to the device (its waits let the GUI run, so window
  // events arrive in the middle of it). Unlike `txOn` the hello tick never clears it: it falls
  // only when the operation that set it returns. Windows honour it: a second command is refused,
  // tree selection, Login and Quit wait or are refused, and no window whose handler is on the
  // stack is destroyed. Operations nest (one run inside another keeps the mark up).
  class ExchangeMark {
   public:
    explicit ExchangeMark(Cpelmora& session) : s_(session) { ++s_.exchangeDepth; }
    // The outermost mark hands the operation's last log lines to the pane at once, and ends the
    // user's consent to write to every device on the line.
    ~ExchangeMark() {
      if (--s_.exchangeDepth == 0) {
        s_.logger.Flush();
        s_.writeToAll = false;
        if (s_.exchangeWatch) s_.exchangeWatch->ExchangeEnded();
      }
    }
    ExchangeMark(const ExchangeMark&) = delete;
    ExchangeMark& operator=(const ExchangeMark&) = delete;

   private:
    Cpelmora& s_;
  };
  bool IsExchangeRunning() const { return exchangeDepth > 0; }
  // The main window's part: told each time the outermost exchange has ended, so that it can
  // keep its online state in step with a session that the exchange ended.
  class ExchangeWatch {
   public:
    virtual ~ExchangeWatch() = default;
    virtual void ExchangeEnded() = 0;
  };
  // Whether the session ended under an exchange that was meant to go on: the error budget ran
  // out, or the link broke (its peer closed it, the port went away).
  bool SessionLost() const;
  // For window command handlers, before they start a device command: while an exchange is
  // running, sets the last error to "MSG_ERROR_AUT_PROCES", tells the user through the GUI seam
  // and returns true (the command must not start); otherwise false.
  bool RefuseWhileExchange();
  bool IsRxpKey() const { return rxpKey; }
  CProtocolQLAP* GetProtocolQLAP() { return engine.get(); }
  bool AvailableComPort(int n) { return link.AvailableComPort(n); }
  bool isToSaveProfile() { return profile.GetChanges(); }
  // Writes "config.xml"; false with the store's error text.
  bool SaveConfig();
  bool TeCobertura() const { return false; }
  int GetCobertura() const { return -1; }

  // ---- progress ----
  // Advances the session's progress dialog by `step` with the text (empty keeps the message).
  // False, with the user-abort text, once its cancel button was pressed. Without a dialog: one
  // GUI yield and true.
  bool Progres(int step, const wxString& text);
  bool Progres(int step, const std::string& text) { return Progres(step, wxString::From8BitData(text.c_str())); }
  bool Progres(const wxString& text) { return Progres(1, text); }
  // True (busy mark cleared, user-abort text) when the dialog's cancel button was pressed.
  bool UserCancel();

  // ---- long operation pattern ----
  // Refuses (false, "MSG_ERROR_AUT_PROCES") while another operation holds the busy mark.
  // Otherwise: busy mark, a progress dialog with `title` and `maximum` whose counter the engine
  // keeps updated while it waits, hello timer restarted; true.
  bool BeginOperation(const wxString& title, int maximum);
  // Closes the dialog, clears the engine's progress hook and the busy mark.
  void EndOperation();
  // The dialog alone (connect uses it without the busy mark).
  void ShowProgress(const wxString& title, const wxString& message, int maximum);
  void CloseProgress();

  // ---- error budget and hello tick ----
  // Adds `points` to the engine's error points at privilege levels up to 4; above kBudgetLimit the
  // session counts as offline ("MSG_ERROR_CON_LOST") and the result is true. The transport stays
  // open and the engine started.
  bool TooMuchError(int points);
  // One tick of the 20-second hello timer; sends nothing. False only while the engine's stalled
  // line flag is set (the main window then shows lastError and goes offline).
  bool TimerHello();

  void GetAbout(std::string* out);
  // The About text of the branding settings: program name and version, then the about line, the
  // maker's name and address and the contact lines that the settings hold.
  static wxString AboutText(CConfig& config, const CLanguage* lang);

  // ---- connect and disconnect ----
  // Sets the connection type (and for TCP the host and port) in the transport, the installation
  // data and the configuration; the other arguments are not used.
  bool SetConnectionParams(int type, int unused1, const std::string& unused2, bool unused3, bool unused4,
                           const std::string& host, int port, const std::string& unused5, int unused6);
  // Moves the settings of the installation's connection type into the transport; true when they
  // are complete.
  bool ConfigConnection();
  // Whether the connection settings must be asked first.
  bool isToCfgConnection();
  // Opens the session: link, engine, establish request, identity and model checks.
  bool Connect();
  // What Connect does with the establish answer's payload (result code, identity record, model
  // and version checks against the control panel's model); its own entry for the fuzz target.
  bool TakeConnectAnswer(const unsigned char* data, size_t len);
  // The AES key of the installation's device sessions: its session-key parameter, or the site's
  // application key while that parameter is blank.
  std::string SessionKey();
  // Shows the connected device's identity; always true.
  bool AskReceiveProg();
  // Abandons a connect under way: engine stopped, link closed, dialog gone.
  void CancelConnect();
  // Ends the session: apply event when changes are pending and the goodbye order (only while
  // no exchange failed since the last good send; at level 4 and above, outside firmware mode,
  // after "APPLY on exit?"), engine stopped after 500 ms, transport closed.
  bool Disconnect();

  // The text of an application language key (the key itself without a language table).
  wxString GetAppMiss(const char* key) const;

  // ==== device operations: parameter groups, raw memory, flash images, live state ====
  // (PelmoraGroups.cpp, PelmoraMemory.cpp, PelmoraFlash.cpp, PelmoraLive.cpp)

  // Parameter groups. Each returns false with the reason in lastError.
  bool ReceiveValues(const TreeItemId& item);
  bool ReceiveValues(CGroup* group);
  bool VerifyValues(const TreeItemId& item);
  bool SendValues(const TreeItemId& item, bool onlyChanged);
  bool SendValues(CGroup* group, bool onlyChanged);
  bool ApplyProg(const TreeItemId& item);
  bool ResetGroup(const TreeItemId& item);
  // One key: true only when the whole value arrived (and, verifying, matched).
  bool ReceivepKeyValue(CProfileKey* key, bool verifyMode);
  bool SendCodeValue(CProfileKey* key, bool onlyChanged, bool force);
  bool ReveiveGroupValues(CGroup* group, bool verifyMode);
  bool ReceiveConsecutiveValues(CGroup* group, bool verifyMode);
  bool SendGroupValues(CGroup* group, bool onlyChanged);
  bool SendConsecutiveValues(CGroup* group, bool onlyChanged);
  bool ReceiveValuesModel(CModel* model);
  bool SendValuesModel(CModel* model);
  // Progress maximum of an operation on the node; -1 for kinds without one.
  int NumComPackets(const TreeItemId& item, bool receiving, int chunk);
  int NumpKeysInside(CGroup* group, bool receiving);

  // Raw memory. A read succeeds only when every byte of the block arrived.
  bool RxMemBlock(int size, std::string address, unsigned char* dest, bool ram);
  bool TxMemBlock(int length, std::string address, const unsigned char* bytes, bool ram);
  bool FastRxProg(const TreeItemId& item, bool unused);
  bool IniRawMsk(CGroup* group, int limit);
  bool UpdateGrupFromMem(CGroup* group, const unsigned char* image, int limit);
  void UpdateStatusFromRawMem();

  // Flash images.
  bool CheckFlashFile(CFlashFileGr* group, CFlashFile* slot, bool showDialog, bool wordWise);
  // Whether the last flash check ended false by the user's own answer: No to the device
  // information, or the compare dialog left without confirming (its exit button or close box);
  // or after the box that says the device's firmware cannot be updated, which the user has just
  // read. The check, and the Receive or Send around it, then end with no error text, a line in
  // the log, and no error box is owed. Cleared when a check, a Receive or a Send of a tree node
  // starts.
  bool FlashCheckEndedByUser() const { return flashCheckEndedByUser; }
  bool flashCheckEndedByUser = false;
  bool SendFlashFile(CFlashFileGr* group, CFlashFile* slot);
  bool SendGroupValuesFlash(CFlashFileGr* group);
  // What the last flash group send wrote, slot by slot, for the box that ends it (the device
  // firmware has its own questions and box and is not in it); flashReportWarn when the device did
  // not take an order that followed a write.
  wxString flashReport;
  bool flashReportWarn = false;
  // Writes `length` bytes from `bytes` (the buffer holds at least that many) to flash.
  bool TxFlashFile(int length, std::string address, const unsigned char* bytes);
  // Device signatures of the last check and how many arrived; they belong to the image whose
  // hash is flashSigHash, on the device whose serial number is flashSigDevice.
  int deviceSigCount = 0;
  std::string flashSigHash;
  std::string flashSigDevice;

  // Live state.
  bool RxStatus(int block);
  bool RxEvents();
  bool SendAreaArm(uint16_t mask, bool arm);
  bool SendZBypass(unsigned char zone);
  bool SendOutputAct(int output, bool on);
  bool RecordWave(uint16_t channel, uint16_t samples);
  // Null: the PC's local time.
  bool SendDateTime(const unsigned char* clock);
  bool SendReportTest();
  bool SetBattmAhCntReset();
  bool SetEepReset();
  bool SetFlashToEep();
  bool SetEepToFlash();
  bool SaveEepToFlash();
  // An order whose outcome counts (the production line must not call a board finished whose
  // parameters were not saved, the user must know when a memory copy did not happen): false,
  // with the reason in lastError, unless the device acknowledged it.
  bool SendOrderAcked(int code);
  bool SaveEepToFlashAcked();
  bool SendOrderPacket(unsigned char order, unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                       unsigned char e, int tries);
  // Before a write. With the device's serial number unknown, a request goes to every device and
  // nobody acknowledges it, so a write would pass for done whoever (if anyone) heard it. The
  // number is learnt first from a small read (its answer's number becomes the session's); on
  // RS485, where several devices may share the line, the user may instead send the writes of
  // this operation to all of them. False ("no device answered", or the user's cancel) when the
  // write must not go out. Also for windows that send their own orders through the engine (the
  // bridges): the caller holds an ExchangeMark for the whole operation, whose end also ends the
  // user's consent to write to every device.
  bool KnowWriteTarget();
  // Beacon records into buffer, never beyond capacity; the number of bytes stored. When the
  // request fails (offline, not acknowledged, cancelled) the last error says why; a device that
  // acknowledges and reports no beacon leaves it empty.
  int RequestBleDevSt(unsigned char* buffer, int capacity);
  static constexpr int kMaxCustomPayload = 520;
  bool TxPacket(unsigned char flags, const unsigned char* payload, int len);
  bool SendAsciiFrame(const std::string& text, int n);  // whether the text was written
  // ==== end of device operations ====

  // ---- members (windows and panels read and write several of them directly) ----
  CTreeCtrl treeReg;
  std::unique_ptr<CProtocolQLAP> engine;
  bool online = false;
  bool rxpKey = false;
  bool inTimerHello = false;
  bool firmwareMode = false;
  std::string lastError;
  CModel* controlPanel = nullptr;
  CGroup* curGroup = nullptr;
  uint16_t sectorSig[512] = {};
  uint32_t fileSum = 0;
  uint16_t sectorSum = 0;
  uint32_t fileLen = 0;
  std::string flashAddr;
  std::string lastFlashFile;
  int resumeBlock = 0;
  // What an interrupted write was writing: the image's hash, the device's serial number and the
  // first address. Only the same image to the same place of the same device resumes.
  std::string resumeHash;
  std::string resumeDevice;
  uint32_t resumeBase = 0;
  int zoneCount = 0;
  std::vector<unsigned char> rawMem;
  int iconFolder = -1, iconOpenFolder = -1, iconHome = -1, iconChip = -1, iconData = -1, iconStatus = -1,
      iconEvents = -1, iconVerify = -1, iconVModem = -1, iconVCOM = -1;
  bool statusPanelShown = false;
  CLanguage* lang = nullptr;
  CDevProfile profile;
  CConnection link;
  CLogger logger;
  CConfig config;
  int privLevel = 1;
  bool fromLogin = false;
  bool applyPending = false;
  wxString devSN = "FFFFFFFF";
  wxString verifyLotCode, verifyVoltage, verifyBoardVersion;
  TreeView* treeView = nullptr;      // given
  HelloTimer* helloTimer = nullptr;  // given
  ExchangeWatch* exchangeWatch = nullptr;  // given
  wxString instalName;
  IWorkPanel* workPanel = nullptr;   // given
  // A progress dialog of the session is shown (through the GUI seam). The status panel and the
  // beacon list set it for their own dialogs too.
  bool progressDlg = false;
  int progressCount = 0;
  bool txOn = false;
  int exchangeDepth = 0;  // see ExchangeMark
  // The user agreed, for the operation under way, that its writes go to every device on the
  // RS485 line (the device's serial number being unknown).
  bool writeToAll = false;
  wxString modelText, versionText;
  std::string groupIdScratch;
  CGroup* panelGroupA = nullptr;
  CGroup* panelGroupB = nullptr;
  CGroup* panelGroupC = nullptr;
  CGroup* panelGroupD = nullptr;

  // ==== installation tree and panel choice; installation files and cloud records ====
  // (PelmoraTree.cpp, PelmoraFiles.cpp; the tree's rules in session/InstallTree.h)

  // Rebuilds the whole tree for the open installation at the current privilege level and zone
  // count; the log lines of the fill reach the log pane together.
  void FillTreeView();
  // Each appends (and registers) its items below `parent`; the new item, or an invalid id when
  // the rules show nothing.
  TreeItemId GenModelBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenGroupBranch(const TreeItemId& parent, CGroup* group);
  TreeItemId GenStatusBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenGroupBranchFlash(const TreeItemId& parent, CFlashFileGr* group);
  TreeItemId GenDataBranch(const TreeItemId& parent, CData* data);
  TreeItemId GenEventsBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVModemBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVCOMBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVerifyBranch(const TreeItemId& parent, CModel* model);
  // Builds the work panel for the selected item, after applying what the previous one edited.
  void SelectGroup(const TreeItemId& item);
  // Applies the work panel's edits and clears it.
  void SelectGroup();
  // The model the item belongs to, or null.
  CModel* GetModelSelec(const TreeItemId& item);

  // A new installation of the model (empty: data only), with the given data. False, with
  // everything closed, when the model does not load.
  bool NewInstal(const wxString& model, const wxString& version, CData* data);
  // Opens an installation file; false, with everything closed, when it cannot be read.
  bool OpenProfile(std::string& fileName);
  // Opens a device record from the cloud ("000" reads as version "230").
  bool OpenProfileCloud(const wxString& recordText, const wxString& version);
  // Saves into the installation's file (atomically: a failure leaves the old file as it was);
  // with a cloud account the installation is uploaded too (a failed upload beside a file is a
  // warning). The second form saves under a new name (kept only when the save succeeded).
  bool SaveProfile();
  bool SaveProfile(std::string& fileName);
  void CloseProfile();
  // The plain installation text (false when a text cannot be written readably).
  bool GenInstalXML(wxString* out);
  bool GenComponentXML(CModel* model, wxString* out);
  // Uploads the installation to the cloud; true when the server answered.
  bool GenInstalJSON();
  bool ReadInstalXML(std::string& fileName);
  bool ReadInstalJSON(const wxString& recordText, const wxString& version);

  InstallTreeView* installTree = nullptr;  // given: the tree control, for building the tree
  CModel* curModel = nullptr;              // model of the item selected last
  // The folder of the certificate store that the upload trusts (the program folder).
  std::string certFolder = ".";
  std::string uploadError;  // why the last upload failed (no secrets)

 private:
  // ConfigConnection's work, under the engine's lock.
  bool ConfigConnectionLocked();
  bool GenInstalText(std::string& out, wxString* why);
  void LogTreeLines(const std::vector<std::string>& lines);
  // Work panel, tree, registry and profile emptied; no flash write to resume.
  void CloseAll();

  // The establish answer: result code, identity record, model and version checks.
  bool ParseConnectAnswer();

  // ---- device operations' helpers ----
  CModel* LookupControlPanel();
  void SetError(const char* key);
  void SetEngineError();
  wxString RecvText();
  wxString SendText();
  // A progress dialog of an operation that keeps the busy mark itself. A dialog has one owner:
  // while one is shown (the caller's), nothing is opened and the operation advances that one.
  void OpenOpProgress(const wxString& title, const wxString& message, int maximum);
  // Closes, at the end of an operation, the dialog the operation opened, and only that one: an
  // operation that began inside another's dialog leaves it to its owner.
  class OwnProgress {
   public:
    explicit OwnProgress(Cpelmora& session) : s_(session), owner_(!session.progressDlg) {}
    ~OwnProgress() { Close(); }
    OwnProgress(const OwnProgress&) = delete;
    OwnProgress& operator=(const OwnProgress&) = delete;
    // Early close (the operation goes on without a dialog, or with the one a step opens).
    void Close() {
      if (owner_) s_.CloseProgress();
    }

   private:
    Cpelmora& s_;
    bool owner_;
  };
  bool SendOrder(int code);
  bool WordWiseSignatures();
  // The privilege level is checked when an operation runs, not only when the tree was built (a
  // new login may have lowered it): false, with "MSG_ERROR_LEVEL_OPERATION", below `needed`.
  bool LevelAllows(int needed);
  // The level a tree node asks for (its group's or flash group's); 0 for other kinds.
  int NodeLevel(const TreeItemId& item);
  // For a flash group with nothing to write or check: the first selected row whose file cannot
  // be used names the reason and the file in lastError (true); false when no row has one.
  bool FlashRowProblem(const TreeItemId& item);
  // The serial number of the device the session talks to, as it travels in frames; empty while
  // it is not known.
  std::string DeviceKey();
  // Whether the device's signatures of `sectors` sectors from `base` equal those of the image.
  bool DeviceHoldsSectors(uint32_t base, const unsigned char* image, int sectors, bool wordWise);
  bool SendFlashBlock(std::string& address, const unsigned char* data, int len, int tries, bool longWait);
  bool CommandWithStatus(int kind, uint16_t value, bool on, int statusBlock, bool ownDialog);
  bool ReadEventRun(CEventList* list, int count, int m, int b);

  // Disconnect; without `mayAsk` (the window is being destroyed) "APPLY on exit?" is not asked
  // and an unconfirmed apply event is not sent, but the goodbye is.
  bool EndSession(bool mayAsk);
  void RestartHello();
  void StopHello();
  void ClearProgressHooks();
};
