// The program's entry point: the toolkit's entry, with the application object that runs the
// start-up.
#include <wx/app.h>

#include "app/Startup.h"

class MyApp : public wxApp {
 public:
  bool OnInit() override {
    StartUp(argv.GetArguments());
    return true;
  }
};

wxIMPLEMENT_APP(MyApp);
