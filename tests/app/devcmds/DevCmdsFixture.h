// A main window started on a saved demo installation, a simulated device of the installation's
// model listening on TCP, and the scripted GUI seam that answers the commands' questions.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "model/Data.h"
#include "platform/ExeDir.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

// The scripted seam, also keeping the value each prompt proposed.
class ProposalUi : public ScriptedUi {
 public:
  bool PromptText(const wxString& text, const wxString& title, wxString& value, bool password) override {
    proposals.push_back(value);
    return ScriptedUi::PromptText(text, title, value, password);
  }
  std::vector<wxString> proposals;
};

// The first node of the tree for which `pick` holds (depth first), or an invalid id.
inline wxTreeItemId FindNode(wxTreeCtrl* tree, const std::function<bool(const wxTreeItemId&)>& pick) {
  std::function<wxTreeItemId(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) -> wxTreeItemId {
    if (pick(item)) return item;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie)) {
      wxTreeItemId found = walk(c);
      if (found.IsOk()) return found;
    }
    return wxTreeItemId();
  };
  return tree->GetRootItem().IsOk() ? walk(tree->GetRootItem()) : wxTreeItemId();
}

class DevCmdsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program on the demo installation ("Alder4" 2.30), offline, with the TCP settings
  // of the simulated device; the scripted seam is installed from then on.
  MyFrame* Start();
  // Sends the command of a tool or menu item as the toolkit does.
  void Command(int id);
  // The window and the controller online, through the Connect tool.
  bool ConnectNow();
  wxString Text(const char* key) { return frame_->GetLanguage()->GetAppMiss(key); }
  // A TCP port on which nothing listens.
  static int ClosedPort();

  TempDir dir_;
  sim::SimDevice device_;
  sim::SimCommands commands_{device_};
  int port_ = 0;
  MyFrame* frame_ = nullptr;
  Cpelmora* session_ = nullptr;
  std::unique_ptr<ProposalUi> ui_;
};
