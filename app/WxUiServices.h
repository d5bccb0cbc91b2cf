// The GUI seam's implementation for the program: the toolkit's progress dialog, message boxes,
// questions, text prompts and file dialogs, and the two sound files played through a command-line
// audio player (the toolkit's own sound class has no back-end in the distribution's build).
//
// GUI thread only, as the seam itself.
#pragma once

#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>

#include "core/UiServices.h"

class wxProgressDialog;
class SoundChild;

// A parent window that stays able to take some input while a progress dialog runs over it. The
// dialog disables every other window of the program (the toolkit then drops the window's close
// request without a word); the parent is told when the dialog has come up and when it has gone,
// so that it can decide itself what stays usable meanwhile. Only a parent that was enabled
// before the dialog came is told.
class ProgressHost {
 public:
  virtual ~ProgressHost() = default;
  virtual void ProgressShown(bool shown) = 0;
};

class WxUiServices : public UiServices {
 public:
  WxUiServices();
  ~WxUiServices() override;

  // Parent of the dialogs (the main window); they stay centred on the screen without one.
  void SetParent(wxWindow* parent) { parent_ = parent; }
  wxWindow* GetParentWindow() const { return parent_.get(); }

  // The dialog is redrawn at most once per kProgressRedrawMs: a transfer advances it after every
  // block and every poll, and each redraw costs the toolkit a layout. Counts and texts in between
  // are kept; the next redraw, and the end of the dialog, show the latest exactly.
  static constexpr int kProgressRedrawMs = 100;

  void ProgressBegin(const wxString& title, const wxString& text, int maximum) override;
  // No cancel button and no elapsed time; the count reaching the maximum is drawn (the bar full)
  // and hides the dialog, where a cancellable dialog keeps its bar one short of full until its
  // caller ends it.
  void ProgressBeginWait(const wxString& title, const wxString& text, int maximum) override;
  bool ProgressUpdate(int value, const wxString& text) override;
  bool ProgressCancelled() override;
  void ProgressEnd() override;
  bool ProgressActive() override;

  Answer Ask(const wxString& text, const wxString& title, bool withCancel) override;
  void Inform(const wxString& text, const wxString& title, Kind kind = KIND_INFO) override;
  bool PromptText(const wxString& text, const wxString& title, wxString& value, bool password = false) override;
  bool ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) override;
  void PlaySound(const wxString& file) override;
  // Ends the player of the sound still playing (the sounds overlap otherwise).
  void StopSound() override;
  // Whether the player of the last sound is still running (tests).
  bool SoundPlaying() const { return sound_ != nullptr; }
  // The flash compare dialog (panels/FlashChecksumDlg) over the main window.
  bool CompareFlash(unsigned int base, const uint16_t* fileSigs, const uint16_t* deviceSigs, int count) override;

  void Sleep(int ms) override;
  int64_t Now() override;
  // Lets the GUI run, at most once per kYieldMs: an exchange yields at every step of its wait,
  // and a transfer of small blocks would otherwise spend more time in the toolkit's event loop
  // than on the link. A hundred times a second keeps the windows as lively as a person can tell.
  void Yield() override;
  static constexpr int kYieldMs = 10;

  // The progress dialog's range and the value it was last given (tests).
  int ProgressMaximum() const { return maximum_; }
  int ProgressValue() const { return value_; }
  // What the dialog showed last (kept after it ended) and how often it was redrawn (tests).
  int ProgressShownValue() const { return shownValue_; }
  const wxString& ProgressShownText() const { return shownText_; }
  int ProgressRedraws() const { return redraws_; }
  wxProgressDialog* ProgressDialog() const { return progress_.get(); }

  // The audio player found on the PATH ("paplay", then "aplay"); empty when there is none.
  static wxString FindAudioPlayer();
  // The command that plays `file`: the player and the file's absolute path as separate
  // arguments (no shell). Empty when there is no player or no such file.
  static wxArrayString SoundCommand(const wxString& player, const wxString& file);

 private:
  wxWindow* Parent() const;
  void Begin(const wxString& title, const wxString& text, int maximum, bool cancellable);
  // Gives the dialog the latest count and text.
  void Redraw();
  friend class SoundChild;

  wxWeakRef<wxWindow> parent_;
  std::unique_ptr<wxProgressDialog> progress_;
  int maximum_ = 0;
  int value_ = 0;
  wxString text_;          // the latest text, empty while the dialog shows it
  int64_t redrawnAt_ = 0;  // Now() of the last redraw
  int shownValue_ = 0;
  wxString shownText_;
  int redraws_ = 0;
  int64_t yieldedAt_ = INT64_MIN / 2;  // Now() of the last yield
  bool cancelled_ = false;
  bool cancellable_ = true;
  // The parent told that the dialog runs over it (a ProgressHost), until the dialog ends.
  wxWeakRef<wxWindow> host_;
  wxString player_;
  SoundChild* sound_ = nullptr;  // the player still running, owned by the toolkit until it ends
  bool playerLooked_ = false;
};
