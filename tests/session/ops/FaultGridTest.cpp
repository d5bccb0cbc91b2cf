// Every device operation against every answer fault of the simulated device, over loopback TCP
// and a pseudo-terminal standing for an RS485 line: whatever goes wrong on the link, an
// operation either delivers exactly the device's data (or leaves exactly its own data in the
// device) or fails with a text; it never reports success with other data, and a failure stores
// nothing that did not come from the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "OpsFixture.h"
#include "model/Event.h"
#include "model/FlashFile.h"
#include "model/Status.h"
#include "tools/simdevice/SimBeacons.h"
#include "tools/simdevice/SimFaults.h"

namespace {

using Type = CProfileKey::DataType;

constexpr uint32_t kFlashBase = 0x100000;
constexpr uint32_t kRing = 0x90000;
constexpr int kSys = kSystemBlock;
constexpr int kSingles = 8;       // UINT16 keys at 0x100, one request each
constexpr int kConsecutive = 64;  // INT32 keys from 0x200, read in requests of 128 bytes
constexpr int kFirstEvent = 10, kLastEvent = 60;
constexpr int kBeacons = 40;

sim::Bytes ValueOf(CProfileKey* k) { return sim::Bytes(k->GetVal(), k->GetVal() + k->GetValLength()); }

struct Grid {
  explicit Grid(int type) : type(type) {
    o.dev.device.SetRam(0, Pattern(0x1000));
    o.dev.device.SetAnswerChunk(32);  // several answer frames to every larger read
    sim::Bytes flash(kFlashBase + 0x10000 - kRing, 0xFF);
    const sim::Bytes ring = NumberedRing(100);
    std::copy(ring.begin(), ring.end(), flash.begin());
    o.dev.device.SetFlash(kRing, flash);
  }

  bool Open() {
    if (!o.Open(type, 4)) return false;
    singles = o.Group("Singles");
    for (int i = 0; i < kSingles; ++i) keys.push_back(o.Key(singles, Type::TYPE_UINT16, 0x100 + 4 * i));
    consecutive = o.Group("Consecutive");
    consecutive->SetFollowpKeys();
    for (int i = 0; i < kConsecutive; ++i) keys.push_back(o.Key(consecutive, Type::TYPE_INT32, 0x200 + 4 * i));
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string v = std::to_string(4000 + i);
      keys[i]->SetStringVal(v);
      before.push_back(ValueOf(keys[i]));
    }
    CEventList* list = o.model.GetEventList();
    list->SetDirFlash(HexText(kRing));
    list->SetMaxPunter(100);
    list->SetBytesEvent(16);
    list->SetPunter(kFirstEvent);
    o.model.GetStatus()->SetStEeprom(CStatus::StBlockSystem, HexText(kSys));
    o.s.rawMem[kSys + 0x20] = kLastEvent;
    sounds = std::make_unique<CFlashFileGr>();
    sounds->SetId("Sounds");
    auto* slot = new CFlashFile;
    slot->SetFileExt("snd");  // an image the firmware file check does not apply to
    slot->SetLon(4);
    slot->SetAddress(HexText(kFlashBase));
    const std::string path = dir.file("sounds.snd");
    TempDir::Write(path, std::string(image.begin(), image.end()));
    slot->setFileName(path);
    slot->SetSelec(true);
    sounds->Addfilef(slot);
    for (int i = 0; i < kBeacons; ++i) {
      const uint8_t mac[6] = {0xD4, 0x3A, 0x2C, 0x90, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
      beacons.push_back(sim::BeaconRecord(mac, static_cast<uint16_t>(300 - i), 1000, static_cast<int8_t>(-40 - i), 0));
    }
    o.dev.commands.SetBeacons(beacons);
    return true;
  }

  sim::Bytes DeviceValue(size_t i) {
    const uint32_t a = i < kSingles ? 0x100 + 4 * static_cast<uint32_t>(i)
                                    : 0x200 + 4 * static_cast<uint32_t>(i - kSingles);
    return o.dev.device.ReadRam(a, static_cast<size_t>(keys[i]->GetValLength()));
  }

  int type;
  OpsSession o;
  TempDir dir;
  CGroup* singles = nullptr;
  CGroup* consecutive = nullptr;
  std::vector<CProfileKey*> keys;
  std::vector<sim::Bytes> before;  // the installation's values
  std::unique_ptr<CFlashFileGr> sounds;
  std::vector<sim::Bytes> beacons;  // what the device hears, eight records per answer frame
  const sim::Bytes image = Pattern(10000, 11, 5);
};

struct Operation {
  const char* name;
  // Runs the operation and checks what it left: exactly the device's data, or a failure.
  void (*run)(Grid&);
};
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

const Operation kOperations[] = {
    {"ReceiveAll",
     [](Grid& g) {
       const bool ok = g.o.s.ReceiveValues(g.o.modelItem);
       if (!ok) {
         EXPECT_FALSE(g.o.s.GetLastError().empty());
       }
       for (size_t i = 0; i < g.keys.size(); ++i) {
         const sim::Bytes got = ValueOf(g.keys[i]);
         if (ok) {
           EXPECT_EQ(got, g.DeviceValue(i)) << "key " << i;
         } else {
           EXPECT_TRUE(got == g.DeviceValue(i) || got == g.before[i]) << "key " << i << " holds other data";
         }
       }
     }},
    {"Send",
     [](Grid& g) {
       const sim::Bytes ramBefore = g.o.dev.device.ReadRam(0, 0x1000);
       const bool ok = g.o.s.SendValues(g.o.modelItem, false);
       if (!ok) {
         EXPECT_FALSE(g.o.s.GetLastError().empty());
       }
       for (size_t i = 0; i < g.keys.size(); ++i) {
         const sim::Bytes dev = g.DeviceValue(i);
         if (ok) {
           EXPECT_EQ(dev, g.before[i]) << "key " << i;
         } else {
           const uint32_t a = i < kSingles ? 0x100 + 4 * static_cast<uint32_t>(i)
                                           : 0x200 + 4 * static_cast<uint32_t>(i - kSingles);
           const sim::Bytes old(ramBefore.begin() + a, ramBefore.begin() + a + static_cast<long>(dev.size()));
           EXPECT_TRUE(dev == g.before[i] || dev == old) << "key " << i << ": the device holds other data";
         }
       }
     }},
    {"FlashWrite",
     [](Grid& g) {
       const bool ok = g.o.s.SendFlashFile(g.sounds.get(), g.sounds->GetFile(0));
       EXPECT_TRUE(g.o.s.GetLastError().empty() || !ok) << g.o.s.GetLastError();
       if (ok) {
         EXPECT_EQ(g.o.dev.device.ReadFlash(kFlashBase, g.image.size()), g.image);
         EXPECT_EQ(g.o.ui.Count("PlaySound"), 1);
       } else {
         EXPECT_FALSE(g.o.s.GetLastError().empty());
         EXPECT_EQ(g.o.ui.Count("PlaySound"), 0);
       }
     }},
    {"EventRead",
     [](Grid& g) {
       CEventList* list = g.o.model.GetEventList();
       const bool ok = g.o.s.RxEvents();
       g.o.s.EndOperation();
       std::vector<int> slots;
       for (int i = 0; i < list->GetNumEvents(); ++i) slots.push_back(list->GetEvent(i)->GetZona() - 1);
       // Whatever was stored is the ring from the read index on, each record once, and the index
       // stands right after it.
       for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], kFirstEvent + static_cast<int>(i));
       EXPECT_EQ(list->GetPunter(), kFirstEvent + static_cast<int>(slots.size()));
       if (ok) {
         EXPECT_EQ(slots.size(), static_cast<size_t>(kLastEvent - kFirstEvent));
       } else {
         EXPECT_FALSE(g.o.s.GetLastError().empty());
       }
     }},
    {"BeaconList",
     [](Grid& g) {
       // The list has no failure of its own: whatever it holds is the device's records, each once
       // (in any order: the answer frames may come reversed), and a device that answers in time
       // lists them all.
       std::vector<unsigned char> buf(4096, 0);
       const int n = g.o.s.RequestBleDevSt(buf.data(), static_cast<int>(buf.size()));
       ASSERT_EQ(n % 16, 0);
       std::vector<int> seen(g.beacons.size(), 0);
       for (int at = 0; at < n; at += 16) {
         const sim::Bytes rec(buf.begin() + at, buf.begin() + at + 16);
         const auto it = std::find(g.beacons.begin(), g.beacons.end(), rec);
         ASSERT_NE(it, g.beacons.end()) << "record " << at / 16 << " is none of the device's";
         EXPECT_EQ(++seen[static_cast<size_t>(it - g.beacons.begin())], 1) << "record " << at / 16 << " twice";
       }
       EXPECT_FALSE(g.o.s.IsTxOn());
     }},
};

struct Fault {
  const char* name;
  void (*inject)(Grid&, sim::SimFaults&);
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const Fault kFaults[] = {
    {"BadCrcAnswers",
     [](Grid&, sim::SimFaults& f) {
       f.BadCrcAnswer(1);
       f.BadCrcAnswer(6);
     }},
    {"AnswersReversed", [](Grid&, sim::SimFaults& f) { f.ReverseAnswers(1000); }},
    {"ForeignAnswerFirst", [](Grid&, sim::SimFaults& f) { f.ForeignAnswerFirst(1000); }},
    {"LateDuplicateAcks", [](Grid&, sim::SimFaults& f) { f.DuplicateAck(1000, 150); }},
    {"SlowerThanTheTries",
     [](Grid& g, sim::SimFaults& f) {
       // A slow spell: the first requests of the operation are answered after their waits ran
       // out, then the device is quick again.
       f.SetLatency(g.o.s.link.GetTimeoutAck() + 300);
       const size_t start = g.o.dev.device.Received().size();
       g.o.ui.onIdle = [&g, &f, start] {
         if (g.o.dev.device.Received().size() >= start + 3) f.SetLatency(0);
       };
     }},
    {"PeerCloses", [](Grid&, sim::SimFaults& f) { f.CloseAfter(2); }},
};

class FaultGrid : public ::testing::TestWithParam<std::tuple<Carrier, Fault, Operation>> {};

TEST_P(FaultGrid, TheDevicesExactDataOrAFailureNeverSuccessWithOtherData) {
  Grid g(std::get<0>(GetParam()).type);
  sim::SimFaults faults(g.o.dev.device);
  ASSERT_TRUE(g.Open());
  std::get<1>(GetParam()).inject(g, faults);
  std::get<2>(GetParam()).run(g);
  g.o.ui.onIdle = nullptr;
  EXPECT_FALSE(g.o.s.IsExchangeRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultGrid,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kOperations)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
                                  std::get<2>(info.param).name;
                         });

}  // namespace
