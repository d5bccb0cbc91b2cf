// A flash image that is not firmware goes to the log in hex when it is checked: the pane shows
// exactly what logging it digit by digit shows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "OpsFixture.h"
#include "model/FlashFile.h"

namespace {

class PaneText : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const LogLine& l : lines) text += std::string(l.Text().utf8_str()) + "\n";
  }
  void RemoveFront(size_t) override { text += "<trim>\n"; }
  std::string text;
};

TEST(FlashLog, TheImageInHexIsLoggedAsDigitByDigit) {
  OpsSession o;
  ASSERT_TRUE(o.Open(CON_TCPIP, 5));
  TempDir dir;
  // Two whole sectors and a part of a third, so that the pieces of the log meet inside lines.
  const sim::Bytes image = Pattern(10000, 31, 7);
  const std::string path = dir.file("sound.wav");
  ASSERT_TRUE(TempDir::Write(path, std::string(image.begin(), image.end())));
  CFlashFileGr group;
  group.SetId("Sounds");
  auto* slot = new CFlashFile;
  slot->SetFileExt("wav");
  slot->SetLon(16);
  slot->SetAddress("100000");
  slot->setFileName(path);
  group.Addfilef(slot);
  ASSERT_EQ(slot->GetBytesFile(), 10000);

  const auto when = std::chrono::system_clock::from_time_t(1700000000);
  PaneText shown, expected;
  CLogger reference;
  for (CLogger* l : {&o.s.logger, &reference}) l->SetClock([when] { return when; });
  o.s.logger.SetSink(&shown);
  reference.SetSink(&expected);
  o.s.logger.Flush();
  shown.text.clear();

  ASSERT_TRUE(o.s.CheckFlashFile(&group, slot, false, true)) << o.s.GetLastError();
  o.s.logger.Flush();
  o.s.logger.SetSink(nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : image) {
    reference.MostraChar(kHex[b >> 4]);
    reference.MostraChar(kHex[b & 0x0F]);
  }
  reference.MostraMsg("");  // ends the last partial line, as on the session's pane below
  o.s.logger.SetSink(&shown);
  o.s.logger.MostraMsg("");
  o.s.logger.Flush();
  reference.Flush();
  EXPECT_GT(shown.text.size(), 20000u);
  EXPECT_EQ(shown.text, expected.text);
}

}  // namespace
