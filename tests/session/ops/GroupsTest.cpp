// Parameter groups against the simulated device: single keys and consecutive groups received,
// verified, sent, applied and reset, with split, foreign, NAK'd and missing answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "OpsFixture.h"

namespace {

using Type = CProfileKey::DataType;

// Low byte first, the order in which addresses travel in request and answer payloads: 0x1A0
// becomes A0 01 00 00.
sim::Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The value bytes a key holds.
sim::Bytes ValueOf(CProfileKey* k) { return sim::Bytes(k->GetVal(), k->GetVal() + k->GetValLength()); }

// Answers RAM reads with `foreign` frames for another address first, then the right one.
void ForeignThenRight(sim::SimDevice& device, int foreign) {
  // The handler stays with the device after this function returns, so the count is captured by
  // value. It must be installed before the read it is meant to disturb.
  device.SetHandler(0x40, [foreign](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
    const uint32_t a = U32At(f.payload, 0);
    // The request carries its length after the 4-byte address, as a 16-bit number with the low
    // byte first. The shift binds tighter than the OR, so bytes 20 00 give 32.
    const size_t n = f.payload[4] | f.payload[5] << 8;
    for (int i = 0; i < foreign; ++i) {
      // A foreign answer differs from the right one in its address and filler: for a read at 0x1A0
      // it names 0x1E0 and carries as many 0xEE bytes as were asked for. Length and CRC flag
      // match, so the address is what tells them apart.
      sim::Bytes p = Le32(a + 0x40);
      p.insert(p.end(), n, 0xEE);
      r.frames.push_back(d.BuildAnswer(0x20 | sim::kCrcFlag, p, f));
    }
    sim::Bytes p = Le32(a);
    const sim::Bytes v = d.ReadRam(a, n);
    p.insert(p.end(), v.begin(), v.end());
    r.frames.push_back(d.BuildAnswer(0x20 | sim::kCrcFlag, p, f));
  });
}

// Runs each test once per carrier, with a new session and device every time, so handlers, NAK
// counts and key values do not carry over between tests.
class GroupsOnDevice : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    // The pattern covers addresses 0 to 0xFFF, which holds the keys these tests read. A failed
    // Open is a fatal failure in SetUp, and gtest then skips the test body.
    o.dev.device.SetRam(0, Pattern(0x1000));
    ASSERT_TRUE(o.Open(GetParam().type));
  }
  OpsSession o;
};

TEST_P(GroupsOnDevice, SingleKeysTakeTheDevicesBytesAndASplitValueIsStoredWhole) {
  // The chunk size counts value bytes without the address that leads each answer, so 32 bytes
  // split into 20 and 12, while the 4-byte and 2-byte keys still fit in one answer.
  o.dev.device.SetAnswerChunk(20);  // the 32-byte key comes as 4 + 20 and 4 + 12 payload bytes
  sim::Bytes text(32);
  // The letters run from A to Z and then A to F, so the string fills its key to the last byte with
  // no terminator. A value cut short or joined in the wrong order would differ.
  for (int i = 0; i < 32; ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
  // The text is laid into a full copy of the pattern because RAM is written again from address 0.
  // The numeric keys therefore still see pattern bytes.
  sim::Bytes ram = Pattern(0x1000);
  std::copy(text.begin(), text.end(), ram.begin() + 0x200);
  o.dev.device.SetRam(0, ram);
  TreeItemId item;
  CGroup* g = o.Group("G", nullptr, &item);
  CProfileKey* a = o.Key(g, Type::TYPE_INT32, 0x1A0);
  CProfileKey* b = o.Key(g, Type::TYPE_UINT16, 0x1A6);
  CProfileKey* c = o.Key(g, Type::TYPE_STRING32, 0x200);
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(a), o.dev.device.ReadRam(0x1A0, 4));
  EXPECT_EQ(ValueOf(b), o.dev.device.ReadRam(0x1A6, 2));
  EXPECT_EQ(ValueOf(c), o.dev.device.ReadRam(0x200, 32));
  // One request per key, for the key's address and length.
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(U32At(reads[0], 0), 0x1A0u);
  // Byte 4 is the low half of the requested length, which is enough to check a length of 32.
  EXPECT_EQ(reads[2][4], 32);
  // Both busy flags and the progress display must be down after a successful walk, since a session
  // that still looks busy refuses the next receive or send. The progress range was opened with the
  // number of keys, 3.
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_FALSE(o.s.IsRxpKey());
  EXPECT_FALSE(o.ui.ProgressActive());
  EXPECT_EQ(o.ui.Last("ProgressBegin")->value, 3);
}

TEST_P(GroupsOnDevice, ThreeForeignAnswersThenTheRightOneComplete) {
  ForeignThenRight(o.dev.device, 3);
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_INT32, 0x1A0);
  ASSERT_TRUE(o.s.ReceivepKeyValue(k, false)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(k), o.dev.device.ReadRam(0x1A0, 4));
  EXPECT_EQ(o.Requests(0x40).size(), 1u);
}

TEST_P(GroupsOnDevice, FourForeignAnswersAreDroppedAndTheRightOneIsTaken) {
  // Answers for another address are no answer to the request: the engine drops them, so they
  // neither reach the key nor cost a request.
  ForeignThenRight(o.dev.device, 4);
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_INT32, 0x1A0);
  // The engine's counter runs on, so the test compares the difference across this one read instead
  // of an absolute value.
  const unsigned long droppedBefore = o.s.engine->DroppedCount();
  ASSERT_TRUE(o.s.ReceivepKeyValue(k, false)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(k), o.dev.device.ReadRam(0x1A0, 4));
  EXPECT_EQ(o.Requests(0x40).size(), 1u);
  EXPECT_EQ(o.s.engine->DroppedCount() - droppedBefore, 4u);
  EXPECT_FALSE(o.s.IsRxpKey());
}

TEST_P(GroupsOnDevice, NaksWithinTheTriesStillRead) {
  // Two NAKs use up two of the three tries, and the third is answered. One more NAK would fail the
  // read, as the next test shows.
  o.dev.device.NakNext(2);
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  ASSERT_TRUE(o.s.ReceivepKeyValue(k, false)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(k), o.dev.device.ReadRam(0x1A0, 2));
}

TEST_P(GroupsOnDevice, ARefusedRequestFailsWithTheEnginesTextAndCountsErrorPoints) {
  // Three NAKs exhaust the tries. The text is the same one a silent device produces, and the error
  // counter ends at 3, one for each refused try.
  o.dev.device.NakNext(3);
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  EXPECT_FALSE(o.s.ReceivepKeyValue(k, false));
  EXPECT_EQ(o.s.GetLastError(), "NO ANSWER");
  EXPECT_EQ(o.s.engine->errorPoints.load(), 3);
}

TEST_P(GroupsOnDevice, VerifyComparesOnlyWhatTheLevelAllows) {
  TreeItemId item;
  CGroup* g = o.Group("G", nullptr, &item);
  CProfileKey* a = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  CProfileKey* hidden = o.Key(g, Type::TYPE_UINT16, 0x1B0);
  const sim::Bytes da = o.dev.device.ReadRam(0x1A0, 2);
  // The key is given the device's own bytes so that the first verification has to succeed. The
  // second key keeps whatever value it started with, which must not matter because of its level.
  a->SetVal(da.data(), 2);
  hidden->SetUpl(9);  // above level 4: requested, never compared
  ASSERT_TRUE(o.s.VerifyValues(item)) << o.s.GetLastError();
  EXPECT_EQ(o.Requests(0x40).size(), 2u);
  // A differing value stops the walk with the key's address.
  const unsigned char other[2] = {static_cast<unsigned char>(da[0] ^ 0xFF), da[1]};
  a->SetVal(other, 2);
  EXPECT_FALSE(o.s.VerifyValues(item));
  // The key's address text was padded to 8 digits by its first read.
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_VERIFY000001A0\nMSG_ERROR_VERIFY_INFO");
  EXPECT_EQ(ValueOf(a), sim::Bytes(other, other + 2));  // verifying never stores
  EXPECT_FALSE(o.s.IsTxOn());
}

// A key's own address text is padded to 8 hex digits by its first single-key read or write, and
// still names the same place afterwards.
TEST_P(GroupsOnDevice, AKeysAddressReadsAsEightDigitsAfterItsFirstReadOrWrite) {
  CGroup* g = o.Group("G");
  CProfileKey* read = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  CProfileKey* written = o.Key(g, Type::TYPE_UINT16, 0x1B0);
  // A two-digit address checks that padding fills to a fixed width of 8 and does not just add a
  // fixed number of zeros.
  CProfileKey* lower = o.Key(g, Type::TYPE_UINT8, 0x1C);
  ASSERT_EQ(read->GetAddress(), "1A0");
  ASSERT_TRUE(o.s.ReceivepKeyValue(read, false)) << o.s.GetLastError();
  EXPECT_EQ(read->GetAddress(), "000001A0");
  // 513 is 0x0201, stored low byte first as 01 02, which is what the later read back from the
  // device must return.
  std::string v = "513";
  written->SetStringVal(v);
  // The second argument restricts sending to changed keys and the third forces out a key marked as
  // not sent. With both false the value is simply written.
  ASSERT_TRUE(o.s.SendCodeValue(written, false, false)) << o.s.GetLastError();
  EXPECT_EQ(written->GetAddress(), "000001B0");
  ASSERT_TRUE(o.s.ReceivepKeyValue(lower, false)) << o.s.GetLastError();
  EXPECT_EQ(lower->GetAddress(), "0000001C");
  // Padded texts reach the same bytes.
  ASSERT_TRUE(o.s.ReceivepKeyValue(read, false)) << o.s.GetLastError();
  ASSERT_TRUE(o.s.ReceivepKeyValue(written, false)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(read), o.dev.device.ReadRam(0x1A0, 2));
  EXPECT_EQ(ValueOf(written), (sim::Bytes{0x01, 0x02}));
  EXPECT_EQ(read->GetAddress(), "000001A0");
  const auto reads = o.Requests(0x40);
  // The four reads are the first key, the short address, then the first and the written key again.
  // The write is recorded under 0x20 and does not count here. Entries 2 and 3 are thus the ones
  // made with padded addresses.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(U32At(reads[2], 0), 0x1A0u);
  EXPECT_EQ(U32At(reads[3], 0), 0x1B0u);
}

struct StrideCase {
  const char* name;
  int keys;
  int distance;  // 0: the first key's length
  Type type;
  std::vector<std::pair<uint32_t, int>> reads;  // address and length of each request
};
// gtest finds this overload by argument type and prints the case name in failure messages. Without
// it the struct would appear as a dump of raw bytes.
void PrintTo(const StrideCase& c, std::ostream* os) { *os << c.name; }

// Requests hold at most 128 bytes and end on a slot boundary. Stride 4: 32 keys fill 128 bytes,
// and the other 18 take 72 from 0x220. Stride 3: 42 slots make 126, since a 43rd would reach 129,
// so the next request starts at 0x21E with 8 slots, 24 bytes. Stride 200: a slot exceeds a
// request, so each key gets its own, 200 bytes after the last.
const StrideCase kStrides[] = {
    {"Stride4", 50, 0, Type::TYPE_INT32, {{0x1A0, 128}, {0x220, 72}}},
    {"Stride3", 50, 3, Type::TYPE_UINT16, {{0x1A0, 126}, {0x21E, 24}}},
    {"Stride200", 3, 200, Type::TYPE_INT32, {{0x1A0, 128}, {0x268, 128}, {0x330, 128}}},
};

// Crosses the carriers with the strides: the expected read requests are the same on each link,
// unlike the write requests further down, whose size depends on the link.
class ConsecutiveOnDevice : public ::testing::TestWithParam<std::tuple<Carrier, StrideCase>> {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x1000));
    ASSERT_TRUE(o.Open(std::get<0>(GetParam()).type));
  }
  OpsSession o;
};

TEST_P(ConsecutiveOnDevice, ReceivedInRequestsCutOnKeysAndEveryKeyTakesItsOwnBytes) {
  const StrideCase& c = std::get<1>(GetParam());
  TreeItemId item;
  CGroup* g = o.Group("S", nullptr, &item);
  g->SetFollowpKeys();
  // A distance of 0 is left unset, so the group falls back to the length of its first key. The
  // stride computed next must follow the same rule, or the expected addresses would drift from the
  // group's.
  if (c.distance) g->SetDistance(c.distance);
  const int stride = c.distance ? c.distance : CProfileKey::TypeLength(c.type);
  std::vector<CProfileKey*> keys;
  for (int i = 0; i < c.keys; ++i) keys.push_back(o.Key(g, c.type, 0x1A0 + i * stride));
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), c.reads.size());
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(U32At(reads[i], 0), c.reads[i].first) << i;
    EXPECT_EQ(reads[i][4] | reads[i][5] << 8, c.reads[i].second) << i;
  }
  // With stride 3 a 2-byte key leaves one gap byte in its slot. The comparison covers the key's
  // own 2 bytes, so an offset error that grows by a byte per key shows up.
  const int len = CProfileKey::TypeLength(c.type);
  for (int i = 0; i < c.keys; ++i)
    EXPECT_EQ(ValueOf(keys[i]), o.dev.device.ReadRam(0x1A0 + i * stride, len)) << "key " << i;
  EXPECT_FALSE(o.s.IsTxOn());
}

// No shared SetUp here, because the steps around Open matter: the answer chunk is set before it,
// and the fault is injected after it so that the opening exchange does not meet the fault.
class ConsecutiveAnswers : public ::testing::TestWithParam<std::tuple<Carrier, AnswerFault>> {};

TEST_P(ConsecutiveAnswers, EveryKeyTakesTheBytesOfItsOwnAddress) {
  OpsSession o;
  o.dev.device.SetRam(0, Pattern(0x1000));
  o.dev.device.SetAnswerChunk(32);  // four answers to each request of 128 bytes
  ASSERT_TRUE(o.Open(std::get<0>(GetParam()).type));
  std::get<1>(GetParam()).inject(o.dev);
  TreeItemId item;
  CGroup* g = o.Group("S", nullptr, &item);
  g->SetFollowpKeys();
  std::vector<CProfileKey*> keys;
  // 64 keys of 4 bytes make 256 bytes, which is two full requests and eight answers. A fault can
  // therefore disturb answers within a request as well as the change from one request to the next.
  for (int i = 0; i < 64; ++i) keys.push_back(o.Key(g, Type::TYPE_INT32, 0x1A0 + 4 * i));
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ValueOf(keys[i]), o.dev.device.ReadRam(0x1A0 + 4 * i, 4)) << "key " << i;
}

INSTANTIATE_TEST_SUITE_P(Faults, ConsecutiveAnswers,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(kAnswerFaults)),
                         [](const auto& info) {
                           // gtest needs unique test names made of letters, digits and
                           // underscores, so the carrier and fault names are joined directly with
                           // no separator.
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Carriers, GroupsOnDevice, ::testing::ValuesIn(kCarriers),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Strides, ConsecutiveOnDevice,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(kStrides)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A consecutive group's image is written in requests of the link's data size D (32 bytes on USB,
// 256 on RS485 and TCP): request c carries the image's bytes from c x D, whatever key that cuts.
struct WriteCase {
  const char* name;
  // Each row names its own carrier instead of being crossed with the whole list, because the
  // expected cuts hold just for that link's data size.
  int carrier;
  int keys;
  int distance;  // 0: the first key's length
  Type type;
  std::vector<std::pair<uint32_t, int>> writes;  // address and data length of each request
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// The image is keys x stride bytes, cut at fixed offsets. 400 bytes on TCP go as 256 from 0x1A0
// and 144 from 0x2A0. UsbStride3 has 150 bytes, four requests of 32 and one of 22; key 21 sits at
// offsets 63 and 64, so its two bytes travel in different requests. TcpStride200 has 600 bytes,
// 256 + 256 + 88, including the gap behind the last key.
const WriteCase kWrites[] = {
    {"Usb64Bytes", CON_USB, 16, 0, Type::TYPE_INT32, {{0x1A0, 32}, {0x1C0, 32}}},
    {"Tcp64Bytes", CON_TCPIP, 16, 0, Type::TYPE_INT32, {{0x1A0, 64}}},
    {"Tcp200Bytes", CON_TCPIP, 50, 0, Type::TYPE_INT32, {{0x1A0, 200}}},
    {"Rs485200Bytes", CON_RS485, 50, 0, Type::TYPE_INT32, {{0x1A0, 200}}},
    {"Tcp400Bytes", CON_TCPIP, 100, 0, Type::TYPE_INT32, {{0x1A0, 256}, {0x2A0, 144}}},
    // stride 3 does not divide 32: requests end inside keys
    {"UsbStride3", CON_USB, 50, 3, Type::TYPE_UINT16, {{0x1A0, 32}, {0x1C0, 32}, {0x1E0, 32}, {0x200, 32}, {0x220, 22}}},
    // slots wider than a request: the gaps go out with the keys, zeroed
    {"TcpStride200", CON_TCPIP, 3, 200, Type::TYPE_INT32, {{0x1A0, 256}, {0x2A0, 256}, {0x3A0, 88}}},
};

class ConsecutiveWrites : public ::testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x1000));
    ASSERT_TRUE(o.Open(GetParam().carrier));
  }
  OpsSession o;
};

TEST_P(ConsecutiveWrites, TheImageGoesOutInRequestsOfTheLinksDataSize) {
  const WriteCase& c = GetParam();
  TreeItemId item;
  CGroup* g = o.Group("S", nullptr, &item);
  g->SetFollowpKeys();
  if (c.distance) g->SetDistance(c.distance);
  const int len = CProfileKey::TypeLength(c.type);
  const int stride = c.distance ? c.distance : len;
  std::vector<CProfileKey*> keys;
  // The expected image starts zeroed and only the keys' bytes are copied in, so gaps between keys,
  // and the one after the last key, are expected as zeros on the device.
  sim::Bytes image(static_cast<size_t>(c.keys * stride), 0);
  for (int i = 0; i < c.keys; ++i) {
    CProfileKey* k = o.Key(g, c.type, 0x1A0 + i * stride);
    // Values from 100 upward are distinct and nonzero, so two swapped keys, or a key left out of
    // the image, cannot go unnoticed.
    std::string v = std::to_string(100 + i);
    k->SetStringVal(v);
    std::copy(k->GetVal(), k->GetVal() + len, image.begin() + i * stride);
    keys.push_back(k);
  }
  ASSERT_TRUE(o.s.SendValues(item, false)) << o.s.GetLastError();
  const auto writes = o.Requests(0x20);
  ASSERT_EQ(writes.size(), c.writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(U32At(writes[i], 0), c.writes[i].first) << "request " << i;
    // The payload is the 4-byte address followed by the data, so a 32-byte request has 36 bytes.
    EXPECT_EQ(writes[i].size() - 4, static_cast<size_t>(c.writes[i].second)) << "request " << i;
  }
  // The device holds the image (zero between keys) and nothing after the group changed.
  EXPECT_EQ(o.dev.device.ReadRam(0x1A0, image.size()), image);
  // Building the pattern again gives the RAM as it was before the write. The 4 bytes just past the
  // image are compared with it to catch a last request that runs too long.
  const sim::Bytes original = Pattern(0x1000);
  const size_t after = 0x1A0 + image.size();
  EXPECT_EQ(o.dev.device.ReadRam(static_cast<uint32_t>(after), 4), sim::Bytes(original.begin() + after, original.begin() + after + 4));
  // The progress counts the keys, exactly, over the requests.
  EXPECT_EQ(o.ui.Last("ProgressBegin")->value, c.keys);
  EXPECT_EQ(o.ui.Last("ProgressUpdate")->value, c.keys);
  EXPECT_TRUE(o.s.applyPending);
  // A successful send makes the sent value the key's new initial value, so the key no longer
  // counts as changed.
  for (CProfileKey* k : keys) EXPECT_EQ(k->GetStringIniVal(), k->GetStringVal());
  EXPECT_FALSE(o.s.IsTxOn());
}

INSTANTIATE_TEST_SUITE_P(Links, ConsecutiveWrites, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- TCP only: the slow cases (real answer waits) and the send rules ----

class GroupsOnTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x1000));
    ASSERT_TRUE(o.Open(CON_TCPIP));
  }
  OpsSession o;
};

// The empty handler adds no data frame, so the request is acknowledged and then nothing follows.
// This ends in a different text, TIMEOUT, from a request that is never acknowledged, which gives
// NO ANSWER.
TEST_F(GroupsOnTcp, AnAcknowledgedReadWithoutDataFailsAfterThreeRequests) {
  o.dev.device.SetHandler(0x40, [](sim::SimDevice&, const sim::Frame&, sim::Reply&) {});  // ACK only
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  std::string v = "77";
  k->SetStringVal(v);
  EXPECT_FALSE(o.s.ReceivepKeyValue(k, false));
  EXPECT_EQ(o.s.GetLastError(), "TIMEOUT");
  EXPECT_EQ(k->GetStringVal(), "77");  // never a previous board's value passing as read
  EXPECT_EQ(o.Requests(0x40).size(), 3u);
}

// A read that succeeded on a later try leaves no reason of the failed try behind: the next error
// box would show it for a failure of its own that has none.
TEST_F(GroupsOnTcp, AKeyReadOnALaterTryLeavesNoErrorBehind) {
  struct Case {
    const char* name;
    // The first request's answer: none, or the value's first half only.
    std::function<void(sim::SimDevice&, const sim::Frame&, sim::Reply&)> first;
  };
  const Case cases[] = {
      {"NoDataFirst", [](sim::SimDevice&, const sim::Frame&, sim::Reply&) {}},
      {"PartOfTheValueFirst",
       [](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
         // The partial answer has the right address and flag but 2 of the 4 bytes of an INT32. It
         // must not be taken as a complete value, and the read has to ask again.
         const uint32_t a = U32At(f.payload, 0);
         sim::Bytes p = Le32(a);
         const sim::Bytes v = d.ReadRam(a, 2);
         p.insert(p.end(), v.begin(), v.end());
         r.frames.push_back(d.BuildAnswer(0x20 | sim::kCrcFlag, p, f));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler keeps its own copy of the pointer, so the count it raises is the one the test
    // reads afterwards. Each case starts a new count and a new key.
    auto requests = std::make_shared<int>(0);
    o.dev.device.SetHandler(0x40, [&c, requests](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
      // The first request goes to the case's faulty answer and later ones get the full value. The
      // counter rises in both paths, so a recovery on the second try leaves it at 2.
      if ((*requests)++ == 0) return c.first(d, f, r);
      const uint32_t a = U32At(f.payload, 0);
      sim::Bytes p = Le32(a);
      const sim::Bytes v = d.ReadRam(a, f.payload[4] | f.payload[5] << 8);
      p.insert(p.end(), v.begin(), v.end());
      r.frames.push_back(d.BuildAnswer(0x20 | sim::kCrcFlag, p, f));
    });
    CGroup* g = o.Group(c.name);
    CProfileKey* k = o.Key(g, Type::TYPE_INT32, 0x1A0);
    ASSERT_TRUE(o.s.ReceivepKeyValue(k, false)) << o.s.GetLastError();
    EXPECT_EQ(*requests, 2);
    EXPECT_EQ(ValueOf(k), o.dev.device.ReadRam(0x1A0, 4));
    EXPECT_EQ(o.s.GetLastError(), "");
  }
}

TEST_F(GroupsOnTcp, ASilentDeviceFailsTheGroupWalk) {
  TreeItemId item;
  CGroup* g = o.Group("G", nullptr, &item);
  o.Key(g, Type::TYPE_UINT16, 0x1A0);
  o.Key(g, Type::TYPE_UINT16, 0x1A2);
  o.dev.device.SetSilent(true);
  EXPECT_FALSE(o.s.ReceiveValues(item));
  EXPECT_EQ(o.s.GetLastError(), "NO ANSWER");
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_EQ(o.Requests(0x40).size(), 3u);  // the first key's three tries; the walk stops there
}

TEST_F(GroupsOnTcp, AFailedWriteStaysAPendingChange) {
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_UINT16, 0x1A0);
  std::string v = "513";
  k->SetStringVal(v);
  o.dev.device.NakNext(3);
  EXPECT_FALSE(o.s.SendCodeValue(k, true, false));
  EXPECT_EQ(o.s.GetLastError(), "NO ANSWER");
  // The initial value must stay behind after a failed write. If it moved, the repeat below, which
  // sends changed keys only, would skip the key and the device would never get the value.
  EXPECT_NE(k->GetStringIniVal(), "513");
  EXPECT_FALSE(o.s.applyPending);  // nothing reached the device to apply
  ASSERT_TRUE(o.s.SendCodeValue(k, true, false)) << o.s.GetLastError();
  EXPECT_EQ(k->GetStringIniVal(), "513");
  EXPECT_TRUE(o.s.applyPending);
  EXPECT_EQ(o.dev.device.ReadRam(0x1A0, 2), (sim::Bytes{0x01, 0x02}));  // 513 = 0x0201
  // Unchanged now: only-changed sends nothing.
  const size_t writes = o.Requests(0x20).size();
  // Having nothing to send counts as success, so the result is true although no request goes out.
  EXPECT_TRUE(o.s.SendCodeValue(k, true, false));
  EXPECT_EQ(o.Requests(0x20).size(), writes);
}

// A model whose consecutive group spans more than any device holds (a damaged "distancia") is
// refused before an image is made or a byte is sent.
TEST_F(GroupsOnTcp, AConsecutiveGroupBeyondAnyDeviceIsRefusedUnsent) {
  TreeItemId item;
  CGroup* g = o.Group("S", nullptr, &item);
  g->SetFollowpKeys();
  // Two slots of 100000000 bytes make an image of 200000000 bytes. The keys' own addresses are
  // just 2 apart, so the refusal has to come from the distance.
  g->SetDistance(100000000);
  for (int i = 0; i < 2; ++i) {
    std::string v = "7";
    o.Key(g, Type::TYPE_UINT16, 0x1A0 + 2 * i)->SetStringVal(v);
  }
  EXPECT_FALSE(o.s.SendValues(item, false));
  EXPECT_NE(o.s.GetLastError().find("MSG_ERROR_pKey_VALUE"), std::string::npos) << o.s.GetLastError();
  EXPECT_TRUE(o.Requests(0x20).empty());
  EXPECT_FALSE(o.s.applyPending);
  EXPECT_FALSE(o.s.IsTxOn());
}

TEST_F(GroupsOnTcp, NotReceivedAndNotSentGroups) {
  TreeItemId top, norecvItem, nosendItem;
  CGroup* g = o.Group("Top", nullptr, &top);
  o.Key(g, Type::TYPE_UINT8, 0x1A0);
  CGroup* norecv = o.Group("NR", g, &norecvItem);
  norecv->SetNotRx();
  o.Key(norecv, Type::TYPE_UINT8, 0x1B0);
  CGroup* nosend = o.Group("NS", g, &nosendItem);
  nosend->SetNotSend();
  CProfileKey* ns = o.Key(nosend, Type::TYPE_UINT8, 0x1C0);

  // Asked for directly, a group that may not be received is an error, because no key is left to
  // read. Inside the walk of its parent the same group is passed over and the walk still succeeds.
  EXPECT_FALSE(o.s.ReceiveValues(norecvItem));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_RECV_0");
  ASSERT_TRUE(o.s.ReceiveValues(top)) << o.s.GetLastError();
  for (const sim::Bytes& r : o.Requests(0x40)) EXPECT_NE(U32At(r, 0), 0x1B0u);  // skipped inside the walk

  std::string v = "9";
  ns->SetStringVal(v);
  EXPECT_FALSE(o.s.SendValues(nosendItem, false));  // level 4: nothing to send
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_SEND_0");
  ASSERT_TRUE(o.s.SendValues(top, false)) << o.s.GetLastError();
  EXPECT_NE(o.dev.device.ReadRam(0x1C0, 1), sim::Bytes{9});
  // One level higher the same group may be sent, directly and with the value set above. The
  // parent's send at level 4 succeeded without touching it.
  o.s.privLevel = 5;
  ASSERT_TRUE(o.s.SendValues(nosendItem, false)) << o.s.GetLastError();
  EXPECT_EQ(o.dev.device.ReadRam(0x1C0, 1), sim::Bytes{9});
}

// The number at the end of the group or key name is held against the zone count. With 8 zones, 9
// and 12 are both beyond it, so nothing goes out and the send still succeeds. With 12 zones both
// are sent, which shows that the limit itself is included.
TEST_F(GroupsOnTcp, ZoneGroupsAndSensorKeysBeyondTheZoneCountAreNotSent) {
  TreeItemId item;
  CGroup* top = o.Group("Top", nullptr, &item);
  CGroup* z9 = o.Group("ZNA9", top);
  CProfileKey* kz = o.Key(z9, Type::TYPE_UINT8, 0x1A0);
  CProfileKey* ks = o.Key(top, Type::TYPE_UINT8, 0x1A1, "sensorscale12");
  std::string v = "5";
  kz->SetStringVal(v);
  ks->SetStringVal(v);
  o.s.zoneCount = 8;
  ASSERT_TRUE(o.s.SendValues(item, false)) << o.s.GetLastError();
  EXPECT_TRUE(o.Requests(0x20).empty());
  o.s.zoneCount = 12;
  ASSERT_TRUE(o.s.SendValues(item, false)) << o.s.GetLastError();
  // The two keys lie at neighbouring addresses, so one 2-byte read checks both.
  EXPECT_EQ(o.dev.device.ReadRam(0x1A0, 2), (sim::Bytes{5, 5}));
}

TEST_F(GroupsOnTcp, ForcedSendOfANotSentKeyNeedsLevelFour) {
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, Type::TYPE_UINT8, 0x1A0);
  k->SetNotSend(true);
  std::string v = "66";
  k->SetStringVal(v);
  o.s.privLevel = 3;
  // Below level 4 the forced send is skipped without an error: the call returns true, so a caller
  // cannot tell from the result whether the value was written.
  EXPECT_TRUE(o.s.SendCodeValue(k, false, true));
  EXPECT_TRUE(o.Requests(0x20).empty());
  o.s.privLevel = 4;
  EXPECT_TRUE(o.s.SendCodeValue(k, false, true));
  EXPECT_EQ(o.dev.device.ReadRam(0x1A0, 1), sim::Bytes{66});
}

TEST_F(GroupsOnTcp, ApplySendsTheOrderUnlessCancelledFirst) {
  // The cancel hits the first progress step, before the order is sent, so the device gets nothing.
  // It is spent after that, and the second call runs through and sends exactly one order.
  o.ui.CancelProgressAt(1);
  EXPECT_FALSE(o.s.ApplyProg(TreeItemId()));
  EXPECT_TRUE(o.dev.commands.Orders().empty());
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_TRUE(o.s.ApplyProg(TreeItemId())) << o.s.GetLastError();
  ASSERT_EQ(o.dev.commands.Orders().size(), 1u);
  EXPECT_EQ(o.dev.commands.Orders()[0], (sim::Bytes{0x00, 0x09}));
}

TEST_F(GroupsOnTcp, ResetGivesDefaultsOnGroupsOnly) {
  TreeItemId item;
  CGroup* g = o.Group("G", nullptr, &item);
  CProfileKey* k = o.Key(g, Type::TYPE_UINT8, 0x1A0);
  std::string def = "3", v = "200";
  k->SetDefVal(def);
  k->SetStringVal(v);
  EXPECT_TRUE(o.s.ResetGroup(item));
  EXPECT_EQ(k->GetStringVal(), "3");
  // The model's own item is not a group, so the reset is refused with a text. Neither call sends a
  // frame: the defaults change the keys in memory and reach the device only through a later send.
  EXPECT_FALSE(o.s.ResetGroup(o.modelItem));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_OPTION");
  EXPECT_TRUE(o.dev.device.Received().empty());
}

TEST_F(GroupsOnTcp, ABusySessionRefusesReceiveAndSend) {
  TreeItemId item;
  CGroup* g = o.Group("G", nullptr, &item);
  o.Key(g, Type::TYPE_UINT8, 0x1A0);
  // Raising the flag by hand stands for another operation in progress. The refused calls must
  // leave it raised, since clearing it would let a further operation start while the first still
  // uses the link.
  o.s.txOn = true;
  EXPECT_FALSE(o.s.ReceiveValues(item));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_AUT_PROCES");
  EXPECT_FALSE(o.s.SendValues(item, false));
  EXPECT_TRUE(o.s.IsTxOn());
  EXPECT_TRUE(o.dev.device.Received().empty());
}

}  // namespace
