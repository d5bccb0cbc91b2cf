// Device operations of the production line whose outcome decides whether a board counts as
// finished.
#include "session/Pelmora.h"

namespace {
constexpr int kOrderSaveEepToFlash = 27;
}  // namespace

bool Cpelmora::SaveEepToFlashAcked() { return SendOrderAcked(kOrderSaveEepToFlash); }
