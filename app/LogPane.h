// The log pane at the bottom of the main window: a multi-line rich text control into which the
// frame logger writes the device traffic. The logger formats and queues whole lines on any
// thread; the pane takes them on the GUI thread in batches (one append per batch, never one
// character at a time) and drops text from its front when the logger trims.
//
// The pane drains the logger from a timer, a few times a second, not whenever the GUI runs: an
// exchange lets the GUI run several times per frame, and the text control lays itself out again
// after every append, which made a long transfer with the pane attached many times slower than
// the wire. The session controller drains it as well when an operation ends, so the last lines
// of an operation show at once.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "link/Logger.h"

class CLogPane : public wxTextCtrl, public ILogSink {
 public:
  explicit CLogPane(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~CLogPane() override;

  // How long lines may wait in the logger before the pane takes them.
  static constexpr int kDrainMs = 250;

  // Becomes the logger's output: its sink, and a notifier that has the GUI thread start the
  // drain timer when lines were queued (everything queued until it fires is one batch).
  void Attach(CLogger* logger);
  // Stops taking lines (before the pane or the logger goes away). Lines queued meanwhile stay
  // in the logger.
  void Detach();
  CLogger* GetLogger() const;

  // ILogSink
  void AppendLines(const std::vector<LogLine>& lines) override;
  void RemoveFront(size_t chars) override;

  // Appends batches so far (tests).
  int Batches() const { return batches_; }

 private:
  // Shared with the notifier, which may run on the protocol worker after the pane is gone: the
  // drain it posts to the GUI thread looks here first.
  struct Link {
    CLogger* logger = nullptr;
    wxTimer* timer = nullptr;
  };
  void OnDrain(wxTimerEvent&);
  // The text attributes of a style, made once (a handful of styles exist).
  const wxTextAttr& AttrFor(const LogStyle& style);

  std::shared_ptr<Link> link_;
  wxTimer drain_;
  std::deque<std::pair<LogStyle, wxTextAttr>> attrs_;
  int batches_ = 0;
};
