/*
 * Turns the argument array into an action and its texts in two passes. Options are judged first,
 * at whatever position they stand, and the file, host and port are read by position only when no
 * option was found.
 */
#include "app/CommandLine.h"

#include <wx/filename.h>

CommandLine ParseCommandLine(const wxArrayString& args, const wxString& startFolder) {
  CommandLine line;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!args[i].StartsWith("-")) continue;
    if (args[i] == "-h" || args[i] == "--help") {
      CommandLine help;
      help.action = CommandLine::kHelp;
      return help;
    }
    // The first unknown option is named; a later help request still wins.
    if (line.action == CommandLine::kRun) {
      line.action = CommandLine::kRefuse;
      line.refused = args[i];
    }
  }
  if (line.action != CommandLine::kRun) return line;

  if (args.size() > 1 && !args[1].empty()) {
    wxFileName name(args[1]);
    if (name.IsRelative()) name.MakeAbsolute(startFolder);
    line.file = name.GetFullPath();
  }
  // A host without a port is ignored.
  if (args.size() > 3) {
    line.host = args[2];
    line.port = args[3];
  }
  return line;
}

wxString CommandLineUsage() {
  return "Usage: pelmora [INSTALLATION.qvi [HOST PORT]]\n"
         "Opens the installation file and, given the host and the TCP port of a device, connects\n"
         "to it. A relative file name is taken from the current folder.\n"
         "\n"
         "Options:\n"
         "  -h, --help   show this help and end\n";
}
