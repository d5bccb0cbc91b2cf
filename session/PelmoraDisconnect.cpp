// Closing a device session.
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Latin1.h"

namespace {

constexpr int kByePauseMs = 500;
// The apply event: the device takes the parameters written in this session into use.
constexpr uint16_t kApplyEventCode = 0x8306;
constexpr uint16_t kApplyEventArg = 0x00FF;

}  // namespace

void Cpelmora::CancelConnect() {
  ExchangeMark busy(*this);
  link.SetProgressCounter(nullptr);
  // No session is left started on a closed link: whoever asks the engine (the bridges before
  // they start) would take it for open. The next connect starts it again.
  engine->Stop();
  engine->CloseLink();
  engine->SetProgressCounter(nullptr);
  online = false;
  txOn = false;
  CloseProgress();
}

bool Cpelmora::Disconnect() { return EndSession(true); }

bool Cpelmora::EndSession(bool mayAsk) {
  ExchangeMark busy(*this);
  if (!online) return true;
  txOn = true;
  // Nothing is sent once an exchange failed since the last good send: the device is not
  // listening, and every frame would only cost its tries.
  bool send = engine->errorPoints.load() == 0;
  if (send && !firmwareMode && privLevel >= 4) {
    if (!mayAsk) {
      applyPending = false;
    } else if (Ui().Ask("APPLY on exit?", "APPLY on exit?", false) != UiServices::ANSWER_YES) {
      applyPending = false;
      send = false;
    }
  }
  if (send) {
    if (applyPending) {
      applyPending = false;
      engine->GenEventPacket(kApplyEventCode, kApplyEventArg, 0);
      engine->SendPacket(3, false);
    }
    engine->GenByePacket();
    if (!engine->SendPacket(3, false)) {
      lastError = engine->GetLastError();
      online = false;
      engine->Stop();
      engine->CloseLink();
      txOn = false;
      return false;
    }
  }
  Ui().Sleep(kByePauseMs);
  engine->Stop();
  online = false;
  txOn = false;
  if (!engine->CloseLink()) {
    lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_CON_STOP") + link.GetLastError());
    return false;
  }
  return true;
}
