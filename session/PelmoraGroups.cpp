// Parameter values between the installation's device model and the device: receive, verify, send,
// apply and reset of a tree node, single keys and consecutive ("seguits") groups.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "session/DeviceOps.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/FlashFile.h"
#include "model/Group.h"
#include "model/Latin1.h"
#include "model/DevProfile.h"
#include "model/Model.h"
#include "model/ProfileKey.h"

namespace {

// Only ADDR_FLASH counts as flash here; any other address type takes the RAM form of the read and
// write packets.
bool KeyInRam(const CProfileKey* key) { return key->GetTypeConDir() != CProfileKey::ADDR_FLASH; }

// The bytes between consecutive keys of a "seguits" group: its own distance, else the first key's
// value length.
int GroupStride(CGroup* group) {
  // With no distance set and a first key of 4 bytes the stride is 4, so key 3 starts at byte 12 of
  // the group's image. A group without keys gives 0, which SendConsecutiveValues treats as nothing
  // to send.
  if (group->GetDistancia() >= 1) return group->GetDistancia();
  CProfileKey* k0 = group->GetChildpKey(0);
  return k0 ? k0->GetValLength() : 0;
}

// Number that follows a word in a key or group id (decimal, from `from` on); -1 when none.
int IdNumber(const std::string& id, size_t from) {
  // The text before `from` is not checked, so callers must pass the length of the word they
  // matched: "ZNA12" with 3 gives 12, while a bare "ZNA" gives -1.
  if (id.size() <= from) return -1;
  return sToI(id.substr(from));
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Shared helpers of the device operations

CModel* Cpelmora::LookupControlPanel() {
  // The installation's control-panel model, cached once looked up.
  if (!controlPanel) controlPanel = profile.GetControlPanel();
  return controlPanel;
}

// RxStatus recognises a user abort by comparing lastError with this same Latin-1 conversion of the
// message, so the two must stay alike.
void Cpelmora::SetError(const char* key) { lastError = model::ToLatin1(GetAppMiss(key)); }

void Cpelmora::SetEngineError() { lastError = engine->GetLastError(); }

// A refusal sets lastError itself, so callers only return false. Call it before txOn is raised,
// because it does not touch that flag.
bool Cpelmora::LevelAllows(int needed) {
  if (privLevel >= needed) return true;
  SetError("MSG_ERROR_LEVEL_OPERATION");
  return false;
}

// Only the two group kinds carry a level of their own. A missing group and every other node kind
// give 0, and a null group is turned away later, when its count comes out as 0.
int Cpelmora::NodeLevel(const TreeItemId& item) {
  switch (treeReg.GetTypeCon(item)) {
    case NK_GROUP: {
      CGroup* g = treeReg.GetGroup(item);
      return g ? g->GetUpl() : 0;
    }
    case NK_FLASH_GROUP: {
      CFlashFileGr* g = treeReg.GetFlashFileGr(item);
      return g ? g->GetUpl() : 0;
    }
    default:
      return 0;
  }
}

wxString Cpelmora::RecvText() {
  return GetAppMiss("MSG_DLG_TIT_RECV") + wxString::Format("%d", engine->rxBytes.load()) + " bytes";
}

wxString Cpelmora::SendText() {
  return GetAppMiss("MSG_DLG_TIT_SEND") + wxString::Format("%d", engine->txBytes.load()) + " bytes";
}

// A dialog that is already open is kept, with its own title and maximum; only the byte counter is
// attached again. This lets an operation run inside its caller's dialog.
void Cpelmora::OpenOpProgress(const wxString& title, const wxString& message, int maximum) {
  if (!progressDlg) ShowProgress(title, message, maximum);
  engine->SetProgressCounter(&progressCount);
}

// ------------------------------------------------------------------------------------------------
// Progress maxima

int Cpelmora::NumpKeysInside(CGroup* group, bool receiving) {
  // Counting also zeroes the sent-bytes counter, on every level of the recursion.
  // SendValues(CGroup*) relies on it, as it does not reset the counter itself, so do not call this
  // while a send is running.
  engine->txBytes = 0;
  if (!group) return 0;
  // The two flags differ: DontRx holds at every level, while DontSend is ignored from level 5 up.
  // ReveiveGroupValues and SendGroupValues apply the same tests, and the two places must agree or
  // the progress maximum no longer matches the keys handled.
  if (receiving && group->DontRx()) return 0;
  if (!receiving && group->DontSend() && privLevel < 5) return 0;
  int n = group->GetNumChildpKey();
  for (int i = 0; i < group->GetNumChildGroup(); ++i) n += NumpKeysInside(group->GetChildGroup(i), receiving);
  return n;
}

// The result is both the progress maximum and the test of whether the node can be exchanged at
// all: callers refuse anything below 1, so 0 and the -1 of unlisted kinds end the same way.
int Cpelmora::NumComPackets(const TreeItemId& item, bool receiving, int chunk) {
  switch (treeReg.GetTypeCon(item)) {
    case NK_GROUP:
      return NumpKeysInside(treeReg.GetGroup(item), receiving);
    case NK_MODEL: {
      CModel* m = treeReg.GetModel(item);
      return m ? NumpKeysInside(m->GetFatherGroup(), receiving) : 0;
    }
    case NK_STATUS:
      return receiving ? 6 : 0;
    case NK_SECTION: {
      if (!receiving) return 0;
      const int s = treeReg.GetSection(item);
      if (s == 1) return 4;
      if (s == 2 || s == 3 || s == 4 || s == 7) return 1;
      return 0;
    }
    case NK_EVENTS: {
      if (!receiving) return 0;
      CEventList* list = treeReg.GetEventList(item);
      CModel* m = treeReg.GetModel(item);
      if (!list || !m || list->GetMaxPunter() < 1) return 1;
      int n = m->GetStatus()->GetPunterEvents() - list->GetPunter();
      // The indexes run around a ring, so a negative difference means that the writer has wrapped.
      // With 100 places, write index 5 and read index 95, -90 becomes 10 pending events.
      if (n < 0) n += list->GetMaxPunter();
      if (n <= 0) return 1;
      const int b = list->GetBytesEvent();
      // This is an estimate for the progress bar on the basis of 64 bytes per request. Ten pending
      // events of 16 bytes give 4 per request and 10 / 4 + 2 = 4 steps; events longer than 64
      // bytes count one step each.
      const int perRequest = b > 0 ? 64 / b : 0;
      return perRequest > 0 ? n / perRequest + 2 : n + 2;
    }
    case NK_FLASH_GROUP: {
      CFlashFileGr* g = treeReg.GetFlashFileGr(item);
      if (!g || chunk < 1) return 0;
      // Receiving a flash group needs a level above 3; below that the count stays 0 and
      // ReceiveValues ends before any exchange. The division rounds up: 1000 bytes in chunks of 64
      // make 16 packets.
      if (!receiving || privLevel > 3) {
        const long long bytes = g->GetBytesFiles();
        return static_cast<int>((bytes + chunk - 1) / chunk);
      }
      return 0;
    }
    default:
      return -1;
  }
}

// ------------------------------------------------------------------------------------------------
// Receive

bool Cpelmora::ReceiveValues(const TreeItemId& item) {
  ExchangeMark busy(*this);
  flashCheckEndedByUser = false;
  if (txOn) {
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  lastError.clear();
  if (!LevelAllows(NodeLevel(item))) return false;
  const int kind = treeReg.GetTypeCon(item);
  // These kinds have nothing to fetch and count as done. They must leave before NumComPackets,
  // whose -1 for unlisted kinds would turn them into an error.
  if (kind == NK_DATA || kind == NK_VERIFY) return true;
  if (kind == NK_VMODEM || kind == NK_VCOM) return false;
  // This replaces the cached panel by the model that owns the node. If the node has none, the null
  // makes the next LookupControlPanel fetch the profile's panel again.
  controlPanel = treeReg.GetModel(item);
  if (kind == NK_GROUP) {
    CGroup* g = treeReg.GetGroup(item);
    // This group is handed over whole to FastRxProg, before txOn is raised and before any dialog
    // is opened here.
    if (g && g->GetId() == "Programacio") return FastRxProg(item, false);
  }
  const int n = NumComPackets(item, true, 8);
  if (n < 1) {
    // The general message is set only when FlashRowProblem returns false, so that it does not
    // replace a more specific one.
    if (!FlashRowProblem(item)) SetError("MSG_ERROR_RECV_0");
    return false;
  }
  engine->rxBytes = 0;
  StopHello();
  RestartHello();
  // From here to the end of the function there must be no early return: a txOn left true makes
  // later operations refuse with MSG_ERROR_AUT_PROCES.
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_RECV");
  bool ok = false;
  switch (kind) {
    case NK_GROUP:
      OpenOpProgress(title, title + "0", n);
      ok = ReveiveGroupValues(treeReg.GetGroup(item), false);
      break;
    case NK_MODEL:
      OpenOpProgress(title, title + "0", n);
      ok = ReceiveValuesModel(treeReg.GetModel(item));
      break;
    case NK_STATUS:
      ok = RxStatus(0);
      break;
    case NK_SECTION: {
      const int s = treeReg.GetSection(item);
      if (s == SEC_GENERAL) {
        ok = RxStatus(0);
      } else if (s == SEC_BLE) {
        std::vector<unsigned char> buf(4096);
        // The result is the number of bytes gathered, bounded by the buffer size passed in, so an
        // answer without any bytes counts as a failure.
        ok = RequestBleDevSt(buf.data(), static_cast<int>(buf.size())) > 0;
      }
      break;
    }
    case NK_EVENTS:
      // The status read must come first: RxEvents takes the device's write index from the raw
      // memory image that RxStatus fills, and an old image would give the wrong run of pending
      // events. The dialog is closed in between because OpenOpProgress opens one with the event
      // maximum only when none is there.
      ok = RxStatus(4);
      if (ok) {
        progress.Close();
        ok = RxEvents();
      }
      break;
    case NK_FLASH_GROUP: {
      CFlashFileGr* g = treeReg.GetFlashFileGr(item);
      const bool wordWise = WordWiseSignatures();
      ok = true;
      for (int i = 0; g && i < g->GetNumFiles(); ++i) {
        CFlashFile* slot = g->GetFile(i);
        if (slot && slot->IsSelec()) ok = CheckFlashFile(g, slot, true, wordWise);
      }
      break;
    }
    default:
      break;
  }
  if (workPanel) workPanel->UpdateValues();
  progress.Close();
  txOn = false;
  return ok;
}

bool Cpelmora::ReceiveValues(CGroup* group) {
  ExchangeMark busy(*this);
  // Unlike the tree-node version, which refuses at once, this one gives a running operation one
  // pause to finish and then tests the flag again.
  if (txOn) Ui().Sleep(2000);
  if (txOn) {
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  lastError.clear();
  if (group && !LevelAllows(group->GetUpl())) return false;
  const int n = NumpKeysInside(group, true);
  if (n < 1) {
    SetError("MSG_ERROR_RECV_0");
    return false;
  }
  engine->rxBytes = 0;
  RestartHello();
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_RECV");
  OpenOpProgress(title, title + "0", n);
  const bool ok = ReveiveGroupValues(group, false);
  if (workPanel) workPanel->UpdateValues();
  progress.Close();
  txOn = false;
  return ok;
}

bool Cpelmora::ReceiveValuesModel(CModel* m) { return m && ReveiveGroupValues(m->GetFatherGroup(), false); }

// Walks the tree depth first, a group's own keys before its child groups, and stops at the first
// failure. Keys stored before that point keep their new values. With verifyMode the same walk
// compares the device's values and stores none.
bool Cpelmora::ReveiveGroupValues(CGroup* group, bool verifyMode) {
  ExchangeMark busy(*this);
  if (!group) return false;
  // A group that is not to be received counts as success; false would stop the parent's walk and
  // leave its remaining groups unread.
  if (group->DontRx()) return true;
  curGroup = group;
  // A consecutive group is read as one run of memory starting at its first key, and the walk ends
  // here for it: its child groups are not visited.
  if (group->FollowpKeys()) return ReceiveConsecutiveValues(group, verifyMode);
  for (int i = 0; i < group->GetNumChildpKey(); ++i)
    if (!ReceivepKeyValue(group->GetChildpKey(i), verifyMode)) return false;
  for (int i = 0; i < group->GetNumChildGroup(); ++i)
    if (!ReveiveGroupValues(group->GetChildGroup(i), verifyMode)) return false;
  curGroup = nullptr;
  return true;
}

namespace {
// Clears the flag on every way out of the scope, which ReceivepKeyValue needs because of its many
// returns. It sets false rather than the earlier value, so two guards on one flag must not be
// nested.
struct FlagGuard {
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  bool& flag;
};
}  // namespace

// Sends one request per try and gathers the answer frames in a local buffer until all L bytes are
// there; only then is the key stored or compared. False can also mean that Progres returned false
// after the value had already been stored.
bool Cpelmora::ReceivepKeyValue(CProfileKey* key, bool verifyMode) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!key) return false;
  RestartHello();
  FlagGuard mark(rxpKey);
  LookupControlPanel();
  const int L = key->GetValLength();
  // The local buffer below holds kRawSize bytes, so this limit is what keeps the copies inside it.
  // A length of 0 would make the gathering loop end at once as a complete value.
  if (L < 1 || L > CProfileKey::kRawSize) {
    SetError("MSG_ERROR_pKey_VALUE");
    return false;
  }
  const uint32_t want = devops::HexAddress(key->GetAddress());
  const bool ram = KeyInRam(key);
  int tries = 0;
  bool retried = false;
  for (;;) {
    std::string address = key->GetAddress();
    engine->GenRxpKeyPacket(address, ram, L);
    key->SetAddress(address);  // the builder padded it to 8 digits: the key's text reads so from now on
    if (!engine->SendPacket(3, false)) {
      // The cancel state is read before TooMuchError runs, so the message chosen below does not
      // depend on what that call does to the dialog.
      const bool cancelled = progressDlg && Ui().ProgressCancelled();
      TooMuchError(3);
      if (cancelled) SetError("MSG_ERROR_USER_ABORT");
      else SetEngineError();
      return false;
    }
    unsigned char buffer[CProfileKey::kRawSize] = {};
    int collected = 0;
    int mismatches = 0;
    bool foreign = false;
    while (collected < L) {
      if (!engine->RxPacket(0xFF)) break;
      RestartHello();
      unsigned short len = 0;
      const unsigned char* p = engine->GetData(&len);
      if (!p || len < 4) {
        SetError("MSG_ERROR_pKey_VALUE");
        return false;
      }
      // The first four bytes of each frame are its address, lowest byte first: 10 02 00 00 in hex
      // reads as 0x210. The value bytes start at p + 4.
      const uint32_t at = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      // The value's first frame carries the key's address; a device may give the following ones
      // the address of their own first byte.
      if (at == want || (collected > 0 && at == want + static_cast<uint32_t>(collected))) {
        // The last frame may carry more than the value still needs; the surplus is dropped. With L
        // = 10 and 8 bytes gathered, a frame with 8 data bytes adds only 2.
        const int take = std::min(static_cast<int>(len) - 4, L - collected);
        std::memcpy(buffer + collected, p + 4, static_cast<size_t>(take));
        collected += take;
        continue;
      }
      // Up to three frames with a wrong address are skipped, for instance late answers to an
      // earlier request. The fourth gives up this try, drops what was gathered and has the value
      // requested again.
      if (++mismatches >= 4) {
        ++tries;
        logger.MostraMsg("Address doesn't match");
        SetError("MSG_ERROR_pKey_VALUE");
        retried = true;
        foreign = true;
        collected = 0;
        break;
      }
      Ui().Sleep(100);
    }
    if (collected == L) {
      // The value came whole: the reason an earlier try failed is no longer the outcome.
      lastError.clear();
      // A value is stored or compared only once all of its bytes arrived.
      if (verifyMode) {
        // A key above the user's level is passed over without comparison or message, so a
        // successful verify says nothing about such keys.
        if (key->GetUpl() <= privLevel && !key->VerifyVal(buffer, static_cast<size_t>(L))) {
          lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_VERIFY")) + key->GetAddress() + "\n" +
                      model::ToLatin1(GetAppMiss("MSG_ERROR_VERIFY_INFO"));
          return false;
        }
      } else {
        key->SetVal(buffer, static_cast<size_t>(L));
      }
      return Progres(1, RecvText());
    }
    if (UserCancel()) return false;
    if (collected > 0) {
      // Part of the value came: asked again; the partial bytes are not kept.
      ++tries;
      logger.MostraMsg("retry incomplete value");
      SetError("MSG_ERROR_pKey_VALUE");
    } else if (!foreign) {
      // Nothing arrived at all: the request is repeated only while the engine reports that a retry
      // is possible. Partial values and runs of foreign frames are counted separately, above.
      if (engine->EsPotReintentar() && tries <= 2) {
        ++tries;
        logger.MostraMsg("retry no data");
        retried = true;
        SetEngineError();
      } else if (!(retried && tries <= 3)) {
        SetEngineError();
        return false;
      }
    }
    // The third failed try ends the loop, whether the tries failed by partial values, foreign
    // frames or silence, as they share one counter.
    if (tries > 2) break;
  }
  // The tries are spent without a whole value: a failure, never the key's previous value.
  if (lastError.empty()) SetError("MSG_ERROR_pKey_VALUE");
  return false;
}

// Reads the group's memory piece by piece into one image and hands each key its value as soon as
// all its bytes are in. The keys must lie at a fixed stride from the first key's address, since
// the other keys' own addresses are not used to place data.
bool Cpelmora::ReceiveConsecutiveValues(CGroup* group, bool verifyMode) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  LookupControlPanel();
  CProfileKey* k0 = group ? group->GetChildpKey(0) : nullptr;
  if (!k0) return true;
  const int n = group->GetNumChildpKey();
  const int stride = GroupStride(group);
  const std::vector<devops::GroupPiece> pieces = devops::PlanGroup(n, stride, devops::kGroupRequestMax);
  // An empty plan is refused here, before n * stride is used to size the image.
  if (pieces.empty()) {
    SetError("MSG_ERROR_pKey_VALUE");
    return false;
  }
  const uint32_t base = devops::HexAddress(k0->GetAddress());
  const int total = n * stride;
  std::vector<unsigned char> image(static_cast<size_t>(total), 0);
  int nextKey = 0;  // first key not yet stored or compared
  for (size_t pi = 0; pi < pieces.size(); ++pi) {
    const devops::GroupPiece& piece = pieces[pi];
    int tries = 0;
    for (;;) {
      std::string address = iToH(base + static_cast<uint32_t>(piece.offset));
      engine->GenRxGroupPacket(address, true, piece.length);
      if (!engine->SendPacket(3, false)) {
        if (progressDlg && Ui().ProgressCancelled()) {
          SetError("MSG_ERROR_USER_ABORT");
          return false;
        }
        TooMuchError(3);
        SetEngineError();
        return false;
      }
      // Each answer's bytes go where its own address says; a late or foreign answer changes
      // nothing, and the request counts as answered only once every byte of it arrived.
      const uint32_t at0 = base + static_cast<uint32_t>(piece.offset);
      devops::MemBlockTracker block(at0, piece.length);
      while (!block.Complete()) {
        if (!engine->RxPacket(0xFF)) break;
        // Each packet that arrives halves the count of failed tries, so a slow device that keeps
        // answering is not given up: 2 becomes 1, then 0. Only tries with no packet in between add
        // up to the limit.
        tries /= 2;
        RestartHello();
        unsigned short len = 0;
        const unsigned char* p = engine->GetData(&len);
        if (!p || len < 4) continue;
        const uint32_t at = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (block.Place(at, p + 4, len - 4, image.data() + piece.offset) < 0)
          logger.MostraMsg("Address doesn't match");
      }
      if (block.Complete()) break;
      if (UserCancel()) return false;
      if (engine->EsPotReintentar() && tries <= 2) {
        ++tries;
        continue;  // the bytes of this request gathered so far are asked again
      }
      SetEngineError();
      return false;
    }
    // Keys whose whole value has arrived; a value reaching past the group's image is never read
    // beyond it (the last piece takes what the image holds).
    const bool last = pi + 1 == pieces.size();
    const int end = piece.offset + piece.length;
    int done = 0;
    while (nextKey < n) {
      CProfileKey* key = group->GetChildpKey(nextKey);
      const int start = nextKey * stride;
      const int L = key->GetValLength();
      // Stops at the first key that belongs to a later piece. With stride and length 4 and a piece
      // ending at byte 10, key 2 covers 8 to 11 and waits for the next piece. A key reaching past
      // the whole image could never be completed, so it does not wait; it is passed over and
      // counted below.
      if (start >= end || (start + L > end && !last && start + L <= total)) break;
      const size_t available = static_cast<size_t>(total - start);
      const unsigned char* at = image.data() + start;
      if (available < static_cast<size_t>(L)) {
        // Its value would reach past the group's image: neither read nor compared.
      } else if (verifyMode) {
        if (key->GetUpl() <= privLevel && !key->VerifyVal(at, available)) {
          lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_VERIFY")) + key->GetAddress() + "\n" +
                      model::ToLatin1(GetAppMiss("MSG_ERROR_VERIFY_INFO"));
          return false;
        }
      } else {
        key->SetVal(at, available);
      }
      ++nextKey;
      ++done;
    }
    // Progress moves by keys, not by requests, because the maximum came from NumpKeysInside. A
    // piece that completes no key moves nothing.
    if (done > 0 && !Progres(done, RecvText())) return false;
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Verify

bool Cpelmora::VerifyValues(const TreeItemId& item) {
  ExchangeMark busy(*this);
  lastError.clear();
  if (!LevelAllows(NodeLevel(item))) return false;
  const int n = NumComPackets(item, true, 8);
  if (n < 1) {
    SetError("MSG_ERROR_RECV_0");
    return false;
  }
  if (workPanel) workPanel->ApplyValues();
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_VERIFY");
  OpenOpProgress(title, title, n);
  engine->rxBytes = 0;
  controlPanel = treeReg.GetModel(item);
  bool ok = false;
  // Only groups can be verified. Other kinds, such as a model or the status node, may have a count
  // above 0 and get this far, and then end with the option error.
  if (treeReg.GetTypeCon(item) == NK_GROUP) {
    ok = ReveiveGroupValues(treeReg.GetGroup(item), true);
  } else {
    SetError("MSG_ERROR_OPTION");
  }
  if (workPanel) workPanel->UpdateValues();
  progress.Close();
  txOn = false;
  return ok;
}

// ------------------------------------------------------------------------------------------------
// Send

bool Cpelmora::SendValues(const TreeItemId& item, bool onlyChanged) {
  ExchangeMark busy(*this);
  flashCheckEndedByUser = false;
  if (txOn) {
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  if (!LevelAllows(NodeLevel(item))) return false;
  if (workPanel) workPanel->ApplyValues();
  controlPanel = treeReg.GetModel(item);
  engine->txBytes = 0;
  // The link's data size matters only for flash groups, where it is the chunk length; groups and
  // models are counted in keys.
  const int n = NumComPackets(item, false, link.GetMaxQLAPInfLen());
  if (n < 1) {
    if (!FlashRowProblem(item)) SetError("MSG_ERROR_SEND_0");
    return false;
  }
  RestartHello();
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  OpenOpProgress(title, title + "0", n);
  bool ok = false;
  switch (treeReg.GetTypeCon(item)) {
    case NK_DATA:
      ok = true;
      break;
    case NK_GROUP:
      ok = SendGroupValues(treeReg.GetGroup(item), onlyChanged);
      break;
    case NK_MODEL:
      ok = SendValuesModel(treeReg.GetModel(item));
      break;
    case NK_FLASH_GROUP:
      ok = SendGroupValuesFlash(treeReg.GetFlashFileGr(item));
      break;
    default:
      break;
  }
  progress.Close();
  txOn = false;
  // A flash group's send ends with what it wrote, once its progress is gone (a failure that
  // follows is the caller's error box).
  if (treeReg.GetTypeCon(item) == NK_FLASH_GROUP && !flashReport.empty())
    Ui().Inform(flashReport, GetAppMiss("MSG_DLG_TIT_INFO"),
                flashReportWarn ? UiServices::KIND_WARNING : UiServices::KIND_INFO);
  return ok;
}

bool Cpelmora::SendValues(CGroup* group, bool onlyChanged) {
  ExchangeMark busy(*this);
  if (txOn) Ui().Sleep(2000);
  if (txOn) {
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  if (group && !LevelAllows(group->GetUpl())) return false;
  if (workPanel) workPanel->ApplyValues();
  const int n = NumpKeysInside(group, false);
  if (n < 1) {
    SetError("MSG_ERROR_SEND_0");
    return false;
  }
  RestartHello();
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  OpenOpProgress(title, title + "0", n);
  const bool ok = SendGroupValues(group, onlyChanged);
  progress.Close();
  txOn = false;
  return ok;
}

// Passes false for onlyChanged, so sending a model also writes values that have not been changed.
bool Cpelmora::SendValuesModel(CModel* m) { return m && SendGroupValues(m->GetFatherGroup(), false); }

bool Cpelmora::SendGroupValues(CGroup* group, bool onlyChanged) {
  ExchangeMark busy(*this);
  if (!group) return false;
  if (group->DontSend() && privLevel < 5) return true;
  curGroup = group;
  const std::string& id = group->GetId();
  // A zone group above the panel's zone count is skipped as a success, so the parent goes on with
  // its other groups. With zoneCount 8, "ZNA12" is skipped and "ZNA8" is sent.
  if (id.find("ZNA") != std::string::npos && zoneCount < IdNumber(id, 3)) return true;
  if (group->FollowpKeys()) return SendConsecutiveValues(group, onlyChanged);
  for (int i = 0; i < group->GetNumChildpKey(); ++i) {
    CProfileKey* key = group->GetChildpKey(i);
    // Keys above the user's level are left out here because SendCodeValue would refuse them with
    // an error and so end the whole group.
    if (!key || key->GetUpl() > privLevel) continue;
    const std::string& kid = key->GetId();
    int number = -1;
    // The offsets are the lengths of the words, so the id has to begin with the word for its
    // number to be found: "sensorunits9" gives 9 and is skipped when zoneCount is 8. Other keys
    // keep -1 and are not filtered by zone.
    if (kid.find("sensorunits") != std::string::npos) number = IdNumber(kid, 11);
    else if (kid.find("sensormaxmin") != std::string::npos) number = IdNumber(kid, 12);
    else if (kid.find("sensorscale") != std::string::npos) number = IdNumber(kid, 11);
    if (number >= 0 && zoneCount < number) continue;
    if (!SendCodeValue(key, onlyChanged, false)) return false;
  }
  for (int i = 0; i < group->GetNumChildGroup(); ++i)
    if (!SendGroupValues(group->GetChildGroup(i), onlyChanged)) return false;
  curGroup = nullptr;
  return true;
}

bool Cpelmora::SendCodeValue(CProfileKey* key, bool onlyChanged, bool force) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!key || !LevelAllows(key->GetUpl())) return false;
  // Forcing a key marked as not to be sent takes both the argument and a level above 3; otherwise
  // the key is passed over as a success.
  const bool forced = force && privLevel > 3;
  if (key->IsNotSend() && !forced) return true;
  LookupControlPanel();
  const unsigned char* value = key->GetVal();
  const int L = key->GetValLength();
  const bool changed = key->GetStringVal() != key->GetStringIniVal();
  if (!changed && onlyChanged) return true;
  // The target is checked only once there is something to write, so an unchanged key passes
  // without it.
  if (!KnowWriteTarget()) return false;
  std::string address = key->GetAddress();
  engine->GenSendpKeyPacket(address, KeyInRam(key), value, L);
  key->SetAddress(address);  // padded to 8 digits, as after a read
  if (!engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
    return false;
  }
  // Only an acknowledged write makes the value the device's: a failed one stays a pending change.
  // The device applies what it was written in this session, whatever a save since took as the
  // installation's initial values.
  applyPending = true;
  if (changed) key->SetStringIniVal(key->GetStringVal());
  // The first call renews the byte count without moving the bar, the second moves it by one key.
  // If either returns false the function fails, although the value is already written and recorded
  // as the initial one.
  if (!Progres(0, SendText())) return false;
  return Progres(1, wxString());
}

bool Cpelmora::SendConsecutiveValues(CGroup* group, bool onlyChanged) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  LookupControlPanel();
  CProfileKey* k0 = group ? group->GetChildpKey(0) : nullptr;
  if (!k0) return true;
  const int n = group->GetNumChildpKey();
  const int stride = GroupStride(group);
  const int D = link.GetMaxQLAPInfLen();  // data bytes per request on this link
  if (stride < 1 || D < 1) return true;
  // The product is formed in 64 bits so that a huge key count or stride cannot overflow before it
  // is compared with the limit; after that it fits the int below.
  const long long total64 = static_cast<long long>(n) * stride;
  if (total64 > devops::kGroupImageMax) {  // a damaged model
    SetError("MSG_ERROR_pKey_VALUE");
    return false;
  }
  const int total = static_cast<int>(total64);
  // The group's image: key i's value at i * stride; a key longer than the stride is overlapped by
  // the next one and never reaches past the image.
  std::vector<unsigned char> image(static_cast<size_t>(total), 0);
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    CProfileKey* key = group->GetChildpKey(i);
    const int start = i * stride;
    const int L = std::min(key->GetValLength(), total - start);
    // Keys are copied in ascending order, so where they overlap the later one wins. With stride 2
    // and 4-byte values, key 0 fills bytes 0 to 3 and key 1 then overwrites 2 and 3.
    if (L > 0) std::memcpy(image.data() + start, key->GetVal(), static_cast<size_t>(L));
    if (key->GetStringVal() != key->GetStringIniVal()) changed = true;
  }
  const int chunks = (total + D - 1) / D;
  // One changed key is enough to send the whole image, unchanged neighbours included. The chunk
  // count rounds up: 100 bytes at 64 per request go as 64 and 36.
  if ((!changed && onlyChanged) || chunks < 1) return true;
  if (!KnowWriteTarget()) return false;
  const uint32_t base = devops::HexAddress(k0->GetAddress());
  const bool ram = KeyInRam(k0);
  // The image goes out in requests as large as the link carries, cut wherever the request size
  // falls (the device takes the bytes by address, not by key).
  for (int c = 0; c < chunks; ++c) {
    const int offset = c * D;
    const int length = std::min(D, total - offset);
    std::string address = iToH(base + static_cast<uint32_t>(offset));
    engine->GenSendpKeyPacket(address, ram, image.data() + offset, length);
    if (!engine->SendPacket(3, false)) {
      SetEngineError();
      TooMuchError(3);
      return false;
    }
    applyPending = true;  // acknowledged: the device has something to apply
    // The group's keys spread over its requests: the counts add up to the key count exactly.
    const int step = static_cast<int>(static_cast<long long>(n) * (c + 1) / chunks - static_cast<long long>(n) * c / chunks);
    // For 10 keys in 4 requests the steps are 2, 3, 2 and 3. Dividing the running totals, rather
    // than 10 / 4 each time, loses nothing to rounding.
    if (!Progres(step, SendText())) return false;
  }
  // The initial values move only after the last request is acknowledged. A failure or cancel
  // halfway leaves the changed keys marked as changed, so the next send of changes writes the
  // whole group again.
  if (changed)
    for (int i = 0; i < n; ++i) {
      CProfileKey* key = group->GetChildpKey(i);
      key->SetStringIniVal(key->GetStringVal());
    }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Apply and reset

bool Cpelmora::ApplyProg(const TreeItemId&) {
  ExchangeMark busy(*this);
  if (!KnowWriteTarget()) return false;
  txOn = true;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_APPLY");
  OpenOpProgress(title, title, 2);
  engine->GenTramaApplyProg();
  bool ok = Progres(1, wxString());
  // A false result from this first step keeps the apply order from being sent at all; after the
  // acknowledgement it only changes what is returned. These two steps make up the maximum of 2.
  if (ok) {
    if (!engine->SendPacket(3, false)) {
      SetEngineError();
      ok = false;
    } else {
      ok = Progres(1, wxString());
    }
  }
  progress.Close();
  txOn = false;
  return ok;
}

// Works on the model side and builds no packet itself. The panel is applied before Reset and
// refreshed after it; in the opposite order the panel's contents could replace the reset values.
// The refresh also runs when Reset returns false.
bool Cpelmora::ResetGroup(const TreeItemId& item) {
  if (!LevelAllows(NodeLevel(item))) return false;
  if (workPanel) workPanel->ApplyValues();
  bool ok;
  switch (treeReg.GetTypeCon(item)) {
    case NK_GROUP: {
      CGroup* g = treeReg.GetGroup(item);
      ok = g && g->Reset();
      break;
    }
    case NK_FLASH_GROUP: {
      CFlashFileGr* g = treeReg.GetFlashFileGr(item);
      ok = g && g->Reset();
      break;
    }
    default:
      SetError("MSG_ERROR_OPTION");
      return false;
  }
  if (workPanel) workPanel->UpdateValues();
  return ok;
}
