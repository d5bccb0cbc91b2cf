// The program's entry point: the command line's options are answered before the toolkit starts
// (so that "--help" works without a display), then the toolkit's entry runs the application
// object, whose OnInit runs the start-up.
#include <wx/app.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "core/FileName.h"

namespace {

// The arguments as the system gave them. The toolkit reads them through the locale, which in the
// "C" locale turns "café.qvi" into other characters; a file name must stay the bytes it was.
std::vector<std::string>& RawArguments() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

class MyApp : public wxApp {
 public:
  bool OnInit() override {
    // Options never reach the toolkit (main answers them), so its arguments are the raw ones.
    wxArrayString args;
    for (const std::string& a : RawArguments()) args.Add(FileNameText(a));
    // Without any window (the start was stopped) there is no loop to run.
    return StartUp(args) != nullptr || !wxTopLevelWindows.empty();
  }
};

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

wxArrayString Arguments(int argc, char** argv) {
  wxArrayString args;
  for (int i = 0; i < argc; ++i) {
    wxString a = wxString::FromUTF8(argv[i]);
    if (a.empty()) a = wxString::From8BitData(argv[i]);
    args.Add(a);
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  RawArguments().assign(argv, argv + argc);
  // Only the options matter here: the folder is not needed to tell them apart.
  const CommandLine line = ParseCommandLine(Arguments(argc, argv), wxString("/"));
  if (line.action == CommandLine::kHelp) {
    std::fputs(CommandLineUsage().utf8_str(), stdout);
    return 0;
  }
  if (line.action == CommandLine::kRefuse) {
    std::fprintf(stderr, "pelmora: unknown option %s\n\n", static_cast<const char*>(line.refused.utf8_str()));
    std::fputs(CommandLineUsage().utf8_str(), stderr);
    return 2;
  }
  return wxEntry(argc, argv);
}
