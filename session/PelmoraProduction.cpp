// Device operations of the production line whose outcome decides whether a board counts as
// finished.
#include "link/ProtocolQLAP.h"
#include "session/Pelmora.h"

namespace {
constexpr int kOrderSaveEepToFlash = 27;
}  // namespace

bool Cpelmora::SaveEepToFlashAcked() {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  engine->GenOrderPacket(static_cast<char>(kOrderSaveEepToFlash), nullptr, 0, false);
  if (!engine->SendPacket(3, false)) {
    SetEngineError();
    TooMuchError(3);
    return false;
  }
  return true;
}
