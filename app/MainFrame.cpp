#include "app/MainFrame.h"

#include <wx/display.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "app/LogPane.h"
#include "app/MainIds.h"
#include "app/MainRules.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "core/Language.h"
#include "platform/ExeDir.h"

namespace {

MyFrame::LoginFunction& LoginHook() {
  static MyFrame::LoginFunction fn;
  return fn;
}

}  // namespace

void MyFrame::SetLoginFunction(LoginFunction fn) { LoginHook() = std::move(fn); }

bool MyFrame::HasLoginFunction() { return static_cast<bool>(LoginHook()); }

MyFrame::MyFrame(wxFrame* parent, const wxString& title, CLanguage* language, Cpelmora* controller)
    : wxFrame(parent, wxID_ANY, title), lang_(language), helloTimer_(this, idTimerHello) {
  if (lang_) lang_->Load();
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();

  BuildMenus();

  outer_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(600, 400), wxSP_3D);
  inner_ = new wxSplitterWindow(outer_, wxID_ANY, wxDefaultPosition, wxSize(600, 400), wxSP_3D);
  // The initial size is no minimum: the log pane takes its 100 pixels from the upper part.
  inner_->SetMinSize(wxSize(0, 0));
  tree_ = new wxTreeCtrl(inner_, idTree, wxDefaultPosition, wxSize(300, 300),
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
  tree_->SetMinSize(wxSize(0, 0));  // the sash starts at 150 pixels, narrower than the initial size
  panelHost_ = new wxPanel(inner_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
  auto* hostSizer = new wxBoxSizer(wxVERTICAL);
  workPanel_ = new CWorkPanel(panelHost_, controller, wxID_ANY, wxDefaultPosition, wxSize(400, 300),
                              wxVSCROLL | wxSUNKEN_BORDER, "scrolledWindow", lang_);
  hostSizer->Add(workPanel_, 1, wxEXPAND, 0);
  panelHost_->SetSizer(hostSizer);
  logPane_ = new CLogPane(outer_);
  logPane_->Hide();
  inner_->SplitVertically(tree_, panelHost_, 150);
  outer_->Initialize(inner_);
  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  frameSizer->Add(outer_, 1, wxEXPAND | wxALL, 1);

  helloTimer_.Start(20000);

  BuildToolbar();
  SetInstOberta(false);
  SetOnline(false);
  toolbar_->Realize();

  CreateStatusBar(1, wxSTB_DEFAULT_STYLE);

  SetSizer(frameSizer);
  frameSizer->SetSizeHints(this);
  // Without a window manager (a virtual display) maximizing does nothing: take the screen first.
  SetSize(wxGetClientDisplayRect());
  Maximize(true);
  Centre(wxBOTH);

  tree_->AssignImageList(new wxImageList(32, 32, true));
  treeView_ = std::make_unique<CTreeView>(tree_);

  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnXQuit, this);
  closeWait_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (HandlerWaiting()) return;
    closeWait_.Stop();
    Close(true);
  });
  Bind(wxEVT_MENU, &MyFrame::OnLogin, this, idMenuLogin);
  Bind(wxEVT_MENU, &MyFrame::OnQuit, this, idMenuQuit);
  Bind(wxEVT_MENU, &MyFrame::OnQuit, this, idToolQuit);
  Bind(wxEVT_MENU, &MyFrame::OnAbout, this, idMenuAbout);
  Bind(wxEVT_MENU, &MyFrame::OnButtLog, this, idToolLog);
  Bind(wxEVT_TREE_SEL_CHANGING, &MyFrame::OnTreeSelChanging, this, idTree);
  Bind(wxEVT_TREE_SEL_CHANGED, &MyFrame::OnTreeSelection, this, idTree);
  BindDeviceCommands();
  BindInstallCommands();

  Setpelmora(controller);
}

MyFrame::~MyFrame() {
  // (A window destroyed without its close handling: the controller's destructor still says
  // goodbye to the device, without questions.)
  TearDown(false);
  delete pelmora_;
}

void MyFrame::BuildMenus() {
  auto* bar = new wxMenuBar();
  auto* inst = new wxMenu();
  auto* con = new wxMenu();
  con->Append(idMenuConConfig, lang_->GetAppMiss("MSG_MNU_CON_CONFIG"), lang_->GetAppMiss("MSG_MNU_CON_CONFIG_DESCR"));
  con->Append(idMenuConnect, lang_->GetAppMiss("MSG_MNU_CON_CONNECT"), lang_->GetAppMiss("MSG_MNU_CON_CONNECT_DESCR"));
  con->Append(idMenuRxFlash, lang_->GetAppMiss("MSG_MNU_CON_RXFLASH"), lang_->GetAppMiss("MSG_MNU_CON_RXFLASH"));
  con->Append(idMenuTxFlash, lang_->GetAppMiss("MSG_MNU_CON_TXFLASH"), lang_->GetAppMiss("MSG_MNU_CON_TXFLASH"));
  con->Append(idMenuMngPacket, lang_->GetAppMiss("MSG_MNU_CON_MNGPACKET"),
              lang_->GetAppMiss("MSG_MNU_CON_MNGPACKET"));
  con->Append(idMenuLog, "Logging", "Logging");
  auto* help = new wxMenu();
  help->Append(idMenuAbout, lang_->GetAppMiss("MSG_MNU_HELP_ABOUT"), lang_->GetAppMiss("MSG_MNU_HELP_ABOUT"));
  bar->Append(inst, lang_->GetAppMiss("MSG_MNU_INST"));
  bar->Append(con, lang_->GetAppMiss("MSG_MNU_CON"));
  bar->Append(help, lang_->GetAppMiss("MSG_MNU_HELP"));
  SetMenuBar(bar);
  MakeFileInstal(inst);
}

void MyFrame::MakeFileInstal(wxMenu* menu) {
  if (!menu) return;
  if (menu->GetMenuItemCount() == 0) {
    menu->Append(idMenuLogin, "Login", "Login");
    menu->Append(idMenuNew, lang_->GetAppMiss("MSG_MNU_INST_NEW"), lang_->GetAppMiss("MSG_MNU_INST_NEW_DESCR"));
    menu->Append(idMenuOpen, lang_->GetAppMiss("MSG_MNU_INST_OPEN"), lang_->GetAppMiss("MSG_MNU_INST_OPEN_DESCR"));
    menu->Append(idMenuSave, lang_->GetAppMiss("MSG_MNU_INST_SAVE"), lang_->GetAppMiss("MSG_MNU_INST_SAVE_DESCR"));
    menu->Append(idMenuSaveAs, lang_->GetAppMiss("MSG_MNU_INST_SAVEAS"),
                 lang_->GetAppMiss("MSG_MNU_INST_SAVEAS_DESCR"));
    menu->Append(idMenuClose, lang_->GetAppMiss("MSG_MNU_INST_CLOSE"), lang_->GetAppMiss("MSG_MNU_INST_CLOSE_DESCR"));
    menu->Append(idMenuQuit, lang_->GetAppMiss("MSG_MNU_INST_QUIT"), lang_->GetAppMiss("MSG_MNU_INST_QUIT_DESCR"));
    menu->AppendSeparator();
  }
  if (pelmora_) FillRecentFiles(menu, RecentFiles());
}

void MyFrame::FillRecentFiles(wxMenu* menu, const std::vector<wxString>& entries) {
  for (int id : idMenuUltims) {
    if (menu->FindChildItem(id)) menu->Destroy(id);
  }
  std::vector<wxString> shown = RecentFilesShown(entries);
  for (size_t i = 0; i < shown.size(); ++i) {
    // The help line is plain text: it shows the path as it is.
    menu->Append(idMenuUltims[i], RecentFileLabel(static_cast<int>(i), shown[i]),
                 wxString::Format("%d. ", static_cast<int>(i) + 1) + shown[i]);
  }
}

wxBitmap MyFrame::ToolBitmap(const char* file) const {
  wxString path = wxString::FromUTF8(platform::ExecutableDir()) + "/" + file;
  wxImage img;
  if (wxFileExists(path) && img.LoadFile(path, wxBITMAP_TYPE_PNG) && img.IsOk()) {
    if (img.GetWidth() != 32 || img.GetHeight() != 32) img.Rescale(32, 32, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(img);
  }
  // A missing picture leaves an empty square; the tool still works.
  wxImage blank(32, 32);
  blank.SetAlpha();
  memset(blank.GetAlpha(), 0, 32 * 32);
  return wxBitmap(blank);
}

void MyFrame::AddTool(int id, const char* bitmap, const wxString& label, const wxString& help, wxItemKind kind) {
  toolbar_->AddTool(id, label, ToolBitmap(bitmap), wxNullBitmap, kind, label, help);
}

void MyFrame::BuildToolbar() {
  toolbar_ = CreateToolBar(wxTB_DEFAULT_STYLE);
  toolbar_->SetToolBitmapSize(wxSize(32, 32));
  AddTool(idToolNew, "icons/toolbar/filenew.png", lang_->GetAppMiss("MSG_TOOLB_INST_NEW"),
          lang_->GetAppMiss("MSG_MNU_INST_NEW_DESCR"));
  AddTool(idToolOpen, "icons/toolbar/fileopen.png", lang_->GetAppMiss("MSG_TOOLB_INST_OPEN"),
          lang_->GetAppMiss("MSG_MNU_INST_OPEN_DESCR"));
  AddTool(idToolSave, "icons/toolbar/filesave.png", lang_->GetAppMiss("MSG_TOOLB_INST_SAVE"),
          lang_->GetAppMiss("MSG_MNU_INST_SAVE_DESCR"));
  AddTool(idToolSaveAs, "icons/toolbar/filesaveas.png", lang_->GetAppMiss("MSG_TOOLB_INST_SAVEAS"),
          lang_->GetAppMiss("MSG_MNU_INST_SAVEAS_DESCR"));
  AddTool(idToolClose, "icons/toolbar/fileclose.png", lang_->GetAppMiss("MSG_MNU_INST_CLOSE"),
          lang_->GetAppMiss("MSG_MNU_INST_CLOSE_DESCR"));
  toolbar_->AddSeparator();
  AddTool(idToolConfig, "icons/toolbar/configure.png", lang_->GetAppMiss("MSG_MNU_CON_CONFIG"),
          lang_->GetAppMiss("MSG_MNU_CON_CONFIG_DESCR"));
  AddTool(idToolConnectar, "icons/toolbar/connect_creating.png", lang_->GetAppMiss("MSG_MNU_CON_CONNECT"),
          lang_->GetAppMiss("MSG_MNU_CON_CONNECT_DESCR"));
  AddTool(idToolDisconnect, "icons/toolbar/connect_no.png", lang_->GetAppMiss("MSG_MNU_CON_DISCONNECT"),
          lang_->GetAppMiss("MSG_MNU_CON_DISCONNECT_DESCR"));
  AddTool(idToolRebre, "icons/toolbar/download.png", lang_->GetAppMiss("MSG_MNU_CON_RECV"),
          lang_->GetAppMiss("MSG_MNU_CON_RECV_DESCR"));
  AddTool(idToolEnviar, "icons/toolbar/upload.png", lang_->GetAppMiss("MSG_MNU_CON_SEND"),
          lang_->GetAppMiss("MSG_MNU_CON_SEND_DESCR"));
  AddTool(idToolAplicar, "icons/toolbar/rebuild.png", lang_->GetAppMiss("MSG_TOOLB_CON_APPLY"),
          lang_->GetAppMiss("MSG_TOOLB_CON_APPLY_DESCR"));
  AddTool(idToolVerificar, "icons/toolbar/ok.png", lang_->GetAppMiss("MSG_TOOLB_CON_VERIFY"),
          lang_->GetAppMiss("MSG_TOOLB_CON_VERIFY_DESCR"));
  AddTool(idToolReset, "icons/toolbar/undo.png", lang_->GetAppMiss("MSG_TOOLB_CON_RESET"),
          lang_->GetAppMiss("MSG_TOOLB_CON_RESET_DESCR"));
  AddTool(idToolFlash, "icons/toolbar/flash.png", lang_->GetAppMiss("MSG_TOOLB_CON_FLASH"),
          lang_->GetAppMiss("MSG_TOOLB_CON_FLASH_DESCR"));
  AddTool(idToolEepReset, "icons/toolbar/EepReset.png", lang_->GetAppMiss("MSG_TOOLB_CON_EEPRESET"),
          lang_->GetAppMiss("MSG_TOOLB_CON_FLASH2EEP_DESCR"));
  toolbar_->AddSeparator();
  AddTool(idToolLog, "icons/toolbar/kwrite.png", lang_->GetAppMiss("MSG_TOOLB_LOG"),
          lang_->GetAppMiss("MSG_TOOLB_LOG_DESCR"), wxITEM_CHECK);
  AddTool(idToolQuit, "icons/toolbar/exit.png", lang_->GetAppMiss("MSG_TOOLB_QUIT"),
          lang_->GetAppMiss("MSG_MNU_INST_QUIT_DESCR"));
}

void MyFrame::SetCloudTools(bool cloud) {
  if (cloud == cloudTools_) return;
  cloudTools_ = cloud;
  toolbar_->DeleteTool(idToolOpen);
  toolbar_->DeleteTool(idToolSave);
  toolbar_->InsertTool(1, idToolOpen, lang_->GetAppMiss("MSG_TOOLB_INST_OPEN"),
                       ToolBitmap(cloud ? "icons/toolbar/cloud-download.png" : "icons/toolbar/fileopen.png"),
                       wxNullBitmap, wxITEM_NORMAL, lang_->GetAppMiss("MSG_TOOLB_INST_OPEN"),
                       lang_->GetAppMiss("MSG_MNU_INST_OPEN_DESCR"));
  toolbar_->InsertTool(2, idToolSave, lang_->GetAppMiss("MSG_TOOLB_INST_SAVE"),
                       ToolBitmap(cloud ? "icons/toolbar/cloud-upload.png" : "icons/toolbar/filesave.png"),
                       wxNullBitmap, wxITEM_NORMAL, lang_->GetAppMiss("MSG_TOOLB_INST_SAVE"),
                       lang_->GetAppMiss("MSG_MNU_INST_SAVE_DESCR"));
  toolbar_->Realize();
  // The new tools start enabled: the rules decide again.
  ApplyEnabling();
}

void MyFrame::SetInstOberta(bool open) {
  instOberta_ = open;
  ApplyEnabling();
}

void MyFrame::SetOnline(bool online) {
  online_ = online;
  ApplyEnabling();
}

void MyFrame::ApplyEnabling() {
  wxMenuBar* bar = GetMenuBar();
  for (const EnableRow& row : EnablingTable(instOberta_, online_, SessionLevel())) {
    // Under a progress dialog the tools wait; they get their states when it has gone.
    if (row.tool && heldByProgress_) continue;
    if (row.tool) {
      if (toolbar_ && toolbar_->FindById(row.id)) toolbar_->EnableTool(row.id, row.enabled);
    } else if (bar && bar->FindItem(row.id)) {
      bar->Enable(row.id, row.enabled);
    }
  }
}

void MyFrame::SetTitleBar() {
  wxString title = ComposeTitle(fileTitle_, InstalName(), online_, LinkType(), lang_->GetAppMiss("MSG_DLG_CON_CONNECTED"),
                                lang_->GetAppMiss("MSG_DLG_CON_DISCONNECTED"));
  SetTitle(wxGetTranslation(title));
}

void MyFrame::Setpelmora(Cpelmora* controller) {
  pelmora_ = controller;
  ApplyBranding();
  if (GetMenuBar() && GetMenuBar()->GetMenuCount() > 0) MakeFileInstal(GetMenuBar()->GetMenu(0));
}

void MyFrame::ApplyBranding() {
  wxString icon = OemIcon();
  wxLogNull quiet;  // a missing or broken picture keeps the toolkit's icon, without a message box
  if (!icon.empty()) {
    wxImage img;
    if (wxFileExists(icon) && img.LoadFile(icon, wxBITMAP_TYPE_GIF) && img.IsOk()) {
      img.SetMaskColour(0, 0, 0);
      wxIcon ic;
      ic.CopyFromBitmap(wxBitmap(img));
      if (ic.IsOk()) SetIcon(ic);
    }
    return;
  }
  if (wxFileExists("icons/talvanelogo.ico")) {
    wxIcon ic("icons/talvanelogo.ico", wxBITMAP_TYPE_ICO);
    if (ic.IsOk()) SetIcon(ic);
  }
}

void MyFrame::OnAbout(wxCommandEvent&) {
  wxMessageBox(AboutText(), lang_->GetAppMiss("MSG_DLG_TIT_ABOUT"), wxOK | wxCENTRE, this);
}

void MyFrame::ShowLogPane(bool show) {
  if (show) {
    if (!outer_->IsSplit()) outer_->SplitHorizontally(inner_, logPane_, -100);
    logPane_->Show();
  } else {
    if (outer_->IsSplit()) outer_->Unsplit(logPane_);
    logPane_->Hide();
  }
  if (toolbar_ && toolbar_->FindById(idToolLog)) toolbar_->ToggleTool(idToolLog, show);
  Layout();
}

void MyFrame::OnButtLog(wxCommandEvent&) {
  ApplyLogLevel();
  ShowLogPane(toolbar_->GetToolState(idToolLog));
}

void MyFrame::SayBusy() { SetStatusText(lang_->GetAppMiss("MSG_ERROR_AUT_PROCES")); }

void MyFrame::ClearBusy() {
  if (GetStatusBar() && GetStatusBar()->GetStatusText() == lang_->GetAppMiss("MSG_ERROR_AUT_PROCES"))
    SetStatusText(wxString());
}

void MyFrame::OnTreeSelChanging(wxTreeEvent& event) {
  // A device exchange lets the GUI run while it waits; the panel whose handler waits must not be
  // destroyed under it.
  if (ExchangeRunning()) {
    event.Veto();
    SayBusy();
  } else {
    ClearBusy();
  }
}

void MyFrame::OnTreeSelection(wxTreeEvent&) {
  wxTreeItemId item = tree_->GetSelection();
  if (!item.IsOk()) return;
  SelectNode(item);
  workPanel_->FlushLayout();
  Layout();
  panelHost_->Layout();
  SetTitleBar();
}

LoginOutcome MyFrame::RunLogin() {
  if (LoginHook()) return LoginHook()(this);
  return PromptLogin();
}

void MyFrame::NeedLogin() {
  if (LoginWanted()) {
    SetConfigLevel(-1, false);
    LoginOutcome outcome = RunLogin();
    SetConfigLevel(outcome.level, outcome.cloud);
    if (outcome.level < 0) {
      Close(false);
      return;
    }
    SetSessionLevel(outcome.level, outcome.cloud, true);
    if (outcome.cloud) SetCloudTools(true);
  }
  ShowLogPane(true);
}

void MyFrame::OnLogin(wxCommandEvent&) {
  // A new level rebuilds the tree and the panel: not under a handler that waits for the device.
  if (pelmora_ && pelmora_->RefuseWhileExchange()) return;
  int before = SessionLevel();
  LoginOutcome outcome = RunLogin();
  SetConfigLevel(outcome.level, outcome.cloud);
  SetSessionLevel(outcome.level, outcome.cloud, false);
  // The cloud commands follow the account now logged in: a local account gets the file tools.
  SetCloudTools(ConfigLevel() >= 0 && outcome.cloud);
  if (SessionLevel() != before) {
    // What the tree shows and which commands are allowed depend on the level: nodes of the old
    // level must not stay to be used.
    if (pelmora_ && instOberta_) {
      pelmora_->SelectGroup();  // the shown panel's edits reach the installation first
      pelmora_->FillTreeView();
      ShowFirstNode();
    }
    ApplyEnabling();
  }
}

void MyFrame::OnQuit(wxCommandEvent&) { Close(false); }

void MyFrame::OnXQuit(wxCloseEvent& event) {
  // A handler waiting for the device is on the stack: closing now would destroy the controller
  // and the window under it. The window stays, and the status line says why, as for a refused
  // tree click; the user closes again once the operation has ended. A close that cannot be
  // refused is done once the operation has ended.
  if (HandlerWaiting()) {
    if (event.CanVeto()) {
      event.Veto();
      SayBusy();
    } else if (!closeWait_.IsRunning()) {
      closeWait_.Start(kCloseWaitMs);
    }
    return;
  }
  ClearBusy();
  // Without a login in this run there is no close question and no configuration write.
  const bool loggedIn = ConfigLevel() >= 0;
  if (loggedIn && event.CanVeto()) {
    wxMessageDialog ask(this, lang_->GetAppMiss("MSG_DLG_ASK_CLOSE"), lang_->GetAppMiss("MSG_DLG_TIT_CLOSE"),
                        wxYES_NO | wxICON_QUESTION);
    if (ask.ShowModal() != wxID_YES) {
      event.Veto();
      return;
    }
  }
  // The link goes before the save question (with the disconnect's own question): a save while
  // still online would also set the device's clock, a write the user did not ask for at a close.
  // A save that then does not happen keeps the window, offline.
  if (online_) {
    if (pelmora_) {
      Cpelmora::ExchangeMark busy(*pelmora_);
      DisconnectSession();
    }
    SetOnline(false);
    SetTitleBar();
  }
  // Changes to the installation are not dropped without asking, login or not.
  if (!AskSaveProfile() && event.CanVeto()) {
    event.Veto();
    return;
  }
  if (loggedIn) SaveConfig();
  TearDown(true);
  Destroy();
}

void MyFrame::ProgressShown(bool shown) {
  if (shown == heldByProgress_ || tornDown_) return;
  heldByProgress_ = shown;
  if (wxMenuBar* bar = GetMenuBar()) {
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) bar->EnableTop(i, !shown);
  }
  outer_->Enable(!shown);
  if (shown) {
    for (size_t i = 0; i < toolbar_->GetToolsCount(); ++i) {
      const wxToolBarToolBase* tool = toolbar_->GetToolByPos(static_cast<int>(i));
      if (tool && !tool->IsSeparator() && tool->GetId() != idToolQuit) toolbar_->EnableTool(tool->GetId(), false);
    }
    // Last, once nothing else in it can be reached: the dialog disabled the window itself.
    Enable(true);
  } else {
    toolbar_->EnableTool(idToolLog, true);
    ApplyEnabling();
    // The operation the dialog showed has ended (or goes on without a dialog, and says so again
    // at the next refusal).
    if (!ExchangeRunning()) ClearBusy();
  }
}

void MyFrame::TearDown(bool mayAsk) {
  if (tornDown_) return;
  tornDown_ = true;
  helloTimer_.Stop();
  closeWait_.Stop();
  if (online_ && mayAsk) {
    DisconnectSession();
    online_ = false;
  }
  if (logPane_) logPane_->Detach();
  DetachSession();
}
