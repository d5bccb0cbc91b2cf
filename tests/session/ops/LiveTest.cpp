// Live device operations against the simulated device: status blocks, the event ring, commands
// answered by a status report, beacons, the clock, orders and custom frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OpsFixture.h"
#include "model/Event.h"
#include "model/Status.h"
#include "tools/simdevice/SimBeacons.h"
#include "tools/simdevice/SimFaults.h"

namespace {

using Type = CProfileKey::DataType;

constexpr uint32_t kRing = 0x90000;
constexpr int kSys = kSystemBlock;

std::string Hex(const sim::Bytes& b) { return DeviceLink::Hex(b); }

class LiveOnDevice : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x1000));
    o.dev.device.SetFlash(kRing, Pattern(1000 * 16, 5, 1));
    ASSERT_TRUE(o.Open(GetParam().type));
    PlaceStatusBlocks(o.model.GetStatus());
  }

  // Event ring of `capacity` 16-byte records with the tool's read index at r and the device's
  // write index w (as the system block would bring it).
  CEventList* Ring(int capacity, int r, int w) {
    CEventList* list = o.model.GetEventList();
    list->SetDirFlash(HexText(kRing));
    list->SetMaxPunter(capacity);
    list->SetBytesEvent(16);
    list->SetPunter(r);
    for (int i = 0; i < 4; ++i) o.s.rawMem[kSys + 0x20 + i] = static_cast<unsigned char>(w >> (8 * i));
    return list;
  }

  // Start indexes (in records) and counts of the event read requests.
  std::vector<std::pair<int, int>> EventReads() const {
    std::vector<std::pair<int, int>> out;
    for (const sim::Bytes& p : o.Requests(0x30))
      out.push_back({static_cast<int>((U32At(p, 0) - kRing) / 16), (p[4] | p[5] << 8) / 16});
    return out;
  }

  OpsSession o;
};

TEST_P(LiveOnDevice, StatusBlocksLandInTheImageAtTheirOwnAddress) {
  ASSERT_TRUE(o.s.RxStatus(CStatus::StBlockAreas)) << o.s.GetLastError();
  const sim::Bytes want = o.dev.device.ReadRam(0x500, 8);
  EXPECT_EQ(sim::Bytes(o.s.rawMem.begin() + 0x500, o.s.rawMem.begin() + 0x508), want);
  EXPECT_FALSE(o.s.IsTxOn());
  // A block reaching past the 65536-byte image is refused before anything is asked.
  o.model.GetStatus()->SetStEeprom(CStatus::StBlockAreas, "FFF0");
  o.model.GetStatus()->SetStMemLen(CStatus::StBlockAreas, 0x20);
  const size_t before = o.dev.device.Received().size();
  EXPECT_FALSE(o.s.RxStatus(CStatus::StBlockAreas));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_STATUS_BLOCK");
  EXPECT_EQ(o.dev.device.Received().size(), before);
  EXPECT_FALSE(o.s.IsTxOn());
}

TEST_P(LiveOnDevice, TheEventRingWrapsFromTheEndToSlotZero) {
  CEventList* list = Ring(100, 98, 3);
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  EXPECT_EQ(EventReads(), (std::vector<std::pair<int, int>>{{98, 2}, {0, 3}}));
  EXPECT_EQ(list->GetPunter(), 3);
  EXPECT_EQ(o.model.GetStatus()->GetPunterEvents(), 3);
}

// The zones of the events stored (zone = slot + 1).
std::vector<int> StoredSlots(CEventList* list) {
  std::vector<int> out;
  for (int i = 0; i < list->GetNumEvents(); ++i) out.push_back(list->GetEvent(i)->GetZona() - 1);
  return out;
}

class EventAnswers : public ::testing::TestWithParam<std::tuple<Carrier, AnswerFault>> {};

TEST_P(EventAnswers, EveryRecordLandsAtItsOwnSlotOnceAndTheIndexMovesOnlyPastStoredOnes) {
  OpsSession o;
  o.dev.device.SetFlash(kRing, NumberedRing(100));
  ASSERT_TRUE(o.Open(std::get<0>(GetParam()).type));
  std::get<1>(GetParam()).inject(o.dev);
  CEventList* list = o.model.GetEventList();
  list->SetDirFlash(HexText(kRing));
  list->SetMaxPunter(100);
  list->SetBytesEvent(16);
  list->SetPunter(10);
  o.model.GetStatus()->SetStEeprom(CStatus::StBlockSystem, HexText(kSys));
  o.s.rawMem[kSys + 0x20] = 60;  // fifty records pending
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  std::vector<int> want;
  for (int i = 10; i < 60; ++i) want.push_back(i);
  EXPECT_EQ(StoredSlots(list), want);
  EXPECT_EQ(list->GetPunter(), 60);
}

INSTANTIATE_TEST_SUITE_P(Faults, EventAnswers,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(kAnswerFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST_P(LiveOnDevice, ArmingTakesTheStatusReportOrReadsTheAreas) {
  ASSERT_TRUE(o.s.SendAreaArm(0x0003, true)) << o.s.GetLastError();
  EXPECT_EQ(Hex(o.dev.commands.Commands().back()), "04 03 00 3F 00");
  EXPECT_EQ(o.dev.commands.Area(1) & 0x02, 0x02);
  EXPECT_TRUE(o.Requests(0x40).empty());  // the report came: no status read
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_FALSE(o.ui.ProgressActive());
  o.dev.commands.SetStatusReports(false);
  ASSERT_TRUE(o.s.SendAreaArm(0x8001, true)) << o.s.GetLastError();
  EXPECT_EQ(Hex(o.dev.commands.Commands().back()), "04 01 80 3F 00");
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(U32At(reads[0], 0), 0x500u);  // the area block
  EXPECT_FALSE(o.s.IsTxOn());
}

INSTANTIATE_TEST_SUITE_P(Carriers, LiveOnDevice, ::testing::ValuesIn(kCarriers),
                         [](const auto& info) { return std::string(info.param.name); });

class LiveOnTcp : public LiveOnDevice {};

TEST_P(LiveOnTcp, AboveOneHundredPendingTheUserChoosesHowManyOfTheLast) {
  CEventList* list = Ring(1000, 900, 60);
  o.ui.QueueText("80");
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  EXPECT_EQ(o.ui.Last("PromptText")->text, "MSG_DLG_TTI_RXLASTEV");
  // 80 from slot 980: 20 to the end, then 60 from slot 0, 16 records per request over TCP.
  EXPECT_EQ(EventReads(),
            (std::vector<std::pair<int, int>>{{980, 16}, {996, 4}, {0, 16}, {16, 16}, {32, 16}, {48, 12}}));
  EXPECT_EQ(list->GetPunter(), 60);
}

TEST_P(LiveOnTcp, CancelOrATextThatIsNoCountReadsNothingAndTheNextReceiveStillOffersTheEvents) {
  // 160 records pending: ring of 1000, read index 900, write index 60.
  CEventList* list = Ring(1000, 900, 60);
  struct Case {
    const char* name;
    bool cancel;
    const char* text;
  };
  const Case refused[] = {
      {"Cancel", true, ""},        {"letters", false, "abc"},  {"empty", false, ""},
      {"negative", false, "-20"},  {"digits then letters", false, "80x"}, {"a fraction", false, "8.5"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    if (c.cancel)
      o.ui.QueueTextCancel();
    else
      o.ui.QueueText(c.text);
    EXPECT_FALSE(o.s.RxEvents());
    o.s.EndOperation();
    EXPECT_EQ(o.s.GetLastError(), c.cancel ? "MSG_ERROR_USER_ABORT" : "MSG_ERROR_EVENT_COUNT");
    EXPECT_TRUE(EventReads().empty()) << "nothing is read";
    EXPECT_EQ(list->GetPunter(), 900) << "no event is marked read";
    EXPECT_EQ(list->GetNumEvents(), 0);
    EXPECT_FALSE(o.s.IsTxOn());
  }
  // Every later Receive offers the same events again and reads what the user then asks for.
  o.ui.QueueText(" 80 ");
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  EXPECT_EQ(o.ui.Count("PromptText"), 7);
  EXPECT_EQ(EventReads(),
            (std::vector<std::pair<int, int>>{{980, 16}, {996, 4}, {0, 16}, {16, 16}, {32, 16}, {48, 12}}));
  EXPECT_EQ(list->GetPunter(), 60);

  // Only an explicit 0 skips them: the index moves to the device's write index, nothing is read.
  list = Ring(1000, 900, 60);
  const size_t reads = EventReads().size();
  o.ui.QueueText("0");
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  EXPECT_EQ(EventReads().size(), reads);
  EXPECT_EQ(list->GetPunter(), 60);
}

TEST_P(LiveOnTcp, ShortEventAnswersAdvanceByWholeRecordsOnly) {
  // Every read is answered with one and a half records.
  o.dev.device.SetHandler(0x30, [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    const uint32_t a = U32At(f.payload, 0);
    sim::Bytes p = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
    const sim::Bytes bytes = d.ReadFlash(a, 24);
    p.insert(p.end(), bytes.begin(), bytes.end());
    r.frames.push_back(d.BuildAnswer(0x10 | sim::kCrcFlag, p, f));
  });
  CEventList* list = Ring(100, 10, 13);
  ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
  o.s.EndOperation();
  EXPECT_EQ(EventReads(), (std::vector<std::pair<int, int>>{{10, 3}, {11, 2}, {12, 1}}));
  EXPECT_EQ(list->GetPunter(), 13);
}

TEST_P(LiveOnTcp, AnAcknowledgedEventReadWithoutDataEndsWithTimeout) {
  o.dev.device.SetHandler(0x30, [](sim::SimDevice&, const sim::Frame&, sim::Reply&) {});
  CEventList* list = Ring(100, 10, 12);
  EXPECT_FALSE(o.s.RxEvents());
  o.s.EndOperation();
  EXPECT_EQ(o.s.GetLastError(), "TIMEOUT");
  EXPECT_EQ(EventReads().size(), 3u);
  EXPECT_EQ(list->GetPunter(), 10);
}

TEST_P(LiveOnTcp, AnswersWithoutAWholeRecordAreFailedTriesThenTimeout) {
  // Every read is answered with half a record, and nothing else comes.
  o.dev.device.SetHandler(0x30, [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    const uint32_t a = U32At(f.payload, 0);
    sim::Bytes p = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
    const sim::Bytes bytes = d.ReadFlash(a, 8);
    p.insert(p.end(), bytes.begin(), bytes.end());
    r.frames.push_back(d.BuildAnswer(0x10 | sim::kCrcFlag, p, f));
  });
  // A read that never ends is cut short by a user pressing cancel.
  o.ui.onIdle = [this] {
    if (EventReads().size() > 5) o.ui.CancelProgressAt(1);
  };
  CEventList* list = Ring(100, 10, 12);
  EXPECT_FALSE(o.s.RxEvents());
  o.s.EndOperation();
  EXPECT_EQ(o.s.GetLastError(), "TIMEOUT");
  EXPECT_EQ(EventReads().size(), 3u);
  EXPECT_EQ(list->GetPunter(), 10);
  EXPECT_EQ(list->GetNumEvents(), 0);
}

TEST_P(LiveOnTcp, ReceivingTheEventNodeReadsTheSystemBlockThenTheRing) {
  // The device's write index 3 lies at offset 0x20 of its system block.
  sim::Bytes ram = Pattern(0x1000);
  for (int i = 0; i < 4; ++i) ram[kSys + 0x20 + i] = i == 0 ? 3 : 0;
  o.dev.device.SetRam(0, ram);
  CEventList* list = Ring(100, 98, 0);
  const TreeItemId item = o.tree.NewItem(o.modelItem);
  o.s.treeReg.Add(item, list);
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  EXPECT_EQ(EventReads(), (std::vector<std::pair<int, int>>{{98, 2}, {0, 3}}));
  EXPECT_EQ(list->GetPunter(), 3);
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_FALSE(o.ui.ProgressActive());
  // Records too large for a request: the progress count does not divide by zero and the read is
  // refused after the status block.
  list->SetBytesEvent(100);
  list->SetPunter(98);
  EXPECT_GE(o.s.NumComPackets(item, true, 8), 1);
  EXPECT_FALSE(o.s.ReceiveValues(item));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_EVENT_RING");
  EXPECT_FALSE(o.s.IsTxOn());
}

TEST_P(LiveOnTcp, BypassAndOutputs) {
  ASSERT_TRUE(o.s.SendZBypass(7)) << o.s.GetLastError();
  EXPECT_EQ(Hex(o.dev.commands.Commands().back()), "03 01 07 00 00");
  EXPECT_EQ(o.dev.commands.Zone(7) & 0x10, 0x10);
  ASSERT_TRUE(o.s.SendOutputAct(-1, true)) << o.s.GetLastError();
  EXPECT_EQ(o.dev.commands.Output(0), 1);
  EXPECT_EQ(o.ui.Count("ProgressBegin"), 1);  // outputs run inside their caller's dialog
}

TEST_P(LiveOnTcp, OutputsRunInsideTheCallersDialogAndNeverEndIt) {
  // The status panel switches several outputs under one dialog of its own; without status
  // reports every output falls back to reading the output block.
  o.dev.commands.SetStatusReports(false);
  ASSERT_TRUE(o.s.BeginOperation("Outputs", 2));
  ASSERT_TRUE(o.s.SendOutputAct(0, true)) << o.s.GetLastError();
  ASSERT_TRUE(o.s.SendOutputAct(1, true)) << o.s.GetLastError();
  EXPECT_EQ(o.Requests(0x40).size(), 2u);
  EXPECT_EQ(o.ui.Count("ProgressBegin"), 1);
  EXPECT_EQ(o.ui.Count("ProgressEnd"), 0);
  EXPECT_TRUE(o.ui.ProgressActive());
  EXPECT_TRUE(o.s.progressDlg);
  EXPECT_GT(o.s.progressCount, 0);  // the reads advanced the caller's dialog
  o.s.EndOperation();
  EXPECT_EQ(o.ui.Count("ProgressEnd"), 1);
  EXPECT_FALSE(o.ui.ProgressActive());
  // Without a dialog of its caller the fall-back read shows one of its own and closes it.
  ASSERT_TRUE(o.s.SendOutputAct(2, true)) << o.s.GetLastError();
  EXPECT_EQ(o.ui.Count("ProgressBegin"), 2);
  EXPECT_EQ(o.ui.Count("ProgressEnd"), 2);
  EXPECT_FALSE(o.s.progressDlg);
}

TEST_P(LiveOnTcp, BeaconAnswersAreStoredUpToTheBuffersCapacity) {
  // Three answers of 32, 32 and 16 bytes: five records.
  o.dev.device.SetHandler(0x60, [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    if (f.payload.empty() || f.payload[0] != 0x0E) return;
    int rec = 0;
    for (int n : {2, 2, 1}) {
      sim::Bytes p;
      for (int i = 0; i < n; ++i, ++rec) p.insert(p.end(), 16, static_cast<uint8_t>(0xB0 + rec));
      r.frames.push_back(d.BuildAnswer(0x60 | sim::kCrcFlag, p, f));
    }
  });
  std::vector<unsigned char> buf(4096, 0);
  EXPECT_EQ(o.s.RequestBleDevSt(buf.data(), 4096), 80);
  EXPECT_EQ(buf[0], 0xB0);
  EXPECT_EQ(buf[64], 0xB4);
  EXPECT_EQ(buf[80], 0);
  EXPECT_FALSE(o.s.IsTxOn());
  std::vector<unsigned char> small(48 + 8, 0xCC);
  EXPECT_EQ(o.s.RequestBleDevSt(small.data(), 48), 48);
  EXPECT_EQ(small[47], 0xB2);
  EXPECT_EQ(small[48], 0xCC);  // never past the capacity
}

// A run of beacon-list reads where the device sends the last frame of the first answer only while
// the second read waits (before its ACK, right after it, or after its own frames).
class LateBeaconFrame : public ::testing::TestWithParam<std::tuple<Carrier, sim::SimFaults::Release>> {};

// `count` records whose MAC ends in `tag` and the record's index.
std::vector<sim::Bytes> TaggedBeacons(uint8_t tag, int count) {
  std::vector<sim::Bytes> out;
  for (int i = 0; i < count; ++i) {
    const uint8_t mac[6] = {0xC8, 0x4F, 0x0E, 0x21, tag, static_cast<uint8_t>(i)};
    out.push_back(sim::BeaconRecord(mac, 300, 1000, -50, 0));
  }
  return out;
}

sim::Bytes Joined(const std::vector<sim::Bytes>& records, size_t count) {
  sim::Bytes out;
  for (size_t i = 0; i < count && i < records.size(); ++i) out.insert(out.end(), records[i].begin(), records[i].end());
  return out;
}

std::string WhereName(sim::SimFaults::Release where) {
  switch (where) {
    case sim::SimFaults::Release::BeforeAck:
      return "BeforeTheAck";
    case sim::SimFaults::Release::AfterAck:
      return "AfterTheAck";
    default:
      return "AfterTheAnswer";
  }
}

TEST_P(LateBeaconFrame, EachReadListsOnlyTheRecordsOfItsOwnAnswer) {
  OpsSession o;
  sim::SimFaults faults(o.dev.device);
  ASSERT_TRUE(o.Open(std::get<0>(GetParam()).type));
  // 20 records: three answer frames of 8, 8 and 4; the last of them comes late.
  const std::vector<sim::Bytes> first = TaggedBeacons(0xA1, 20), second = TaggedBeacons(0xB2, 20);
  faults.HoldLastAnswerFrame(std::get<1>(GetParam()));
  std::vector<unsigned char> buf(4096, 0);
  o.dev.commands.SetBeacons(first);
  int n = o.s.RequestBleDevSt(buf.data(), static_cast<int>(buf.size()));
  EXPECT_EQ(sim::Bytes(buf.begin(), buf.begin() + n), Joined(first, 16)) << "what came in time";
  o.dev.commands.SetBeacons(second);
  const unsigned long dropped = o.s.engine->DroppedCount();
  n = o.s.RequestBleDevSt(buf.data(), static_cast<int>(buf.size()));
  EXPECT_EQ(n, 320);
  EXPECT_EQ(sim::Bytes(buf.begin(), buf.begin() + n), Joined(second, 20)) << "no record of the first answer";
  EXPECT_EQ(o.s.engine->DroppedCount() - dropped, 1u) << "the late frame is dropped";
  EXPECT_FALSE(o.s.IsTxOn());
}

INSTANTIATE_TEST_SUITE_P(Cases, LateBeaconFrame,
                         ::testing::Combine(::testing::ValuesIn(kCarriers),
                                            ::testing::Values(sim::SimFaults::Release::BeforeAck,
                                                              sim::SimFaults::Release::AfterAck,
                                                              sim::SimFaults::Release::AfterAnswer)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + WhereName(std::get<1>(info.param));
                         });

TEST_P(LiveOnTcp, TheClockGoesToHourWhenTheModelHasItThenTheOrder) {
  const unsigned char clock[6] = {9, 5, 30, 7, 3, 24};
  ASSERT_TRUE(o.s.SendDateTime(clock)) << o.s.GetLastError();
  EXPECT_TRUE(o.Requests(0x20).empty());
  EXPECT_EQ(Hex(o.dev.commands.Orders().back()), "00 12");
  CProfileKey* hour = new CProfileKey;
  hour->SetId("HOUR");
  hour->SetTypeData(Type::TYPE_NIBBLE14);
  hour->SetTypeAdd(CProfileKey::ADDR_RAM);
  hour->SetAddress("300");
  o.model.AddpKey(hour);
  ASSERT_TRUE(o.s.SendDateTime(clock)) << o.s.GetLastError();
  const auto writes = o.Requests(0x20);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(Hex(writes[0]), "00 03 00 00 09 05 1E 07 03 18");
  EXPECT_EQ(o.dev.commands.Orders().size(), 2u);
}

TEST_P(LiveOnTcp, OrdersCustomFramesAndTextLines) {
  o.dev.device.NakNext(3);
  EXPECT_TRUE(o.s.SetEepReset());  // true whatever happened
  EXPECT_TRUE(o.s.SaveEepToFlash());
  EXPECT_EQ(Hex(o.dev.commands.Orders().back()), "00 1B");
  EXPECT_TRUE(o.s.SendOrderPacket(42, 0, 0x35, 0x52, 0x30, 0, 1));
  // Asked for no ACK, the order is written once and not waited for: give the device its moment.
  for (int i = 0; i < 300 && Hex(o.dev.commands.Orders().back()) != "00 2A 00 35 52 30"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Hex(o.dev.commands.Orders().back()), "00 2A 00 35 52 30");
  EXPECT_EQ(o.dev.device.Received().back().head.flags & sim::kNeedAck, 0);
  std::vector<unsigned char> big(521, 0);
  EXPECT_FALSE(o.s.TxPacket(0x62, big.data(), 521));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_PACKET_LEN");
  const unsigned char cmd[2] = {0x00, 0x08};
  EXPECT_TRUE(o.s.TxPacket(0x63, cmd, 2)) << o.s.GetLastError();
  // A custom frame that asks for no ACK is sent once and reported sent.
  const size_t framesBefore = o.dev.device.GetStats().framesReceived;
  const unsigned char order[2] = {0x00, 0x1B};
  EXPECT_TRUE(o.s.TxPacket(0x62, order, 2)) << o.s.GetLastError();
  for (int i = 0; i < 300 && o.dev.device.GetStats().framesReceived == framesBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(o.dev.device.GetStats().framesReceived, framesBefore + 1);
  EXPECT_TRUE(o.s.SendAsciiFrame("AT", 2));
  o.s.engine->Stop();
  const size_t before = o.dev.device.GetStats().framesReceived;
  EXPECT_FALSE(o.s.SendAsciiFrame("HELLO", 5));  // a closed link: nothing goes out
  EXPECT_EQ(o.dev.device.GetStats().framesReceived, before);
  EXPECT_TRUE(o.dev.commands.Texts().empty());
}

TEST_P(LiveOnTcp, ABusySessionRefusesTheWaveRecordingAndKeepsItsMark) {
  o.s.txOn = true;
  EXPECT_FALSE(o.s.RecordWave(1, 100));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_AUT_PROCES");
  EXPECT_TRUE(o.s.IsTxOn());
  o.s.txOn = false;
  EXPECT_TRUE(o.s.RecordWave(1, 100)) << o.s.GetLastError();
  EXPECT_EQ(Hex(o.dev.commands.Commands().back()), "10 01 64 00");
}

INSTANTIATE_TEST_SUITE_P(Carriers, LiveOnTcp, ::testing::Values(Carrier{"Tcp", CON_TCPIP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
