#include "platform/gui/FillSerialPorts.h"

#include <wx/ctrlsub.h>
#include <wx/string.h>

#include <string>

#include "platform/SerialPorts.h"

namespace {

// Names come from sysfs (USB product texts): UTF-8 as a rule; bytes that are not UTF-8 are taken
// as Latin-1 rather than dropped.
wxString PortText(const std::string& bytes) {
  wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
  return text;
}

}  // namespace

void FillSerialPorts(wxItemContainer* list) {
  if (list == nullptr) return;
  for (const std::string& entry : SerialPortChoices()) list->Append(PortText(entry));
}
