// Flash images against the simulated device: blocks, blank blocks, sectors equal on the device,
// resume after an interrupted transfer, a block that fails, the compare dialog and raw blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "OpsFixture.h"
#include "model/Device.h"
#include "model/FlashFile.h"
#include "link/Logger.h"
#include "support/PaneText.h"

namespace {

constexpr uint32_t kFwBase = 0x380000;  // firmware update address of flash size code 22
constexpr uint32_t kDataBase = 0x100000;

// Identity: model 0x40, firmware 2.30 of 5/6/23, flash size code 22, boot 2.21 (word-wise sums).
const sim::Bytes kIdentity = {0x40, 0x02, 0x30, 5, 6, 23, 0x01, 22, 0x02, 0x21, 3, 5, 21};

// Word-wise signature, written out here: each (lo, hi) pair adds lo + 256 hi + lo + hi.
uint32_t WordSum(const sim::Bytes& b, size_t from, size_t n) {
  uint32_t s = 0;
  for (size_t i = from; i < from + n; i += 2) {
    const uint32_t lo = b[i], hi = i + 1 < from + n ? b[i + 1] : 0;
    s += lo + 256 * hi + lo + hi;
  }
  return s;
}

class FlashOnTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    o.dev.device.SetIdentity(kIdentity);
    o.dev.device.SetFlash(kDataBase, sim::Bytes(0x10000, 0xFF));
    ASSERT_TRUE(o.Open(CON_TCPIP, 5));  // level 5: a "bin" image is not checked against the device
    CDevice device;
    device.Construct(kIdentity.data(), 13);
    o.model.SetDevice(device);
    image = Pattern(10000, 13, 5);
  }

  // A flash group with one selected slot holding `bytes` in a file of this test.
  CFlashFile* Slot(const std::string& groupId, const sim::Bytes& bytes, const std::string& ext = "bin",
                   int units = 16, const std::string& name = "image") {
    group = std::make_unique<CFlashFileGr>();
    group->SetId(groupId);
    auto* slot = new CFlashFile;
    slot->SetFileExt(ext);
    slot->SetLon(units);
    slot->SetSector(0);
    slot->SetAddress(HexText(kDataBase));
    const std::string path = dir.file(name + "." + ext);
    TempDir::Write(path, std::string(bytes.begin(), bytes.end()));
    slot->setFileName(path);
    slot->SetSelec(true);
    group->Addfilef(slot);
    return slot;
  }

  // The device refuses the block at `address` while `failing` (counting its refusals in `naks`)
  // and stores every other block it is sent.
  void RefuseBlock(uint32_t address, const bool& failing, int* naks = nullptr) {
    o.dev.device.SetHandler(0x10, [address, &failing, naks](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
      const uint32_t at = U32At(f.payload, 0);
      if (failing && at == address) {
        r.ack = sim::Reply::Ack::Nak;
        if (naks) ++*naks;
        return;
      }
      sim::Bytes flash = d.ReadFlash(kDataBase, 0x10000);
      std::copy(f.payload.begin() + 4, f.payload.end(), flash.begin() + (at - kDataBase));
      d.SetFlash(kDataBase, flash);
    });
  }

  // Addresses of the flash writes the device received.
  std::vector<uint32_t> Writes() const {
    std::vector<uint32_t> out;
    for (const sim::Bytes& p : o.Requests(0x10)) out.push_back(U32At(p, 0));
    return out;
  }

  OpsSession o;
  TempDir dir;
  sim::Bytes image;
  std::unique_ptr<CFlashFileGr> group;
};

TEST_F(FlashOnTcp, TenThousandBytesGoInFortyBlocksAndBlankBlocksInsideASectorAreSkipped) {
  std::fill(image.begin() + 16 * 256, image.begin() + 18 * 256, 0xFF);  // blocks 16 and 17 erased
  CFlashFile* slot = Slot("Sounds", image);
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  const std::vector<uint32_t> writes = Writes();
  ASSERT_EQ(writes.size(), 39u);  // block 17 is blank and not the first of its sector
  std::set<uint32_t> sent(writes.begin(), writes.end());
  EXPECT_TRUE(sent.count(kDataBase + 16 * 256));  // a blank first block of a sector is sent
  EXPECT_FALSE(sent.count(kDataBase + 17 * 256));
  EXPECT_EQ(o.Requests(0x10).back().size(), 4u + 16u);  // the last block: the 16 bytes left
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, 10000), image);
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase + 10000, 1), sim::Bytes{0xFF});  // nothing past the image
  EXPECT_EQ(o.s.resumeBlock, 0);
  EXPECT_EQ(o.ui.Last("PlaySound")->text, "tada.wav");
}

TEST_F(FlashOnTcp, FirmwareSkipsTheSectorTheDeviceAlreadyHolds) {
  // The device holds sector 1 of the image already; sectors 0 and the partial sector 2 differ.
  sim::Bytes flash(0x10000, 0xFF);
  std::copy(image.begin() + 4096, image.begin() + 8192, flash.begin() + 4096);
  o.dev.device.SetFlash(kFwBase, flash);
  CFlashFile* slot = Slot("Update Firmware", image);
  o.ui.QueueAnswer(UiServices::ANSWER_YES);  // device information: go on
  o.ui.QueueAnswer(UiServices::ANSWER_YES);  // start the update
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  // The compare showed both whole sectors: file and device agree on sector 1 only.
  ASSERT_EQ(o.ui.compareCount, 2);
  EXPECT_EQ(o.ui.compareBase, kFwBase);
  EXPECT_EQ(o.ui.compareFile[1], static_cast<uint16_t>(WordSum(image, 4096, 4096)));
  EXPECT_EQ(o.ui.compareDevice[1], o.ui.compareFile[1]);
  EXPECT_NE(o.ui.compareDevice[0], o.ui.compareFile[0]);
  const std::vector<uint32_t> writes = Writes();
  ASSERT_EQ(writes.size(), 24u);  // blocks 0..15 and 32..39
  EXPECT_EQ(writes[16], kFwBase + 32 * 256);
  EXPECT_EQ(o.dev.device.ReadFlash(kFwBase, 10000), image);
  // The firmware action carries the low 16 bits of the image's word-wise sum.
  const uint32_t sum = WordSum(image, 0, image.size());
  const std::vector<sim::Bytes> cmds = o.dev.commands.Commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back()[1], 1);
  EXPECT_EQ(cmds.back()[2], sum & 0xFF);
  EXPECT_EQ(cmds.back()[3], (sum >> 8) & 0xFF);
  EXPECT_EQ(o.ui.Last("Inform")->text, "MSG_DLG_FIRMWAREACTION");
}

TEST_F(FlashOnTcp, ADeclinedCompareWritesNothing) {
  CFlashFile* slot = Slot("Update Firmware", image);
  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  o.ui.acceptCompare = false;
  EXPECT_FALSE(o.s.SendFlashFile(group.get(), slot));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(FlashOnTcp, SignaturesOfAnotherImageSkipNothingInFirmwareMode) {
  sim::Bytes flash(0x10000, 0xFF);
  std::copy(image.begin(), image.begin() + 8192, flash.begin());
  o.dev.device.SetFlash(kFwBase, flash);
  CFlashFile* slot = Slot("Update Firmware", image);
  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  ASSERT_TRUE(o.s.CheckFlashFile(group.get(), slot, false, true)) << o.s.GetLastError();
  EXPECT_EQ(o.s.deviceSigCount, 2);
  // Firmware mode: the slot's own address and a different file of the same length.
  sim::Bytes other = image;
  other[0] ^= 0xFF;
  slot->setFileName(dir.file("other.bin"));
  TempDir::Write(slot->GetFileName(), std::string(other.begin(), other.end()));
  slot->SetAddress(HexText(kFwBase));
  o.s.firmwareMode = true;
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  EXPECT_EQ(Writes().size(), 40u);
}

TEST_F(FlashOnTcp, FirmwareModeSendsTheSumOfTheImageWrittenInThisRun) {
  // No check ran before in this run, and two different images follow one another.
  o.s.firmwareMode = true;
  auto actionSum = [this] {
    const std::vector<sim::Bytes> cmds = o.dev.commands.Commands();
    EXPECT_FALSE(cmds.empty());
    if (cmds.empty() || cmds.back().size() < 4) return -1;
    EXPECT_EQ(cmds.back()[1], 1);  // the firmware action
    return cmds.back()[2] | cmds.back()[3] << 8;
  };
  CFlashFile* slot = Slot("Update Firmware", image);
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  EXPECT_EQ(actionSum(), static_cast<int>(WordSum(image, 0, image.size()) & 0xFFFF));
  const sim::Bytes other = Pattern(6001, 3, 1);
  slot = Slot("Update Firmware", other, "bin", 16, "other");
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  EXPECT_EQ(actionSum(), static_cast<int>(WordSum(other, 0, other.size()) & 0xFFFF));
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, other.size()), other);
}

TEST_F(FlashOnTcp, AnInterruptedTransferResumesAtItsLastSector) {
  bool failing = true;
  int naks = 0;
  RefuseBlock(kDataBase + 37 * 256, failing, &naks);
  CFlashFile* slot = Slot("Sounds", image);
  EXPECT_FALSE(o.s.SendFlashFile(group.get(), slot));
  EXPECT_EQ(o.s.GetLastError(), "NO ANSWER");
  EXPECT_EQ(naks, 4);  // two tries, then the block once more with two tries
  EXPECT_EQ(o.s.resumeBlock, 32);
  failing = false;
  const size_t before = Writes().size();
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  const std::vector<uint32_t> all = Writes();
  const std::vector<uint32_t> again(all.begin() + static_cast<long>(before), all.end());
  ASSERT_EQ(again.size(), 8u);
  EXPECT_EQ(again.front(), kDataBase + 32 * 256);
  // Another file starts from its first block.
  o.s.resumeBlock = 32;
  CFlashFile* other = Slot("Sounds", image, "bin", 16, "second");
  const size_t mark = Writes().size();
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), other)) << o.s.GetLastError();
  EXPECT_EQ(Writes()[mark], kDataBase);
}

// An interrupted transfer is taken up again only where the very same image goes to the very
// same device and the device still holds the sectors already written; otherwise from the start.
struct ResumeCase {
  const char* name;
  void (*between)(OpsSession& o, TempDir& dir, CFlashFile* slot, sim::Bytes& image);
  uint32_t firstBlock;  // of the second run
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

const ResumeCase kResumeCases[] = {
    {"SameImageSameDevice", [](OpsSession&, TempDir&, CFlashFile*, sim::Bytes&) {}, 32},
    {"FileChangedUnderItsName",
     [](OpsSession&, TempDir&, CFlashFile* slot, sim::Bytes& image) {
       for (size_t i = 0; i < image.size(); i += 7) image[i] ^= 0x5A;
       TempDir::Write(slot->GetFileName(), std::string(image.begin(), image.end()));
     },
     0},
    {"DeviceErasedMeanwhile",
     [](OpsSession& o, TempDir&, CFlashFile*, sim::Bytes&) { o.dev.device.SetFlash(kDataBase, sim::Bytes(0x10000, 0xFF)); },
     0},
    {"AnotherDevice",
     [](OpsSession& o, TempDir&, CFlashFile*, sim::Bytes&) {
       o.dev.device.SetSerial("00AABBCC");
       o.s.engine->SetSN("00AABBCC");
     },
     0},
};

class FlashResume : public FlashOnTcp, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(FlashResume, OnlyTheSameImageOnTheSameDeviceWithItsSectorsInPlace) {
  bool failing = true;
  RefuseBlock(kDataBase + 37 * 256, failing);
  CFlashFile* slot = Slot("Sounds", image);
  EXPECT_FALSE(o.s.SendFlashFile(group.get(), slot));
  EXPECT_EQ(o.s.resumeBlock, 32);
  failing = false;
  GetParam().between(o, dir, slot, image);
  const size_t before = Writes().size();
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  ASSERT_GT(Writes().size(), before);
  EXPECT_EQ(Writes()[before], kDataBase + GetParam().firstBlock * 256);
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, image.size()), image);  // the device holds the image whole
  EXPECT_EQ(o.s.resumeBlock, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashResume, ::testing::ValuesIn(kResumeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashOnTcp, ABlockThatFailsOnceIsSentAgain) {
  int naks = 0;
  o.dev.device.SetHandler(0x10, [&](sim::SimDevice&, const sim::Frame& f, sim::Reply& r) {
    if (U32At(f.payload, 0) == kDataBase + 5 * 256 && naks < 2) {
      r.ack = sim::Reply::Ack::Nak;
      ++naks;
    }
  });
  CFlashFile* slot = Slot("Sounds", image);
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  EXPECT_EQ(naks, 2);
}

TEST_F(FlashOnTcp, BadFilesAreReportedAndTheNextSlotGoesOn) {
  sim::Bytes big(2 * 4096 + 1, 0x11);
  CFlashFile* slot = Slot("Sounds", big, "bin", 2);  // one byte more than the slot
  EXPECT_TRUE(o.s.SendFlashFile(group.get(), slot));
  EXPECT_EQ(o.ui.Last("Inform")->text, "BAD FILE:No data or too large");
  slot = Slot("Sounds", image, "hex");
  slot->SetFileExt("bin");  // a ".hex" file in a "bin" slot
  EXPECT_TRUE(o.s.SendFlashFile(group.get(), slot));
  EXPECT_EQ(o.ui.Last("Inform")->text, "BAD FILE:File extension is not .bin\n" + slot->GetFileName());
  EXPECT_TRUE(Writes().empty());
}

// The slot's file chooser picks its extension in either case; the write takes the same files, and
// only by the file's own name.
TEST_F(FlashOnTcp, TheFilesExtensionCountsInEitherCaseAndOnlyInItsName) {
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0700), 0);
  struct Case {
    const char* file;
    bool written;
  } cases[] = {{"X.BIN", true},       {"image.Bin", true},      {"bin/image.hex", false},
               {"binary.hex", false}, {"image.bin.hex", false}, {"imagebin", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFlashFile* slot = Slot("Sounds", image);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(TempDir::Write(path, std::string(image.begin(), image.end())));
    slot->setFileName(path);
    o.dev.device.SetFlash(kDataBase, sim::Bytes(0x10000, 0xFF));
    const int informs = o.ui.Count("Inform");
    EXPECT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
    if (c.written) {
      EXPECT_EQ(o.ui.Count("Inform"), informs) << o.ui.Last("Inform")->text;
      EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, image.size()), image);
    } else {
      ASSERT_EQ(o.ui.Count("Inform"), informs + 1);
      EXPECT_EQ(o.ui.Last("Inform")->text, "BAD FILE:File extension is not .bin\n" + path);
      EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, 16), sim::Bytes(16, 0xFF));
    }
  }
}

TEST_F(FlashOnTcp, AWavImageEndsInOneZeroByteMore) {
  sim::Bytes wav(300, 0x22);
  CFlashFile* slot = Slot("Sounds", wav, "wav");
  ASSERT_TRUE(o.s.SendFlashFile(group.get(), slot)) << o.s.GetLastError();
  sim::Bytes want = wav;
  want.push_back(0);
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, 301), want);
  EXPECT_EQ(o.Requests(0x10).back().size(), 4u + 45u);
}

TEST_F(FlashOnTcp, ABusySessionRefusesARawFlashWriteAndKeepsItsMark) {
  const sim::Bytes bytes(100, 0x33);
  o.s.txOn = true;
  EXPECT_FALSE(o.s.TxFlashFile(100, HexText(kDataBase), bytes.data()));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_AUT_PROCES");
  EXPECT_TRUE(o.s.IsTxOn());
  EXPECT_GE(o.ui.sleptMs, 2000);
}

TEST_F(FlashOnTcp, ReceivingAFlashGroupChecksItsSelectedSlotsAboveLevelThree) {
  Slot("Update Firmware", image);
  const TreeItemId item = o.tree.NewItem(o.modelItem);
  o.s.treeReg.Add(item, group.get());
  o.s.privLevel = 3;
  EXPECT_FALSE(o.s.ReceiveValues(item));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_RECV_0");
  o.s.privLevel = 5;
  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  EXPECT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  EXPECT_EQ(o.ui.compares, 1);
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(o.s.IsTxOn());
}

// Leaving the compare dialog (exit button or close box) is the user's choice: the check ends
// false, with no error text (not even one left by an earlier operation), the log says so and the
// caller can tell it from a failure. When the device did not give its signatures, leaving is a
// failure that says why. A confirmed compare, or a failure that follows, does not carry the mark
// on.
TEST_F(FlashOnTcp, LeavingTheCompareIsTheUsersChoiceAndNotAFailure) {
  PaneText log;
  o.s.logger.SetSink(&log);
  const char* const kLeft = "Flash compare left without confirming";
  Slot("Update Firmware", image);
  const TreeItemId item = o.tree.NewItem(o.modelItem);
  o.s.treeReg.Add(item, group.get());
  const struct {
    const char* name;
    bool accept;
    bool online;
    bool refused;  // the device refuses the signatures request
    bool result;
    bool left;
    const char* error;
  } cases[] = {
      {"left", false, true, false, false, true, ""},
      {"confirmed", true, true, false, true, false, ""},
      {"left again", false, true, false, false, true, ""},
      {"left without the device's signatures", false, true, true, false, false, "NO ANSWER"},
      {"left again", false, true, false, false, true, ""},
      {"offline after a leave", false, false, false, false, false, "MSG_ERROR_CON_NOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    o.s.online = c.online;
    if (c.refused) o.dev.device.NakNext(1);
    o.s.lastError = "MSG_ERROR_TIMEOUT";  // an earlier operation's failure
    log.text.clear();
    if (c.online) o.ui.QueueAnswer(UiServices::ANSWER_YES);  // the device information: go on
    o.ui.acceptCompare = c.accept;
    const int compares = o.ui.compares;
    EXPECT_EQ(o.s.ReceiveValues(item), c.result);
    EXPECT_EQ(o.ui.compares, compares + (c.online ? 1 : 0));
    EXPECT_EQ(o.s.FlashCheckEndedByUser(), c.left);
    EXPECT_EQ(o.s.GetLastError(), c.error);
    o.s.logger.Flush();
    EXPECT_EQ(log.text.find(kLeft) != std::string::npos, c.left) << log.text;
    EXPECT_FALSE(o.s.IsTxOn());
  }
  o.s.online = true;
  // Sending: a left compare writes nothing and is marked the same way.
  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  o.ui.acceptCompare = false;
  EXPECT_FALSE(o.s.SendValues(item, false));
  EXPECT_TRUE(o.s.FlashCheckEndedByUser());
  EXPECT_EQ(o.s.GetLastError(), "");
  EXPECT_TRUE(Writes().empty());
  o.s.logger.SetSink(nullptr);
}

// The same holds for the other ends of a firmware check before anything is compared: No to the
// device information, and a device whose firmware cannot be updated (its box says why).
TEST_F(FlashOnTcp, DecliningTheUpdateOrAFirmwareThatCannotBeUpdatedOwesNoErrorBox) {
  PaneText log;
  o.s.logger.SetSink(&log);
  Slot("Update Firmware", image);
  const TreeItemId item = o.tree.NewItem(o.modelItem);
  o.s.treeReg.Add(item, group.get());
  const struct {
    const char* name;
    unsigned char day, month, year;  // the device's firmware date
    UiServices::Answer answer;       // to the device information
    const char* box;                 // the box shown, if any
    const char* line;                // what the log says
  } cases[] = {
      {"No to the device information", 5, 6, 23, UiServices::ANSWER_NO, nullptr, "Firmware update not confirmed"},
      {"firmware of 29/10/20", 29, 10, 20, UiServices::ANSWER_YES, "Cannot update 291020 or 090924",
       "Cannot update 291020 or 090924"},
      {"firmware of 9/9/24", 9, 9, 24, UiServices::ANSWER_YES, "Cannot update 291020 or 090924",
       "Cannot update 291020 or 090924"},
  };
  for (const auto& c : cases) {
    for (bool send : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (send ? ", Send" : ", Receive"));
      sim::Bytes identity = kIdentity;
      identity[3] = c.day;
      identity[4] = c.month;
      identity[5] = c.year;
      CDevice device;
      device.Construct(identity.data(), 13);
      o.model.SetDevice(device);
      o.s.lastError = "MSG_ERROR_TIMEOUT";  // an earlier operation's failure
      log.text.clear();
      o.ui.QueueAnswer(c.answer);
      const int compares = o.ui.compares;
      const int informs = o.ui.Count("Inform");
      EXPECT_FALSE(send ? o.s.SendValues(item, false) : o.s.ReceiveValues(item));
      EXPECT_TRUE(o.s.FlashCheckEndedByUser());
      EXPECT_EQ(o.s.GetLastError(), "");
      EXPECT_EQ(o.ui.compares, compares) << "nothing compared";
      EXPECT_EQ(o.ui.Count("Inform") - informs, c.box ? 1 : 0);
      if (c.box) {
        EXPECT_EQ(o.ui.Last("Inform")->text, c.box);
      }
      o.s.logger.Flush();
      EXPECT_NE(log.text.find(c.line), std::string::npos) << log.text;
      EXPECT_TRUE(Writes().empty());
      EXPECT_FALSE(o.s.IsTxOn());
    }
  }
  o.s.logger.SetSink(nullptr);
}

// A flash group whose chosen file cannot be used has nothing to write or check; the user is told
// which file and why (as its row in the window says), not that the item holds nothing.
TEST_F(FlashOnTcp, AGroupWhoseRowFileCannotBeUsedNamesTheFileAndWhy) {
  struct Case {
    const char* name;
    const char* reason;
    std::function<void(const std::string&)> arrange;  // the chosen file's path
  };
  const Case cases[] = {
      {"Missing", "MSG_ERROR_FLASH_MISSING", [](const std::string&) {}},
      {"AFolder", "MSG_ERROR_FLASH_NOTFILE", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
      {"Empty", "MSG_ERROR_FLASH_EMPTY", [](const std::string& p) { ASSERT_TRUE(TempDir::Write(p, "")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFlashFile* slot = Slot("Sounds", image);
    const std::string path = dir.file(std::string(c.name) + ".bin");
    c.arrange(path);
    slot->setFileName(path);
    const TreeItemId item = o.tree.NewItem(o.modelItem);
    o.s.treeReg.Add(item, group.get());
    const std::string want = std::string(c.reason) + "\n" + path;
    EXPECT_FALSE(o.s.SendValues(item, false));
    EXPECT_EQ(o.s.GetLastError(), want);
    EXPECT_FALSE(o.s.ReceiveValues(item));  // the check against the device's sectors
    EXPECT_EQ(o.s.GetLastError(), want);
    // An unticked row is not the group's to write: nothing to send, as before.
    slot->SetSelec(false);
    EXPECT_FALSE(o.s.SendValues(item, false));
    EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_SEND_0");
  }
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(o.s.IsTxOn());
}

// A raw flash write goes out in whole blocks of the link's size: the last block too, completed
// with 0xFF (erased flash), never with bytes read past the caller's buffer.
struct RawCase {
  const char* name;
  int carrier;
  int length;
  int block;
};
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

const RawCase kRawCases[] = {
    {"Usb100", CON_USB, 100, 32},
    {"Tcp1000", CON_TCPIP, 1000, 256},
    {"Rs485_1000", CON_RS485, 1000, 256},
    {"TcpWholeBlocks", CON_TCPIP, 512, 256},
};

class RawFlashWrite : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawFlashWrite, EveryBlockIsWholeAndTheLastIsPaddedWithErasedBytes) {
  const RawCase& c = GetParam();
  OpsSession o;
  // Flash that is not erased: the padding must be written, not found.
  o.dev.device.SetFlash(kDataBase, sim::Bytes(0x1000, 0x00));
  ASSERT_TRUE(o.Open(c.carrier));
  // Exactly the image's bytes on the heap: a read past them shows under AddressSanitizer.
  const sim::Bytes bytes = Pattern(static_cast<size_t>(c.length));
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  ASSERT_TRUE(o.s.TxFlashFile(c.length, HexText(kDataBase), exact.get())) << o.s.GetLastError();
  const int count = (c.length + c.block - 1) / c.block;
  const auto writes = o.Requests(0x10);
  ASSERT_EQ(writes.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(U32At(writes[i], 0), kDataBase + static_cast<uint32_t>(c.block * i)) << "block " << i;
    EXPECT_EQ(writes[i].size(), 4u + static_cast<size_t>(c.block)) << "block " << i;
  }
  const size_t written = static_cast<size_t>(count * c.block);
  sim::Bytes want = bytes;
  want.resize(written, 0xFF);
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase, written), want);
  EXPECT_EQ(o.dev.device.ReadFlash(kDataBase + static_cast<uint32_t>(written), 1), sim::Bytes{0x00});
  EXPECT_EQ(o.ui.Last("ProgressBegin")->value, count);
  EXPECT_FALSE(o.s.IsTxOn());
}

INSTANTIATE_TEST_SUITE_P(Links, RawFlashWrite, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
