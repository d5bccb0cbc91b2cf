// The status panel's rows and masks without windows: area icons by state, areas not in use,
// zone icons by flags, the system block's texts in their order, coverage, and the masks of the
// four arming commands; the AD sampling counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/Status.h"
#include "panels/EstatRows.h"

namespace {

using estat::Row;

// Drops icon and index, so one vector comparison checks which texts appear and in what order.
std::vector<std::string> Labels(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.label);
  return out;
}

// A status image whose memory holds the given area bytes, zone flags, outputs and system bytes.
struct Image {
  // Starts at zero, so a byte no test writes reads 0. The writers below index it unchecked, so
  // their addresses must stay inside kImageSize.
  std::vector<unsigned char> mem = std::vector<unsigned char>(CStatus::kImageSize, 0);
  CStatus status;
  // Addresses are hexadecimal text and must match the writers' bases: "3000" here is 0x3000 in
  // Area(). The lengths cover 16 zones, 4 outputs and 8 areas, which bounds the indexes a test may
  // write.
  Image() {
    status.SetStEeprom(CStatus::StBlockZones, "1000");
    status.SetStMemLen(CStatus::StBlockZones, 16 * CStatus::kZoneSize);
    status.SetStEeprom(CStatus::StBlockOutputs, "2000");
    status.SetStMemLen(CStatus::StBlockOutputs, 4 * CStatus::kOutSize);
    status.SetStEeprom(CStatus::StBlockAreas, "3000");
    status.SetStMemLen(CStatus::StBlockAreas, 8 * CStatus::kAreaSize);
    status.SetStEeprom(CStatus::StBlockSystem, "4000");
    status.SetStMemLen(CStatus::StBlockSystem, CStatus::kSysSize);
  }
  void Area(int i, unsigned char state) { mem[0x3000 + i * CStatus::kAreaSize] = state; }
  // Stores the low byte first: 0x0021 becomes 0x21, then 0x00.
  void Zone(int i, unsigned flags) {
    mem[0x1000 + i * CStatus::kZoneSize] = static_cast<unsigned char>(flags);
    mem[0x1000 + i * CStatus::kZoneSize + 1] = static_cast<unsigned char>(flags >> 8);
  }
  void Output(int i, bool on) { mem[0x2000 + i * CStatus::kOutSize] = on ? 0x01 : 0x00; }
  void Sys(int offset, unsigned char v) { mem[0x4000 + offset] = v; }
  // The writers change only mem, so Load() must follow the last of them. The loop relies on the
  // outputs and areas blocks being numbered between zones and system. The returned reference is to
  // this Image's own status and ends with it.
  const CStatus& Load() {
    for (int b = CStatus::StBlockZones; b <= CStatus::StBlockSystem; ++b) status.UpdateFromRawMem(mem.data(), b);
    return status;
  }
};

// Bit 0 marks an area in use and bit 1 an armed one: 0x02 lacks bit 0 and gets no icon. Further
// bits refine the armed icon: 0x10 route in, 0x20 route out, 0x04 moon, 0x08 home. 0x33 has both
// route bits and route in wins; 0x3D has bit 1 clear, so its other bits change nothing.
TEST(EstatRows, AreaIconByState) {
  const struct {
    int state;
    const char* icon;  // "" : no row
  } cases[] = {
      {0x01, "icons/estat/disarmed.png"}, {0x03, "icons/estat/armed.png"},    {0x13, "icons/estat/routein.png"},
      {0x33, "icons/estat/routein.png"},  {0x23, "icons/estat/routeout.png"}, {0x07, "icons/estat/moon.png"},
      {0x0B, "icons/estat/home.png"},     {0x02, ""},                         {0x00, ""},
      // Not armed wins over every timer and mode bit.
      {0x3D, "icons/estat/disarmed.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(estat::AreaIcon(c.state), c.icon) << std::hex << c.state;
}

TEST(EstatRows, AreasNotInUseGetNoRowAndRowsKeepTheirAreaIndex) {
  Image img;
  img.status.SetNumAreas(3);
  img.Area(0, 0x01);
  img.Area(1, 0x00);  // not in use
  img.Area(2, 0x03);
  img.Area(3, 0x03);  // beyond the area count
  const std::vector<Row> rows = estat::AreaRows(img.Load());
  // Labels count from 1, indexes from 0. Area index 1 leaves no gap, so the second row carries
  // index 2 and gives the mask 1 << 2 = 0x0004; its row position would give 0x0002.
  EXPECT_EQ(rows, (std::vector<Row>{{"Area: 1", "icons/estat/disarmed.png", 0}, {"Area: 3", "icons/estat/armed.png", 2}}));
  // Selecting the row of area 3 arms area index 2: the mask is built from the rows' own indexes.
  EXPECT_EQ(estat::AreaMask({rows[1].index}, 3), 0x0004);
}

// Bypass (0x10) comes first: 0x13 also holds 0x02, yet shows omit. Failure and detection together
// (0x21) make a bell, though each alone has its own icon. The cases use bits 0x33; 0xFFCC & 0x33
// is 0, hence ok.
TEST(EstatRows, ZoneIconByFlags) {
  const struct {
    unsigned flags;
    const char* icon;
  } cases[] = {
      {0x21, "icons/estat/bell.png"},    // detecting and failure: tamper
      {0x30, "icons/estat/omit.png"},    // bypassed wins over failure
      {0x20, "icons/estat/warning.png"},
      {0x00, "icons/estat/ok.png"},
      {0x02, "icons/estat/bell.png"},
      {0x01, "icons/estat/sensordetection.png"},
      {0x13, "icons/estat/omit.png"},
      {0xFFCC, "icons/estat/ok.png"},  // bits the panel does not read
  };
  for (const auto& c : cases) EXPECT_EQ(estat::ZoneIcon(c.flags), c.icon) << std::hex << c.flags;
}

// Zone 3 and output 1 are never written: a zero record still gets a row here, unlike a zero area.
// Labels are compared exactly, including the missing space after the colon.
TEST(EstatRows, ZoneAndOutputRowsFromTheImage) {
  Image img;
  img.status.SetNumZ(3);
  img.status.SetNumOuts(2);
  img.Zone(0, 0x0021);
  img.Zone(1, 0x0010);
  img.Output(1, true);
  const CStatus& st = img.Load();
  EXPECT_EQ(estat::ZoneRows(st), (std::vector<Row>{{"Zone:1", "icons/estat/bell.png", 0},
                                                   {"Zone:2", "icons/estat/omit.png", 1},
                                                   {"Zone:3", "icons/estat/ok.png", 2}}));
  EXPECT_EQ(estat::OutputRows(st), (std::vector<Row>{{"OutPut:1", "icons/estat/omit.png", 0},
                                                     {"OutPut:2", "icons/estat/on2.png", 1}}));
}

// No image is loaded, only the counts are set. Zone and output rows must stop at the record
// maximum instead of reading past it.
TEST(EstatRows, CountsBeyondTheRecordsAreCut) {
  CStatus st;
  st.SetNumZ(1000);
  st.SetNumAreas(500);
  st.SetNumOuts(300);
  EXPECT_EQ(estat::ZoneRows(st).size(), static_cast<size_t>(CStatus::kMaxZones));
  EXPECT_EQ(estat::OutputRows(st).size(), static_cast<size_t>(CStatus::kMaxOutputs));
  EXPECT_TRUE(estat::AreaRows(st).empty());  // every record reads 0: not in use
}

TEST(EstatRows, SystemTextsInTheirOrder) {
  const struct {
    const char* name;
    // Coverage 0 gives no row. Ethernet 0 is a failure and 1 a link, while 2 and 7 show nothing,
    // so a case without Ethernet text must set the byte. In comm, 0x10 decides the wifi text: 0x30
    // gives "wifi", 0x20 alone "wifi Fail". The texts do not follow bit order: "Comm Fail" (0x08)
    // comes after "AC Fail" (0x40).
    unsigned char panel, coverage, comm, eth;
    std::vector<std::string> texts;
  } cases[] = {
      {"all panel bits", 0xFF, 0, 0x30, 2,
       {"Alarm memory", "Prefire", "clock fail", "AC Fail", "Batt Low", "Comm Fail", "wifi"}},
      {"coverage", 0x00, 57, 0x00, 2, {"57%"}},
      {"nothing", 0x30, 0, 0x00, 7, {}},  // bits 4 and 5 are not read; no Ethernet indication
      {"cellular and failed wifi", 0x00, 0, 0x21, 2, {"Celular IP", "wifi Fail"}},
      {"ethernet linked", 0x08, 100, 0x10, 1, {"Comm Fail", "100%", "wifi", "ETH Linked"}},
      {"ethernet failed", 0x40, 0, 0x00, 0, {"AC Fail", "ETH Fail"}},
  };
  // A fresh image for each case keeps the previous case's bytes out.
  for (const auto& c : cases) {
    Image img;
    img.Sys(CStatus::SYS_PANEL, c.panel);
    img.Sys(CStatus::SYS_COVERAGE, c.coverage);
    img.Sys(CStatus::SYS_COMM_PATHS, c.comm);
    img.Sys(CStatus::SYS_ETHERNET, c.eth);
    EXPECT_EQ(Labels(estat::SystemRows(img.Load())), c.texts) << c.name;
  }
  // Each text with its own icon; a failed Wi-Fi shows the Wi-Fi icon too.
  Image img;
  img.Sys(CStatus::SYS_PANEL, 0x80);
  img.Sys(CStatus::SYS_COVERAGE, 57);
  img.Sys(CStatus::SYS_COMM_PATHS, 0x20);
  img.Sys(CStatus::SYS_ETHERNET, 0);
  EXPECT_EQ(estat::SystemRows(img.Load()), (std::vector<Row>{{"Batt Low", "icons/estat/nobattery.png", -1},
                                                             {"57%", "icons/estat/cover.png", -1},
                                                             {"wifi Fail", "icons/estat/wifiok.png", -1},
                                                             {"ETH Fail", "icons/estat/ethko.png", -1}}));
}

// AreaMask() turns zero-based indexes into bits and drops those at or above the area count or
// without a bit in 16. AreaOrder() then adds 0x8000 for Night and Home and refuses an empty mask.
// Home also drops index 8: {0, 8} is 0x0101, cut to 0x0001 and sent as 0x8001, while {8} alone
// leaves nothing to send.
TEST(EstatRows, ArmingMasks) {
  using estat::AreaCommand;
  const struct {
    const char* name;
    AreaCommand command;
    std::vector<int> areas;
    int numAreas;
    bool sends;
    uint16_t mask;
    bool arm;
  } cases[] = {
      {"arm 1 and 2", AreaCommand::Arm, {0, 1}, 8, true, 0x0003, true},
      {"disarm 3", AreaCommand::Disarm, {2}, 8, true, 0x0004, false},
      {"night 1 and 2", AreaCommand::Night, {0, 1}, 8, true, 0x8003, true},
      {"home 1 and 2", AreaCommand::Home, {0, 1}, 8, true, 0x8003, true},
      {"home area 9 only", AreaCommand::Home, {8}, 16, false, 0, false},
      {"night area 9", AreaCommand::Night, {8}, 16, true, 0x8100, true},
      {"home areas 1 and 9", AreaCommand::Home, {0, 8}, 16, true, 0x8001, true},
      {"nothing selected", AreaCommand::Arm, {}, 8, false, 0, false},
      {"beyond the area count", AreaCommand::Arm, {4}, 4, false, 0, false},
      {"area 17 has no bit", AreaCommand::Disarm, {16}, 64, false, 0, false},
  };
  for (const auto& c : cases) {
    uint16_t mask = 0;
    bool arm = false;
    EXPECT_EQ(estat::AreaOrder(c.command, estat::AreaMask(c.areas, c.numAreas), &mask, &arm), c.sends) << c.name;
    if (!c.sends) continue;
    EXPECT_EQ(mask, c.mask) << c.name;
    EXPECT_EQ(arm, c.arm) << c.name;
  }
}

// Only decimal digits with optional surrounding spaces are accepted, up to the given maximum. The
// range must be checked before narrowing to 16 bits: 65536 would otherwise wrap to 0 and 70000 to
// 4464. The twenty-digit text exceeds even 64 bits. After a refusal the value is not checked.
TEST(EstatRows, SamplingNumbersFitWhatTheOrderCarries) {
  const struct {
    const char* text;
    uint32_t max;
    bool ok;
    uint16_t value;
  } cases[] = {
      {"8192", 0xFFFF, true, 8192}, {"0", 0xFFFF, true, 0},      {"65535", 0xFFFF, true, 65535},
      {" 2 ", 0xFF, true, 2},       {"255", 0xFF, true, 255},    {"256", 0xFF, false, 0},
      {"70000", 0xFFFF, false, 0},  {"65536", 0xFFFF, false, 0}, {"-1", 0xFFFF, false, 0},
      {"", 0xFFFF, false, 0},       {"  ", 0xFFFF, false, 0},    {"12a", 0xFFFF, false, 0},
      {"0x10", 0xFFFF, false, 0},   {"1 2", 0xFFFF, false, 0},   {"99999999999999999999", 0xFFFF, false, 0},
  };
  for (const auto& c : cases) {
    uint16_t v = 0;
    EXPECT_EQ(estat::ReadCount(c.text, c.max, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(EstatRows, EveryIconARowCanShowIsInItsListsImages) {
  Image img;
  img.status.SetNumAreas(6);
  img.status.SetNumZ(6);
  img.status.SetNumOuts(2);
  const unsigned char areas[] = {0x01, 0x03, 0x13, 0x23, 0x07, 0x0B};
  for (int i = 0; i < 6; ++i) img.Area(i, areas[i]);
  const unsigned zones[] = {0x10, 0x02, 0x21, 0x20, 0x01, 0x00};
  for (int i = 0; i < 6; ++i) img.Zone(i, zones[i]);
  img.Output(0, true);
  img.Sys(CStatus::SYS_PANEL, 0xFF);
  img.Sys(CStatus::SYS_COVERAGE, 5);
  img.Sys(CStatus::SYS_COMM_PATHS, 0x31);
  img.Sys(CStatus::SYS_ETHERNET, 1);
  const CStatus& st = img.Load();
  // Returns the first icon missing from the list, so a failure prints its name; an empty string
  // means that none is missing.
  auto within = [](const std::vector<Row>& rows, const std::vector<std::string>& icons) {
    for (const Row& r : rows)
      if (std::find(icons.begin(), icons.end(), r.icon) == icons.end()) return r.icon;
    return std::string();
  };
  EXPECT_EQ(within(estat::AreaRows(st), estat::AreaIcons()), "");
  EXPECT_EQ(within(estat::ZoneRows(st), estat::ZoneIcons()), "");
  EXPECT_EQ(within(estat::OutputRows(st), estat::OutputIcons()), "");
  EXPECT_EQ(within(estat::SystemRows(st), estat::SystemIcons()), "");
}

}  // namespace
