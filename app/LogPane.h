// The log pane at the bottom of the main window, in which the frame logger writes the device
// traffic: styled lines (the time column, the coloured frame labels, the bytes) that scroll, follow
// the newest line while the view is at the end, and can be selected and copied.
//
// The pane holds its lines itself and draws only the rows in view. A text control lays out every
// character it is given, which at the logging level that shows the bytes made a transfer with
// the pane attached many times slower than the same transfer without it (a 256 KiB write logs
// more than a megabyte); here a line costs its storage and, while it is in view, its drawing.
//
// The logger formats and queues whole lines on any thread; the pane takes them on the GUI thread
// in batches, from a timer a few times a second and when the session controller drains the
// logger at the end of an operation (never at every yield of an exchange), and drops its oldest
// lines when the logger trims.
#pragma once

#include <wx/font.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "link/Logger.h"

class CLogPane : public wxScrolledCanvas, public ILogSink {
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
  void TakeLines(std::vector<LogLine>&& lines) override;
  // Drops the oldest lines that hold the first `chars` characters (a line end counting one), in
  // one step; a line is dropped whole.
  void RemoveFront(size_t chars) override;

  // What the pane holds.
  size_t LineCount() const { return lines_.size(); }
  const LogLine& Line(size_t i) const { return lines_.at(i); }
  // Every line's text with a line end after it.
  wxString GetValue() const;

  // Selection, in whole lines (first..last, inclusive), and the clipboard.
  void SelectLines(size_t first, size_t last);
  void SelectAll();
  void ClearSelection();
  bool HasSelection() const { return selAnchor_ >= 0; }
  wxString GetSelectedText() const;
  // Puts the selected lines on the clipboard; false without a selection or a clipboard.
  bool CopySelection();

  // Whether the view follows the newest line (it does until the user scrolls away from the end).
  bool IsFollowing() const;
  // The first row in view.
  size_t FirstVisibleLine() const;

  // Append batches and paints so far (tests).
  int Batches() const { return batches_; }
  int Paints() const { return paints_; }

 private:
  // Shared with the notifier, which may run on the protocol worker after the pane is gone: the
  // drain it posts to the GUI thread looks here first.
  struct Link {
    CLogger* logger = nullptr;
    wxTimer* timer = nullptr;
  };

  void OnDrain(wxTimerEvent&);
  void OnPaint(wxPaintEvent&);
  void OnMouse(wxMouseEvent&);
  void OnKey(wxKeyEvent&);
  void OnContextMenu(wxContextMenuEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);

  const wxFont& FontFor(const LogStyle& style);
  int VisibleRows() const;
  long RowAt(int y) const;  // the line under a client y, clamped to the lines held; -1 when none
  void UpdateExtent(bool follow);

  std::shared_ptr<Link> link_;
  wxTimer drain_;
  std::deque<LogLine> lines_;
  std::deque<std::vector<int>> spanWidths_;  // per line, its spans' widths in pixels once drawn
  wxFont fonts_[4];  // by teletype and bold
  int rowHeight_ = 12;
  int charWidth_ = 7;
  size_t widest_ = 0;  // characters of the longest line taken
  int widthPx_ = 0;    // the widest line drawn so far, in pixels
  long selAnchor_ = -1, selEnd_ = -1;
  bool dragging_ = false;
  int batches_ = 0;
  int paints_ = 0;
};
