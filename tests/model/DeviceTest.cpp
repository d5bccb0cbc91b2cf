// Device identity: the hardware record, its texts and the firmware file check.
#include "model/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The bytes run as model code, version major and minor, firmware day, month and year, hardware id,
// flash code, boot major and minor, then boot day, month and year. Versions hold one decimal digit
// per nibble, so 0x02 0x30 reads as 2.30, while dates are plain numbers.
const unsigned char kAlder4[13] = {0x40, 0x02, 0x30, 29, 10, 20, 0x01, 0x16, 0x02, 0x21, 3, 5, 21};

// Uses EXPECT because the function returns a value, and the ASSERT macros work only in functions
// returning void. A failed Construct is reported, and the test goes on with the device as it is.
CDevice Make(const unsigned char* bytes, int n) {
  CDevice d;
  EXPECT_TRUE(d.Construct(bytes, n));
  return d;
}

// Takes the version as nibble digits: minor 0x30 gives "30", whereas a decimal 30 would be byte
// 0x1E. The other ten bytes stay those of kAlder4.
CDevice AtVersion(unsigned char major, unsigned char minor, unsigned char code = 0x40) {
  unsigned char rec[13];
  std::copy(kAlder4, kAlder4 + 13, rec);
  rec[0] = code;
  rec[1] = major;
  rec[2] = minor;
  return Make(rec, 13);
}

TEST(Device, FullRecordTexts) {
  CDevice d = Make(kAlder4, 13);
  TDevInf inf = d.GetDevInf();
  EXPECT_EQ(inf.model, "Alder4");
  EXPECT_EQ(inf.version, "2.30");
  EXPECT_EQ(inf.fwDate, "29/10/20");
  EXPECT_EQ(inf.hardId, "01");
  EXPECT_EQ(inf.flashId, "16");
  EXPECT_EQ(inf.bootVersion, "2.21");
  EXPECT_EQ(inf.bootDate, "3/5/21");
  EXPECT_EQ(d.GetVersionFW(), "230");
  EXPECT_EQ(d.GetIntVersionFW(), 230);
  EXPECT_EQ(d.GetBootVersionFW(), "221");
  EXPECT_EQ(d.GetIntBootVersionFW(), 221);
  // The number is year, month and day, two digits each, so later dates compare greater: 29/10/20
  // gives 201029, and 3/5/21 gives 210503 with its zeros filled in.
  EXPECT_EQ(d.GetIntDateFW(), 201029);
  EXPECT_EQ(d.GetIntBootDateFW(), 210503);
  EXPECT_EQ(d.GetEventQueueSize(), 0x1F000);  // 0x16 = 22
  EXPECT_EQ(d.GetUpdFwAddress(), 0x380000);
  EXPECT_EQ(d.GetDevRev(), "FW:2.30 29/10/20 B:01 F:16");
}

TEST(Device, ShortRecordCopiesOnlyWhatArrivedAndTakesBootDefaults) {
  // 12 bytes in a buffer of exactly 12: the 13th is never read.
  std::vector<unsigned char> twelve(kAlder4, kAlder4 + 12);
  CDevice d = Make(twelve.data(), 12);
  // Bytes 8 to 11 did arrive and hold 2.21 and 3/5, but without the year byte the whole boot part
  // falls back to 2.20 and 1/1/19.
  EXPECT_EQ(d.GetBootVersion(), "2.20");
  EXPECT_EQ(d.GetDevInf().bootDate, "1/1/19");
  EXPECT_EQ(d.GetVersion(), "2.30");

  // 3 bytes: the date, ids and flash code that did not arrive are 0.
  std::vector<unsigned char> three(kAlder4, kAlder4 + 3);
  CDevice s = Make(three.data(), 3);
  EXPECT_EQ(s.GetId(), "Alder4");
  EXPECT_EQ(s.GetVersion(), "2.30");
  EXPECT_EQ(s.GetFwDate(), "0/0/0");
  EXPECT_EQ(s.GetDevInf().hardId, "00");
  EXPECT_EQ(s.GetBootVersion(), "2.20");

  // A null pointer is accepted together with length 0 and leaves a record of zeros, hence version
  // 0.00.
  CDevice none = Make(nullptr, 0);
  EXPECT_EQ(none.GetVersion(), "0.00");
  EXPECT_EQ(none.GetId(), "Alder4") << "code 0 has no row";
}

TEST(Device, BootBytesFFTakeDefaults) {
  unsigned char rec[13];
  std::copy(kAlder4, kAlder4 + 13, rec);
  // Either boot version byte at 0xFF is enough to replace both the boot version and the boot date.
  // This case spoils the minor byte; the one further down restores it and spoils the major.
  rec[9] = 0xFF;
  CDevice d = Make(rec, 13);
  EXPECT_EQ(d.GetBootVersion(), "2.20");
  EXPECT_EQ(d.GetDevInf().bootDate, "1/1/19");
  rec[9] = 0x21;
  rec[8] = 0xFF;
  EXPECT_EQ(Make(rec, 13).GetBootVersion(), "2.20");

  _TOrselHard hard;
  // The bytes are copied straight over the struct, so its fields must lie in the order of the raw
  // record without padding. Reading back 2.21 confirms that bytes 8 and 9 land in the right place.
  std::copy(kAlder4, kAlder4 + 13, reinterpret_cast<unsigned char*>(&hard));
  CDevice byValue;
  EXPECT_TRUE(byValue.Construct(hard, 13));
  EXPECT_EQ(byValue.GetBootVersion(), "2.21");
}

TEST(Device, VersionKeepsLeadingZeroOfTheMinor) {
  CDevice d = AtVersion(0x02, 0x05);
  EXPECT_EQ(d.GetVersion(), "2.05");
  // The number comes from major and two-digit minor, 2 * 100 + 5 = 205. Dropping the zero would
  // give 25 and break comparisons with versions such as 2.30.
  EXPECT_EQ(d.GetIntVersionFW(), 205);
}

TEST(Device, ModelTable) {
  struct Row {
    unsigned char code;
    const char* name;
  };
  // The last three codes check the fallback: a code that names no model takes the same name as
  // 0x40.
  const Row rows[] = {{0x30, "Cedar"},   {0x31, "Cedar4B"},  {0x40, "Alder4"},  {0x41, "Alder4B"},
                      {0x42, "Birch4"},  {0x43, "AlderX"},   {0x44, "Alder425"}, {0x45, "AlderB25"},
                      {0x50, "Rowan"},   {0x51, "Rowan4B"},  {0x60, "Larch"},   {0x61, "Hazel"},
                      {0x70, "Alder5"},  {0x71, "Alder5C"},  {0x72, "Birch5"},  {0x80, "Maple4B"},
                      {0x99, "Alder4"},  {0x00, "Alder4"},   {0xFF, "Alder4"}};
  // The code is converted to int so that a failure prints a number instead of a raw character.
  for (const auto& r : rows) EXPECT_EQ(CDevice::GetPanelDescr(r.code), r.name) << int(r.code);
}

TEST(Device, FlashSizeTable) {
  struct Row {
    unsigned char code;
    int queue, address;
  };
  // Codes 20 to 25 have their own sizes. The two last rows, 0 and 26, lie outside that range and
  // take the values of code 21.
  const Row rows[] = {{20, 0x9000, 0xC0000},     {21, 0xF000, 0x180000},    {22, 0x1F000, 0x380000},
                      {23, 0x37000, 0x700000},   {24, 0x4F000, 0xF00000},   {25, 0x9F000, 0x1F00000},
                      {0, 0xF000, 0x180000},     {26, 0xF000, 0x180000}};
  for (const auto& r : rows) {
    unsigned char rec[13];
    std::copy(kAlder4, kAlder4 + 13, rec);
    rec[7] = r.code;
    CDevice d = Make(rec, 13);
    EXPECT_EQ(d.GetEventQueueSize(), r.queue) << int(r.code);
    EXPECT_EQ(d.GetUpdFwAddress(), r.address) << int(r.code);
  }
}

TEST(Device, DevInfoLines) {
  const std::string info = Make(kAlder4, 13).GetDevInfo();
  EXPECT_EQ(info,
            "Device   : Alder4\rsoft ver : 2.30\rsoft date: 29/10/20\rhard id  : 01\rflash id : 16\r"
            "boot ver : 2.21\rboot date: 3/5/21\n");
  // Seven lines are parted by six bare carriage returns, and the only newline closes the text.
  EXPECT_EQ(std::count(info.begin(), info.end(), '\r'), 6);
  EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 1);
  EXPECT_EQ(info.back(), '\n');
}

TEST(Device, CheckFirmwareFile) {
  struct Row {
    unsigned char major, minor, code;
    const char* file;
    bool ok;
    const char* message;  // expected message on refusal
  };
  // The rows around 2.05 and 2.06 pin a boundary: 2.06 accepts a V0210 file, while 2.05 refuses it
  // but still accepts V0205. Code 0x70 also shows that a device can accept files named for other
  // models.
  const Row rows[] = {
      {0x02, 0x30, 0x40, "Alder4_V0240", true, ""},
      {0x02, 0x30, 0x40, "Alder4_V0250", false, "Version compatibility ERROR!"},
      {0x02, 0x30, 0x40, "Alder5_V0240", false, "Device ERROR!"},
      {0x02, 0x20, 0x40, "Alder4_V0210", true, ""},
      {0x02, 0x10, 0x40, "Alder4_V0230", false, "Version compatibility ERROR!"},
      {0x02, 0x06, 0x40, "Alder4_V0210", true, ""},
      {0x02, 0x05, 0x40, "Alder4_V0210", false, "Version compatibility ERROR!"},
      {0x02, 0x05, 0x40, "Alder4_V0205", true, ""},
      {0x02, 0x30, 0x40, "Alder4_V0999_2301.bin", true, ""},  // 230 anywhere in the name
      {0x02, 0x30, 0x40, "Alder4.bin", false, "Version compatibility ERROR!"},  // no V0
      {0x02, 0x30, 0x70, "Birch_V0230", true, ""},
      {0x02, 0x30, 0x70, "AlderX_V0230", true, ""},
      {0x02, 0x30, 0x70, "alder5_V0230", false, "Device ERROR!"},  // case matters
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    CDevice d = AtVersion(r.major, r.minor, r.code);
    std::string message;
    EXPECT_EQ(d.CheckFirmwareFile(r.file, message), r.ok);
    // The text is compared only after a refusal, so the test sets no rule for its content on
    // success.
    if (!r.ok) {
      EXPECT_EQ(message, r.message);
    }
  }
}

}  // namespace
