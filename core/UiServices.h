// The seam between the device link (transport, protocol engine, session controller) and the
// windows: everything those layers need from a user interface goes through this interface, so
// they link no GUI library and their tests run without a display.
//
// The application installs its implementation (wx dialogs, message boxes, wxSound, its yield) at
// start-up with SetUiServices; tests install a scripted one (tests/support/ScriptedUi.h) that
// answers from a queue and sleeps in virtual time. Without an installed implementation a quiet
// headless one answers: progress never cancels, questions get "cancel", prompts and file choices
// are refused, messages go to the log, Sleep really sleeps and Now is the monotonic clock.
//
// Call it from the GUI thread only. The protocol engine's worker thread must not use it.
#pragma once

#include <wx/string.h>

#include <cstdint>

class UiServices {
 public:
  enum Answer { ANSWER_YES, ANSWER_NO, ANSWER_CANCEL };
  enum Kind { KIND_INFO, KIND_WARNING, KIND_ERROR };

  virtual ~UiServices() = default;

  // A modal progress dialog with a cancel button, counting from 0 to `maximum`; one at a time.
  virtual void ProgressBegin(const wxString& title, const wxString& text, int maximum) = 0;
  // Moves the counter and the text (an empty text keeps the shown one) and lets the GUI run.
  // False once the user has pressed the cancel button.
  virtual bool ProgressUpdate(int value, const wxString& text) = 0;
  // Whether the cancel button has been pressed since ProgressBegin.
  virtual bool ProgressCancelled() = 0;
  virtual void ProgressEnd() = 0;
  // Whether a progress dialog is shown.
  virtual bool ProgressActive() = 0;
  // A progress dialog for a wait the user cannot shorten: no cancel button; the count reaching
  // `maximum` fills the bar and the dialog goes. Ended and counted as the one above.
  virtual void ProgressBeginWait(const wxString& title, const wxString& text, int maximum) {
    ProgressBegin(title, text, maximum);
  }

  // A question with Yes and No buttons (and Cancel when `withCancel`).
  virtual Answer Ask(const wxString& text, const wxString& title, bool withCancel) = 0;
  // A message box with an OK button.
  virtual void Inform(const wxString& text, const wxString& title, Kind kind = KIND_INFO) = 0;
  // A text prompt; `value` holds the default on entry and the typed text on return. False when
  // cancelled. `password` hides what is typed.
  virtual bool PromptText(const wxString& text, const wxString& title, wxString& value, bool password = false) = 0;
  // A file chooser; `path` holds the proposed file on entry and the chosen one on return. False
  // when cancelled. `wildcard` is in the toolkit's form ("Installations (*.qvi)|*.qvi").
  virtual bool ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) = 0;
  // Plays one of the program's sound files ("tada.wav", "chord.wav") without waiting for it.
  virtual void PlaySound(const wxString& file) = 0;
  // Stops a sound that PlaySound started and that is still playing; nothing when none is.
  virtual void StopSound() {}

  // The flash compare dialog: one row per 4096-byte sector from `base` with the file's and the
  // device's signature; true when the user accepts the compare (OK). Without a window the compare
  // is not accepted.
  virtual bool CompareFlash(unsigned int base, const uint16_t* fileSigs, const uint16_t* deviceSigs, int count) {
    (void)base, (void)fileSigs, (void)deviceSigs, (void)count;
    return false;
  }

  // Waits `ms` milliseconds; the application keeps its windows painted meanwhile.
  virtual void Sleep(int ms) = 0;
  // Milliseconds on a monotonic clock (only differences mean something).
  virtual int64_t Now() = 0;
  // Lets the GUI process its pending events once.
  virtual void Yield() = 0;
};

// Installs the implementation used from now on (not owned); null restores the headless one. The
// application uninstalls its implementation before destroying it (objects that close links in
// their destructors still wait through the seam).
void SetUiServices(UiServices* ui);
// The installed implementation.
UiServices& Ui();
