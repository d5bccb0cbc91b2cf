// The device's live state: status blocks, the event ring, commands answered by a status report,
// the wave recording, the clock, one-shot orders, the test report, the beacon list, custom frames
// and text lines.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "session/DeviceOps.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Event.h"
#include "model/Latin1.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "model/Status.h"

namespace {

constexpr int kOrderEepReset = 5;
constexpr int kOrderDateTime = 18;
constexpr int kOrderSaveEepToFlash = 27;
constexpr int kOrderEepToFlash = 28;
constexpr int kOrderFlashToEep = 29;
constexpr int kOrderBattReset = 41;
constexpr int kAskAbove = 100;       // pending events beyond which the user chooses how many
constexpr int kEventRequestTries = 3;
constexpr int kCustomFrameLevel = 2;  // custom frames and text lines: above the installer's

enum CommandKind { kArm, kBypass, kOutput };

}  // namespace

bool Cpelmora::RxStatus(int block) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  engine->txBytes = 0;
  engine->rxBytes = 0;
  CModel* m = LookupControlPanel();
  if (!m) {
    SetError("MSG_ERROR_CON_PANEL");
    return false;
  }
  txOn = true;
  CStatus* status = m->GetStatus();
  const std::string address = status->GetStEeprom(block);
  const int length = status->GetStMemLen(block);
  const uint32_t offset = devops::HexAddress(address);
  // The block is read into the image at its own address: it must lie inside the image.
  if (address.empty() || length < 1 || offset >= static_cast<uint32_t>(kRawMemSize) ||
      static_cast<uint32_t>(length) > static_cast<uint32_t>(kRawMemSize) - offset) {
    SetError("MSG_ERROR_STATUS_BLOCK");
    txOn = false;
    return false;
  }
  const bool ok = RxMemBlock(length, address, rawMem.data() + offset, true);
  if (ok) {
    for (int b = CStatus::StBlockZones; b <= CStatus::StBlockSystem; ++b)
      status->UpdateFromRawMem(rawMem.data(), b, rawMem.size());
  } else if (lastError != model::ToLatin1(GetAppMiss("MSG_ERROR_USER_ABORT"))) {
    SetEngineError();
  }
  txOn = false;
  return ok;
}

bool Cpelmora::ReadEventRun(CEventList* list, int count, int m, int b) {
  const uint32_t ring = devops::HexAddress(list->GetDirFlash());
  int failedTries = 0;
  while (count > 0) {
    const int n = b * count > m ? m / b : count;
    const int index = list->GetPunter();
    std::string address = list->GetDirFlash();
    engine->GenRxEventsPacket(address, false, index, b, n);
    if (!engine->SendPacket(3, false)) {
      SetEngineError();
      return false;
    }
    // Every answer's bytes go where its own address says; an answer for another address, or
    // one that arrives twice, changes nothing.
    std::vector<unsigned char> buffer(static_cast<size_t>(b) * static_cast<size_t>(n), 0xFF);
    const uint32_t base = ring + static_cast<uint32_t>(index) * static_cast<uint32_t>(b);
    devops::MemBlockTracker block(base, b * n);
    while (!block.Complete() && engine->RxPacket(0x10)) {
      RestartHello();
      unsigned short len = 0;
      const unsigned char* p = engine->GetData(&len);
      if (!p || len < 4) continue;
      const uint32_t at = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (block.Place(at, p + 4, len - 4, buffer.data()) < 0)
        logger.MostraMsg("Event answer for another address dropped: " + iToH(at));
    }
    // Records are stored, and the read index moves, only up to the first one that did not
    // arrive whole: the rest is asked again, so no record is lost or stored twice.
    const int whole = block.Prefix() / b;
    if (whole == 0) {
      if (UserCancel()) return false;
      // Nothing whole came: a failed try; after the tries the read ends.
      if (++failedTries >= kEventRequestTries) {
        lastError = "TIMEOUT";
        return false;
      }
      continue;
    }
    failedTries = 0;
    for (int i = 0; i < whole; ++i) {
      const unsigned char* rec = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(b);
      if (rec[0] == 0xFF && rec[1] == 0xFF && rec[2] == 0xFF) continue;
      CEvent* event = new CEvent(lang);
      if (event->SetReportEvent(rec)) list->AddEvent(event);
      else delete event;
    }
    list->SetPunter(index + whole);
    count -= whole;
    if (!Progres(1, RecvText())) return false;
  }
  return true;
}

bool Cpelmora::RxEvents() {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  RestartHello();
  CModel* model = LookupControlPanel();
  if (!model) {
    SetError("MSG_ERROR_CON_PANEL");
    return false;
  }
  CEventList* list = model->GetEventList();
  CStatus* status = model->GetStatus();
  const int m = link.GetMaxQLAPInfLen();
  const int b = list->GetBytesEvent();
  if (!list->IsRingUsable() || b > m) {
    SetError("MSG_ERROR_EVENT_RING");
    return false;
  }
  // The device's write index: 32 bits at offset 0x20 of the system block in the image.
  const uint32_t sys = devops::HexAddress(status->GetStEeprom(CStatus::StBlockSystem));
  int w = 0;
  if (sys + 0x24 <= static_cast<uint32_t>(kRawMemSize)) {
    const unsigned char* p = rawMem.data() + sys + 0x20;
    w = static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  status->SetPunterEvents(w);
  const int c = list->GetMaxPunter();
  devops::RingRuns runs = devops::EventRuns(list->GetPunter(), w, c);
  if (runs.Total() > kAskAbove) {
    const wxString text = GetAppMiss("MSG_DLG_TTI_RXLASTEV");
    wxString answer = wxString::Format("%d", runs.Total());
    // Cancel, or a text that is no count, reads nothing and leaves the read index where it is:
    // the events stay pending and the next Receive offers them again. Only a count chooses, and
    // 0 is the one way to mark them all read without reading them.
    if (!Ui().PromptText(text, text, answer)) {
      SetError("MSG_ERROR_USER_ABORT");
      return false;
    }
    int h = 0;
    if (!ReadTypedCount(model::ToLatin1(answer), &h)) {
      SetError("MSG_ERROR_EVENT_COUNT");
      return false;
    }
    h = std::min(h, c);  // beyond the ring: all it holds
    const int start = devops::LastRecordsStart(h, w, c);
    runs = devops::EventRuns(start, w, c);
    list->SetPunter(start);
  }
  txOn = true;
  // The dialog stays for the caller, who closes it (or belongs to the caller already).
  const wxString title = GetAppMiss("MSG_DLG_TIT_RECV");
  OpenOpProgress(title, title + wxString::Format("%d", engine->rxBytes.load()), runs.Total() / (m / b) + 2);
  if (!ReadEventRun(list, runs.firstCount, m, b)) return false;
  return ReadEventRun(list, runs.secondCount, m, b);
}

bool Cpelmora::CommandWithStatus(int kind, uint16_t value, bool on, int statusBlock, bool ownDialog) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  engine->txBytes = 0;
  engine->rxBytes = 0;
  txOn = true;
  RestartHello();
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  // A command run inside its caller's dialog (the outputs) advances that one; the fall-back
  // status read opens none of its own there, and nothing here closes the caller's.
  OwnProgress progress(*this);
  if (ownDialog) OpenOpProgress(title, title + "0", 1);
  auto finish = [this, &progress]() {
    progress.Close();
    txOn = false;
  };
  switch (kind) {
    case kArm:
      if (on) engine->GenArmAreaPacket(value);
      else engine->GenDisarmAreaPacket(value);
      break;
    case kBypass:
      engine->GenBypassZPacket(value, 1);
      break;
    default:
      if (on) engine->GenActOutputPacket(static_cast<unsigned char>(value));
      else engine->GenDeactOutputPacket(static_cast<unsigned char>(value));
      break;
  }
  if (!engine->SendPacket(3, false)) {
    progress.Close();
    SetEngineError();
    TooMuchError(3);
    txOn = false;
    return false;
  }
  if (!Progres(1, SendText())) {
    finish();
    return false;
  }
  bool ok;
  if (engine->RxPacket(0x80)) {
    unsigned short len = 0;
    const unsigned char* p = engine->GetData(&len);
    CModel* m = LookupControlPanel();
    if (p && m) m->GetStatus()->parseDevStPkt(p, len);
    ok = true;
  } else {
    ok = RxStatus(statusBlock);
  }
  finish();
  return ok;
}

bool Cpelmora::SendAreaArm(uint16_t mask, bool arm) {
  return CommandWithStatus(kArm, mask, arm, CStatus::StBlockAreas, true);
}

bool Cpelmora::SendZBypass(unsigned char zone) { return CommandWithStatus(kBypass, zone, true, CStatus::StBlockZones, true); }

bool Cpelmora::SendOutputAct(int output, bool on) {
  return CommandWithStatus(kOutput, static_cast<uint16_t>(std::max(output, 0) & 0xFF), on, CStatus::StBlockOutputs,
                           false);
}

bool Cpelmora::RecordWave(uint16_t channel, uint16_t samples) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  engine->txBytes = 0;
  engine->rxBytes = 0;
  if (txOn) Ui().Sleep(2000);
  if (txOn) {
    // The running operation keeps its busy mark.
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  txOn = true;
  RestartHello();
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  OpenOpProgress(title, title + "0", 1);
  engine->GenWaveRecordPacket(channel, samples);
  const bool ok = engine->SendPacket(3, false);
  if (!ok) {
    SetEngineError();
    TooMuchError(3);
  }
  progress.Close();
  txOn = false;
  return ok;
}

bool Cpelmora::SendDateTime(const unsigned char* clock) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  unsigned char bytes[6];
  if (clock) {
    std::memcpy(bytes, clock, sizeof bytes);
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    bytes[0] = static_cast<unsigned char>(local.tm_hour);
    bytes[1] = static_cast<unsigned char>(local.tm_min);
    bytes[2] = static_cast<unsigned char>(local.tm_sec);
    bytes[3] = static_cast<unsigned char>(local.tm_mday);
    bytes[4] = static_cast<unsigned char>(local.tm_mon + 1);
    bytes[5] = static_cast<unsigned char>(local.tm_year + 1900 - 2000);
  }
  CModel* m = LookupControlPanel();
  CProfileKey* hour = m ? m->GetpKeyById("HOUR") : nullptr;
  if (hour) {
    std::string address = hour->GetAddress();
    engine->GenSendpKeyPacket(address, true, bytes, 6);
    if (!engine->SendPacket(3, false)) {
      SetEngineError();
      TooMuchError(3);
      return false;
    }
  }
  engine->GenOrderPacket(static_cast<char>(kOrderDateTime), nullptr, 0, false);
  if (!engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
    return false;
  }
  return true;
}

bool Cpelmora::SendReportTest() {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  engine->GenReportTestPacket();
  if (engine->SendPacket(3, false)) return true;
  SetEngineError();
  TooMuchError(3);
  return false;
}

bool Cpelmora::SendOrder(int code) {
  ExchangeMark busy(*this);
  if (!KnowWriteTarget()) {
    // The orders report success whatever happened; the reason is at least logged.
    logger.MostraMsg("Order " + std::to_string(code) + " not sent: " + lastError);
    return true;
  }
  engine->GenOrderPacket(static_cast<char>(code), nullptr, 0, false);
  // The orders report success whatever happened; a failure is at least logged.
  if (!engine->SendPacket(3, false))
    logger.MostraMsg("Order " + std::to_string(code) + " not acknowledged: " + engine->GetLastError());
  return true;
}

bool Cpelmora::SendOrderAcked(int code) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  engine->GenOrderPacket(static_cast<char>(code), nullptr, 0, false);
  if (!engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
    return false;
  }
  return true;
}

bool Cpelmora::SetBattmAhCntReset() { return SendOrder(kOrderBattReset); }
bool Cpelmora::SetEepReset() { return SendOrder(kOrderEepReset); }
bool Cpelmora::SetFlashToEep() { return SendOrder(kOrderFlashToEep); }
bool Cpelmora::SetEepToFlash() { return SendOrder(kOrderEepToFlash); }
bool Cpelmora::SaveEepToFlash() { return SendOrder(kOrderSaveEepToFlash); }
bool Cpelmora::SaveEepToFlashAcked() { return SendOrderAcked(kOrderSaveEepToFlash); }

bool Cpelmora::SendOrderPacket(unsigned char order, unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                               unsigned char, int tries) {
  ExchangeMark busy(*this);
  if (!KnowWriteTarget()) {
    logger.MostraMsg("Order " + std::to_string(order) + " not sent: " + lastError);
    return true;
  }
  const unsigned char data[4] = {a, b, c, d};
  engine->GenOrderPacket(static_cast<char>(order), data, 4, tries == 1);
  if (!engine->SendPacket(tries, false) && tries != 1)
    logger.MostraMsg("Order " + std::to_string(order) + " not acknowledged: " + engine->GetLastError());
  return true;
}

int Cpelmora::RequestBleDevSt(unsigned char* buffer, int capacity) {
  ExchangeMark busy(*this);
  lastError.clear();
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return 0;
  }
  if (!buffer || capacity < 1) return 0;
  RestartHello();
  txOn = true;
  engine->rxBytes = 0;
  engine->GenPacketGetBeaconSt();
  if (!engine->SendPacket(3, false)) {
    if (progressDlg && Ui().ProgressCancelled())
      SetError("MSG_ERROR_USER_ABORT");
    else
      SetEngineError();
    txOn = false;
    return 0;
  }
  int count = 0;
  while (count < capacity && engine->RxPacket(0x60)) {
    unsigned short len = 0;
    const unsigned char* p = engine->GetData(&len);
    count = devops::AppendBounded(buffer, count, capacity, p, len);  // beyond the buffer: dropped
    if (!Progres(0, RecvText())) break;
  }
  txOn = false;
  return count;
}

bool Cpelmora::TxPacket(unsigned char flags, const unsigned char* payload, int len) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!LevelAllows(kCustomFrameLevel)) return false;
  if (len < 0 || len > kMaxCustomPayload || (len > 0 && !payload)) {
    SetError("MSG_ERROR_PACKET_LEN");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  if (!engine->GenCustomPacket(flags, payload, len) || !engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
    txOn = false;
    return false;
  }
  txOn = false;
  return true;
}

bool Cpelmora::SendAsciiFrame(const std::string& text, int n) {
  ExchangeMark busy(*this);
  if (!online || !engine->IsOnline()) {  // nothing goes out on a closed or lost link
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!LevelAllows(kCustomFrameLevel)) return false;
  if (!engine->SendAsciiFrame(text, n)) {
    SetEngineError();
    return false;
  }
  return true;
}
