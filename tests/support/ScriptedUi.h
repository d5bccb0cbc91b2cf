// A scripted user interface for tests: installs itself for its lifetime (and restores what was
// installed before), answers questions, prompts and file choices from queues, records everything
// it was asked or shown, and sleeps in virtual time, so a 4-second time-out costs nothing.
//
// A question, prompt or file choice with an empty queue fails the test (and is answered "cancel").
// `onIdle` runs at every Sleep and Yield: it stands for what the GUI would do meanwhile (a peer
// accepting, a user pressing a button).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/UiServices.h"

class ScriptedUi : public UiServices {
 public:
  // One thing the code under test did through the seam.
  struct Call {
    std::string what;  // "ProgressBegin", "ProgressUpdate", "ProgressEnd", "Ask", "Inform",
                       // "PromptText", "ChooseFile", "PlaySound", "StopSound"
    wxString title;
    wxString text;
    int value = 0;     // progress value or maximum; Inform: the kind
    bool cancellable = true;  // ProgressBegin: the dialog has a cancel button (false: a wait)
  };

  ScriptedUi();
  ~ScriptedUi() override;

  // ---- the script ----
  void QueueAnswer(Answer answer) { answers_.push_back(answer); }
  void QueueText(const wxString& value) { texts_.push_back({true, value}); }
  void QueueTextCancel() { texts_.push_back({false, wxString()}); }
  void QueueFile(const wxString& path) { files_.push_back({true, path}); }
  void QueueFileCancel() { files_.push_back({false, wxString()}); }
  // The n-th progress update from now (1 = the next one) reports that the user cancelled.
  void CancelProgressAt(int n) { cancelAt_ = updates_ + n; }
  std::function<void()> onIdle;

  // ---- what happened ----
  std::vector<Call> calls;
  int Count(const std::string& what) const;
  const Call* Last(const std::string& what) const;  // null when never called
  int64_t now = 0;      // the virtual clock in ms
  int64_t sleptMs = 0;  // total virtual sleep
  int yields = 0;

  // ---- UiServices ----
  void ProgressBegin(const wxString& title, const wxString& text, int maximum) override;
  // Recorded as "ProgressBegin" with `cancellable` false; CancelProgressAt does not reach it.
  void ProgressBeginWait(const wxString& title, const wxString& text, int maximum) override;
  bool ProgressUpdate(int value, const wxString& text) override;
  bool ProgressCancelled() override { return cancelled_; }
  void ProgressEnd() override;
  bool ProgressActive() override { return progress_; }
  Answer Ask(const wxString& text, const wxString& title, bool withCancel) override;
  void Inform(const wxString& text, const wxString& title, Kind kind) override;
  bool PromptText(const wxString& text, const wxString& title, wxString& value, bool password) override;
  bool ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) override;
  void PlaySound(const wxString& file) override;
  void StopSound() override;
  void Sleep(int ms) override;
  int64_t Now() override { return now; }
  void Yield() override;

 private:
  struct Reply {
    bool ok;
    wxString value;
  };
  UiServices* previous_;
  std::deque<Answer> answers_;
  std::deque<Reply> texts_;
  std::deque<Reply> files_;
  bool progress_ = false;
  bool waiting_ = false;  // the dialog shown has no cancel button
  bool cancelled_ = false;
  int updates_ = 0;
  int cancelAt_ = -1;
};
