// The COM-number map and port discovery against a fake sysfs tree in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/SerialPorts.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

namespace {

using filetree::Link;
using filetree::MakeDirs;
using filetree::WriteFile;

// A machine with: a real UART ttyS0 and ttyS3, placeholders ttyS1 (type 0) and ttyS2 (no type),
// an FTDI converter on ttyUSB3 (tty device below the interface), the device's own virtual COM
// port on ttyACM0 (interface directly below the USB device), a second converter on ttyUSB60
// (beyond the numbered range) and the usual virtual consoles.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string r = dir.path();
    const std::string cls = r + "/sys/class/tty/";
    const std::string usb = r + "/sys/devices/pci0000:00/0000:00:14.0/usb1";
    const std::string plat = r + "/sys/devices/platform/serial8250";
    MakeDirs(r + "/sys/bus/platform/drivers/serial8250");

    // All four names get a class entry, the same device link and a /dev node, so the type file is
    // what sets real UARTs apart from placeholders.
    for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) {
      MakeDirs(cls + n);
      Link(plat, cls + n + "/device");
      WriteFile(r + "/dev/" + n, "");
    }
    Link(r + "/sys/bus/platform/drivers/serial8250", plat + "/driver");
    WriteFile(cls + "ttyS0/type", "4\n");
    WriteFile(cls + "ttyS1/type", "0\n");
    WriteFile(cls + "ttyS3/type", "4\n");

    WriteFile(usb + "/1-3/idVendor", "0403\n");
    WriteFile(usb + "/1-3/idProduct", "6001\n");
    WriteFile(usb + "/1-3/product", "FT232R USB UART\n");
    // The device link ends at the tty folder, two levels below the folder with idVendor; for
    // ttyACM0 it ends at the interface, one level below. The ids must be found from both depths.
    MakeDirs(usb + "/1-3/1-3:1.0/ttyUSB3");
    Link(usb + "/1-3/1-3:1.0/ttyUSB3", cls + "ttyUSB3/device");
    WriteFile(r + "/dev/ttyUSB3", "");

    WriteFile(usb + "/1-2/idVendor", "0483\n");
    WriteFile(usb + "/1-2/idProduct", "5740\n");
    WriteFile(usb + "/1-2/product", "Pelmora Virtual COM\n");
    MakeDirs(usb + "/1-2/1-2:1.0");
    Link(usb + "/1-2/1-2:1.0", cls + "ttyACM0/device");
    WriteFile(r + "/dev/ttyACM0", "");

    // Counting on from COM100 would make this COM160, which belongs to ttyACM10. It also has no
    // product file and no /dev node.
    WriteFile(usb + "/1-4/idVendor", "067b\n");
    WriteFile(usb + "/1-4/idProduct", "2303\n");
    MakeDirs(usb + "/1-4/1-4:1.0/ttyUSB60");
    Link(usb + "/1-4/1-4:1.0/ttyUSB60", cls + "ttyUSB60/device");

    // Virtual consoles have a class entry but no device link, and must not be listed.
    for (const char* n : {"tty0", "tty1", "console", "ptmx"}) MakeDirs(cls + n);
    SetSerialRoot(r);
  }
  // The root and the overrides are set through free functions and outlive the fixture object, so
  // they are reset here to keep one test from affecting the next.
  void TearDown() override {
    SetSerialRoot("");
    ClearComPortOverrides();
  }
  TempDir dir;
};

TEST_F(FakeSysfs, ListsRealUartsAndUsbPortsInComOrderWithTheirIds) {
  std::vector<SerialPortInfo> ports = EnumSerialPorts();
  ASSERT_EQ(ports.size(), 4u);

  EXPECT_EQ(ports[0].port, 1);
  EXPECT_EQ(ports[0].portName, "COM1");
  EXPECT_EQ(ports[0].devicePath, dir.path() + "/dev/ttyS0");
  EXPECT_EQ(ports[0].friendlyName, "Serial port");
  EXPECT_EQ(ports[0].hardwareId, "serial8250");
  EXPECT_EQ(ports[0].vendorId, 0u);

  // UART numbers are one above the node's: ttyS3 is COM4.
  EXPECT_EQ(ports[1].portName, "COM4");  // ttyS3; the placeholders ttyS1 and ttyS2 are skipped
  EXPECT_EQ(ports[1].devicePath, dir.path() + "/dev/ttyS3");

  // USB converters start at COM100, so ttyUSB3 is 103; ttyACM0 below starts the next range at 150.
  EXPECT_EQ(ports[2].port, 103);
  EXPECT_EQ(ports[2].friendlyName, "FT232R USB UART");
  EXPECT_EQ(ports[2].hardwareId, "USB\\VID_0403&PID_6001");
  EXPECT_EQ(ports[2].vendorId, 0x0403u);
  EXPECT_EQ(ports[2].productId, 0x6001u);

  EXPECT_EQ(ports[3].port, 150);
  EXPECT_EQ(ports[3].friendlyName, "Pelmora Virtual COM");
  EXPECT_EQ(ports[3].hardwareId, "USB\\VID_0483&PID_5740");
  EXPECT_EQ(ports[3].devicePath, dir.path() + "/dev/ttyACM0");
}

TEST_F(FakeSysfs, ChoiceEntriesAreComNumberDashName) {
  std::vector<std::string> expected = {"COM1 - Serial port", "COM4 - Serial port", "COM103 - FT232R USB UART",
                                       "COM150 - Pelmora Virtual COM"};
  EXPECT_EQ(SerialPortChoices(), expected);
}

// Three ranges: 1 to 99 give ttyS(n-1), 100 to 149 ttyUSB(n-100), 150 to 199 ttyACM(n-150). Other
// numbers give an empty path. The mapping is plain arithmetic: ttyS9 gets a path although the fake
// tree has no such node.
TEST_F(FakeSysfs, ComNumbersMapToNodesByTheDocumentedRanges) {
  const std::string dev = dir.path() + "/dev/";
  struct Case {
    int com;
    std::string node;  // "" = no node
  } cases[] = {
      {1, "ttyS0"},     {2, "ttyS1"},     {10, "ttyS9"},    {99, "ttyS98"},   {100, "ttyUSB0"},
      {149, "ttyUSB49"}, {150, "ttyACM0"}, {199, "ttyACM49"}, {200, ""},        {255, ""},
      {0, ""},          {-3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComPortPath(c.com), c.node.empty() ? std::string() : dev + c.node) << "COM" << c.com;
}

TEST_F(FakeSysfs, IsUSBPortOnlyForPresentUsbNodes) {
  EXPECT_TRUE(IsUSBPort(103));
  EXPECT_TRUE(IsUSBPort(150));
  EXPECT_FALSE(IsUSBPort(1));    // a UART
  EXPECT_FALSE(IsUSBPort(151));  // ttyACM1 is not plugged in
  // COM100 maps to ttyUSB0, which is absent here; a number inside the USB range is not enough.
  EXPECT_FALSE(IsUSBPort(100));
  EXPECT_FALSE(IsUSBPort(0));
}

TEST_F(FakeSysfs, NumbersOfPresentPortsStayWhenAnotherDeviceIsUnplugged) {
  std::vector<SerialPortInfo> before = EnumSerialPorts();
  // Unplug the converter: its sysfs entry and node disappear.
  ASSERT_EQ(::unlink((dir.path() + "/sys/class/tty/ttyUSB3/device").c_str()), 0);
  // rmdir needs an empty folder, so the device link had to go first.
  ASSERT_EQ(::rmdir((dir.path() + "/sys/class/tty/ttyUSB3").c_str()), 0);
  ASSERT_EQ(::unlink((dir.path() + "/dev/ttyUSB3").c_str()), 0);
  std::vector<SerialPortInfo> after = EnumSerialPorts();
  ASSERT_EQ(after.size(), before.size() - 1);
  // The number comes from the node's name and not from its place in the list, so ttyACM0 stays
  // COM150.
  EXPECT_EQ(after.back().port, 150);
  EXPECT_EQ(after.back().friendlyName, "Pelmora Virtual COM");
  EXPECT_FALSE(IsUSBPort(103));
}

TEST_F(FakeSysfs, OverrideBeatsTheMapAndIsListedWhenItsPathExists) {
  const std::string target = dir.file("mydevice");
  ASSERT_TRUE(TempDir::Write(target, ""));
  SetComPortOverride(1, target);   // replaces ttyS0
  SetComPortOverride(7, target);   // a number the map leaves free
  // An override to a path that does not exist is still returned by ComPortPath, but the listing
  // leaves it out.
  SetComPortOverride(8, dir.file("missing"));
  EXPECT_EQ(ComPortPath(1), target);
  EXPECT_EQ(ComPortPath(7), target);
  EXPECT_EQ(ComPortPath(8), dir.file("missing"));

  // Overrides are sorted in by COM number. The target is a plain file with no USB description, so
  // its path serves as the name.
  std::vector<std::string> expected = {"COM1 - " + target, "COM4 - Serial port", "COM7 - " + target,
                                       "COM103 - FT232R USB UART", "COM150 - Pelmora Virtual COM"};
  EXPECT_EQ(SerialPortChoices(), expected);

  // An empty path removes the override and brings the mapped node back.
  SetComPortOverride(1, "");
  EXPECT_EQ(ComPortPath(1), dir.path() + "/dev/ttyS0");
}

TEST_F(FakeSysfs, EnvironmentOverrideAndALinkToAUsbNodeKeepTheUsbDescription) {
  const std::string link = dir.file("by-id-link");
  Link(dir.path() + "/dev/ttyACM0", link);
  // The variable's name ends in the COM number it overrides.
  ASSERT_EQ(::setenv("PELMORA_COM42", link.c_str(), 1), 0);
  EXPECT_EQ(ComPortPath(42), link);
  // COM42 lies in the UART range, so the answer has to come from following the link to ttyACM0.
  EXPECT_TRUE(IsUSBPort(42));
  bool found = false;
  for (const SerialPortInfo& p : EnumSerialPorts()) {
    if (p.port != 42) continue;
    found = true;
    EXPECT_EQ(p.devicePath, link);
    EXPECT_EQ(p.friendlyName, "Pelmora Virtual COM");
    EXPECT_EQ(p.hardwareId, "USB\\VID_0483&PID_5740");
  }
  // Without this flag the loop would pass silently if COM42 were not listed at all.
  EXPECT_TRUE(found);
  // The setting wins over the environment.
  SetComPortOverride(42, dir.file("other"));
  EXPECT_EQ(ComPortPath(42), dir.file("other"));
  ::unsetenv("PELMORA_COM42");
}

TEST(SerialPortsNoSysfs, AMissingTreeListsNothing) {
  TempDir empty;
  SetSerialRoot(empty.path());
  EXPECT_TRUE(EnumSerialPorts().empty());
  EXPECT_TRUE(SerialPortChoices().empty());
  // COM150 still has a mapped path, but nothing exists there under the empty root.
  EXPECT_FALSE(IsUSBPort(150));
  SetSerialRoot("");
}

}  // namespace
