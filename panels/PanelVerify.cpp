/*
 * Takes a board through a production run: its keys are read one by one into the result list, the
 * values go into a record for the production server, and the serial number in the answer goes to
 * the board and onto the labels. The button handlers share one path: MayStart, a RunGuard that
 * lives as long as the handler, then VerifyRun or LabelRun. A Readings object local to the run
 * carries the key values, serial number, IMEI and failure count from the reading phase to
 * MakeRecord, Exchange and Print. The steps depend on their order, so a step that returns false
 * ends the run at once. Lot code, voltage and board version are asked in the constructor and stay
 * the same for all runs of the panel.
 */
#include "panels/PanelVerify.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "core/BackgroundWork.h"
#include "core/CertStore.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "core/Tls.h"
#include "core/UiServices.h"
#include "model/Data.h"
#include "model/Latin1.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "panels/FormPlace.h"
#include "panels/LabelPrinter.h"
#include "panels/ProductionRecord.h"
#include "session/Pelmora.h"

namespace {

// Widths in the order of the Column enum; a new column needs its width at the same position here
// and its heading at the same position in ListFill.
constexpr int kColumnWidths[CPanelVerify::COL_COUNT] = {100, 100, 150, 100, 100, 100, 100};
constexpr unsigned char kOrderChannel = 42;
constexpr int kSensorWaitMs = 2000;  // after a sensor order, for the board to switch its channel
constexpr int kRowWaitMs = 200;
constexpr int kLabelRowWaitMs = 50;
// Counts the first read as well, so a key gets at most two repeats.
constexpr int kReadsOfReread = 3;
// The longest the exchange with the production server can take: connect, handshake, answer.
constexpr int kServerLongestSeconds = (2 * tls::kConnectTimeoutMs + tls::kTransferAnswerMs) / 1000;

// Also the colour of informational rows and of all rows of a label run, where nothing is compared.
const wxColour kPassed(100, 176, 40);
const wxColour kFailed(255, 150, 120);

const wxString kCaption = "Message";
// Said whenever the server's answer cannot be used: the record may have reached the server.
const wxString kMayHaveAssigned =
    wxString::FromUTF8("El servidor de producción puede haber asignado ya un número de serie a esta placa.");

wxString L1(const std::string& bytes) { return model::FromLatin1(bytes); }
bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }
// Relies on the string types standing together in the enum: a type inserted between the two ends
// counts as text and is matched instead of compared with limits.
bool IsTextKey(int type) { return type >= CProfileKey::TYPE_STRING && type <= CProfileKey::TYPE_STRING64; }

// The key's verify kind as the check phase reads it: any other non-zero value below 2 (negative
// ones too) is informational, and any value above 3 a plain check.
CProfileKey::VerifyKind KindOf(int verify) {
  // Zero has to be tested first, since the next test would take it for informational. With the
  // kinds numbered as described above, -1 and 1 give VerifyInfo, 3 gives VerifyCheckReread, and 2
  // or 7 gives VerifyCheck.
  if (verify == CProfileKey::VerifyNone) return CProfileKey::VerifyNone;
  if (verify < CProfileKey::VerifyCheck) return CProfileKey::VerifyInfo;
  if (verify == CProfileKey::VerifyCheckReread) return CProfileKey::VerifyCheckReread;
  return CProfileKey::VerifyCheck;
}

}  // namespace

const wxWindowID CPanelVerify::idBotoVerify = wxWindow::NewControlId();
const wxWindowID CPanelVerify::idBotoLabel = wxWindow::NewControlId();
const wxWindowID CPanelVerify::idBotoCheck = wxWindow::NewControlId();
const wxWindowID CPanelVerify::idlist = wxWindow::NewControlId();

// Holds a run: the session's exchange mark (tree selection, Login, Quit and other commands wait),
// the buttons disabled; at the end the buttons come back and the check-only flag is cleared.
class CPanelVerify::RunGuard {
 public:
  // The mark is taken in the initialiser list, before the buttons change, and it dereferences the
  // session, so MayStart must have succeeded first.
  explicit RunGuard(CPanelVerify& panel) : panel_(panel), mark_(*panel.session_) {
    panel_.running_ = true;
    panel_.EnableButtons(false);
  }
  // Runs on every way out of a handler, so an early return in a run needs no cleanup of its own.
  // The mark is a member and is released only after this body, when the buttons are already
  // enabled again.
  ~RunGuard() {
    panel_.checkOnly = false;
    panel_.running_ = false;
    panel_.EnableButtons(true);
  }
  // A copy would end the run a second time, enabling the buttons while the first guard still holds
  // it.
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  CPanelVerify& panel_;
  Cpelmora::ExchangeMark mark_;
};

// The base is default-constructed and the window made later with Create, so that FormPlace can
// settle position and size first. Without a session nothing is asked, the three texts stay empty
// and MayStart refuses every run.
CPanelVerify::CPanelVerify(Cpelmora* session, CModel* model, wxWindow* parent, int id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name, CLanguage* language)
    : session_(session), model_(model), language_(language) {
  wxPoint where = pos;
  wxSize extent = size;
  FormPlace(&where, &extent, wxSize(300, 150));
  Create(parent, id, where, extent, style, name);
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer_);

  // Each answer is stored back in the session, where the next panel finds it as its proposal. A
  // cancelled prompt therefore also empties the remembered value.
  if (session_) {
    lotCode = Prompt("Lot Code", "Lot Code", session_->verifyLotCode);
    session_->verifyLotCode = lotCode;
    measuredVoltage = Prompt("Power Supply UKAS tester measure", "Voltage", session_->verifyVoltage);
    session_->verifyVoltage = measuredVoltage;
    // The board's CDD key is the proposal only while the session remembers no version, which is
    // also the case after a cancelled version prompt.
    if (session_->verifyBoardVersion.empty()) session_->verifyBoardVersion = KeyValue("CDD");
    boardVersion = Prompt("Board Version", "xx", session_->verifyBoardVersion);
    session_->verifyBoardVersion = boardVersion;
  }
  checkOnly = false;
  GenComponents();
}

CPanelVerify::~CPanelVerify() = default;

wxString CPanelVerify::Prompt(const wxString& text, const wxString& caption, const wxString& value) {
  wxString answer = value;
  // A cancelled prompt gives an empty text, which the panel uses as it is.
  if (!Ui().PromptText(text, caption, answer)) answer.clear();
  return answer;
}

// A missing model or key gives an empty text, which the caller cannot tell from a key whose value
// is empty.
wxString CPanelVerify::KeyValue(const char* id) const {
  CProfileKey* key = model_ ? model_->GetpKeyById(id) : nullptr;
  return key ? L1(key->GetStringVal()) : wxString();
}

// Looks in the panel's own table first, then asks the session; with neither, the key's name is
// shown as the text.
wxString CPanelVerify::GetAppMiss(const char* key) const {
  if (language_) return language_->GetAppMiss(key);
  return session_ ? session_->GetAppMiss(key) : wxString::FromAscii(key);
}

// Called once by the constructor and again at the start of each run, where only the list is reset.
void CPanelVerify::GenComponents() {
  // The controls are made once; every run starts from an empty list. (The buttons stay: a run
  // starts inside one of their click handlers.)
  if (list_ == nullptr) {
    list_ = new wxListCtrl(this, idlist, wxPoint(0, 0), wxSize(300, 150), wxLC_REPORT | wxLC_HRULES,
                           wxDefaultValidator, "listCtrl");
    buttonRow_ = new wxBoxSizer(wxHORIZONTAL);
    verify_ = new wxButton(this, idBotoVerify, "Verify", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "button");
    label_ = new wxButton(this, idBotoLabel, "Label", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button");
    check_ = new wxButton(this, idBotoCheck, "Check", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button");
    buttonRow_->Add(verify_, 0, 0, 0);
    buttonRow_->Add(label_, 0, 0, 0);
    buttonRow_->Add(check_, 0, 0, 0);
    sizer_->Add(list_, 1, wxEXPAND);
    sizer_->Add(buttonRow_, 0, wxALL | wxEXPAND, 5);
    // Bound on each button itself rather than by id on the panel: the ids are static and shared by
    // all instances of this panel.
    verify_->Bind(wxEVT_BUTTON, &CPanelVerify::OnButtVerify, this);
    label_->Bind(wxEVT_BUTTON, &CPanelVerify::OnButtLabel, this);
    check_->Bind(wxEVT_BUTTON, &CPanelVerify::OnButtCheck, this);
  }
  sizer_->Layout();
  ListFill();
}

// ClearAll removes the columns along with the rows, so the columns are built again each time, with
// headings looked up afresh.
void CPanelVerify::ListFill() {
  list_->ClearAll();
  const wxString headings[COL_COUNT] = {GetAppMiss("MSG_PANEL_COL_DATE"), GetAppMiss("MSG_PANEL_COL_TIME"), "Param",
                                        "Max", "Min", "Val", "Result"};
  for (int c = 0; c < COL_COUNT; ++c) {
    list_->InsertColumn(c, headings[c], wxLIST_FORMAT_LEFT);
    list_->SetColumnWidth(c, kColumnWidths[c]);
  }
}

void CPanelVerify::EnableButtons(bool enable) {
  for (wxButton* b : {verify_, label_, check_})
    if (b) b->Enable(enable);
}

void CPanelVerify::Tell(const wxString& text) { Ui().Inform(text, kCaption, UiServices::KIND_INFO); }

void CPanelVerify::Fail(const wxString& text, const wxString& reason) {
  Ui().Inform(reason.empty() ? text : text + "\n" + reason, kCaption, UiServices::KIND_ERROR);
}

bool CPanelVerify::MayIgnore() const {
  return session_->config.GetSysUser() == "engineer" && (session_->privLevel == 4 || session_->privLevel == 5);
}

// ---- the board variant ----

bool CPanelVerify::checkfeatures(CProfileKey* key, CData* data) {
  // Each feature word in the key's description demands a letter in the variant code, the part of
  // the name after its first dash. For the name "TMZ-GE" the code is "GE": a Gsm or Ethernet key
  // applies, a Wifi key does not. A name without a dash has an empty code, so keys with such words
  // are left out. The words are case-sensitive, and a description with several of them must pass
  // every test.
  if (key == nullptr || data == nullptr) return true;
  const std::string& name = data->getname();
  const size_t dash = name.find('-');
  const std::string code = dash == std::string::npos ? std::string() : name.substr(dash + 1);
  const std::string descr = model::ToLatin1(key->GetDescr());
  if (Has(descr, "Gsm") && !Has(code, "G") && !Has(code, "T")) return false;
  if (Has(descr, "LRW") && !Has(code, "L")) return false;
  if (Has(descr, "Ethernet") && !Has(code, "E")) return false;
  if (Has(descr, "Wifi") && !Has(code, "W")) return false;
  if (Has(descr, "BLE") && !Has(code, "B")) return false;
  if (Has(descr, "Satellite") && !Has(code, "P")) return false;
  if (Has(descr, "Z-Axis") && !Has(code, "P")) return false;
  // These tests search the whole name, because the family stands before the dash. "VQ-" is also
  // found inside "MVQ-", but not inside "MVQK-", which is why the latter is named separately.
  if (Has(descr, "VCNL") && !Has(name, "VQ-") && !Has(name, "MVQK-")) return false;
  if (Has(descr, "BATT") && !Has(name, "VQ-") && !Has(name, "MVQK-") && !Has(name, "MVQ-") && !Has(name, "TMZ-") &&
      !Has(name, "TMX-") && !Has(name, "DORVAN-"))
    return false;
  // Comes last, so a sensor key must already have met the other demands of its description.
  if (Has(descr, "sensor")) return data->gettype() == "AGR";
  return true;
}

unsigned char CPanelVerify::SensorChannel(const wxString& description) {
  const std::string descr = model::ToLatin1(description);
  // Index 6 is the character right after a leading "sensor": "sensor3" gives digit 3 and channel
  // 2. The size test keeps the index inside the text.
  const unsigned char digit = descr.size() > 6 ? ascii2nibble(static_cast<unsigned char>(descr[6])) : 0;
  // Zero is kept as it is, since subtracting one would wrap round to 255 in an unsigned char.
  return digit != 0 ? static_cast<unsigned char>(digit - 1) : 0;
}

// ---- the result list ----

long CPanelVerify::AppendRow(CProfileKey* key, int row) {
  // The returned index, not the requested row, addresses the other cells. Value, result and colour
  // stay open until the caller has judged the reading.
  const long at = list_->InsertItem(row, L1(NowDate("es")));
  list_->SetItem(at, COL_TIME, L1(NowTime()));
  list_->SetItem(at, COL_PARAM, key->GetDescr());
  list_->SetItem(at, COL_MAX, wxString::Format("%d", key->GetMax()));
  list_->SetItem(at, COL_MIN, wxString::Format("%d", key->GetMin()));
  list_->EnsureVisible(at);
  return at;
}

// May be called repeatedly for one row: a repeated read simply overwrites the value and colour
// shown before.
void CPanelVerify::FinishRow(long row, const wxString& value, const wxColour& colour) {
  list_->SetItem(row, COL_VAL, value);
  list_->SetItemBackgroundColour(row, colour);
}

// ---- the runs ----

bool CPanelVerify::MayStart() {
  // The pointers are tested before the session is asked, and running_ stops a second run of this
  // panel without a message.
  if (session_ == nullptr || model_ == nullptr || running_) return false;
  return !session_->RefuseWhileExchange();
}

void CPanelVerify::OnButtCheck(wxCommandEvent&) {
  if (!MayStart()) return;
  RunGuard guard(*this);
  // Set only once the guard exists, because the guard's destructor is what clears it; set before a
  // refused start, it would stay on and cut the next Verify short.
  checkOnly = true;
  VerifyRun();
}

void CPanelVerify::OnButtVerify(wxCommandEvent&) {
  if (!MayStart()) return;
  RunGuard guard(*this);
  VerifyRun();
}

void CPanelVerify::OnButtLabel(wxCommandEvent&) {
  if (!MayStart()) return;
  RunGuard guard(*this);
  LabelRun();
}

// Sends the value the key holds at that moment, so the caller sets it beforehand. The text in what
// only names the key in the error message.
bool CPanelVerify::WriteKey(CProfileKey* key, const wxString& what) {
  if (session_->SendCodeValue(key, false, true)) return true;
  Fail("*** FALLO AL ESCRIBIR " + what + " EN LA PLACA :-( ***", L1(session_->GetLastError()));
  return false;
}

void CPanelVerify::VerifyRun() {
  GenComponents();
  // A model without this key skips the step; only a failed write ends the run.
  if (CProfileKey* cdd = model_->GetpKeyById("CDD")) {
    std::string version = model::ToLatin1(boardVersion);
    cdd->SetStringVal(version);
    if (!WriteKey(cdd, "CDD")) return;
  }
  if (CProfileKey* appId = model_->GetpKeyById("AppID"))
    if (!WriteKey(appId, "AppID")) return;

  Readings r;
  // CheckPhase also returns false for a check-only run whose keys all passed, so Check ends here,
  // before the ICCID prompt and the server.
  if (!CheckPhase(r)) return;

  // Made once per run, so that the record, the success message and the label all carry the same
  // code.
  const wxString code = ProductionRecord::VerificationCode();
  ProductionRecord record = MakeRecord(true, r, code);
  // Scanned only after the checks have passed; a cancelled scan leaves the ICCID empty and the run
  // goes on.
  record.iccid = Prompt("Scan Iccid", "Scan Iccid", wxString());

  wxString serial;
  if (!Exchange(record, "*** ERROR AL CONECTAR CON EL SERVIDOR COMPRUEBE CONEXION IP :-( ***", r, &serial)) return;
  // The board saves what it was given before it is called verified: a board that lost its
  // serial number at the next power-up must not leave with labels.
  if (!session_->SaveEepToFlashAcked()) {
    Fail("*** FALLO AL GUARDAR LA CONFIGURACION EN LA PLACA :-( ***", L1(session_->GetLastError()));
    return;
  }
  Tell("*** CIRCUITO VERIFICADO!!! :-) ***\r\n SN:" + serial + " VC:" + code);
  // Any answer but yes ends the run without labels; the board is already verified and saved by
  // then.
  if (Ui().Ask("Imprimir etiquetas?", GetAppMiss("MSG_DLG_TIT_CONFIRM"), false) != UiServices::ANSWER_YES) return;
  Print(true, serial, code, r);
}

// Unlike VerifyRun it leaves the CDD key alone, asks for no ICCID and prints without a question.
// The record is marked as a label run.
void CPanelVerify::LabelRun() {
  GenComponents();
  if (CProfileKey* appId = model_->GetpKeyById("AppID"))
    if (!WriteKey(appId, "AppID")) return;

  Readings r;
  if (!ReadingPhase(r)) return;

  const wxString code = ProductionRecord::VerificationCode();
  const ProductionRecord record = MakeRecord(false, r, code);
  wxString serial;
  if (!Exchange(record, "*** ERROR AL Connect CON EL SERVIDOR COMPRUEBE CONEXION IP :-( ***", r, &serial)) return;
  Print(false, serial, code, r);
}

// The outer loop walks the model's keys, the inner one repeats the read of a single key until it
// is decided. Keys that are skipped take neither a row nor an entry in the record.
bool CPanelVerify::CheckPhase(Readings& r) {
  CData* data = session_->profile.GetDataObj();
  const bool agr = data->gettype() == "AGR";
  int row = 0;
  const int n = model_->GetNumpKeys();
  for (int i = 0; i < n; ++i) {
    CProfileKey* key = model_->GetpKey(i);
    if (key == nullptr) continue;
    const CProfileKey::VerifyKind kind = KindOf(key->GetVerify());
    if (kind == CProfileKey::VerifyNone || !checkfeatures(key, data)) continue;
    const wxString descr = key->GetDescr();
    // Gets its index at the key's first successful read; later reads of the same key write into
    // that row.
    long at = -1;
    wxColour colour;
    for (int reads = 0;;) {
      // Inside the read loop, so a repeated sensor read sends its order and waits again: three
      // reads spend 6 seconds in this wait alone.
      if (agr && descr.Contains("sensor")) {
        session_->SendOrderPacket(kOrderChannel, SensorChannel(descr), 0x35, 0x52, 0x30, 0, 3);
        Ui().Sleep(kSensorWaitMs);
      }
      // A read that brought no value fails the run: the key still holds the previous board's.
      if (!session_->ReceivepKeyValue(key, false)) {
        Fail("*** FALLO AL COMUNICAR :-( ***", L1(session_->GetLastError()));
        return false;
      }
      if (reads == 0) at = AppendRow(key, row);
      const wxString value = L1(key->GetStringVal());
      if (kind == CProfileKey::VerifyInfo) {
        colour = kPassed;
        list_->SetItem(at, COL_RESULT, "INFO");
        // Entries are filed by description, so of two keys with the same description the later one
        // remains. Serial number and IMEI are picked up here only from informational keys.
        r.keys[descr] = value;
        if (descr == "Serial") r.serial = value;
        if (descr == "IMEI") r.imei = value;
        break;
      }
      if (IsTextKey(key->GetTypeConData())) {
        // The match text may stand anywhere in the value: with "1.2" the value "V1.24" passes. An
        // empty match text accepts every value.
        if (value.Contains(L1(key->GetMatch()))) {
          colour = kPassed;
          list_->SetItem(at, COL_RESULT, "OK");
          r.keys[descr] = value;
        } else {
          // A text that does not match fails at its first read, with no repeat and no question,
          // even when the key's kind allows rereading.
          colour = kFailed;
          r.keys[descr] = "*fail*:" + value;
          ++r.failures;
        }
        break;
      }
      const int v = key->GetIntVal();
      // Both limits belong to the range: with 10 and 20, the values 10 and 20 pass and 21 fails.
      if (key->GetMin() <= v && v <= key->GetMax()) {
        colour = kPassed;
        list_->SetItem(at, COL_RESULT, "OK");
        r.keys[descr] = value;
        break;
      }
      colour = kFailed;
      // The row shows every read, also while the operator is asked to activate the function.
      FinishRow(at, value, colour);
      bool ask = true;
      if (kind == CProfileKey::VerifyCheckReread) {
        Tell(wxString::FromUTF8("Active función para lectura de ") + descr);
        // With three reads allowed, the counter becomes 1 and 2 after the first two misses and the
        // loop reads again; at 3 it falls through to the question with ask still true. The message
        // appears after each miss, the third included. A repeat within the limits leaves through
        // the passing branch above and turns the row to OK.
        if (++reads < kReadsOfReread) continue;
      } else {
        // A plain check is decided on its single read, and a check-only run never offers to ignore
        // it.
        ask = MayIgnore() && !checkOnly;
      }
      // The mark stays when the operator ignores the failure, so the record sent to the server
      // still shows that this value was out of range.
      r.keys[descr] = "*fail*:" + value;
      const bool ignored =
          ask && Ui().Ask("Ignore param?", GetAppMiss("MSG_DLG_TIT_CONFIRM"), false) == UiServices::ANSWER_YES;
      list_->SetItem(at, COL_RESULT, ignored ? "IGNORED" : "FAIL");
      // An ignored key is not counted, which is what lets the run go on to the server.
      if (!ignored) ++r.failures;
      break;
    }
    FinishRow(at, L1(key->GetStringVal()), colour);
    ++row;
    Ui().Sleep(kRowWaitMs);
  }
  // Judged only after the last key, so the list shows every failed key and not just the first.
  if (r.failures > 0) {
    Fail("*** ERROR EN LA VERIFICACION!!! :-( ***", wxString());
    return false;
  }
  // A check ends here, silently, with the list filled.
  return !checkOnly;
}

// Treats all verify kinds alike: no limits, no match text and no failure count, so only a failed
// read can end it.
bool CPanelVerify::ReadingPhase(Readings& r) {
  CData* data = session_->profile.GetDataObj();
  int row = 0;
  const int n = model_->GetNumpKeys();
  for (int i = 0; i < n; ++i) {
    CProfileKey* key = model_->GetpKey(i);
    if (key == nullptr || key->GetVerify() == CProfileKey::VerifyNone || !checkfeatures(key, data)) continue;
    // Read before the row is added, so a key that could not be read leaves no row with an old
    // value.
    if (!session_->ReceivepKeyValue(key, false)) {
      Fail("*** FALLO AL COMUNICAR :-( ***", L1(session_->GetLastError()));
      return false;
    }
    const wxString descr = key->GetDescr();
    const wxString value = L1(key->GetStringVal());
    const long at = AppendRow(key, row++);
    list_->SetItem(at, COL_RESULT, "INFO");
    FinishRow(at, value, kPassed);
    r.keys[descr] = value;
    if (descr == "Serial") r.serial = value;
    if (descr == "IMEI") r.imei = value;
    Ui().Sleep(kLabelRowWaitMs);
  }
  return true;
}

ProductionRecord CPanelVerify::MakeRecord(bool verifyRun, const Readings& r, const wxString& code) const {
  ProductionRecord record(verifyRun ? ProductionRecord::VERIFY_RUN : ProductionRecord::LABEL_RUN);
  record.boardSerial = r.serial;
  record.verificationCode = code;
  record.SetData(*session_->profile.GetDataObj());
  record.appId = KeyValue("AppID");
  record.deviceType = L1(model_->GetDescr());
  record.version = model_->GetVersio();
  record.lotCode = lotCode;
  record.voltage = measuredVoltage;
  record.user = session_->config.GetSysUser();
  // The map hands the keys over sorted by description, not in the model's order.
  for (const auto& entry : r.keys) record.SetKey(entry.first, entry.second);
  return record;
}

// Settings are checked first, then the record is sent, the answer is read and the number goes to
// the board, the session, the upload and the clock in turn. From the sending onwards a false
// return does not undo earlier steps: the server may have used up a number, and the board may
// already hold it.
bool CPanelVerify::Exchange(const ProductionRecord& record, const wxString& noAnswerText, const Readings& r,
                            wxString* serial) {
  CConfig& config = session_->config;
  const wxString host = config.GetParamTcpIp("ipclouddest");
  const int port = config.GetCloudRequestPort();
  std::string ca, why;
  if (host.empty()) {
    // Up to the request nothing has left the program, so these failures do not warn that a number
    // may have been assigned.
    Fail(noAnswerText, "No production server is set (ipclouddest).");
    return false;
  }
  if (port <= 0) {
    Fail(noAnswerText, "The production server's port cannot be used (ipcloudport).");
    return false;
  }
  if (!certstore::LoadCa(session_->certFolder, ca, &why)) {
    Fail(noAnswerText, "The certificate store cannot be used: " + wxString::FromUTF8(why));
    return false;
  }
  // The certificate text is moved into the request and must not be used after this call.
  const background::TlsReply reply =
      background::TlsRequest(std::string(host.ToUTF8()), static_cast<uint16_t>(port), std::move(ca), record.ToText(),
                             ProductionRecord::kAnswerCapacity, "Production server",
                             "Sending the production record...", kServerLongestSeconds);
  // Cancelling may come after the record went out, hence the warning. This outcome is tested
  // before the reply's other fields are looked at.
  if (reply.outcome == background::Outcome::Cancelled) {
    Fail("*** ENVIO AL SERVIDOR CANCELADO :-( ***", kMayHaveAssigned);
    return false;
  }
  if (!reply.answered) {
    Fail(noAnswerText, wxString::FromUTF8(TlsStatusText(reply.status)));
    return false;
  }
  // An answer that filled its capacity may be cut off, so it is refused before any serial number
  // is read from it.
  if (reply.full) {
    Fail("*** RESPUESTA DEL SERVIDOR DEMASIADO LARGA :-( ***", kMayHaveAssigned);
    return false;
  }
  wxString assigned;
  const ProductionReply::Read read = ProductionReply::ReadSerial(reply.answer, &assigned);
  if (read == ProductionReply::REPLY_UNREADABLE) {
    Fail("*** RESPUESTA DEL SERVIDOR ILEGIBLE :-( ***", kMayHaveAssigned);
    return false;
  }

  // The serial number the board holds, big-endian; the server's replaces it once the board took it.
  *serial = L1(LE2BEHexSN(model::ToLatin1(r.serial)));
  CProfileKey* snKey = model_->GetpKeyById("SN");
  if (read == ProductionReply::REPLY_SERIAL && snKey != nullptr) {
    // The same conversion serves both directions, since reversing the byte order twice gives the
    // original: 11223344 becomes 44332211 and back. The key takes the little-endian form, while
    // messages and labels use the big-endian one.
    std::string littleEndian = LE2BEHexSN(model::ToLatin1(assigned));
    snKey->SetStringVal(littleEndian);
    if (!session_->SendCodeValue(snKey, false, true)) {
      Fail("*** FALLO AL ESCRIBIR SN EN LA PLACA :-( ***",
           L1(session_->GetLastError()) + "\n" +
               wxString::FromUTF8("El servidor ha asignado el número de serie ") + assigned +
               ", que la placa no tiene.");
      return false;
    }
    *serial = assigned;
  } else if (read == ProductionReply::REPLY_SERIAL) {
    // Not a failure: the session and the label go on with the number read from the board.
    session_->logger.MostraMsg("Production: the model has no key SN; the board keeps its serial number");
  } else {
    // The board keeps its own number, but the operator must know: the server may have assigned
    // one (its answer held none that could be written) and a second board may get it again.
    session_->logger.MostraMsg("Production: the server's answer held no serial number of 8 hex digits (\"" +
                               model::ToLatin1(assigned) + "\"); the board keeps its own");
    Ui().Inform(wxString("*** LA RESPUESTA DEL SERVIDOR NO TRAE UN NUMERO DE SERIE UTILIZABLE: LA PLACA CONSERVA EL "
                         "SUYO (") +
                    *serial + ") ***\n" + kMayHaveAssigned,
                kCaption, UiServices::KIND_WARNING);
  }
  // The session must have the final number before GenInstalJSON, so that the uploaded installation
  // carries it.
  session_->SetDevSN(*serial);
  if (!session_->GenInstalJSON()) {
    Fail("*** FALLO AL SUBIR LA INSTALACION A LA NUBE :-( ***", wxString::FromUTF8(session_->uploadError));
    return false;
  }
  if (!session_->SendDateTime(nullptr)) {
    Fail("*** FALLO AL AJUSTAR EL RELOJ DE LA PLACA :-( ***", L1(session_->GetLastError()));
    return false;
  }
  return true;
}

void CPanelVerify::Print(bool verifyRun, const wxString& serial, const wxString& code, const Readings& r) {
  CData* data = session_->profile.GetDataObj();
  CConfig& config = session_->config;
  wxString rule = L1(data->getrule());
  // Only the rule "IMEI" is completed, with the number read in this run; any other rule text is
  // printed as it stands.
  if (rule == "IMEI") {
    rule += ":" + r.imei;
    Tell("imei is " + rule);
  }
  const wxString name = L1(data->getname());
  const wxString version = model_->GetVersio();
  LabelTexts texts;
  // A verify label adds the AppID in big-endian form to the model name; a label run prints the
  // name alone.
  texts.model = verifyRun ? name + " " + L1(LE2BEHexAPPID(model::ToLatin1(KeyValue("AppID")))) : name;
  texts.serial = serial + " VC:" + code;
  // With version 14 and lot A7 the line reads "14 A7" after Verify and "14  Lot:A7" after Label.
  texts.firmware = verifyRun ? version + " " + lotCode : version + "  Lot:" + lotCode;
  texts.logo = L1(data->getcusname());
  texts.input = L1(data->getextPower());
  texts.battery = L1(data->sgettBatt());
  texts.rule = rule;
  G500 printer;
  const int port = sToI(model::ToLatin1(config.GetParamTcpIp("ipprnport")));
  // A failed print changes nothing on the board or the server, which have both finished with the
  // number by now.
  if (printer.G500LabelPrint(kLabelCopies, config.GetParamTcpIp("ipprndest"), port, texts.model, texts.serial,
                             texts.firmware, texts.logo, texts.input, texts.battery, texts.rule))
    Tell("*** PEGATINAS IMPRESAS !!! :-) ***");
  else
    Fail("*** FALLO AL IMPRIMIR !!! :-) ***", printer.GetLastError());
}
