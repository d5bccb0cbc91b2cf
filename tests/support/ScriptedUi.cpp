/*
 * Stands in for the user and the clock. The dialog, progress and sound calls are first recorded in
 * `calls`; questions, prompts and file choices then take the front entry of their own queue, so
 * replies must be queued in the order they will be asked for. Sleep and Yield leave no record
 * there, only counters, and hand control to `onIdle`.
 */
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

// The former services are read before this object replaces them, so nested instances must end in
// reverse order.
ScriptedUi::ScriptedUi() : previous_(&Ui()) { SetUiServices(this); }

ScriptedUi::~ScriptedUi() { SetUiServices(previous_); }

int ScriptedUi::Count(const std::string& what) const {
  int n = 0;
  for (const Call& c : calls)
    if (c.what == what) ++n;
  return n;
}

// The result points into `calls`: the next recorded call may move the vector's storage, so use it
// before the code under test runs on.
const ScriptedUi::Call* ScriptedUi::Last(const std::string& what) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->what == what) return &*it;
  return nullptr;
}

void ScriptedUi::ProgressBegin(const wxString& title, const wxString& text, int maximum) {
  calls.push_back({"ProgressBegin", title, text, maximum});
  progress_ = true;
  waiting_ = false;
  // A cancel ends with its dialog, but `updates_` runs on across dialogs: after 3 updates,
  // CancelProgressAt(2) means update 5, even if a later dialog makes it.
  cancelled_ = false;
}

void ScriptedUi::ProgressBeginWait(const wxString& title, const wxString& text, int maximum) {
  calls.push_back({"ProgressBegin", title, text, maximum, false});
  progress_ = true;
  waiting_ = true;
  cancelled_ = false;
}

bool ScriptedUi::ProgressUpdate(int value, const wxString& text) {
  calls.push_back({"ProgressUpdate", wxString(), text, value});
  ++updates_;
  // An update that falls due during a wait is passed over for good, since the count never equals
  // it again. Once set, the flag makes the following updates return false too, until a new dialog
  // begins.
  if (updates_ == cancelAt_ && !waiting_) cancelled_ = true;
  Yield();
  return !cancelled_;
}

void ScriptedUi::ProgressEnd() {
  calls.push_back({"ProgressEnd", wxString(), wxString(), 0});
  progress_ = false;
}

UiServices::Answer ScriptedUi::Ask(const wxString& text, const wxString& title, bool withCancel) {
  calls.push_back({"Ask", title, text, withCancel ? 1 : 0});
  // The failure does not stop the test, so the code under test still needs an answer to go on
  // with.
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text.ToStdString();
    return ANSWER_CANCEL;
  }
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptedUi::Inform(const wxString& text, const wxString& title, Kind kind) {
  calls.push_back({"Inform", title, text, static_cast<int>(kind)});
}

bool ScriptedUi::PromptText(const wxString& text, const wxString& title, wxString& value, bool password) {
  calls.push_back({"PromptText", title, text, password ? 1 : 0});
  if (texts_.empty()) {
    ADD_FAILURE() << "unexpected prompt: " << text.ToStdString();
    return false;
  }
  Reply r = texts_.front();
  texts_.pop_front();
  // On a cancel the caller's string keeps what it held.
  if (r.ok) value = r.value;
  return r.ok;
}

bool ScriptedUi::ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) {
  calls.push_back({"ChooseFile", title, wildcard, save ? 1 : 0});
  if (files_.empty()) {
    ADD_FAILURE() << "unexpected file choice: " << title.ToStdString();
    return false;
  }
  Reply r = files_.front();
  files_.pop_front();
  if (r.ok) path = r.value;
  return r.ok;
}

void ScriptedUi::PlaySound(const wxString& file) { calls.push_back({"PlaySound", wxString(), file, 0}); }

void ScriptedUi::StopSound() { calls.push_back({"StopSound", wxString(), wxString(), 0}); }

void ScriptedUi::Sleep(int ms) {
  // Sleep(0) leaves the clock alone but still runs `onIdle`, so a polling loop lets its peer act.
  if (ms > 0) {
    now += ms;
    sleptMs += ms;
  }
  if (onIdle) onIdle();
}

void ScriptedUi::Yield() {
  ++yields;
  if (onIdle) onIdle();
}
