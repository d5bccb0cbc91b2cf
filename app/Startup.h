// The program's start-up: working folder, language table, session controller, main window, the
// GUI seam, the login and the command line. The application object calls it from OnInit; the
// GUI tests call it inside their own application object.
#pragma once

#include <wx/arrstr.h>

class MyFrame;
class WxUiServices;

struct StartUpOptions {
  // Folder of "config.xml" and "site.cfg"; empty: the working folder (the program's folder).
  // Tests use their own.
  wxString configFolder;
};

// Runs the start-up with the program's arguments (args[0] the program itself). Returns the main
// window, or null when the login refused the user (the window is then closing and the command
// line was not acted on) or when an unusable "site.cfg" stopped the start before any window.
MyFrame* StartUp(const wxArrayString& args, const StartUpOptions& options = StartUpOptions());

// The GUI seam the start-up installed (one for the whole run).
WxUiServices& ProgramUi();
