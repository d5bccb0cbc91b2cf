#include "app/Startup.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/weakref.h>

#include "app/LogPane.h"
#include "app/MainFrame.h"
#include "app/WxUiServices.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "platform/ExeDir.h"

WxUiServices& ProgramUi() {
  // Lives until the process ends, as the language table: windows of the run may still use it.
  static WxUiServices* ui = new WxUiServices();
  return *ui;
}

MyFrame* StartUp(const wxArrayString& args, const StartUpOptions& options) {
  // Every relative path of the program (language file, icons, sounds, configuration) is a file
  // next to the executable.
  platform::ChangeToExecutableDir();
  SetUiServices(&ProgramUi());
  wxString folder = wxString::FromUTF8(platform::ExecutableDir());

  auto* lang = new CLanguage();  // never deleted: it lives until the process ends

  // The settings, read before the language file: a failure is shown with the untranslated title.
  auto config = std::make_unique<CConfig>();
  config->SetLanguage(lang);
  config->SetFolder(options.configFolder);
  if (!config->Load()) Ui().Inform(config->GetLastError(), lang->GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
  lang->SetDefLang(config->GetLang());

  auto* frame = new MyFrame(nullptr, wxGetTranslation("Pelmora"), lang, nullptr);
  frame->SetConfig(std::move(config));
  frame->Show(true);
  frame->SetTitle("Pelmora");

  ProgramUi().SetParent(frame);

  LogLine line;
  line.spans.push_back({folder, LogStyle{}});
  frame->GetLogPane()->AppendLines({line});

  wxWeakRef<MyFrame> alive(frame);
  frame->NeedLogin();
  if (!alive || wxTheApp->IsScheduledForDestruction(frame)) return nullptr;

  frame->StartFromCommandLine(args);
  return frame;
}
