// The main window's installation commands: New (with the new-model dialog), Open (file chooser,
// the four recent files, or the cloud device browser for a cloud account), Save, Save as, Close,
// the question whether to save a changed installation, and the renaming of a model; also opening
// the command line's file and connecting to its host at start-up, and the tree selection.
//
// Each command is a thin layer over one session-controller operation; it keeps the window's
// enabling, recent files and title in step. Questions, message boxes and file choosers go through
// the GUI seam (core/UiServices.h). File names are taken as the chooser gives them and handed to
// the controller in the file system's encoding; the recent-file list keeps them as text.
//
// A command that closes or replaces the installation asks about unsaved changes first; a save
// that does not happen (cancelled or failed) ends the command with everything kept: the
// installation, its changes and the link.
#include "app/MainFrame.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/MainIds.h"
#include "app/ModelDlg.h"
#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "core/FileName.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "gateways/CloudDialog.h"
#include "model/Data.h"
#include "model/Latin1.h"
#include "model/Model.h"
#include "session/Pelmora.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.c_str(), s.size()); }

// Installation files, whatever the case of their extension.
const wxString kInstalWildcard = "Installations (*.qvi)|*.[qQ][vV][iI]";

}  // namespace

void MyFrame::BindInstallCommands() {
  Bind(wxEVT_MENU, &MyFrame::OnOpenMnu, this, idMenuOpen);
  Bind(wxEVT_MENU, &MyFrame::OnOpen, this, idToolOpen);
  Bind(wxEVT_MENU, &MyFrame::OnOpenRecent0, this, idMenuUltims[0]);
  Bind(wxEVT_MENU, &MyFrame::OnOpenRecent1, this, idMenuUltims[1]);
  Bind(wxEVT_MENU, &MyFrame::OnOpenRecent2, this, idMenuUltims[2]);
  Bind(wxEVT_MENU, &MyFrame::OnOpenRecent3, this, idMenuUltims[3]);
  Bind(wxEVT_MENU, &MyFrame::OnNew, this, idMenuNew);
  Bind(wxEVT_MENU, &MyFrame::OnNew, this, idToolNew);
  Bind(wxEVT_MENU, &MyFrame::OnSave, this, idMenuSave);
  Bind(wxEVT_MENU, &MyFrame::OnSave, this, idToolSave);
  Bind(wxEVT_MENU, &MyFrame::OnSaveAs, this, idMenuSaveAs);
  Bind(wxEVT_MENU, &MyFrame::OnSaveAs, this, idToolSaveAs);
  Bind(wxEVT_MENU, &MyFrame::OnClose, this, idMenuClose);
  Bind(wxEVT_MENU, &MyFrame::OnClose, this, idToolClose);
  Bind(wxEVT_MENU, &MyFrame::OnChangeModelName, this, idMenuChangeModelName);
}

void MyFrame::ErrorBox() {
  Ui().Inform(pelmora_ ? FromLatin1(pelmora_->GetLastError()) : wxString(), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
}

void MyFrame::OnOpenMnu(wxCommandEvent&) { Open(-2); }
void MyFrame::OnOpen(wxCommandEvent&) { Open(-1); }
void MyFrame::OnOpenRecent0(wxCommandEvent&) { Open(0); }
void MyFrame::OnOpenRecent1(wxCommandEvent&) { Open(1); }
void MyFrame::OnOpenRecent2(wxCommandEvent&) { Open(2); }
void MyFrame::OnOpenRecent3(wxCommandEvent&) { Open(3); }

bool MyFrame::LeaveInstallation() {
  if (!pelmora_ || pelmora_->RefuseWhileExchange()) return false;
  if (!AskSaveProfile()) return false;
  if (online_) {
    {
      Cpelmora::ExchangeMark busy(*pelmora_);
      DisconnectSession();
    }
    SetOnline(false);
    SetTitleBar();
  }
  return true;
}

void MyFrame::Open(int which) {
  if (!LeaveInstallation()) return;
  if (which >= 0 && which < kRecentFiles) {
    const wxString path = pelmora_->config.GetLast(which);
    if (path.empty()) return;
    std::string file = FileNameBytes(path);
    OpenProfile(file);
    return;
  }
  if (which == -1 && pelmora_->fromLogin) {
    OpenFromCloud();
    return;
  }
  wxString path;
  if (!Ui().ChooseFile(lang_->GetAppMiss("MSG_DLG_TIT_OPEN"), kInstalWildcard, false, path)) return;
  std::string file = FileNameBytes(path);
  OpenProfile(file);
}

void MyFrame::OpenFromCloud() {
  CConfig& cfg = pelmora_->config;
  wxString firmware, record;
  int result;
  {
    CloudDialog dlg(this, -1);
    dlg.SetCertFolder(pelmora_->certFolder);
    dlg.SetParams(cfg.GetSysUser(), cfg.GetSysPass(), cfg.GetDeviceCount(), cfg.GetSessionServer(),
                  cfg.GetCloudRequestPort(), &firmware);
    result = dlg.ShowModal();
    record = dlg.GetJSONDev();
  }
  if (result != wxID_OK) return;
  pelmora_->GetLastError().clear();
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->OpenProfileCloud(record, firmware);
  }
  SetInstOberta(ok);
  if (!ok) {
    // A record that does not parse was shown by the controller; any other failure is told here.
    if (!pelmora_->GetLastError().empty()) ErrorBox();
    return;
  }
  MakeFileInstal(GetMenuBar()->GetMenu(0));
  ShowFirstNode();
}

void MyFrame::ShowFirstNode() {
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
  ShowFirstNode();
  return true;
}

bool MyFrame::OpenAtStart(const wxString& path) {
  std::string file = FileNameBytes(path);
  return OpenProfile(file);
}

void MyFrame::OnNew(wxCommandEvent&) {
  if (!LeaveInstallation()) return;
  wxString model, version;
  CData data;
  int result;
  {
    ModelDlg dlg(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, &model, &version, lang_, &data);
    result = dlg.ShowModal();
  }
  if (result != wxID_OK) return;
  pelmora_->SelectGroup();
  if (pelmora_->NewInstal(model, version, &data)) {
    Ui().Inform(lang_->GetAppMiss("MSG_DLG_INST_CREATE"), lang_->GetAppMiss("MSG_DLG_TIT_INFO"));
    SetInstOberta(true);
    fileTitle_ = model + " " + version;
  } else {
    Ui().Inform(lang_->GetAppMiss("MSG_ERROR_INST_CREATE") + FromLatin1(pelmora_->GetLastError()),
                lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
    SetInstOberta(false);
  }
  SetTitleBar();
}

void MyFrame::OnSave(wxCommandEvent&) {
  if (!pelmora_ || pelmora_->RefuseWhileExchange()) return;
  SaveInstallation();
}

void MyFrame::OnSaveAs(wxCommandEvent&) {
  if (!pelmora_ || pelmora_->RefuseWhileExchange()) return;
  SaveInstallationAs();
}

void MyFrame::AfterSave() {
  Ui().Inform(lang_->GetAppMiss("MSG_DLG_INST_SAVED"), lang_->GetAppMiss("MSG_DLG_TIT_INFO"));
  const std::string& file = pelmora_->profile.GetFileName();
  if (!file.empty()) {
    pelmora_->config.AddLast(FileNameText(file));
    MakeFileInstal(GetMenuBar()->GetMenu(0));
  }
  if (online_) {
    // The device clock follows the PC's at every save.
    Cpelmora::ExchangeMark busy(*pelmora_);
    pelmora_->SendDateTime(nullptr);
  }
  SetTitleBar();
}

bool MyFrame::SaveInstallation() {
  if (!pelmora_) return false;
  // Without a file name (and without a cloud account to upload to) the installation needs one.
  if (pelmora_->profile.GetFileName().empty() && !pelmora_->fromLogin) return SaveInstallationAs();
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->SaveProfile();
  }
  if (!ok) {
    ErrorBox();
    return false;
  }
  AfterSave();
  return true;
}

wxString MyFrame::InstallationFileName(const wxString& chosen) {
  // The open chooser lists "*.qvi" files only (in any case): an installation saved under
  // another name would be hidden from it. Another extension stays part of the name
  // ("site.bak" gives "site.bak.qvi"): replacing it could give the name of the very file the
  // user meant to keep apart ("site.qvi").
  const wxString name = wxFileName(chosen).GetFullName();
  if (name.length() > 4 && name.Lower().EndsWith(".qvi")) return chosen;
  return chosen + (chosen.EndsWith(".") ? "qvi" : ".qvi");
}

bool MyFrame::SaveInstallationAs() {
  if (!pelmora_) return false;
  // The chooser asks before the file it gives is replaced; a name it gave without the extension
  // is another file, asked about here.
  wxString path;
  if (!Ui().ChooseFile(lang_->GetAppMiss("MSG_DLG_TIT_SAVEAS"), kInstalWildcard, true, path) || path.empty())
    return false;
  const wxString chosen = path;
  path = InstallationFileName(chosen);
  if (path != chosen && wxFileExists(path) &&
      Ui().Ask(lang_->GetAppMiss("MSG_DLG_ASK_REPLACE") + "\n" + path, lang_->GetAppMiss("MSG_DLG_TIT_SAVEAS"),
               false) != UiServices::ANSWER_YES)
    return false;
  std::string file = FileNameBytes(path);
  bool ok = !file.empty();
  if (ok) {
    wxBusyCursor wait;
    ok = pelmora_->SaveProfile(file);
  } else {
    pelmora_->GetLastError() = model::ToLatin1(lang_->GetAppMiss("MSG_ERROR_WRITE_FILE") + path);
  }
  if (!ok) {
    ErrorBox();
    return false;
  }
  fileTitle_ = wxFileName(path).GetName();
  AfterSave();
  return true;
}

bool MyFrame::AskSaveProfile() {
  if (!pelmora_) return true;
  // What the shown panel holds counts: edits not yet stored in the installation are changes too.
  workPanel_->ApplyValues();
  if (!pelmora_->isToSaveProfile()) return true;
  switch (Ui().Ask(lang_->GetAppMiss("MSG_DLG_ASK_SAVENOW"), lang_->GetAppMiss("MSG_DLG_TIT_SAVE"), true)) {
    case UiServices::ANSWER_YES:
      // A save that did not happen ends the command: closing now would drop the changes.
      return SaveInstallation();
    case UiServices::ANSWER_NO:
      return true;
    default:
      return false;
  }
}

void MyFrame::OnClose(wxCommandEvent&) {
  if (!LeaveInstallation()) return;
  pelmora_->CloseProfile();
  SetInstOberta(false);
  SetTitle("pelmora");
}

void MyFrame::OnChangeModelName(wxCommandEvent&) {
  if (!pelmora_) return;
  const wxTreeItemId item = tree_->GetSelection();
  if (!item.IsOk()) return;
  CModel* model = pelmora_->GetModelSelec(CTreeView::Wrap(item));
  if (!model) return;
  wxString name = FromLatin1(model->GetDescr());
  if (!Ui().PromptText(lang_->GetAppMiss("MSG_DLG_ASK_MODELNAME"), lang_->GetAppMiss("MSG_DLG_TIT_MODELNAME"), name) ||
      name.empty())
    return;
  model->SetDescr(name);
  tree_->SetItemText(item, name);
}

bool MyFrame::ConnectAtStart(const std::string& host, int port) {
  if (!pelmora_) return false;
  std::string none;
  // What the shown panel holds is stored first; the new link then shows in it.
  workPanel_->ApplyValues();
  if (!pelmora_->SetConnectionParams(2, 0, none, false, false, host, port, none, 0)) return false;
  return pelmora_->Connect();
}

void MyFrame::SelectNode(const wxTreeItemId& item) {
  if (pelmora_) pelmora_->SelectGroup(CTreeView::Wrap(item));
}
