// Device memory as plain bytes: block reads whose answers arrive in any order, block writes, and the
// fast read of the whole programming memory.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "session/DeviceOps.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "link/QLAP.h"
#include "model/Group.h"
#include "model/Latin1.h"
#include "model/Model.h"
#include "model/ProfileKey.h"

namespace {

constexpr int kMaxReadLength = 65535;  // the request carries the length in 16 bits
constexpr int kAliasBase = 0x2000;
constexpr int kAliasLength = 4096;
constexpr int kFastRxFailOrder = 36;
constexpr const char* kUnknownDevice = "FFFFFFFF";  // the serial number of every device
constexpr int kProbeLength = 4;  // the read that learns the device's serial number

// Every RAM-space key of the group's tree whose whole value lies inside a range that `valid`
// accepts takes its value from the image.
void UpdateKeysFrom(CGroup* group, const unsigned char* image, size_t imageSize,
                    const std::function<bool(size_t, size_t)>& valid) {
  if (!group) return;
  for (int i = 0; i < group->GetNumChildpKey(); ++i) {
    CProfileKey* key = group->GetChildpKey(i);
    if (!key || key->GetTypeConDir() != CProfileKey::ADDR_RAM || key->GetAddress().empty()) continue;
    const size_t a = devops::HexAddress(key->GetAddress());
    const int len = key->GetValLength();
    if (len < 1 || a >= imageSize || static_cast<size_t>(len) > imageSize - a || !valid(a, static_cast<size_t>(len)))
      continue;
    key->SetVal(image + a, imageSize - a);
  }
  for (int i = 0; i < group->GetNumChildGroup(); ++i) UpdateKeysFrom(group->GetChildGroup(i), image, imageSize, valid);
}

}  // namespace

bool Cpelmora::KnowWriteTarget() {
  // Offline the write reports that itself; a known number (or an empty one, which addresses
  // nobody) needs nothing here.
  auto number = [this] {
    std::string sn = engine->GetSN();
    for (char& c : sn) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sn;
  };
  if (!online || writeToAll || number() != kUnknownDevice) return true;
  if (link.GetTypeCon() == CON_RS485) {
    const UiServices::Answer answer = Ui().Ask(
        "The serial number of the device is not known, and every device on the RS485 line would take "
        "this write without confirming it.\n\nYes: write to every device on the line.\nNo: write only to the "
        "device that answers a read first.",
        "RS485", true);
    if (answer == UiServices::ANSWER_YES) {
      writeToAll = true;
      logger.MostraMsg("Writes of this operation go to every device on the line, unconfirmed");
      return true;
    }
    if (answer == UiServices::ANSWER_CANCEL) {
      SetError("MSG_ERROR_USER_ABORT");
      return false;
    }
  }
  // The engine takes the number of the first device that answers with data as the session's.
  std::string address = "0000";
  engine->GenRxMemPacket(address, true, kProbeLength);
  if (engine->SendPacket(3, false)) engine->RxPacket(0x20);
  const std::string sn = number();
  if (sn == kUnknownDevice || sn.size() != 8) {
    lastError = "no device answered";
    return false;
  }
  if (devSN == kUnknownDevice || devSN == "00000000") devSN = wxString::FromAscii(LE2BEHexSN(sn).c_str());
  logger.MostraMsg("Device serial number learnt: " + sn);
  return true;
}

bool Cpelmora::RxMemBlock(int size, std::string address, unsigned char* dest, bool ram) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (size < 1 || size > kMaxReadLength || !dest) {
    SetError("MSG_ERROR_MEM_LEN");
    return false;
  }
  LookupControlPanel();
  StopHello();
  RestartHello();
  txOn = true;
  engine->rxBytes = 0;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_RECV");
  OpenOpProgress(title, title + "0", size);
  const uint32_t base = devops::HexAddress(address);
  engine->GenRxMemPacket(address, ram, size);
  bool ok = false;
  if (!engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
  } else {
    devops::MemBlockTracker block(base, size);
    const unsigned char type = ram ? 0x20 : 0x10;
    int emptyWaits = 0;
    for (;;) {
      RestartHello();
      if (!engine->RxPacket(type)) {
        if (progressDlg && Ui().ProgressCancelled()) {
          SetError("MSG_ERROR_USER_ABORT");
          break;
        }
        if (++emptyWaits >= 4) {
          // Some bytes never came (a silent device, or an answer frame lost in the middle).
          SetEngineError();
          break;
        }
        continue;
      }
      emptyWaits = 0;
      unsigned short len = 0;
      const unsigned char* p = engine->GetData(&len);
      if (!p || len < 4) continue;
      const uint32_t at = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      const int before = block.Missing();
      block.Place(at, p + 4, len - 4, dest);
      if (block.Complete()) {
        ok = true;
        break;
      }
      if (!Progres(before - block.Missing(), RecvText())) break;
    }
  }
  progress.Close();
  txOn = false;
  return ok;
}

bool Cpelmora::TxMemBlock(int length, std::string address, const unsigned char* bytes, bool ram) {
  ExchangeMark busy(*this);
  // The result is the device's acknowledgement; a failure leaves its own reason, never one of an
  // earlier operation.
  lastError.clear();
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  // One request carries the address and every byte.
  if (length < 1 || length > qlap::kMaxPayload - 4 || !bytes) {
    SetError("MSG_ERROR_MEM_LEN");
    return false;
  }
  LookupControlPanel();
  if (!KnowWriteTarget()) return false;
  RestartHello();
  txOn = true;
  engine->rxBytes = 0;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  OpenOpProgress(title, title, length);
  engine->GenSendMemPacket(address, ram, bytes, length);
  const bool ok = engine->SendPacket(3, false);
  if (!ok) SetEngineError();
  progress.Close();
  txOn = false;
  return ok;
}

bool Cpelmora::IniRawMsk(CGroup* group, int limit) {
  if (!group) return true;
  auto copy = [&](CGroup* g) {
    for (int i = 0; i < g->GetNumChildpKey(); ++i) {
      CProfileKey* key = g->GetChildpKey(i);
      if (!key || key->GetAddress().empty()) continue;
      const uint32_t a = devops::HexAddress(key->GetAddress());
      if (a >= static_cast<uint32_t>(std::max(limit, 0)) || a >= rawMem.size()) continue;
      const int len = key->GetValLength();
      const unsigned char* v = key->GetVal();
      const size_t n = std::min(static_cast<size_t>(std::max(len, 0)), rawMem.size() - a);
      std::memcpy(rawMem.data() + a, v, n);
    }
  };
  copy(group);
  for (int i = 0; i < group->GetNumChildGroup(); ++i)
    if (group->GetChildGroup(i)) copy(group->GetChildGroup(i));
  return true;
}

bool Cpelmora::UpdateGrupFromMem(CGroup* group, const unsigned char* image, int limit) {
  curGroup = group;
  const size_t lim = static_cast<size_t>(std::max(limit, 0));
  UpdateKeysFrom(group, image, kRawMemSize, [lim](size_t a, size_t) { return a < lim; });
  curGroup = nullptr;
  return true;
}

void Cpelmora::UpdateStatusFromRawMem() {
  CModel* m = LookupControlPanel();
  if (!m) return;
  for (int b = CStatus::StBlockZones; b <= CStatus::StBlockSystem; ++b)
    m->GetStatus()->UpdateFromRawMem(rawMem.data(), b, rawMem.size());
}

bool Cpelmora::FastRxProg(const TreeItemId& item, bool) {
  ExchangeMark busy(*this);
  CModel* m = LookupControlPanel();
  if (!m) m = controlPanel = treeReg.GetModel(item);
  if (!m) {
    SetError("MSG_ERROR_CON_PANEL");
    return false;
  }
  const int size = m->GetsizeofMsk();
  CGroup* group = treeReg.GetGroup(item);
  curGroup = group;
  IniRawMsk(group, 0x4000);
  const bool ok = RxMemBlock(size, "0000", rawMem.data(), true);
  if (ok) {
    UpdateStatusFromRawMem();
    bool alias = false;
    if (Ui().Ask(GetAppMiss("MSG_DLG_ASK_RXALIAS"), GetAppMiss("MSG_DLG_TIT_CONFIRM"), false) == UiServices::ANSWER_YES)
      alias = RxMemBlock(kAliasLength, "2000", rawMem.data() + kAliasBase, true);
    // Only bytes that arrived reach the keys: the main block, and the alias block when it came
    // whole. Keys elsewhere keep their values.
    const size_t end = static_cast<size_t>(size);
    UpdateKeysFrom(group, rawMem.data(), rawMem.size(), [end, alias](size_t a, size_t n) {
      if (a + n <= end) return true;
      return alias && a >= static_cast<size_t>(kAliasBase) && a + n <= static_cast<size_t>(kAliasBase + kAliasLength);
    });
    curGroup = nullptr;
    if (workPanel) workPanel->UpdateValues();
  } else {
    const std::string reason = lastError;
    engine->GenOrderPacket(static_cast<char>(kFastRxFailOrder), nullptr, 0, false);
    engine->SendPacket(3, false);
    Ui().Inform(GetAppMiss("MSG_ERROR_TIMEOUT"), GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_TIMEOUT"));
    if (!reason.empty() && reason != lastError) lastError += " " + reason;
  }
  return ok;
}
