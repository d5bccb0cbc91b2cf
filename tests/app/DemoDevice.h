// What the application test suites that start the whole program share: the simulated device of
// the demo installation's model and version on a loopback TCP port, the shipped settings with the
// login setting of the test's choice, and the clean-up of the main windows a test started.
#pragma once

#include <gtest/gtest.h>

#include <wx/toplevel.h>

#include <string>

#include "app/MainFrame.h"
#include "core/UiServices.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

// Starts a device of the demo model (Alder4, firmware 2.30) that accepts the session; its TCP
// port, 0 when it could not start.
inline int ServeDemoDevice(sim::SimDevice& device, sim::SimCommands& commands) {
  device.SetSerial("0012A3F4");
  device.SetIdentity({0x40, 0x02, 0x30, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19});
  commands.SetEstablishResult(1);
  const int port = device.ListenTcp(0);
  if (port <= 0 || !device.Start()) return 0;
  return port;
}

// The shipped "config.xml" with the login setting replaced ("true" asks for a login at start).
inline std::string ShippedConfig(const std::string& login) {
  std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
  const size_t at = cfg.find("<login>true</login>");
  if (at != std::string::npos) cfg.replace(at, 19, "<login>" + login + "</login>");
  return cfg;
}

// Destroys every main window left open and uninstalls the GUI seam the test installed.
inline void CloseMainWindows() {
  for (wxWindow* w : wxTopLevelWindows)
    if (dynamic_cast<MyFrame*>(w)) w->Destroy();
  guitest::Pump(20);
  SetUiServices(nullptr);
}
