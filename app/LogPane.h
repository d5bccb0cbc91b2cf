// The log pane at the bottom of the main window: a multi-line rich text control into which the
// frame logger writes the device traffic. The logger formats and queues whole lines on any
// thread; the pane takes them on the GUI thread in batches (one append per batch, never one
// character at a time) and drops text from its front when the logger trims.
#pragma once

#include <wx/textctrl.h>

#include <memory>
#include <vector>

#include "link/Logger.h"

class CLogPane : public wxTextCtrl, public ILogSink {
 public:
  explicit CLogPane(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~CLogPane() override;

  // Becomes the logger's output: its sink, and a notifier that has the GUI thread drain the
  // logger soon after lines were queued (a burst of lines costs one drain).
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
  };
  std::shared_ptr<Link> link_;
  int batches_ = 0;
};
