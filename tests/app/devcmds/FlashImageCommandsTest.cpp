// Raw flash images between the device and "*.flh" files, and the parameter memory copies.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "DevCmdsFixture.h"
#include "link/ProtocolQLAP.h"

namespace {

// Flash bytes that differ from their neighbours and from erased flash.
sim::Bytes Pattern(size_t n, int seed) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) ^ (i >> 8));
  return b;
}

std::string AsString(const sim::Bytes& b) { return std::string(b.begin(), b.end()); }

// Requests of one frame type the device received since `from`.
int CountType(const sim::SimDevice& device, uint8_t type, size_t from = 0) {
  std::vector<sim::Frame> frames = device.Received();
  int n = 0;
  for (size_t i = from; i < frames.size(); ++i)
    if (frames[i].head.Type() == type) ++n;
  return n;
}

constexpr uint8_t kFlashRead = 0x30;
constexpr uint8_t kFlashWrite = 0x10;

TEST_F(DevCmdsTest, ReadFlashOfTheProposedAddressAndLengthGivesAFileEqualToTheDevicesMemory) {
  device_.SetFlash(0x1000, Pattern(0x4000, 5));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  const std::string file = dir_.file("image.flh");
  ui_->QueueText("2000");
  ui_->QueueText("4096");
  ui_->QueueFile(wxString::FromUTF8(file));
  Command(idMenuRxFlash);

  ASSERT_EQ(ui_->proposals.size(), 2u);
  EXPECT_EQ(ui_->proposals[0], "2000");
  EXPECT_EQ(ui_->proposals[1], "4096");
  const ScriptedUi::Call* choose = ui_->Last("ChooseFile");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->title, Text("MSG_DLG_TIT_SAVEFLASH"));
  EXPECT_EQ(choose->value, 1) << "a save dialog";
  EXPECT_EQ(ui_->Count("Inform"), 0);
  const std::string written = TempDir::Read(file);
  ASSERT_EQ(written.size(), 4096u);
  EXPECT_EQ(written, AsString(device_.ReadFlash(0x2000, 4096)));
}

TEST_F(DevCmdsTest, ReadFlashLengthsOutsideOneRequestAreRefusedOrIgnoredWithoutARequest) {
  device_.SetFlash(0x0000, Pattern(0x20000, 1));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  struct Case {
    const char* length;
    bool box;  // refused with a box, else silently nothing
  } cases[] = {{"65536", true}, {"70000", true}, {"99999999999999999999", true}, {"0", false}, {"-1", false}};
  for (const Case& c : cases) {
    const size_t frames = device_.Received().size();
    const int informs = ui_->Count("Inform");
    ui_->QueueText("0");
    ui_->QueueText(c.length);
    Command(idMenuRxFlash);
    EXPECT_EQ(CountType(device_, kFlashRead, frames), 0) << c.length;
    EXPECT_EQ(ui_->Count("ChooseFile"), 0) << c.length;
    EXPECT_EQ(ui_->Count("Inform") - informs, c.box ? 1 : 0) << c.length;
    if (c.box) {
      EXPECT_EQ(ui_->Last("Inform")->text, Text("MSG_ERROR_FLASH_LEN")) << c.length;
    }
  }
  // The largest length one request carries still reads.
  const std::string file = dir_.file("big.flh");
  ui_->QueueText("0");
  ui_->QueueText("65535");
  ui_->QueueFile(wxString::FromUTF8(file));
  Command(idMenuRxFlash);
  EXPECT_EQ(TempDir::Read(file), AsString(device_.ReadFlash(0, 65535)));
}

TEST_F(DevCmdsTest, ReadFlashThatCannotBeWrittenIsReportedAndAShortReadWritesNothing) {
  device_.SetFlash(0x2000, Pattern(0x1000, 9));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();

  // A folder that does not exist.
  const std::string missing = dir_.file("no-such-folder/image.flh");
  ui_->QueueText("2000");
  ui_->QueueText("4096");
  ui_->QueueFile(wxString::FromUTF8(missing));
  Command(idMenuRxFlash);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text.StartsWith(Text("MSG_ERROR_FILE_WRITE"))) << box->text;
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));

  // The device holds fewer bytes than asked for: no file, the time-out box.
  const int chooses = ui_->Count("ChooseFile");
  ui_->QueueText("2000");
  ui_->QueueText("8192");
  Command(idMenuRxFlash);
  EXPECT_EQ(ui_->Count("ChooseFile"), chooses);
  EXPECT_EQ(ui_->Last("Inform")->text, Text("MSG_ERROR_TIMEOUT"));
}

TEST_F(DevCmdsTest, WriteFlashFileProposesTheNamesAddressAndSendsFourBlocks) {
  device_.SetFlash(0x8000, sim::Bytes(0x800, 0xFF));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  session_->privLevel = 4;  // writing flash needs more than the installer's level
  // The folder's name holds "add" too: only the file's name counts.
  const std::string folder = dir_.file("address1234");
  ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(folder)));
  const std::string file = folder + "/fw_add8000.flh";
  const sim::Bytes image = Pattern(1000, 3);
  ASSERT_TRUE(TempDir::Write(file, AsString(image)));

  const size_t frames = device_.Received().size();
  ui_->QueueFile(wxString::FromUTF8(file));
  ui_->QueueText("8000");
  Command(idMenuTxFlash);

  ASSERT_EQ(ui_->proposals.size(), 1u);
  EXPECT_EQ(ui_->proposals[0], "8000");
  EXPECT_EQ(ui_->Count("Inform"), 0) << (ui_->Last("Inform") ? ui_->Last("Inform")->text : wxString());
  EXPECT_EQ(CountType(device_, kFlashWrite, frames), 4);
  EXPECT_EQ(device_.ReadFlash(0x8000, 1000), image);
}

TEST_F(DevCmdsTest, WriteFlashCancelledAtTheAddressOrFromAnUnreadableFileSendsNothing) {
  device_.SetFlash(0x8000, sim::Bytes(0x800, 0xFF));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  const std::string file = dir_.file("image.flh");
  ASSERT_TRUE(TempDir::Write(file, AsString(Pattern(300, 4))));
  const size_t frames = device_.Received().size();

  ui_->QueueFile(wxString::FromUTF8(file));
  ui_->QueueTextCancel();
  Command(idMenuTxFlash);
  EXPECT_EQ(ui_->proposals.back(), "") << "no \"add\" in the name: nothing proposed";

  ui_->QueueFile(wxString::FromUTF8(dir_.file("missing.flh")));
  Command(idMenuTxFlash);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text.StartsWith(Text("MSG_ERROR_FILE_READ"))) << box->text;

  EXPECT_EQ(CountType(device_, kFlashWrite, frames), 0);
  EXPECT_EQ(device_.ReadFlash(0x8000, 0x800), sim::Bytes(0x800, 0xFF));
}

// A typed address is 1 to 8 hex digits, "0x" allowed: the image goes where the user meant, or
// nowhere, with a word.
TEST_F(DevCmdsTest, WriteFlashTakesOnlyATrueHexAddress) {
  device_.SetFlash(0, sim::Bytes(0x100000, 0xFF));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  session_->privLevel = 4;  // writing flash needs more than the installer's level
  const std::string file = dir_.file("image.flh");
  const sim::Bytes image = Pattern(300, 6);
  ASSERT_TRUE(TempDir::Write(file, AsString(image)));
  struct Case {
    const char* typed;
    long at;     // where the image lands; -1: nothing is written
    bool error;  // the address is refused with a message
  };
  const Case cases[] = {{"0x8000", 0x8000, false}, {"8000h", -1, true},     {"80000", 0x80000, false},
                        {"", -1, false},           {"123456789", -1, true}, {" 0X1000 ", 0x1000, false},
                        {"0x", -1, true},          {"-100", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const size_t frames = device_.Received().size();
    const int informs = ui_->Count("Inform");
    ui_->QueueFile(wxString::FromUTF8(file));
    ui_->QueueText(c.typed);
    Command(idMenuTxFlash);
    if (c.at >= 0) {
      EXPECT_EQ(device_.ReadFlash(static_cast<uint32_t>(c.at), image.size()), image);
      EXPECT_EQ(ui_->Count("Inform"), informs);
      device_.SetFlash(0, sim::Bytes(0x100000, 0xFF));
    } else {
      EXPECT_EQ(CountType(device_, kFlashWrite, frames), 0) << "nothing is sent";
      EXPECT_EQ(device_.ReadFlash(0, 0x100000), sim::Bytes(0x100000, 0xFF));
      EXPECT_EQ(ui_->Count("Inform"), informs + (c.error ? 1 : 0));
      if (c.error) {
        EXPECT_EQ(ui_->Last("Inform")->text, Text("MSG_ERROR_ADDRESS") + c.typed);
      }
    }
  }
  // Reading flash takes its address the same way; an empty one reads from 0.
  const size_t frames = device_.Received().size();
  ui_->QueueText("0x12345678h");
  ui_->QueueText("16");
  Command(idMenuRxFlash);
  EXPECT_EQ(CountType(device_, kFlashRead, frames), 0);
  EXPECT_EQ(ui_->Last("Inform")->text, Text("MSG_ERROR_ADDRESS") + "0x12345678h");
}

TEST(FlashAddressProposal, FourCharactersAfterAddInTheFileName) {
  struct Case {
    const char* path;
    const char* proposal;
  } cases[] = {{"/tmp/x/fw_add8000.flh", "8000"}, {"/tmp/address/image.flh", ""}, {"/tmp/add2000", "2000"},
               {"/tmp/a/add12.flh", "12.f"},       {"/tmp/a/add", ""},              {"/tmp/a/plain.flh", ""},
               {"/tmp/x/add1_add2.flh", "1_ad"}};
  for (const Case& c : cases) EXPECT_EQ(MyFrame::FlashAddressProposal(c.path), c.proposal) << c.path;
}

TEST_F(DevCmdsTest, ParameterMemoryCopiesSendTheirOrderAndShowTheErrorWhenNotAcknowledged) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  struct Case {
    int tool;
    const char* question;
    uint8_t order;
  } cases[] = {{idToolEepReset, "MSG_DLG_ASK_COPYFLASHEEP", 29}, {idToolFlash, "MSG_DLG_ASK_COPYEEPFLASH", 28}};
  for (const Case& c : cases) {
    // No: nothing is sent.
    size_t orders = commands_.Orders().size();
    ui_->QueueAnswer(UiServices::ANSWER_NO);
    Command(c.tool);
    EXPECT_EQ(commands_.Orders().size(), orders);
    ASSERT_NE(ui_->Last("Ask"), nullptr);
    EXPECT_EQ(ui_->Last("Ask")->text, Text(c.question));
    EXPECT_EQ(ui_->Last("Ask")->title, Text("MSG_DLG_TIT_RESET"));

    // Yes, acknowledged: the order, no box.
    const int informs = ui_->Count("Inform");
    ui_->QueueAnswer(UiServices::ANSWER_YES);
    Command(c.tool);
    ASSERT_EQ(commands_.Orders().size(), orders + 1);
    EXPECT_EQ(commands_.Orders().back().at(1), c.order);
    EXPECT_EQ(ui_->Count("Inform"), informs);

    // Yes, refused every time: the error box.
    device_.NakNext(3);
    ui_->QueueAnswer(UiServices::ANSWER_YES);
    Command(c.tool);
    const ScriptedUi::Call* box = ui_->Last("Inform");
    ASSERT_EQ(ui_->Count("Inform"), informs + 1) << c.question;
    EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
    EXPECT_FALSE(box->text.empty());
  }
}

// With the device's number unknown an order goes to every device and nobody acknowledges it: a
// copy is never taken as done on that basis. The number is learnt from a small read first; a
// silent line fails the copy with its reason and sends no order.
TEST_F(DevCmdsTest, ParameterMemoryCopiesToADeviceWhoseNumberIsUnknownLearnItFirst) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  const std::string wireSN = session_->engine->GetSN();
  struct Case {
    const char* name;
    int tool;
    uint8_t order;
    bool silent;
  } cases[] = {{"SilentLine", idToolEepReset, 29, true}, {"AnsweringDevice", idToolFlash, 28, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_->engine->SetSN("FFFFFFFF");
    session_->devSN = "FFFFFFFF";
    device_.SetSilent(c.silent);
    const size_t orders = commands_.Orders().size();
    const size_t frames = device_.Received().size();
    const int informs = ui_->Count("Inform");
    ui_->QueueAnswer(UiServices::ANSWER_YES);
    Command(c.tool);
    if (c.silent) {
      ASSERT_EQ(ui_->Count("Inform"), informs + 1);
      EXPECT_EQ(ui_->Last("Inform")->title, Text("MSG_DLG_TIT_ERROR"));
      EXPECT_EQ(ui_->Last("Inform")->text, "no device answered");
      EXPECT_EQ(commands_.Orders().size(), orders);
      const std::vector<sim::Frame> got = device_.Received();
      // An order is a command frame (0x60) whose payload begins with 0x00.
      for (size_t i = frames; i < got.size(); ++i)
        EXPECT_FALSE(got[i].head.Type() == 0x60 && !got[i].payload.empty() && got[i].payload[0] == 0x00)
            << "an order went out";
    } else {
      EXPECT_EQ(ui_->Count("Inform"), informs) << ui_->Last("Inform")->text;
      ASSERT_EQ(commands_.Orders().size(), orders + 1);
      EXPECT_EQ(commands_.Orders().back().at(1), c.order);
      EXPECT_EQ(session_->engine->GetSN(), wireSN);
    }
    device_.SetSilent(false);
    EXPECT_FALSE(session_->IsExchangeRunning());
    EXPECT_FALSE(session_->IsTxOn());
    EXPECT_TRUE(frame_->IsOnline());
  }
}

}  // namespace
