// Where the main window meets the installation and device commands (open, save, connect, tree
// selection). Until those commands are part of the program the window opens, saves and connects
// nothing, and a selected node shows no panel; nothing is lost meanwhile.
#include "app/MainFrame.h"

#include <wx/msgdlg.h>

#include "core/Language.h"

bool MyFrame::SaveInstallation() { return false; }

// No installation can be opened yet, so there is nothing to save.
bool MyFrame::AskSaveProfile() { return true; }

bool MyFrame::ConnectAtStart(const std::string&, int) { return false; }

bool MyFrame::OpenAtStart(const wxString& path) {
  wxMessageBox(path, lang_->GetAppMiss("MSG_DLG_TIT_ERROR"), wxOK | wxCENTRE, this);
  return false;
}

void MyFrame::SelectNode(const wxTreeItemId&) {}
