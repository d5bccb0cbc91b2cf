/*
 * Turns a status image into list rows, and an area selection into the mask and flag of an arming
 * command. Each row builder reads the image afresh, picks icons by first-match tests and appends
 * rows in a fixed order, so nothing is kept between calls but the icon lists built on first use.
 * For a command, AreaMask folds the selected indexes into bits and AreaOrder then adapts those
 * bits to the command or refuses it. ReadCount stands apart and checks typed numbers.
 */
#include "panels/EstatRows.h"

#include <algorithm>

#include "model/Status.h"

namespace estat {

namespace {

// The row builders and the icon lists below share these constants; an icon newly returned by
// AreaIcon or ZoneIcon must also be added to AreaIcons or ZoneIcons.
const char* const kDisarmed = "icons/estat/disarmed.png";
const char* const kEntry = "icons/estat/routein.png";
const char* const kExit = "icons/estat/routeout.png";
const char* const kMoon = "icons/estat/moon.png";
const char* const kHome = "icons/estat/home.png";
const char* const kArmed = "icons/estat/armed.png";

// Serves two lists: a bypassed zone and an output that is off.
const char* const kOmit = "icons/estat/omit.png";
const char* const kBell = "icons/estat/bell.png";
const char* const kWarning = "icons/estat/warning.png";
const char* const kDetection = "icons/estat/sensordetection.png";
const char* const kOk = "icons/estat/ok.png";

const char* const kOutputOn = "icons/estat/on2.png";

// The panel state bits in the order they are listed (bit, icon, text).
struct PanelBit {
  // Shift count within the SYS_PANEL byte, so 6 tests 0x40.
  int bit;
  const char* icon;
  const char* text;
};
// SystemRows and SystemIcons both walk this table, so a new entry reaches the rows and the image
// list together. Bits 4 and 5 have no entry and give no row.
const PanelBit kPanelBits[] = {
    {0, "icons/estat/alarmmem.png", "Alarm memory"}, {1, "icons/estat/prefire.png", "Prefire"},
    {2, "icons/estat/clockerror.png", "clock fail"},  {6, "icons/estat/acfail.png", "AC Fail"},
    {7, "icons/estat/nobattery.png", "Batt Low"},     {3, "icons/estat/comfail.png", "Comm Fail"},
};
const char* const kCover = "icons/estat/cover.png";
const char* const kCell = "icons/estat/cell.png";
const char* const kWifi = "icons/estat/wifiok.png";  // also shown for a failed Wi-Fi
const char* const kEthOk = "icons/estat/ethok.png";
const char* const kEthKo = "icons/estat/ethko.png";

}  // namespace

// The order of the tests is the priority. 0x05 is not armed, so its night bit is ignored and it
// shows disarmed; 0x17 is armed for the night but in entry time, and shows the entry icon.
std::string AreaIcon(int state) {
  if (!(state & 0x01)) return std::string();
  if (!(state & 0x02)) return kDisarmed;
  if (state & 0x10) return kEntry;
  if (state & 0x20) return kExit;
  if (state & 0x04) return kMoon;
  if (state & 0x08) return kHome;
  return kArmed;
}

// Bypass hides every other condition, so 0x31 gives the omit icon. Failure together with detection
// (0x21) gives the bell, failure alone (0x20) the warning.
std::string ZoneIcon(unsigned flags) {
  const bool detecting = flags & 0x01, alarm = flags & 0x02, bypassed = flags & 0x10, failure = flags & 0x20;
  if (bypassed) return kOmit;
  if (alarm) return kBell;
  if (detecting && failure) return kBell;  // tamper
  if (failure) return kWarning;
  if (detecting) return kDetection;
  return kOk;
}

std::vector<Row> AreaRows(const CStatus& status) {
  std::vector<Row> rows;
  const int n = std::min(status.GetNumAreas(), CStatus::kMaxAreas);
  for (int i = 0; i < n; ++i) {
    std::string icon = AreaIcon(status.GetAreaSt(i));
    // A skipped area leaves a gap, so a row's position is not its area. With areas 0 and 2 in use,
    // the second row is "Area: 3" with index 2.
    if (icon.empty()) continue;
    rows.push_back({"Area: " + std::to_string(i + 1), icon, i});
  }
  return rows;
}

std::vector<Row> ZoneRows(const CStatus& status) {
  std::vector<Row> rows;
  const int n = std::min(status.GetNumZones(), CStatus::kMaxZones);
  for (int i = 0; i < n; ++i) {
    // Rebuilds the bit layout that ZoneIcon tests; the two must change together. Unlike areas, no
    // zone is skipped.
    unsigned flags = 0;
    if (status.IsDetecting(i)) flags |= 0x01;
    if (status.IsAlarm(i)) flags |= 0x02;
    if (status.IsOmiting(i)) flags |= 0x10;
    if (status.IsAvery(i)) flags |= 0x20;
    rows.push_back({"Zone:" + std::to_string(i + 1), ZoneIcon(flags), i});
  }
  return rows;
}

std::vector<Row> OutputRows(const CStatus& status) {
  std::vector<Row> rows;
  const int n = std::min(status.GetNumSortides(), CStatus::kMaxOutputs);
  for (int i = 0; i < n; ++i)
    rows.push_back({"OutPut:" + std::to_string(i + 1), status.GetOutSt(i) ? kOutputOn : kOmit, i});
  return rows;
}

std::vector<Row> SystemRows(const CStatus& status) {
  std::vector<Row> rows;
  const unsigned char* sys = status.GetSysSt();
  const unsigned panel = sys[CStatus::SYS_PANEL];
  for (const PanelBit& b : kPanelBits)
    if (panel & (1u << b.bit)) rows.push_back({b.text, b.icon, -1});
  const unsigned coverage = sys[CStatus::SYS_COVERAGE];
  // Zero coverage gives no row, whereas a zero Ethernet byte below does give one.
  if (coverage != 0) rows.push_back({std::to_string(coverage) + "%", kCover, -1});
  const unsigned comm = sys[CStatus::SYS_COMM_PATHS];
  // The cellular bit is tested on its own, while the two Wi-Fi bits exclude each other: 0x31 lists
  // "Celular IP" and "wifi", without "wifi Fail".
  if (comm & 0x01) rows.push_back({"Celular IP", kCell, -1});
  if (comm & 0x10) rows.push_back({"wifi", kWifi, -1});
  else if (comm & 0x20) rows.push_back({"wifi Fail", kWifi, -1});
  // Values other than 0 and 1 add no Ethernet row.
  const unsigned eth = sys[CStatus::SYS_ETHERNET];
  if (eth == 1) rows.push_back({"ETH Linked", kEthOk, -1});
  else if (eth == 0) rows.push_back({"ETH Fail", kEthKo, -1});
  return rows;
}

const std::vector<std::string>& AreaIcons() {
  static const std::vector<std::string> icons{kDisarmed, kEntry, kExit, kMoon, kHome, kArmed};
  return icons;
}

const std::vector<std::string>& ZoneIcons() {
  static const std::vector<std::string> icons{kOmit, kBell, kWarning, kDetection, kOk};
  return icons;
}

const std::vector<std::string>& OutputIcons() {
  static const std::vector<std::string> icons{kOutputOn, kOmit};
  return icons;
}

const std::vector<std::string>& SystemIcons() {
  // The lambda fills the vector once, on the first call. kWifi is added once although two
  // different rows use it.
  static const std::vector<std::string> icons = [] {
    std::vector<std::string> v;
    for (const PanelBit& b : kPanelBits) v.push_back(b.icon);
    for (const char* icon : {kCover, kCell, kWifi, kEthOk, kEthKo}) v.push_back(icon);
    return v;
  }();
  return icons;
}

// Indexes out of range are dropped and duplicates set the same bit again: {0, 2, 2, 5} with four
// areas gives 0x0005.
uint16_t AreaMask(const std::vector<int>& areas, int numAreas) {
  uint16_t mask = 0;
  for (int n : areas)
    if (n >= 0 && n < numAreas && n < 16) mask = static_cast<uint16_t>(mask | (1u << n));
  return mask;
}

// For areas 0 and 8 (0x0101), Arm and Disarm send 0x0101, Night 0x8101 and Home 0x8001. On false,
// neither output is written; either pointer may be null.
bool AreaOrder(AreaCommand command, uint16_t mask, uint16_t* sent, bool* arm) {
  uint16_t m = mask;
  bool a = true;
  switch (command) {
    case AreaCommand::Arm:
      break;
    case AreaCommand::Disarm:
      a = false;
      break;
    case AreaCommand::Night:
      // Without this test the added bit would make an empty selection look like a valid order.
      if (mask != 0) m = static_cast<uint16_t>(mask | 0x8000);
      break;
    case AreaCommand::Home:
      // Home arming carries only the first eight areas.
      m = static_cast<uint16_t>(mask & 0x00FF);
      if (m != 0) m = static_cast<uint16_t>(m | 0x8000);
      break;
  }
  // Also reached by Home when only areas above the eighth are selected: 0x0100 is cut to 0.
  if (m == 0) return false;
  if (sent) *sent = m;
  if (arm) *arm = a;
  return true;
}

bool ReadCount(const std::string& text, uint32_t max, uint16_t* value) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  // One past the last non-blank; begin was found, so this search cannot fail. A blank between
  // digits is refused in the loop.
  const size_t end = text.find_last_not_of(" \t") + 1;
  uint32_t v = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so v is at most 65535 before the next multiplication and cannot
    // overflow 32 bits. With max 255, "256" runs 2, 25, 256 and fails.
    if (v > max || v > 0xFFFF) return false;
  }
  if (value) *value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace estat
