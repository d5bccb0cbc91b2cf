#include "platform/gui/FillSerialPorts.h"

#include <wx/ctrlsub.h>
#include <wx/string.h>

#include <string>
#include <vector>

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

std::vector<int> FillSerialPorts(wxItemContainer* list) {
  std::vector<int> numbers;
  if (list == nullptr) return numbers;
  for (const SerialPortInfo& p : EnumSerialPorts()) {
    list->Append(PortText(p.friendlyName.empty() ? p.portName : p.portName + " - " + p.friendlyName));
    numbers.push_back(p.port);
  }
  return numbers;
}
