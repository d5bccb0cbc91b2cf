// The program's command line: an installation file to open, then optionally the host and port of a
// device to connect to by TCP. An argument that starts with '-' is an option, never a file name:
// "-h" and "--help" ask for the usage, any other option is refused with it.
//
// A relative file name is taken from the folder the user started the program in; the start-up
// reads that folder before it moves into the program's own folder.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

struct CommandLine {
  enum Action { kRun, kHelp, kRefuse };
  Action action = kRun;
  wxString file;     // absolute; empty without one
  wxString host;     // both empty unless a host and a port were given
  wxString port;
  wxString refused;  // the option that was refused (kRefuse)

  bool Connects() const { return !file.empty() && !host.empty() && !port.empty(); }
};

// Reads the arguments (args[0] the program itself). `startFolder` is the folder relative file
// names are taken from.
CommandLine ParseCommandLine(const wxArrayString& args, const wxString& startFolder);

// The usage text (several lines, ending with a line break).
wxString CommandLineUsage();
