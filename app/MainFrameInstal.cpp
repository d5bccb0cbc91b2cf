// Where the main window meets the installation commands (open, save, tree selection). Until those
// commands are part of the program the window opens and saves nothing, and a selected node shows
// no panel; nothing is lost meanwhile: a save that cannot run keeps the window open.
#include "app/MainFrame.h"

#include <wx/msgdlg.h>

#include "core/Language.h"

bool MyFrame::SaveInstallation() { return false; }

bool MyFrame::OpenAtStart(const wxString& path) {
  wxMessageBox(path, lang_->GetAppMiss("MSG_DLG_TIT_ERROR"), wxOK | wxCENTRE, this);
  return false;
}

void MyFrame::SelectNode(const wxTreeItemId&) {}
