// The serial ports present, as a port choice lists them.
#pragma once

class wxItemContainer;

// Appends one entry per present serial port, "COM<n> - <friendly name>" in ascending COM order
// (platform/SerialPorts.h: SerialPortChoices); the list is not emptied first.
void FillSerialPorts(wxItemContainer* list);
