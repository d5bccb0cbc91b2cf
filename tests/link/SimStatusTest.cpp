// The simulated device's status memory and event ring: the records follow the command set's
// state, the system block holds what was set, the ring wraps and logs the changes the commands
// make, and the sample log decodes event by event with the program's own decoder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/Event.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"
#include "tools/simdevice/SimEvents.h"
#include "tools/simdevice/SimStatus.h"

namespace {

constexpr int64_t kEnd = 1700000000;

sim::StatusLayout SmallRing() {
  sim::StatusLayout l;
  l.ring = 0x1F000;
  l.ringCapacity = 4;
  return l;
}

uint32_t U32(const sim::Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The event of a record, decoded as the program decodes it (no language table: keys as texts).
std::string Cid(const sim::Bytes& record) {
  CEvent e(nullptr);
  return e.SetReportEvent(record.data()) ? e.GetContactID() : std::string("?");
}

struct Device {
  sim::SimDevice device;
  sim::SimCommands commands{device};
};

TEST(SimStatus, RecordsFollowTheCommandSetsState) {
  Device d;
  sim::SimStatus status(d.device, d.commands, sim::StatusLayout{});
  // Areas start in use and disarmed: the area records show it at once.
  EXPECT_EQ(d.device.ReadRam(0x20E0, 16), (sim::Bytes{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  d.commands.SetArea(2, 0x07);
  d.commands.SetZone(3, 0x21);
  d.commands.SetZone(15, 0x10);
  d.commands.SetOutput(1, 0x01);
  EXPECT_EQ(d.device.ReadRam(0x20E0 + 8, 1), (sim::Bytes{0x07}));
  EXPECT_EQ(d.device.ReadRam(0x2000 + 3 * 12, 2), (sim::Bytes{0x21, 0x00}));
  EXPECT_EQ(d.device.ReadRam(0x2000 + 15 * 12, 1), (sim::Bytes{0x10}));
  EXPECT_EQ(d.device.ReadRam(0x20C0 + 8, 1), (sim::Bytes{0x01}));
  // Only the model's sixteen zone records are written: a zone beyond them never reaches the
  // output and area records that follow.
  const sim::Bytes after = d.device.ReadRam(0x20C0, 0x40);
  d.commands.SetZone(20, 0x10);
  EXPECT_EQ(d.device.ReadRam(0x20C0, 0x40), after);
}

TEST(SimStatus, SystemBlockHoldsWhatWasSet) {
  Device d;
  sim::SimStatus status(d.device, d.commands, sim::StatusLayout{});
  EXPECT_EQ(d.device.ReadRam(0x2100 + 0x6F, 1), (sim::Bytes{2}));  // no Ethernet indication yet
  status.SetPanelState(0xC1);
  status.SetCoverage(57);
  status.SetCommPaths(0x11);
  status.SetEthernet(0);
  const sim::Bytes sys = d.device.ReadRam(0x2100, 176);
  ASSERT_EQ(sys.size(), 176u);
  EXPECT_EQ(sys[0x35], 0xC1);
  EXPECT_EQ(sys[0x52], 57);
  EXPECT_EQ(sys[0x60], 0x11);
  EXPECT_EQ(sys[0x6F], 0);
  EXPECT_EQ(status.SystemBlock(), sys);
  // The same through the command channel.
  const struct {
    const char* line;
    const char* reply;
    int offset;
    int value;
  } lines[] = {
      {"panel 8", "OK", 0x35, 0x08}, {"coverage 90", "OK", 0x52, 90}, {"comm 21", "OK", 0x60, 0x21},
      {"eth 1", "OK", 0x6F, 1},      {"coverage 300", "ERR", 0x52, 90}, {"panel zz", "ERR", 0x35, 0x08},
  };
  for (const auto& l : lines) {
    EXPECT_EQ(d.device.Command(l.line).substr(0, std::string(l.reply).size()), l.reply) << l.line;
    EXPECT_EQ(d.device.ReadRam(0x2100 + static_cast<uint32_t>(l.offset), 1)[0], l.value) << l.line;
  }
  // Lines of the command set still reach it.
  EXPECT_EQ(d.device.Command("reports off"), "OK");
  EXPECT_EQ(d.device.Command("zone 4 30"), "OK");
  EXPECT_EQ(d.commands.Zone(4), 0x30);
}

TEST(SimStatus, TheRingWrapsAndTheWriteIndexFollows) {
  Device d;
  sim::SimStatus status(d.device, d.commands, SmallRing());
  const std::vector<sim::Bytes> log = sim::SampleLog(6, kEnd, 0x1234);
  for (size_t i = 0; i < log.size(); ++i) {
    ASSERT_TRUE(status.AppendEvent(log[i]));
    EXPECT_EQ(status.WriteIndex(), static_cast<int>((i + 1) % 4));
    EXPECT_EQ(U32(d.device.ReadRam(0x2100 + 0x20, 4), 0), (i + 1) % 4);
  }
  // Slots 0 and 1 hold the fifth and sixth records, 2 and 3 the third and fourth.
  EXPECT_EQ(d.device.ReadFlash(0x1F000, 16), log[4]);
  EXPECT_EQ(d.device.ReadFlash(0x1F010, 16), log[5]);
  EXPECT_EQ(d.device.ReadFlash(0x1F020, 16), log[2]);
  EXPECT_FALSE(status.AppendEvent(sim::Bytes(15, 0)));
  // A ring beyond the flash image takes nothing.
  sim::StatusLayout outside;
  outside.ring = 0x200000;
  Device e;
  sim::SimStatus far(e.device, e.commands, outside);
  EXPECT_FALSE(far.AppendEvent(log[0]));
  EXPECT_EQ(far.WriteIndex(), 0);
}

TEST(SimStatus, CommandsLogTheirChanges) {
  Device d;
  sim::SimStatus status(d.device, d.commands, sim::StatusLayout{});
  status.SetEventClock(kEnd);
  d.commands.SetArea(0, 0x03);   // closing of area 1
  d.commands.SetArea(0, 0x03);   // no change, nothing logged
  d.commands.SetZone(4, 0x10);   // bypass of zone 5
  d.commands.SetOutput(0, 0x01); // output 1 on
  d.commands.SetZone(4, 0x00);   // zone 5 restored
  d.commands.SetArea(0, 0x01);   // opening of area 1
  ASSERT_EQ(status.WriteIndex(), 5);
  std::vector<std::string> cids;
  for (int i = 0; i < 5; ++i) cids.push_back(Cid(d.device.ReadFlash(0x1F000 + 16 * static_cast<uint32_t>(i), 16)));
  EXPECT_EQ(cids, (std::vector<std::string>{"3401", "1570", "1320", "3570", "1401"}));
  CEvent bypass(nullptr);
  ASSERT_TRUE(bypass.SetReportEvent(d.device.ReadFlash(0x1F010, 16).data()));
  EXPECT_EQ(bypass.GetZona(), 5);
  EXPECT_EQ(bypass.GetAbonat(), "1234");
}

TEST(SimEvents, SampleLogDecodesAndCoversEveryKindTheDemoShows) {
  const std::vector<sim::Bytes> log = sim::SampleLog(2000, kEnd, 0xBEEF, 7);
  ASSERT_EQ(log.size(), 2000u);
  EXPECT_EQ(sim::SampleLog(2000, kEnd, 0xBEEF, 7), log);  // the same log every time
  std::set<int> types;
  uint32_t previous = 0;
  for (const sim::Bytes& r : log) {
    ASSERT_EQ(r.size(), 16u);
    CEvent e(nullptr);
    ASSERT_TRUE(e.SetReportEvent(r.data())) << sim::ToHex(r.data(), r.size());
    types.insert(e.GetType());
    const uint32_t t = U32(r, 4);
    EXPECT_LT(static_cast<int64_t>(t), kEnd);
    EXPECT_GE(t, previous);  // oldest first
    previous = t;
    if (!e.isTAnalog() && !e.isTGeolocation()) {
      EXPECT_EQ(e.GetAbonat(), "BEEF");
    }
  }
  EXPECT_EQ(types, (std::set<int>{TAlarm, TSupervisory, TFailure, TOnOff, TBypass, TTest, TOutput, TAnalog,
                                  TGeolocation}));
  EXPECT_TRUE(sim::SampleLog(0, kEnd, 1).empty());
}

TEST(SimEvents, RecordLayout) {
  // Zone 5, area 2, code 130 new, the time, account 1234.
  const sim::Bytes r = sim::EventRecord({true, 0x130, 5, 2, 0x6553F100, 0x1234});
  EXPECT_EQ(r, (sim::Bytes{0x30, 0x81, 0x04, 0x10, 0x00, 0xF1, 0x53, 0x65, 0x12, 0x34, 0, 0, 0, 0, 0, 0}));
  // No zone: 0xFFF; a restore has bit 15 clear; analog and position records set bits 12 and 13.
  EXPECT_EQ(sim::EventRecord({false, 0x602, 0, 1, 0, 0})[1], 0x06);
  EXPECT_EQ(sim::EventRecord({false, 0x602, 0, 1, 0, 0})[2], 0xFF);
  EXPECT_EQ(sim::EventRecord({false, 0x602, 0, 1, 0, 0})[3], 0x0F);
  EXPECT_EQ(sim::AnalogRecord({true, 0x60A, 1, 1, 0, 0}, 123, 4567)[1], 0x96);
  EXPECT_EQ(sim::PositionRecord({true, 0x6E0, 0, 1, 0, 0}, 41.5f, 2.1f)[1], 0xA6);
  CEvent analog(nullptr);
  ASSERT_TRUE(analog.SetReportEvent(sim::AnalogRecord({true, 0x60A, 1, 1, 0, 0}, 123, 4567).data()));
  EXPECT_EQ(analog.GetAnalog(0), "12.300000");
  CEvent fix(nullptr);
  ASSERT_TRUE(fix.SetReportEvent(sim::PositionRecord({true, 0x6E0, 0, 1, 0, 0}, 41.5f, 2.1f).data()));
  EXPECT_EQ(fix.GetFix(), "41.500000,2.100000");
}

}  // namespace
