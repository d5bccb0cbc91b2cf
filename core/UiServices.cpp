/*
 * Keeps one process-wide pointer to the current user interface and falls back to a windowless one
 * while it is null. Callers look it up through Ui(), so a swap shows at the next lookup, not in
 * references already held.
 */
#include "core/UiServices.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>

namespace {

// Used until the application installs its own: no windows, nothing waits for a user.
class HeadlessUi : public UiServices {
 public:
  void ProgressBegin(const wxString&, const wxString&, int) override { active_ = true; }
  bool ProgressUpdate(int, const wxString&) override { return true; }
  bool ProgressCancelled() override { return false; }
  void ProgressEnd() override { active_ = false; }
  bool ProgressActive() override { return active_; }
  Answer Ask(const wxString& text, const wxString&, bool) override {
    wxLogMessage("%s", text);
    return ANSWER_CANCEL;
  }
  void Inform(const wxString& text, const wxString&, Kind) override { wxLogMessage("%s", text); }
  // The caller's default in the string stays untouched.
  bool PromptText(const wxString&, const wxString&, wxString&, bool) override { return false; }
  bool ChooseFile(const wxString&, const wxString&, bool, wxString&) override { return false; }
  void PlaySound(const wxString&) override {}
  void Sleep(int ms) override {
    // Without this test, -1 would become a huge unsigned wait.
    if (ms > 0) wxMilliSleep(static_cast<unsigned long>(ms));
  }
  int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Yield() override {}

 private:
  // A flag, not a count: one ProgressEnd clears it after several begins.
  bool active_ = false;
};

HeadlessUi gHeadless;
std::atomic<UiServices*> gUi{nullptr};

}  // namespace

void SetUiServices(UiServices* ui) { gUi.store(ui); }

UiServices& Ui() {
  // Loaded once, so the null test and the dereference see the same pointer even if SetUiServices
  // runs in between.
  UiServices* ui = gUi.load();
  return ui ? *ui : gHeadless;
}
