// What the status panel shows and sends, without windows: the rows of its four icon lists built
// from a status image, and the area masks of its arming commands. The panel only draws these rows
// and passes these masks on, so the rules are tested here without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CStatus;

namespace estat {

// One row of an icon list: its fixed label, the icon file (below the working folder) and the
// index of the area, zone or output it stands for (-1 for system rows).
struct Row {
  std::string label;
  std::string icon;
  int index = -1;
  bool operator==(const Row& o) const { return label == o.label && icon == o.icon && index == o.index; }
};

// The icon of an area state byte (bit 0 in use, 1 armed, 2 night, 3 home, 4 entry time, 5 exit
// time); empty when the area is not in use (no row).
std::string AreaIcon(int state);
// The icon of a zone's flags word (bit 0 detecting, 1 alarm, 4 bypassed, 5 failure).
std::string ZoneIcon(unsigned flags);

// The rows of the four lists, in list order. Counts beyond the status image's records are cut.
std::vector<Row> AreaRows(const CStatus& status);
std::vector<Row> ZoneRows(const CStatus& status);
std::vector<Row> OutputRows(const CStatus& status);
std::vector<Row> SystemRows(const CStatus& status);

// Every icon a list can show, each once (what its image list holds).
const std::vector<std::string>& AreaIcons();
const std::vector<std::string>& ZoneIcons();
const std::vector<std::string>& OutputIcons();
const std::vector<std::string>& SystemIcons();

// Bit n for every area index n of `areas` below `numAreas` and below 16.
uint16_t AreaMask(const std::vector<int>& areas, int numAreas);

enum class AreaCommand { Arm, Disarm, Night, Home };
// The mask and arm flag that `command` sends for the selected areas' mask; false when it sends
// nothing (no area of the selection can take the command).
bool AreaOrder(AreaCommand command, uint16_t mask, uint16_t* sent, bool* arm);

// A number typed for the AD sampling order: decimal digits (blanks around them allowed), 0 to
// `max` (the channel travels in one byte, the number of samples in two). False for anything
// else, which must never reach the device cut to what the order carries.
bool ReadCount(const std::string& text, uint32_t max, uint16_t* value);

}  // namespace estat
