// The program started inside the test (no login), its settings and installation files in a
// temporary folder, the scripted GUI seam answering the commands' questions and file choices, and
// a simulated device of the demo model listening on TCP for the tests that need a link.
#pragma once

#include <gtest/gtest.h>

#include <wx/testing.h>

#include <memory>
#include <string>
#include <vector>

#include "app/DadesPanel.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/ModelDlg.h"
#include "core/Language.h"
#include "session/Pelmora.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

// The new-model dialog, filled in and confirmed as the user would: the installation name, and the
// model item to pick (empty: the one the dialog proposes; another text is added to the list).
class ExpectNewModel : public wxExpectModalBase<ModelDlg, ExpectNewModel> {
 public:
  explicit ExpectNewModel(const wxString& name, const wxString& model = wxString(), int result = wxID_OK)
      : name_(name), model_(model), result_(result) {}

 protected:
  int OnInvoked(ModelDlg* dlg) const override;

 private:
  wxString name_, model_;
  int result_;
};

class InstCmdsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with these arguments after "pelmora"; the scripted seam is installed
  // from then on.
  MyFrame* Start(const std::vector<std::string>& args = {});
  // Sends the command of a tool or menu item as the toolkit does.
  void Command(int id);
  // New, through the new-model dialog, with the demo model; true when an installation is open.
  bool NewInstallation(const wxString& name);
  // Saves the open installation as `path` (a new file; the chooser gives the path).
  bool SaveAs(const std::string& path);
  // The window and the controller online, through the Connect tool, to the simulated device.
  bool ConnectNow();
  // Changes a parameter of the open installation, as an edit in a key row would.
  void EditAKey();
  std::vector<wxString> Recent() const;
  wxString Text(const char* key) { return frame_->GetLanguage()->GetAppMiss(key); }
  // The shown installation-data panel, or null.
  DadesPanel* DataPanel() const;

  TempDir dir_;
  sim::SimDevice device_;
  sim::SimCommands commands_{device_};
  int port_ = 0;
  MyFrame* frame_ = nullptr;
  Cpelmora* session_ = nullptr;
  std::unique_ptr<ScriptedUi> ui_;
};
