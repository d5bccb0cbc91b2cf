// The command line: what is a file, what is an option, and where a relative file is taken from;
// then the program started on files that open, are missing, unreadable, damaged, or carry
// accented names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

#include "AppTestHelpers.h"
#include "UiExpect.h"
#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "core/FileName.h"
#include "core/UiServices.h"
#include "model/Data.h"
#include "session/Pelmora.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// Builds the argument list as the program would receive it: the first element is the program's own
// name, and UTF-8 source text is decoded so accented names survive.
wxArrayString Args(const std::vector<std::string>& list) {
  wxArrayString a;
  for (const std::string& s : list) a.Add(wxString::FromUTF8(s));
  return a;
}

// One command line and everything the parser must report for it. An empty string means the field
// must come back empty, so each row also checks that nothing extra is filled in.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  CommandLine::Action action;
  const char* file;  // UTF-8
  const char* host;
  const char* port;
  const char* refused;
};

// GoogleTest finds this overload by argument type and prints the row's name in failures instead of
// a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineCases, ReadsFileHostPortAndOptions) {
  const LineCase& c = GetParam();
  // The folder for relative names is passed in, so the result does not depend on where the test
  // process runs.
  const CommandLine line = ParseCommandLine(Args(c.args), "/home/user/sites");
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.file, wxString::FromUTF8(c.file));
  EXPECT_EQ(line.host, wxString::FromUTF8(c.host));
  EXPECT_EQ(line.port, wxString::FromUTF8(c.port));
  EXPECT_EQ(line.refused, wxString::FromUTF8(c.refused));
  // The expectation is derived from the row: only a run with a host connects.
  // "HostWithoutPortIgnored" expects an empty host, so it must not connect even though a host was
  // typed.
  EXPECT_EQ(line.Connects(), line.action == CommandLine::kRun && *c.host != 0);
}

// Relative names are joined to the folder and normalised: "../demo/./demo.qvi" from
// /home/user/sites drops "sites" and the dot, giving /home/user/demo/demo.qvi. Rows for help or a
// refusal expect an empty file even when one was typed, and help wins wherever it stands in the
// line.
const LineCase kLineCases[] = {
    {"NoArguments", {"pelmora"}, CommandLine::kRun, "", "", "", ""},
    {"RelativeFile", {"pelmora", "site.qvi"}, CommandLine::kRun, "/home/user/sites/site.qvi", "", "", ""},
    {"RelativeInFolder", {"pelmora", "../demo/./demo.qvi"}, CommandLine::kRun, "/home/user/demo/demo.qvi", "", "", ""},
    {"AbsoluteFile", {"pelmora", "/srv/a b.qvi"}, CommandLine::kRun, "/srv/a b.qvi", "", "", ""},
    {"AccentedName", {"pelmora", "café.qvi"}, CommandLine::kRun, "/home/user/sites/café.qvi", "", "", ""},
    {"HostAndPort", {"pelmora", "s.qvi", "10.0.0.7", "4000"}, CommandLine::kRun, "/home/user/sites/s.qvi", "10.0.0.7",
     "4000", ""},
    {"HostWithoutPortIgnored", {"pelmora", "s.qvi", "10.0.0.7"}, CommandLine::kRun, "/home/user/sites/s.qvi", "", "", ""},
    {"LongHelp", {"pelmora", "--help"}, CommandLine::kHelp, "", "", "", ""},
    {"ShortHelp", {"pelmora", "-h"}, CommandLine::kHelp, "", "", "", ""},
    {"HelpAfterAFile", {"pelmora", "s.qvi", "--help"}, CommandLine::kHelp, "", "", "", ""},
    {"UnknownOption", {"pelmora", "-x"}, CommandLine::kRefuse, "", "", "", "-x"},
    {"UnknownLongOption", {"pelmora", "--verbose", "s.qvi"}, CommandLine::kRefuse, "", "", "", "--verbose"},
    {"OptionInPlaceOfThePort", {"pelmora", "s.qvi", "h", "-1"}, CommandLine::kRefuse, "", "", "", "-1"},
    {"HelpWinsOverARefusal", {"pelmora", "-x", "-h"}, CommandLine::kHelp, "", "", "", ""},
};

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineCases, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(CommandLineUsage, NamesTheFormAndTheHelpOption) {
  const wxString usage = CommandLineUsage();
  EXPECT_TRUE(usage.StartsWith("Usage: pelmora [INSTALLATION.qvi [HOST PORT]]\n"));
  EXPECT_NE(usage.Find("-h, --help"), wxNOT_FOUND);
}

// ---- the program started on a file ----

std::string ConfigWithoutLogin() {
  std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
  size_t at = cfg.find("<login>true</login>");
  // 19 is the length of the searched element: 7 for the opening tag, 4 for "true", 8 for the
  // closing tag. Text without that element is returned unchanged.
  if (at != std::string::npos) cfg.replace(at, 19, "<login>false</login>");
  return cfg;
}

// Gives each test a folder of its own with settings that ask for no login, so a start does not
// stop at a login box.
class StartOnFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), ConfigWithoutLogin())); }
  void TearDown() override {
    // Destroying a top-level window only queues its deletion, so the list can be walked here; the
    // pump below lets the deletions happen.
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<MyFrame*>(w)) w->Destroy();
    guitest::Pump(20);
    SetUiServices(nullptr);
    // The working folder belongs to the whole process, so a test that changed it would otherwise
    // affect the tests after it.
    wxSetWorkingDirectory(wxString::FromUTF8(startFolder_));
  }
  // Both starts within one test get the same folder, hence the same settings.
  StartUpOptions Options() const { return StartUpOptions{wxString::FromUTF8(dir_.path())}; }

  // A first run of the program saves an installation under `name` (UTF-8) in the test's folder.
  std::string SaveInstallation(const std::string& name) {
    MyFrame* frame = StartUp(Args({"pelmora"}), Options());
    if (!frame) return std::string();
    CData data;
    data.setname("Site A");
    std::string path = dir_.file(name);
    // The result is kept rather than asserted: a fatal assertion cannot be used in a function that
    // returns a value, and the window must be closed on failure too. The caller sees failure as an
    // empty path.
    const bool ok = frame->Getpelmora()->NewInstal("Alder4", "230", &data) && frame->Getpelmora()->SaveProfile(path);
    EXPECT_TRUE(ok) << frame->Getpelmora()->GetLastError();
    // An unforced close takes the normal close handling, and pumping lets the window go before the
    // test starts the program again.
    frame->Close(false);
    guitest::Pump(20);
    return ok ? path : std::string();
  }

  TempDir dir_;
  // Read when the fixture is constructed, before a test body can change folder.
  std::string startFolder_ = std::string(wxGetCwd().fn_str());
};

TEST_F(StartOnFileTest, RelativeAccentedNameFromTheUsersFolderOpensWithTitleAndRecentFile) {
  const std::string path = SaveInstallation("café.qvi");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(TempDir::Exists(path)) << "saved under its own name, not a Latin-1 one";
  // The user starts the program from the folder of the file and names it relatively.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // The file is named relatively, yet the checks below expect the absolute path in the profile,
  // the menu and the settings.
  MyFrame* frame = StartUp(Args({"pelmora", "café.qvi"}), Options());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->IsInstOberta()) << frame->Getpelmora()->GetLastError();
  EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8("café - Site A - ") + Lang(frame, "MSG_DLG_CON_DISCONNECTED") + "Pelmora");
  EXPECT_EQ(frame->Getpelmora()->profile.GetFileName(), path);
  wxMenuItem* recent = frame->GetMenuBar()->GetMenu(0)->FindItem(idMenuUltims1);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->GetItemLabelText(), "1. " + wxString::FromUTF8(path));
  // The settings count from 0 while the menu label counts from 1, so entry 0 is the item "1.".
  EXPECT_EQ(FileNameBytes(frame->Getpelmora()->config.GetLast(0)), path);
}

// A file that cannot be opened says which of the three things went wrong.
struct BadFileCase {
  const char* name;
  const char* key;  // the text the box starts with
  // Prepares the bad file at `path`; `good` is a valid installation to copy from. Doing nothing
  // leaves the file missing.
  void (*make)(const std::string& path, const std::string& good);
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a test class, so only the parameter interface is added.
class BadFileTest : public StartOnFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, BoxSaysWhyAndTheWindowStaysEmpty) {
  const std::string good = SaveInstallation("good.qvi");
  ASSERT_FALSE(good.empty());
  const std::string path = dir_.file("bad.qvi");
  GetParam().make(path, good);
  // Permission bits do not stop root, so the file would open and no box would appear.
  if (std::string(GetParam().name) == "Unreadable" && geteuid() == 0) GTEST_SKIP() << "root reads any file";

  MyFrame* frame = nullptr;
  wxString message;
  // The box is modal and would block the start, so the macro answers it and hands over its text.
  wxTEST_DIALOG(frame = StartUp(Args({"pelmora", path}), Options()), CaptureMessage(&message));
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->IsInstOberta());
  EXPECT_TRUE(message.StartsWith(Lang(frame, GetParam().key) + wxString::FromUTF8(path))) << message;
  EXPECT_EQ(frame->GetTitle(), "Pelmora");
}

const BadFileCase kBadFiles[] = {
    {"Missing", "MSG_ERROR_FILE_NOTFOUND", [](const std::string&, const std::string&) {}},
    {"Unreadable", "MSG_ERROR_FILE_DENIED",
     [](const std::string& path, const std::string& good) {
       // A copy of a valid file, so the permissions are the only thing wrong with it.
       ASSERT_TRUE(TempDir::Write(path, TempDir::Read(good)));
       ASSERT_EQ(chmod(path.c_str(), 0), 0);
     }},
    {"Folder", "MSG_ERROR_READ_FILE",
     [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
    {"Damaged", "MSG_ERROR_INST_DAMAGED",
     [](const std::string& path, const std::string& good) {
       std::string bytes = TempDir::Read(good);
       // XOR with a nonzero value is certain to change the byte, while the length stays the same.
       bytes[bytes.size() / 2] ^= 0x5A;
       ASSERT_TRUE(TempDir::Write(path, bytes));
     }},
    {"CutShort", "MSG_ERROR_INST_DAMAGED",
     [](const std::string& path, const std::string& good) {
       ASSERT_TRUE(TempDir::Write(path, TempDir::Read(good).substr(0, 100)));
     }},
    {"Empty", "MSG_ERROR_INST_DAMAGED",
     [](const std::string& path, const std::string&) { ASSERT_TRUE(TempDir::Write(path, "")); }},
    {"NotAnInstallation", "MSG_ERROR_INST_DAMAGED",
     [](const std::string& path, const std::string&) {
       // Well-formed XML with a different root element, so the content is wrong rather than
       // broken.
       ASSERT_TRUE(TempDir::Write(path, "<?xml version=\"1.0\"?>\r\n<config></config>\r\n"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFileCase>& i) { return std::string(i.param.name); });

}  // namespace
