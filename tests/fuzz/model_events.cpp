// Event records of any content as the device's event ring holds them (16 bytes each), decoded
// with the language table's texts: every field and text comes from within the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Language.h"
#include "model/Event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLanguage* lang = [] {
    auto* l = new CLanguage();
    l->Load();  // the program's table when it is next to the target; keys otherwise
    return l;
  }();
  CEventList list;
  for (size_t at = 0; at + CEvent::kRecordSize <= size; at += CEvent::kRecordSize) {
    auto* event = new CEvent(at % 32 == 0 ? lang : nullptr);
    event->SetReportEvent(data + at);
    event->GetDescr();
    event->GetContactID();
    event->GetAbonat();
    event->GetTypeCon();
    for (int i = 0; i < 4; ++i) event->GetAnalog(i);
    event->GetFix();
    list.AddEvent(event);
  }
  for (int i = 0; i < list.GetNumEvents(); ++i) list.GetEvent(i)->GetHora();
  return 0;
}
