// What the event log panel shows, without windows: which events the six filter groups let
// through, the row colour of an event, the index of the rows shown (newest first) and the text of
// every cell. The panel's list is virtual: it asks for the cells of the rows on screen only.
#pragma once

#include <string>
#include <vector>

class CEvent;
class CEventList;

namespace eventlog {

enum Filter { kAlarms, kBypass, kFailure, kOnOff, kSupervisory, kTest, kFilters };
constexpr int kColumns = 11;

// Whether an event is listed with these six group flags (kFilters of them). An event of none of
// the groups' types is never listed.
bool Shown(const CEvent& event, const bool* flags);

// The row colour of an event: alarm, open/close, failure, bypass (first match), else none.
enum class Colour { None, Alarm, OnOff, Failure, Bypass };
Colour ColourOf(const CEvent& event);

// The event indexes of the rows shown, in row order: the list's last event first.
std::vector<int> RowIndex(const CEventList& list, const bool* flags);

// The text of one cell (Latin-1 bytes); column 8 (reported) is always empty.
std::string Cell(CEvent& event, int column);

}  // namespace eventlog
