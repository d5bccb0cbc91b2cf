// Where the main window meets the installation and link commands of the start-up and the close:
// opening the command line's file and connecting to its host, the save question, and the tree
// selection. (The menu's and toolbar's commands build on the same calls.)
#include "app/MainFrame.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "core/FileName.h"
#include "core/Language.h"
#include "session/Pelmora.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.c_str(), s.size()); }

}  // namespace

void MyFrame::ErrorBox() {
  wxMessageBox(pelmora_ ? FromLatin1(pelmora_->GetLastError()) : wxString(), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"),
               wxOK | wxCENTRE, this);
}

bool MyFrame::OpenProfile(std::string& path) {
  if (!pelmora_) return false;
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->OpenProfile(path);
  }
  if (!ok) ErrorBox();
  SetInstOberta(ok);
  if (!ok) return false;
  const wxString name = FileNameText(path);
  pelmora_->config.AddLast(name);
  MakeFileInstal(GetMenuBar()->GetMenu(0));
  fileTitle_ = wxFileName(name).GetName();
  // The item below the root shows its panel (the selection event has the controller build it).
  wxTreeItemId root = tree_->GetRootItem();
  wxTreeItemIdValue cookie;
  wxTreeItemId first = root.IsOk() ? tree_->GetFirstChild(root, cookie) : wxTreeItemId();
  if (first.IsOk()) {
    if (tree_->GetSelection() == first)
      SelectNode(first);
    else
      tree_->SelectItem(first);
  }
  workPanel_->FlushLayout();
  Layout();
  panelHost_->Layout();
  SetTitleBar();
  return true;
}

bool MyFrame::OpenAtStart(const wxString& path) {
  std::string file = FileNameBytes(path);
  return OpenProfile(file);
}

bool MyFrame::SaveInstallation() {
  // Without a file name the installation needs Save as, which asks for one.
  if (!pelmora_ || pelmora_->profile.GetFileName().empty()) return false;
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->SaveProfile();
  }
  if (!ok) {
    ErrorBox();
    return false;
  }
  wxMessageBox(lang_->GetAppMiss("MSG_DLG_INST_SAVED"), lang_->GetAppMiss("MSG_DLG_TIT_INFO"), wxOK | wxCENTRE, this);
  pelmora_->config.AddLast(FileNameText(pelmora_->profile.GetFileName()));
  MakeFileInstal(GetMenuBar()->GetMenu(0));
  return true;
}

bool MyFrame::AskSaveProfile() {
  if (!pelmora_ || !pelmora_->isToSaveProfile()) return true;
  wxMessageDialog ask(this, lang_->GetAppMiss("MSG_DLG_ASK_SAVENOW"), lang_->GetAppMiss("MSG_DLG_TIT_SAVE"),
                      wxYES_NO | wxCANCEL | wxICON_QUESTION);
  switch (ask.ShowModal()) {
    case wxID_YES:
      // A save that did not happen keeps the window: closing now would drop the changes.
      SaveInstallation();
      return !pelmora_->isToSaveProfile();
    case wxID_NO:
      return true;
    default:
      return false;
  }
}

bool MyFrame::ConnectAtStart(const std::string& host, int port) {
  if (!pelmora_) return false;
  std::string none;
  // The installation-data panel may be shown: it must not later put back the file's link settings.
  workPanel_->ApplyValues();
  const bool set = pelmora_->SetConnectionParams(2, 0, none, false, false, host, port, none, 0);
  workPanel_->UpdateValues();
  if (!set) return false;
  return pelmora_->Connect();
}

void MyFrame::SelectNode(const wxTreeItemId& item) {
  if (pelmora_) pelmora_->SelectGroup(CTreeView::Wrap(item));
}
