// Status image: counts by device type, bounded zone/area/output access, the device status packet
// and copies from the memory image.
#include "model/Status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(Status, CountsByDeviceTypeAndClear) {
  struct Row {
    unsigned char type;
    int zones, areas;
  };
  // 0x40 and 0x42 share their high digit but give 64 and 2 zones, so the whole type byte decides
  // the counts.
  for (Row r : {Row{0x40, 64, 8}, Row{0x30, 64, 8}, Row{0x80, 64, 8}, Row{0x20, 2, 1}, Row{0x42, 2, 1}}) {
    CStatus s(r.type);
    EXPECT_EQ(s.GetNumZones(), r.zones) << int(r.type);
    EXPECT_EQ(s.GetNumAreas(), r.areas) << int(r.type);
    s.SetNumOuts(5);
    s.SetPunterEvents(9);
    // Clear does not return to the counts of the constructor: whatever the type, it leaves 16
    // zones and 4 areas. The output count survives and the event pointer goes to 0, so code that
    // needs other counts has to set them after Clear.
    s.Clear();
    EXPECT_EQ(s.GetNumZones(), 16);
    EXPECT_EQ(s.GetNumAreas(), 4);
    EXPECT_EQ(s.GetNumSortides(), 5);
    EXPECT_EQ(s.GetPunterEvents(), 0);
  }
  CStatus s;
  // A negative count is refused and the 8 areas of the default constructor stay.
  EXPECT_FALSE(s.SetNumAreas(-1));
  EXPECT_EQ(s.GetNumAreas(), 8);
  EXPECT_TRUE(s.HasBeacons());
}

TEST(Status, ZoneFlagsBoundedByTheCountAndTheRecords) {
  CStatus s;
  // With a count of 10 the valid indexes are 0 to 9, so 9 and 10 test both sides of the limit.
  s.SetNumZ(10);
  EXPECT_TRUE(s.SetAlarmZ(9));
  EXPECT_TRUE(s.IsAlarm(9));
  EXPECT_FALSE(s.IsDetecting(9));
  EXPECT_FALSE(s.SetAlarmZ(10));
  EXPECT_FALSE(s.IsAlarm(10));
  EXPECT_FALSE(s.SetDetectZ(-1));
  EXPECT_TRUE(s.SetOmitZ(0));
  EXPECT_TRUE(s.SetAveriaZ(0));
  EXPECT_TRUE(s.SetDetectZ(0));
  // The setters add their bits to one flag word: omit gives 0x10, the other two together 0x21, in
  // all 0x31.
  EXPECT_EQ(s.GetZoneFlags(0), 0x31);

  s.SetNumZ(100000);  // a model file may declare more zones than the records hold
  EXPECT_TRUE(s.SetDetectZ(255));
  EXPECT_FALSE(s.SetDetectZ(256));
  // 70000 lies below the declared count but past the 256 records, so the count alone must never be
  // used as the bound.
  EXPECT_FALSE(s.IsDetecting(70000));
}

// A packet is a run of elements, each a tag, a length byte and data. The length counts itself plus
// the data: F8 03 05 07 has length 3 for two data bytes. The ok field is the expected return for
// the whole packet, so one malformed element makes it false even after good ones.
struct PacketCase {
  const char* name;
  Bytes packet;
  bool ok;
};

TEST(Status, DeviceStatusPackets) {
  // 0xF0 takes six data bytes whatever its length byte says, and 0xF1 needs fourteen, so twelve
  // fail. The unknown tag carries F8 02 as its data: its length of 3 must skip both, so that
  // parsing resumes at the real F8 element.
  const PacketCase cases[] = {
      {"areas", {0xF8, 0x03, 0x05, 0x07}, true},
      {"sys then outputs", {0xF0, 0x07, 1, 2, 3, 4, 5, 6, 0xFB, 0x02, 0x01}, true},
      {"sys with a short length byte still 8 bytes", {0xF0, 0x02, 1, 2, 3, 4, 5, 6, 0xF8, 0x02, 0x09}, true},
      {"zones", {0xFC, 0x02, 0x21}, true},
      {"length byte 1", {0xF8, 0x01, 0x05}, false},
      {"length beyond the packet", {0xF8, 0x05, 0x05, 0x06}, false},
      {"tag without length byte", {0xF8, 0x02, 0x05, 0xFC}, false},
      {"sys cut short", {0xF0, 0x03, 1, 2}, false},
      {"sysext cut short", {0xF1, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
      {"unknown tag skipped whole", {0x77, 0x03, 0xF8, 0x02, 0xF8, 0x02, 0x0B}, true},
      {"empty", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStatus s;
    Bytes exact(c.packet);
    // The empty case may pass a null pointer with size 0 and must still succeed.
    EXPECT_EQ(s.parseDevStPkt(exact.data(), static_cast<int>(exact.size())), c.ok);
  }
}

TEST(Status, PacketEffects) {
  CStatus s;
  s.SetNumOuts(4);
  Bytes areas = {0xF8, 0x03, 0x05, 0x07};
  ASSERT_TRUE(s.parseDevStPkt(areas.data(), 4));
  EXPECT_EQ(s.GetAreaSt(0), 0x05);
  EXPECT_EQ(s.GetAreaSt(1), 0x07);

  Bytes sysOut = {0xF0, 0x07, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xFB, 0x02, 0x01};
  ASSERT_TRUE(s.parseDevStPkt(sysOut.data(), static_cast<int>(sysOut.size())));
  // The pointer is kept across the next parse, and the checks on it further down rely on it
  // showing the live system block and not a copy.
  const unsigned char* sys = s.GetSysSt();
  // The six data bytes do not land in order: the first goes to 0x4E, the next three to 0x4B to
  // 0x4D, the last two to 0x4F and 0x53. Each byte has its own value, so a swapped pair shows.
  EXPECT_EQ(sys[0x4E], 0xA1);
  EXPECT_EQ(sys[0x4B], 0xA2);
  EXPECT_EQ(sys[0x4C], 0xA3);
  EXPECT_EQ(sys[0x4D], 0xA4);
  EXPECT_EQ(sys[0x4F], 0xA5);
  EXPECT_EQ(sys[0x53], 0xA6);
  EXPECT_TRUE(s.GetOutSt(0));
  // The output element carried one data byte, so output 1 is not touched.
  EXPECT_FALSE(s.GetOutSt(1));

  Bytes sysext = {0xF1, 0x0F, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD};
  ASSERT_TRUE(s.parseDevStPkt(sysext.data(), static_cast<int>(sysext.size())));
  // This element shares an offset with the shorter one: 0x4E held 0xA1 and is overwritten. Its
  // fourth to sixth bytes go to the start of the block, the seventh to 0x60 and the last two to
  // 0x50 and 0x51.
  EXPECT_EQ(sys[0x4E], 0xB0);
  EXPECT_EQ(sys[0x00], 0xB3);
  EXPECT_EQ(sys[0x01], 0xB4);
  EXPECT_EQ(sys[0x02], 0xB5);
  EXPECT_EQ(sys[0x60], 0xB6);
  EXPECT_EQ(sys[0x50], 0xBC);
  EXPECT_EQ(sys[0x51], 0xBD);

  // The zone byte replaces the flag word; its high byte is cleared.
  s.SetNumZ(4);
  // Gives the packet something to replace: if the byte were merged into the old flags, the result
  // would be 0x31 and not 0x21.
  s.SetOmitZ(0);
  Bytes zone = {0xFC, 0x02, 0x21};
  ASSERT_TRUE(s.parseDevStPkt(zone.data(), 3));
  EXPECT_EQ(s.GetZoneFlags(0), 0x0021);
  EXPECT_TRUE(s.IsDetecting(0));
  EXPECT_TRUE(s.IsAvery(0));
  EXPECT_FALSE(s.IsOmiting(0));

  // A malformed element keeps what came before it.
  Bytes partial = {0xF8, 0x02, 0x03, 0xF8, 0x01};
  // The first element has already moved area 0 from 0x05 to 0x03 when the second fails on length
  // 1, so false must not be read as an unchanged status.
  EXPECT_FALSE(s.parseDevStPkt(partial.data(), 5));
  EXPECT_EQ(s.GetAreaSt(0), 0x03);
}

TEST(Status, OversizeElementsAreCutToTheRecords) {
  CStatus s;
  s.SetNumOuts(64);
  Bytes big = {0xFB, 0xFF};
  // Length 0xFF stands for itself and 254 data bytes. Odd outputs are switched on, so output 63 is
  // on and output 0 off, while 64 lies outside the count of 64.
  for (int i = 0; i < 254; ++i) big.push_back(static_cast<unsigned char>(i & 1));
  ASSERT_TRUE(s.parseDevStPkt(big.data(), static_cast<int>(big.size())));
  EXPECT_FALSE(s.GetOutSt(0));
  EXPECT_TRUE(s.GetOutSt(63));
  EXPECT_FALSE(s.GetOutSt(64));
  Bytes zones = {0xFC, 0xFF};
  zones.resize(256, 0x01);  // 2 + 254 data bytes
  EXPECT_TRUE(s.parseDevStPkt(zones.data(), static_cast<int>(zones.size())));
}

TEST(Status, UpdateFromRawMemStaysInsideImageAndRecords) {
  Bytes image(CStatus::kImageSize, 0);
  image[0x100] = 0x01;                    // area 0 in use
  // Area records are four bytes apart.
  image[0x100 + 4] = 0x03;                // area 1 in use and armed
  image[0x200 + 0x36] = 9;                // clock 09:07:00
  image[0x200 + 0x37] = 7;
  image[0x200 + 0x39] = 5;                // date 05/03/24
  image[0x200 + 0x3A] = 3;
  image[0x200 + 0x3B] = 24;
  // The index is stored low byte first, so 0x34 is the byte expected in the system block below.
  image[0x200 + 0x20] = 0x34;             // event write index 0x1234
  image[0x200 + 0x21] = 0x12;
  image[0xFFFF] = 0x01;

  CStatus s;
  // Block addresses are given as hex text, so 100 means 0x100, and a length of 8 covers two area
  // records. Both must be set before the block is copied.
  s.SetStEeprom(CStatus::StBlockAreas, "100");
  s.SetStMemLen(CStatus::StBlockAreas, 8);
  s.SetStEeprom(CStatus::StBlockSystem, "200");
  s.SetStMemLen(CStatus::StBlockSystem, 100000);  // longer than the block: cut to 176 bytes
  s.UpdateFromRawMem(image.data(), CStatus::StBlockAreas);
  s.UpdateFromRawMem(image.data(), CStatus::StBlockSystem);
  EXPECT_EQ(s.GetAreaSt(0), 0x01);
  EXPECT_EQ(s.GetAreaSt(1), 0x03);
  EXPECT_EQ(s.GetTime(), "09:07:00");
  EXPECT_EQ(s.GetDate(), "05/03/24");
  EXPECT_EQ(s.GetSysSt()[CStatus::SYS_EVENT_INDEX], 0x34);

  // A block at the very end of the image: only the byte that exists is copied.
  s.SetNumOuts(2);
  s.SetStEeprom(CStatus::StBlockOutputs, "FFFF");
  // Sixteen bytes from 0xFFFF would run fifteen past the image. The one byte left is enough to
  // switch output 0 on.
  s.SetStMemLen(CStatus::StBlockOutputs, 16);
  s.UpdateFromRawMem(image.data(), CStatus::StBlockOutputs);
  EXPECT_TRUE(s.GetOutSt(0));
  // Addresses outside the image and block 0 copy nothing.
  s.SetStEeprom(CStatus::StBlockZones, "10000");
  s.SetStMemLen(CStatus::StBlockZones, 12);
  s.UpdateFromRawMem(image.data(), CStatus::StBlockZones);
  s.SetStEeprom(CStatus::StBlockZones, "FFFFFFFF");  // hToI gives -1
  s.UpdateFromRawMem(image.data(), CStatus::StBlockZones);
  s.UpdateFromRawMem(image.data(), CStatus::StBlockAll);
  s.UpdateFromRawMem(image.data(), 7);
  // Still 0, so none of the refused copies wrote to the zone records.
  EXPECT_EQ(s.GetZoneFlags(0), 0);
}

TEST(Status, AreaSummaryPanelAndBlocks) {
  CStatus s;
  // The summary keeps the low byte: 0x1205 is stored as 0x05 and the call still succeeds.
  EXPECT_TRUE(s.SetAreaSt(0x1205));
  EXPECT_EQ(s.GetSysSt()[CStatus::SYS_AREA_SUMMARY], 0x05);
  s.SetStPanel(0xC1);
  EXPECT_EQ(s.GetStPanel(), 0xC1);
  s.SetStEeprom(4, "2A0");
  s.SetStMemLen(4, 176);
  EXPECT_EQ(s.GetStEeprom(4), "2A0");
  EXPECT_EQ(s.GetStMemLen(4), 176);
  // Reading a block that was never set, or a negative index, gives an empty address or a length of
  // 0.
  EXPECT_EQ(s.GetStEeprom(5), "");
  EXPECT_EQ(s.GetStMemLen(-1), 0);
  EXPECT_EQ(s.GetAreaSt(8), 0) << "beyond the area count";
}

}  // namespace
