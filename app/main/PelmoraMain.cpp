// The program's entry point: the toolkit's entry, with the application object that runs the
// start-up.
#include <wx/app.h>
#include <wx/toplevel.h>

#include "app/Startup.h"

class MyApp : public wxApp {
 public:
  bool OnInit() override {
    // Without any window (the start was stopped) there is no loop to run.
    return StartUp(argv.GetArguments()) != nullptr || !wxTopLevelWindows.empty();
  }
};

wxIMPLEMENT_APP(MyApp);
