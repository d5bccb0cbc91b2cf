// The serial ports present, as a port choice lists them.
#pragma once

#include <vector>

class wxItemContainer;

// Appends one entry per present serial port, "COM<n> - <friendly name>" in ascending COM order
// (platform/SerialPorts.h: SerialPortChoices); the list is not emptied first. Returns the COM
// numbers of the entries appended, in the same order.
std::vector<int> FillSerialPorts(wxItemContainer* list);
