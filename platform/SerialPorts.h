// Serial ports on Linux under the COM numbers that settings, dialogs and the bridges store.
//
// The COM-number map (stable, no state kept on disk):
//   COM1   .. COM99    ttyS0 .. ttyS98        on-board and PCI UARTs: ttyS k is COM(k+1). Only real
//                                             UARTs count: a ttyS node whose sysfs "type" is 0 (or
//                                             missing) is a placeholder the kernel creates for every
//                                             possible 8250 port and is skipped.
//   COM100 .. COM149   ttyUSB0 .. ttyUSB49    USB serial converters: ttyUSB k is COM(100+k)
//   COM150 .. COM199   ttyACM0 .. ttyACM49    USB modems / virtual COM ports: ttyACM k is COM(150+k)
//   COM255             never used: it means "no port" to the callers
// The kernel keeps a USB node's index for as long as the device stays plugged in and gives a new
// device the lowest free index, so a port's number does not change while other devices come and
// go. Nodes beyond these ranges have no number.
//
// Override: a number can be pointed at any path, which wins over the map above, either by the
// environment variable PELMORA_COM<n>=/path (read at each look-up) or by SetComPortOverride (a
// setting of the program). Tests point a COM number at a pseudo-terminal this way.
//
// Discovery reads sysfs (<root>/sys/class/tty) and names device nodes <root>/dev/<node>; the root
// is "" (the real system) unless SetSerialRoot chose a fake tree.
#pragma once

#include <string>
#include <vector>

// One present serial port.
struct SerialPortInfo {
  int port = 0;              // the COM number
  std::string portName;      // "COM" and the number
  std::string friendlyName;  // what the user recognises (USB product text, or "Serial port")
  std::string hardwareId;    // USB ports: "USB\VID_xxxx&PID_xxxx" (upper-case hex); else the driver name
  std::string devicePath;    // the node to open
  unsigned vendorId = 0;     // USB ids, 0 for other ports
  unsigned productId = 0;
};

// Chooses the folder that stands for "/" in discovery ("" restores the real system).
void SetSerialRoot(const std::string& root);
std::string GetSerialRoot();

// Points COM n at a path (an empty path removes the override). Beats the environment variable.
void SetComPortOverride(int n, const std::string& path);
void ClearComPortOverrides();

// The node behind COM n: an override, else the map above; "" when the number maps to nothing.
// The node need not exist.
std::string ComPortPath(int n);

// The present ports, in ascending COM order (overrides whose path exists included).
std::vector<SerialPortInfo> EnumSerialPorts();

// The entries of a port choice: "COM<n> - <friendly name>" per present port ("COM<n>" alone when
// the name is empty), in ascending COM order. FillSerialPorts in the window layer appends these.
std::vector<std::string> SerialPortChoices();

// True when COM n is a present USB serial port (ttyUSB* or ttyACM*, also behind an override).
bool IsUSBPort(int n);
