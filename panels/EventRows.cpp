/*
 * Filters, colours and formats logged events for a virtual list. RowIndex runs Shown over the list
 * and keeps event indexes; Cell and ColourOf then work on one event at a time.
 */
#include "panels/EventRows.h"

#include "model/Event.h"

namespace eventlog {

// An event of several types needs just one of its groups switched on. Analog and geolocation
// events follow the test flag, output events the supervisory flag.
bool Shown(const CEvent& e, const bool* f) {
  return (e.isTAlarm() && f[kAlarms]) || (e.isTOnOff() && f[kOnOff]) || (e.isTSupervisory() && f[kSupervisory]) ||
         (e.isTTest() && f[kTest]) || (e.isTAnalog() && f[kTest]) || (e.isTGeolocation() && f[kTest]) ||
         (e.isTBypass() && f[kBypass]) || (e.isTFailure() && f[kFailure]) || (e.isTOutput() && f[kSupervisory]);
}

Colour ColourOf(const CEvent& e) {
  if (e.isTAlarm()) return Colour::Alarm;
  if (e.isTOnOff()) return Colour::OnOff;
  if (e.isTFailure()) return Colour::Failure;
  if (e.isTBypass()) return Colour::Bypass;
  return Colour::None;
}

std::vector<int> RowIndex(const CEventList& list, const bool* flags) {
  std::vector<int> rows;
  const int n = list.GetNumEvents();
  rows.reserve(static_cast<size_t>(n));
  // Walks backwards, so three shown events give 2, 1, 0. Null entries are skipped.
  for (int i = n - 1; i >= 0; --i) {
    const CEvent* e = list.GetEvent(i);
    if (e && Shown(*e, flags)) rows.push_back(i);
  }
  return rows;
}

std::string Cell(CEvent& e, int column) {
  switch (column) {
    case 0: return e.GetData();
    case 1: return e.GetHora();
    case 2: return e.GetContactID();
    case 3: return e.GetTypeCon();
    case 4: return e.GetDescr();
    case 5: return std::to_string(e.GetZona());
    case 6: return std::to_string(e.GetArea());
    case 7: return e.GetAbonat();
    case 9: return e.GetFix();
    case 10: return e.GetAnalog(0) + ":" + e.GetAnalog(1);
    default: return std::string();  // 8: reported, never filled
  }
}

}  // namespace eventlog
