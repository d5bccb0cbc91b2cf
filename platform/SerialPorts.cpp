/*
 * Translates between COM numbers and device nodes and lists the serial ports that are present. A
 * number resolves through an override set in the process, then a PELMORA_COM environment variable,
 * then the fixed table of ranges. EnumSerialPorts goes the other way: it scans sysfs for known
 * node names, describes each from its attributes, then lays the overrides on top. Paths built from
 * the table start at a settable root, while override paths are used as given. The root and the
 * overrides are shared state behind one mutex, which is released before the file system is
 * touched.
 */
#include "platform/SerialPorts.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// Ranges must not overlap, as lookups in both directions stop at the first match. The table gives
// COM1-99 to ttyS0-98, COM100-149 to ttyUSB0-49 and COM150-199 to ttyACM0-49.
struct NodeRange {
  const char* prefix;  // kernel node name without its index
  int firstCom;        // COM number of index 0
  int count;           // indexes that have a number
  bool usb;
};

// The map documented in the header.
const NodeRange kRanges[] = {
    {"ttyS", 1, 99, false},
    {"ttyUSB", 100, 50, true},
    {"ttyACM", 150, 50, true},
};

// Guards gRoot and gOverrides. It is not recursive, so code that holds it must not call Root or
// Override.
std::mutex gMutex;
std::string gRoot;
std::map<int, std::string> gOverrides;

std::string Root() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRoot;
}

// Index of a node name of the given prefix ("ttyUSB3" -> 3); -1 when it is not one.
int NodeIndex(const std::string& name, const char* prefix) {
  std::string p(prefix);
  if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) return -1;
  int value = 0;
  for (size_t i = p.size(); i < name.size(); ++i) {
    char c = name[i];
    // The limit is tested before the multiplication, so value never passes 1000009 and cannot
    // overflow.
    if (c < '0' || c > '9' || value > 100000) return -1;
    value = value * 10 + (c - '0');
  }
  if (name.size() > p.size() + 1 && name[p.size()] == '0') return -1;  // "ttyS01" is no kernel name
  return value;
}

// The COM number of a kernel node name, 0 when it has none; `usb` tells the kind.
int ComNumberOfNode(const std::string& name, bool* usb) {
  for (const NodeRange& r : kRanges) {
    int k = NodeIndex(name, r.prefix);
    if (k >= 0 && k < r.count) {
      if (usb) *usb = r.usb;
      return r.firstCom + k;
    }
  }
  return 0;
}

std::string NodeOfComNumber(int n, bool* usb) {
  for (const NodeRange& r : kRanges) {
    if (n >= r.firstCom && n < r.firstCom + r.count) {
      if (usb) *usb = r.usb;
      return std::string(r.prefix) + std::to_string(n - r.firstCom);
    }
  }
  return std::string();
}

// A path set in the process wins over the environment. An empty result means no override, so a
// variable set to nothing counts as unset.
std::string Override(int n) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gOverrides.find(n);
    if (it != gOverrides.end()) return it->second;
  }
  std::string var = "PELMORA_COM" + std::to_string(n);
  const char* env = std::getenv(var.c_str());
  return env ? std::string(env) : std::string();
}

// First line of a small sysfs attribute, without its line end; "" when unreadable.
std::string ReadAttr(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::string();
  return buf;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty text, more than eight characters or a character that is no hex digit gives 0. Eight digits
// fill 32 bits, so v cannot overflow. "0403" runs through 0, 4, 64 and 1027.
unsigned HexValue(const std::string& text) {
  if (text.empty() || text.size() > 8) return 0;
  unsigned v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return v;
}

// A real UART: the serial core reports a port type other than 0 (PORT_UNKNOWN).
bool IsRealUart(const std::string& classDir) {
  std::string type = ReadAttr(classDir + "/type");
  return !type.empty() && type != "0";
}

// Fills the USB fields of a port from the USB device above its tty device: the first folder on the
// way up that holds "idVendor". The walk stays inside <root>/sys.
void ReadUsbDetails(const std::string& root, const std::string& classDir, SerialPortInfo& info) {
  std::string dev = RealPath(classDir + "/device");
  std::string sysTop = RealPath(root + "/sys");
  if (dev.empty() || sysTop.empty()) return;
  // Looks at the device folder and at most three parents. For a device at .../1-2/1-2:1.0/ttyUSB0,
  // idVendor turns up two steps above, in 1-2.
  for (int level = 0; level < 4 && dev.size() > sysTop.size() && dev.compare(0, sysTop.size(), sysTop) == 0;
       ++level) {
    if (Exists(dev + "/idVendor")) {
      info.vendorId = HexValue(ReadAttr(dev + "/idVendor"));
      info.productId = HexValue(ReadAttr(dev + "/idProduct"));
      std::string product = ReadAttr(dev + "/product");
      if (!product.empty()) info.friendlyName = product;
      char id[40];
      std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", info.vendorId & 0xFFFF, info.productId & 0xFFFF);
      info.hardwareId = id;
      return;
    }
    dev = dev.substr(0, dev.find_last_of('/'));
  }
}

// Describes a present node; false when it is no usable serial port.
bool Describe(const std::string& root, const std::string& node, int n, bool usb, SerialPortInfo& info) {
  std::string classDir = root + "/sys/class/tty/" + node;
  if (!Exists(classDir)) return false;
  // The kernel can register ttyS nodes with no hardware behind them, so these need the type check;
  // USB nodes appear only with their device.
  if (!usb && !IsRealUart(classDir)) return false;
  info.port = n;
  info.portName = "COM" + std::to_string(n);
  info.devicePath = root + "/dev/" + node;
  info.friendlyName = usb ? "USB serial port" : "Serial port";
  info.hardwareId = BaseName(RealPath(classDir + "/device/driver"));
  if (usb) ReadUsbDetails(root, classDir, info);
  return true;
}

}  // namespace

// Trailing slashes are dropped because callers append "/dev/" or "/sys". A root of "/" becomes
// empty, which stands for the real file system.
void SetSerialRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRoot = root;
  while (!gRoot.empty() && gRoot.back() == '/') gRoot.pop_back();
}

std::string GetSerialRoot() { return Root(); }

// An empty path removes the entry, and the number falls back to the environment, then to the
// table.
void SetComPortOverride(int n, const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (path.empty())
    gOverrides.erase(n);
  else
    gOverrides[n] = path;
}

void ClearComPortOverrides() {
  std::lock_guard<std::mutex> lock(gMutex);
  gOverrides.clear();
}

// Only builds the path; the node need not exist. With an empty root and no override, 103 gives
// /dev/ttyUSB3. Empty when the number is not positive or lies outside the table with no override.
std::string ComPortPath(int n) {
  if (n <= 0) return std::string();
  std::string over = Override(n);
  if (!over.empty()) return over;
  std::string node = NodeOfComNumber(n, nullptr);
  if (node.empty()) return std::string();
  return Root() + "/dev/" + node;
}

std::vector<SerialPortInfo> EnumSerialPorts() {
  std::string root = Root();
  std::map<int, SerialPortInfo> found;

  if (DIR* dir = ::opendir((root + "/sys/class/tty").c_str())) {
    while (struct dirent* e = ::readdir(dir)) {
      std::string node = e->d_name;
      bool usb = false;
      int n = ComNumberOfNode(node, &usb);
      if (n == 0 || !Override(n).empty()) continue;  // an override replaces the node
      SerialPortInfo info;
      if (Describe(root, node, n, usb, info)) found[n] = info;
    }
    ::closedir(dir);
  }

  // Overrides that point at something present.
  std::vector<int> numbers;
  {
    // Only the numbers are copied under the lock, because Override takes it again for each of them
    // below.
    std::lock_guard<std::mutex> lock(gMutex);
    for (const auto& o : gOverrides) numbers.push_back(o.first);
  }
  for (char** env = environ; env && *env; ++env) {
    std::string entry = *env;
    if (entry.compare(0, 11, "PELMORA_COM") != 0) continue;
    size_t eq = entry.find('=');
    // The prefix has 11 characters, so an equals sign at 12 to 15 leaves one to four digits, which
    // atoi can hold. A number that is also in gOverrides comes up twice, but both rounds resolve
    // to the same path.
    if (eq == std::string::npos || eq == 11 || eq > 15) continue;
    std::string digits = entry.substr(11, eq - 11);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    numbers.push_back(std::atoi(digits.c_str()));
  }
  for (int n : numbers) {
    std::string path = Override(n);
    if (n <= 0 || n == 255 || path.empty() || !Exists(path)) continue;
    SerialPortInfo info;
    info.port = n;
    info.portName = "COM" + std::to_string(n);
    info.devicePath = path;
    info.friendlyName = path;
    // A link to a known node (as /dev/serial/by-id/...) keeps that node's description.
    bool usb = false;
    std::string node = BaseName(RealPath(path));
    // Only the descriptive fields come from the node; devicePath stays the override's own path. If
    // Describe refuses the node, the path also remains the friendly name.
    if (ComNumberOfNode(node, &usb) != 0) {
      SerialPortInfo real;
      if (Describe(root, node, n, usb, real)) {
        info.friendlyName = real.friendlyName;
        info.hardwareId = real.hardwareId;
        info.vendorId = real.vendorId;
        info.productId = real.productId;
      }
    }
    found[n] = info;
  }

  // The map holds one entry for each number and keeps them sorted, so the list ascends by COM
  // number.
  std::vector<SerialPortInfo> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

std::vector<std::string> SerialPortChoices() {
  std::vector<std::string> out;
  for (const SerialPortInfo& p : EnumSerialPorts())
    out.push_back(p.friendlyName.empty() ? p.portName : p.portName + " - " + p.friendlyName);
  return out;
}

// Goes by the name of the node after links are resolved, so an override linked to /dev/ttyUSB0
// counts as USB whatever its COM number. A port that is not present gives false.
bool IsUSBPort(int n) {
  std::string path = ComPortPath(n);
  if (path.empty() || !Exists(path)) return false;
  std::string real = RealPath(path);
  std::string node = BaseName(real.empty() ? path : real);
  bool usb = false;
  return ComNumberOfNode(node, &usb) != 0 && usb;
}
