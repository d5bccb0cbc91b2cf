#include "app/WxUiServices.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "panels/FlashChecksumDlg.h"

// The player of one sound. The toolkit tells it when the player has ended (also after a kill);
// it deletes itself then, and its owner, when it still has one, forgets it.
class SoundChild : public wxProcess {
 public:
  explicit SoundChild(WxUiServices* owner) : owner_(owner) {}
  void OnTerminate(int, int) override {
    if (owner_ && owner_->sound_ == this) owner_->sound_ = nullptr;
    delete this;
  }
  WxUiServices* owner_;
  long pid_ = 0;
};

WxUiServices::WxUiServices() = default;

WxUiServices::~WxUiServices() {
  // Going away: no last redraw (it would let the GUI run).
  if (progress_) progress_->Hide();
  progress_.reset();
  wxWindow* host = host_.get();
  if (host && !host->IsBeingDeleted()) {
    if (auto* h = dynamic_cast<ProgressHost*>(host)) h->ProgressShown(false);
  }
  if (sound_) sound_->owner_ = nullptr;
}

wxWindow* WxUiServices::Parent() const {
  wxWindow* p = parent_.get();
  return (p && !p->IsBeingDeleted()) ? p : nullptr;
}

void WxUiServices::ProgressBegin(const wxString& title, const wxString& text, int maximum) {
  Begin(title, text, maximum, true);
}

void WxUiServices::ProgressBeginWait(const wxString& title, const wxString& text, int maximum) {
  Begin(title, text, maximum, false);
}

void WxUiServices::Begin(const wxString& title, const wxString& text, int maximum, bool cancellable) {
  ProgressEnd();
  // The dialog's gauge needs a positive range; values beyond it are clamped (the toolkit asserts).
  maximum_ = std::max(1, maximum);
  value_ = 0;
  text_.clear();
  shownValue_ = 0;
  shownText_ = text;
  redraws_ = 0;
  cancelled_ = false;
  cancellable_ = cancellable;
  wxWindow* parent = Parent();
  // A parent already disabled (a modal dialog runs) stays as it is.
  const bool parentWasEnabled = parent && parent->IsEnabled();
  progress_ = std::make_unique<wxProgressDialog>(
      title, text, maximum_, parent,
      cancellable ? wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME
                  : wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
  redrawnAt_ = Now();
  if (auto* host = parentWasEnabled ? dynamic_cast<ProgressHost*>(parent) : nullptr) {
    host_ = parent;
    host->ProgressShown(true);
  }
}

void WxUiServices::Redraw() {
  // Update with the maximum hides the dialog (auto-hide): a cancellable operation keeps its
  // dialog, and its cancel button, until it ends it itself; a wait ends there.
  int shown = value_;
  if (cancellable_) shown = maximum_ == 1 ? 0 : std::min(value_, maximum_ - 1);
  bool go = text_.empty() ? progress_->Update(shown) : progress_->Update(shown, text_);
  if (!go) cancelled_ = true;
  shownValue_ = value_;
  if (!text_.empty()) shownText_ = text_;
  text_.clear();
  ++redraws_;
  redrawnAt_ = Now();
}

bool WxUiServices::ProgressUpdate(int value, const wxString& text) {
  if (!progress_) return !cancelled_;
  value_ = std::clamp(value, 0, maximum_);
  if (!text.empty()) text_ = text;
  if (Now() - redrawnAt_ >= kProgressRedrawMs) {
    Redraw();
  } else if (progress_->WasCancelled()) {
    cancelled_ = true;
  }
  return !cancelled_;
}

bool WxUiServices::ProgressCancelled() {
  if (progress_ && progress_->WasCancelled()) cancelled_ = true;
  return cancelled_;
}

void WxUiServices::ProgressEnd() {
  if (progress_) {
    // The dialog ends on the count and text the operation reached, not on an earlier redraw's.
    if (!cancelled_ && (value_ != shownValue_ || !text_.empty())) Redraw();
    progress_->Hide();
    progress_.reset();
  }
  // The dialog has given the windows it disabled back; the parent takes back what it kept aside.
  wxWindow* host = host_.get();
  host_ = nullptr;
  if (host && !host->IsBeingDeleted()) {
    if (auto* h = dynamic_cast<ProgressHost*>(host)) h->ProgressShown(false);
  }
}

bool WxUiServices::ProgressActive() { return progress_ != nullptr; }

UiServices::Answer WxUiServices::Ask(const wxString& text, const wxString& title, bool withCancel) {
  long style = (withCancel ? wxYES_NO | wxCANCEL : wxYES_NO) | wxICON_QUESTION | wxCENTRE;
  wxMessageDialog dlg(Parent(), text, title, style);
  switch (dlg.ShowModal()) {
    case wxID_YES:
      return ANSWER_YES;
    case wxID_NO:
      return ANSWER_NO;
    default:
      return ANSWER_CANCEL;
  }
}

void WxUiServices::Inform(const wxString& text, const wxString& title, Kind kind) {
  long icon = kind == KIND_ERROR ? wxICON_ERROR : kind == KIND_WARNING ? wxICON_WARNING : wxICON_INFORMATION;
  wxMessageDialog dlg(Parent(), text, title, wxOK | icon | wxCENTRE);
  dlg.ShowModal();
}

bool WxUiServices::PromptText(const wxString& text, const wxString& title, wxString& value, bool password) {
  if (password) {
    wxPasswordEntryDialog dlg(Parent(), text, title, value);
    if (dlg.ShowModal() != wxID_OK) return false;
    value = dlg.GetValue();
    return true;
  }
  wxTextEntryDialog dlg(Parent(), text, title, value);
  if (dlg.ShowModal() != wxID_OK) return false;
  value = dlg.GetValue();
  return true;
}

bool WxUiServices::ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) {
  wxFileName proposed(path);
  long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  wxFileDialog dlg(Parent(), title, proposed.GetPath(), proposed.GetFullName(),
                   wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard, style);
  if (dlg.ShowModal() != wxID_OK) return false;
  path = dlg.GetPath();
  return true;
}

wxString WxUiServices::FindAudioPlayer() {
  wxString path;
  wxGetEnv("PATH", &path);
  for (const char* name : {"paplay", "aplay"}) {
    for (const wxString& dir : wxSplit(path, ':', '\0')) {
      if (dir.empty()) continue;
      wxFileName f(dir, name);
      if (f.IsFileExecutable()) return f.GetFullPath();
    }
  }
  return wxString();
}

wxArrayString WxUiServices::SoundCommand(const wxString& player, const wxString& file) {
  wxArrayString argv;
  wxFileName f(file);
  f.MakeAbsolute();
  if (player.empty() || !f.FileExists()) return argv;
  argv.Add(player);
  if (wxFileName(player).GetName() == "aplay") argv.Add("-q");
  argv.Add(f.GetFullPath());
  return argv;
}

void WxUiServices::PlaySound(const wxString& file) {
  if (!playerLooked_) {
    player_ = FindAudioPlayer();
    playerLooked_ = true;
  }
  wxArrayString argv = SoundCommand(player_, file);
  if (argv.empty()) return;  // no player or no file: silently nothing, as a PC without speakers
  std::vector<const wchar_t*> args;
  for (const wxString& a : argv) args.push_back(a.wc_str());
  args.push_back(nullptr);
  // Asynchronous: the caller never waits for the sound; the toolkit reaps the child and tells
  // its process object.
  auto* child = new SoundChild(this);
  const long pid = wxExecute(args.data(), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, child);
  if (pid <= 0) {
    delete child;  // never started: nobody will tell it an end
    return;
  }
  child->pid_ = pid;
  // An earlier player still running is left to end by itself; the new one is the one to stop.
  if (sound_) sound_->owner_ = nullptr;
  sound_ = child;
}

void WxUiServices::StopSound() {
  if (!sound_) return;
  // The child object stays until the toolkit has reaped the player (its pid is not reused
  // before that), and then deletes itself.
  wxProcess::Kill(sound_->pid_, wxSIGTERM);
  sound_->owner_ = nullptr;
  sound_ = nullptr;
}

void WxUiServices::Sleep(int ms) {
  // Short slices with the GUI processing its events, so the windows stay painted meanwhile.
  int64_t end = Now() + std::max(0, ms);
  do {
    Yield();
    int64_t left = end - Now();
    if (left <= 0) break;
    wxMilliSleep(static_cast<unsigned long>(std::min<int64_t>(left, 5)));
  } while (Now() < end);
}

int64_t WxUiServices::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WxUiServices::Yield() {
  const int64_t now = Now();
  if (now - yieldedAt_ < kYieldMs) return;
  yieldedAt_ = now;
  if (wxTheApp) wxTheApp->Yield(true);
}

bool WxUiServices::CompareFlash(unsigned int base, const uint16_t* fileSigs, const uint16_t* deviceSigs, int count) {
  count = std::max(count, 0);
  std::vector<unsigned short> file(fileSigs, fileSigs + count), device(deviceSigs, deviceSigs + count);
  FlashChecksumDlg dlg(Parent());
  dlg.ShowData(base, file.data(), device.data(), count);
  return dlg.ShowModal() == wxID_OK;
}
