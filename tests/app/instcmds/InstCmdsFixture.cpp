/*
 * Starts the program against a temporary folder and a simulated device, then drives it through
 * menu commands whose questions are answered in advance. SetUp serves the device and writes the
 * settings, and Start must follow before any other helper, since it fills in the window, session
 * and scripted answers they use. Commands run synchronously, so each answer or file is queued
 * before the command that asks for it. Helpers report success from the resulting state of the
 * window, session or disk.
 */
#include "InstCmdsFixture.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "app/DemoDevice.h"
#include "app/Startup.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "model/DevProfile.h"
#include "model/Model.h"
#include "model/ProfileKey.h"

int ExpectNewModel::OnInvoked(ModelDlg* dlg) const {
  DadesPanel* p = dlg->GetPanel();
  if (p == nullptr) {
    ADD_FAILURE() << "the dialog has no panel";
    return wxID_CANCEL;
  }
  p->GetInstalName()->ChangeValue(name_);
  // Append returns the new item's index, so a model missing from the list can be selected and its
  // load failure tested.
  if (!model_.empty()) p->GetModelChoice()->SetSelection(p->GetModelChoice()->Append(model_));
  // Returning a code from here bypasses the OK button's handler, so the panel is applied
  // explicitly; other results leave the caller's data alone.
  if (result_ == wxID_OK) p->ApplyValues();
  return result_;
}

void InstCmdsTest::SetUp() {
  port_ = ServeDemoDevice(device_, commands_);
  ASSERT_GT(port_, 0);
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), ShippedConfig("false")));
}

void InstCmdsTest::TearDown() {
  ui_.reset();
  CloseMainWindows();
  // Stopped last, so a window still online closes while its device is there.
  device_.Stop();
}

MyFrame* InstCmdsTest::Start(const std::vector<std::string>& args) {
  wxArrayString a;
  a.Add("pelmora");
  for (const std::string& s : args) a.Add(wxString::FromUTF8(s));
  frame_ = StartUp(a, StartUpOptions{wxString::FromUTF8(dir_.path())});
  if (!frame_) return nullptr;
  session_ = frame_->Getpelmora();
  // Created only after StartUp has returned, so it does not record calls made during startup.
  ui_ = std::make_unique<ScriptedUi>();
  return frame_;
}

void InstCmdsTest::Command(int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame_);
  frame_->ProcessWindowEvent(event);
}

bool InstCmdsTest::NewInstallation(const wxString& name) {
  wxTEST_DIALOG(Command(idMenuNew), ExpectNewModel(name));
  return frame_->IsInstOberta();
}

bool InstCmdsTest::SaveAs(const std::string& path) {
  ui_->QueueFile(wxString::FromUTF8(path));
  Command(idMenuSaveAs);
  return TempDir::Exists(path) && session_->profile.GetFileName() == path;
}

bool InstCmdsTest::ConnectNow() {
  std::string none;
  // Pending panel edits are applied first; applied later, they could overwrite the connection set
  // on the next line.
  frame_->GetWorkPanel()->ApplyValues();
  EXPECT_TRUE(session_->SetConnectionParams(2, 0, none, false, false, "127.0.0.1", port_, none, 0));
  ui_->QueueAnswer(UiServices::ANSWER_YES);  // the connected device's identity
  Command(idToolConnectar);
  return frame_->IsOnline() && session_->IsOnline();
}

void InstCmdsTest::EditAKey() {
  CProfileKey* key = session_->profile.GetControlPanel()->GetpKey(0);
  ASSERT_NE(key, nullptr);
  // Picks a value that differs from the current one: "1" becomes "2" and anything else becomes
  // "1", so the edit is a real change.
  std::string value = key->GetStringVal() == "1" ? "2" : "1";
  key->SetStringVal(value);
  ASSERT_TRUE(session_->isToSaveProfile());
}

std::vector<wxString> InstCmdsTest::Recent() const {
  std::vector<wxString> out;
  for (int i = 0; i < 4; ++i) {
    wxString p = session_->config.GetLast(i);
    // Empty slots are skipped, so the result holds just the listed files, newest first, and may be
    // shorter than four.
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

DadesPanel* InstCmdsTest::DataPanel() const {
  return dynamic_cast<DadesPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_DADES));
}
