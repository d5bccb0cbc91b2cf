// main() of the GUI test suites: GoogleTest runs inside a running wx main loop, as the program's
// windows do. Listing the tests (CTest's discovery) needs no display.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A failed wx assertion fails the test that triggered it instead of opening a dialog.
void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
  const std::string where = file.utf8_string();
  ADD_FAILURE_AT(where.c_str(), line)
      << "wx assertion \"" << cond.utf8_string() << "\" failed in " << func.utf8_string()
      << "(): " << msg.utf8_string();
}

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override {
    // No wxApp::OnInit: GoogleTest has taken its own arguments and nothing else is parsed.
    wxSetAssertHandler(FailTestOnAssert);
    // Messages go to stderr (the test log), never to a modal log window.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    // Tests create and destroy top-level windows; the last one closing must not end the loop.
    SetExitOnFrameDelete(false);
    CallAfter([this] {
      result_ = RUN_ALL_TESTS();
      ExitMainLoop();
    });
    return true;
  }

  int OnRun() override {
    wxApp::OnRun();
    return result_;
  }

 private:
  int result_ = 1;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run\n");
    return 1;
  }
  return wxEntry(argc, argv);
}
