#include "app/Startup.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/weakref.h>

#include "app/CommandLine.h"
#include "app/LogPane.h"
#include "app/MainFrame.h"
#include "app/WxUiServices.h"
#include "core/Config.h"
#include "session/Pelmora.h"
#include "core/Language.h"
#include "core/SiteSettings.h"
#include "core/UiServices.h"
#include "model/Latin1.h"
#include "platform/ExeDir.h"

namespace {
// Said under the faults of an unusable site settings file (the language file is not read yet).
const char kSiteStop[] =
    "The program stops: correct the file, or remove it to have it written again with the "
    "published defaults.";
}  // namespace

WxUiServices& ProgramUi() {
  // Lives until the process ends, as the language table: windows of the run may still use it.
  static WxUiServices* ui = new WxUiServices();
  return *ui;
}

MyFrame* StartUp(const wxArrayString& args, const StartUpOptions& options) {
  // A relative file name on the command line means the folder the user started the program in:
  // read before the working folder changes.
  const CommandLine line = ParseCommandLine(args, wxGetCwd());
  // Every relative path of the program (language file, icons, sounds, configuration) is a file
  // next to the executable.
  platform::ChangeToExecutableDir();
  SetUiServices(&ProgramUi());
  wxString folder = wxString::FromUTF8(platform::ExecutableDir());

  // The site's keys and passwords come first: everything after them enciphers or checks with
  // them. A file that is there and cannot be used stops the start; running on the published
  // defaults instead would go unnoticed.
  const wxString siteFolder = options.configFolder.empty() ? folder : options.configFolder;
  std::string siteError, siteWarning;
  if (!InitSiteSettings(std::string(siteFolder.fn_str()), &siteError, &siteWarning)) {
    Ui().Inform(wxString::FromUTF8(siteError) + "\n\n" + kSiteStop, "Pelmora", UiServices::KIND_ERROR);
    return nullptr;
  }
  if (!siteWarning.empty())
    Ui().Inform(wxString::FromUTF8(siteWarning), "Pelmora", UiServices::KIND_WARNING);

  auto* lang = new CLanguage();  // never deleted: it lives until the process ends

  // The controller reads the settings before the language file: a failure is shown with the
  // untranslated title.
  auto* pelmora = new Cpelmora(lang);
  if (!options.configFolder.empty()) {
    pelmora->config.Clear();
    pelmora->config.SetFolder(options.configFolder);
    if (!pelmora->config.Load())
      Ui().Inform(pelmora->config.GetLastError(), lang->GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
  }
  lang->SetDefLang(pelmora->config.GetLang());

  // The window owns the controller from here on.
  auto* frame = new MyFrame(nullptr, wxGetTranslation("Pelmora"), lang, pelmora);
  frame->Show(true);
  frame->SetTitle("Pelmora");
  ProgramUi().SetParent(frame);

  frame->WireSession();
  pelmora->Init();
  // The log shows Latin-1: a character of the folder beyond it shows as "?", never as nothing.
  pelmora->logger.MostraMsg(model::ToLatin1(folder));

  wxWeakRef<MyFrame> alive(frame);
  frame->NeedLogin();
  if (!alive || wxTheApp->IsScheduledForDestruction(frame)) return nullptr;

  frame->StartFromCommandLine(line);
  return frame;
}
