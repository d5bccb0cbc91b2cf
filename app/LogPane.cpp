/*
 * Holds styled log lines in deques and paints the rows in view, doing its own scrolling, selection
 * and clipboard copy. A logger's notifier posts to the GUI thread, which starts a one-shot timer;
 * when it fires, the logger is flushed and its batch is appended, and trims come back through the
 * same sink. Lines and their cached span widths are parallel deques that must grow and shrink
 * together. Scroll units are one character by one row, so the vertical scroll position is also the
 * index of the first visible line.
 */
#include "app/LogPane.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

constexpr int kMargin = 2;  // blank pixels left of every line

wxColour ColourOf(const LogRgb& c) { return wxColour(c.r, c.g, c.b); }

bool IsWhite(const LogRgb& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

}  // namespace

CLogPane::CLogPane(wxWindow* parent, wxWindowID id)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME | wxHSCROLL | wxVSCROLL),
      link_(std::make_shared<Link>()),
      drain_(this) {
  // The buffered paint DC used in OnPaint needs this style; the system then erases nothing and
  // OnPaint has to fill the whole background.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxWHITE);
  // Fonts of 8 points: the time column's teletype family, the default family for the rest, each
  // normal and bold.
  for (int i = 0; i < 4; ++i)
    fonts_[i] = wxFont(8, (i & 1) ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                       (i & 2) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  // One row height and one character width serve all four fonts, so the largest of each is taken;
  // otherwise a bold or teletype span could be cut off by the next row.
  wxClientDC dc(this);
  for (const wxFont& f : fonts_) {
    dc.SetFont(f);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("Wg|", &w, &h);
    rowHeight_ = std::max(rowHeight_, static_cast<int>(h) + 1);
    dc.GetTextExtent("0", &w, &h);
    charWidth_ = std::max(charWidth_, static_cast<int>(w));
  }
  SetScrollRate(charWidth_, rowHeight_);
  SetVirtualSize(0, 0);

  Bind(wxEVT_TIMER, &CLogPane::OnDrain, this, drain_.GetId());
  Bind(wxEVT_PAINT, &CLogPane::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CLogPane::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CLogPane::OnMouse, this);
  Bind(wxEVT_MOTION, &CLogPane::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &CLogPane::OnKey, this);
  Bind(wxEVT_CONTEXT_MENU, &CLogPane::OnContextMenu, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CLogPane::OnCaptureLost, this);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopySelection(); }, wxID_COPY);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, wxID_SELECTALL);
}

CLogPane::~CLogPane() {
  drain_.Stop();
  Detach();
}

// ---- the logger's side ----

void CLogPane::OnDrain(wxTimerEvent&) {
  if (link_ && link_->logger) link_->logger->Flush();
}

// Each attachment gets a fresh Link. A start posted under an earlier attachment still holds the
// old one, whose logger Detach has cleared, so it cannot start the timer for the new logger. A
// null logger just leaves the pane detached.
void CLogPane::Attach(CLogger* logger) {
  Detach();
  if (!logger) return;
  link_ = std::make_shared<Link>();
  link_->logger = logger;
  link_->timer = &drain_;
  // The lambdas capture this local shared pointer and not the pane, so the Link stays valid for a
  // notification that outlives the pane.
  std::shared_ptr<Link> link = link_;
  logger->SetSink(this);
  // Called by the logger on whatever thread logged, once per batch; the application object
  // outlives the pane. The timer is started on the GUI thread, where Detach clears the link.
  logger->SetNotifier([link] {
    if (wxTheApp) {
      wxTheApp->CallAfter([link] {
        // Notifications that arrive while the timer is running add nothing: lines queued at 0, 50
        // and 200 ms are all taken by the one drain at about 250 ms.
        if (link->logger && !link->timer->IsRunning()) link->timer->StartOnce(kDrainMs);
      });
    }
  });
  logger->Flush();  // lines queued before the pane existed
}

void CLogPane::Detach() {
  if (!link_ || !link_->logger) return;
  CLogger* logger = link_->logger;
  // The link is cleared before the logger is told, so a start already posted to the GUI thread
  // finds no logger and never touches the timer.
  link_->logger = nullptr;
  link_->timer = nullptr;
  drain_.Stop();
  logger->SetNotifier(nullptr);
  logger->SetSink(nullptr);
}

CLogger* CLogPane::GetLogger() const { return link_ ? link_->logger : nullptr; }

void CLogPane::AppendLines(const std::vector<LogLine>& lines) { TakeLines(std::vector<LogLine>(lines)); }

void CLogPane::TakeLines(std::vector<LogLine>&& lines) {
  if (lines.empty()) return;
  ++batches_;
  // Asked before the lines are added: afterwards a view that was at the end would no longer count
  // as being there.
  const bool follow = IsFollowing();
  for (LogLine& line : lines) {
    widest_ = std::max(widest_, line.Length());
    lines_.push_back(std::move(line));
    // An empty entry means not measured yet; OnPaint fills it when the line first comes into view.
    spanWidths_.emplace_back();
  }
  UpdateExtent(follow);
}

void CLogPane::RemoveFront(size_t chars) {
  const bool follow = IsFollowing();
  const size_t first = FirstVisibleLine();
  size_t dropped = 0, removed = 0;
  // Counts whole lines until the request is covered. With lines of 10 and 20 characters and chars
  // = 15, the first gives 11, which is too few, so the second goes as well.
  while (removed < chars && dropped < lines_.size()) {
    removed += lines_[dropped].Length() + 1;
    ++dropped;
  }
  if (dropped == 0) return;
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(dropped));
  spanWidths_.erase(spanWidths_.begin(), spanWidths_.begin() + static_cast<std::ptrdiff_t>(dropped));
  // The selection and a view away from the end stay on the lines they showed.
  if (selAnchor_ >= 0) {
    selAnchor_ -= static_cast<long>(dropped);
    selEnd_ -= static_cast<long>(dropped);
    if (selEnd_ < 0 && selAnchor_ < 0) {
      ClearSelection();
    } else {
      selAnchor_ = std::max(selAnchor_, 0L);
      selEnd_ = std::max(selEnd_, 0L);
    }
  }
  UpdateExtent(follow);
  if (!follow) Scroll(-1, static_cast<int>(first > dropped ? first - dropped : 0));
}

void CLogPane::UpdateExtent(bool follow) {
  // The character count gives an estimate before anything is drawn, and the measured width takes
  // over where it is larger: 100 characters at 7 pixels give 700, plus 4 for the margins.
  const int width = std::max(widthPx_, static_cast<int>(widest_) * charWidth_) + 2 * kMargin;
  SetVirtualSize(width, static_cast<int>(lines_.size()) * rowHeight_);
  if (follow) Scroll(-1, static_cast<int>(lines_.size()));  // clamped to the last page
  Refresh(false);
}

// ---- what the pane holds ----

wxString CLogPane::GetValue() const {
  wxString text;
  for (const LogLine& line : lines_) {
    for (const LogSpan& span : line.spans) text += span.text;
    text += '\n';
  }
  return text;
}

// Counts full rows only, and at least one so that paging moves even in a pane lower than a row.
int CLogPane::VisibleRows() const { return std::max(1, GetClientSize().y / rowHeight_); }

size_t CLogPane::FirstVisibleLine() const {
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  return static_cast<size_t>(std::max(0, y));
}

bool CLogPane::IsFollowing() const {
  return FirstVisibleLine() + static_cast<size_t>(VisibleRows()) >= lines_.size();
}

long CLogPane::RowAt(int y) const {
  if (lines_.empty()) return -1;
  const long row = static_cast<long>(FirstVisibleLine()) + std::max(0, y) / rowHeight_;
  return std::min(row, static_cast<long>(lines_.size()) - 1);
}

// ---- drawing ----

const wxFont& CLogPane::FontFor(const LogStyle& style) {
  // The index uses the same bits as the constructor's loop: 1 for teletype, 2 for bold, so bold
  // teletype is font 3.
  return fonts_[(style.teletype ? 1 : 0) | (style.bold ? 2 : 0)];
}

void CLogPane::OnPaint(wxPaintEvent&) {
  ++paints_;
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetPen(*wxTRANSPARENT_PEN);
  int vx = 0, vy = 0;
  GetViewStart(&vx, &vy);
  const wxSize client = GetClientSize();
  // The DC is not shifted for scrolling, so the offset is applied by hand: scrolled 3 characters
  // of 7 pixels, text starts at 2 - 21 = -19.
  const int x0 = kMargin - vx * charWidth_;
  const long selFirst = std::min(selAnchor_, selEnd_), selLast = std::max(selAnchor_, selEnd_);
  const wxColour selBg = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const wxColour selFg = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  int widest = widthPx_;
  // Only what the update touches is drawn: a partial exposure (a scroll, an overlay scroll bar
  // fading in and out over the right edge, a dialog over the pane) costs what it shows. The
  // spans' widths are measured once per line, so rows and spans outside the update are skipped
  // without laying their text out.
  const wxRect box = GetUpdateRegion().GetBox();
  const size_t rows = static_cast<size_t>(client.y / rowHeight_ + 2);
  const size_t from = static_cast<size_t>(std::max(0, box.GetTop() / rowHeight_));
  // With rows of 14 pixels, an update from y 30 to 60 draws rows 2 to 4. The upper limit lets a
  // partly visible bottom row be drawn.
  const size_t to = std::min(rows, static_cast<size_t>(std::max(0, box.GetBottom() / rowHeight_ + 1)));
  for (size_t r = from; r < to && static_cast<size_t>(vy) + r < lines_.size(); ++r) {
    const long index = vy + static_cast<long>(r);
    const LogLine& line = lines_[static_cast<size_t>(index)];
    std::vector<int>& widths = spanWidths_[static_cast<size_t>(index)];
    if (widths.size() != line.spans.size()) {
      widths.clear();
      for (const LogSpan& span : line.spans) {
        dc.SetFont(FontFor(span.style));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(span.text, &w, &h);
        widths.push_back(static_cast<int>(w));
      }
    }
    const int y = static_cast<int>(r) * rowHeight_;
    const bool selected = selAnchor_ >= 0 && index >= selFirst && index <= selLast;
    if (selected) {
      dc.SetBrush(wxBrush(selBg));
      dc.DrawRectangle(0, y, client.x, rowHeight_);
    }
    int x = x0;
    for (size_t i = 0; i < line.spans.size(); ++i) {
      const LogSpan& span = line.spans[i];
      const int w = widths[i];
      // A glyph may reach a pixel or two past its advance: a span near the update still draws.
      if (x <= box.GetRight() + charWidth_ && x + w + charWidth_ > box.GetLeft()) {
        dc.SetFont(FontFor(span.style));
        // White was already laid down by Clear, and a selected row keeps the highlight colour
        // instead of the span's own background.
        if (!selected && !IsWhite(span.style.bg)) {
          dc.SetBrush(wxBrush(ColourOf(span.style.bg)));
          dc.DrawRectangle(x, y, w, rowHeight_);
        }
        dc.SetTextForeground(selected ? selFg : ColourOf(span.style.fg));
        dc.DrawText(span.text, x, y);
      }
      // Skipped spans still advance x, or the spans after them would land too far left.
      x += w;
    }
    widest = std::max(widest, x - x0);
  }
  if (widest > widthPx_) {
    // A line wider than its characters promised: the scroll range grows once it was seen.
    widthPx_ = widest;
    // Posted so that the virtual size does not change in the middle of a paint; false leaves the
    // vertical position alone.
    CallAfter([this] { UpdateExtent(false); });
  }
}

// ---- selection and clipboard ----

void CLogPane::SelectLines(size_t first, size_t last) {
  if (lines_.empty()) return;
  const long n = static_cast<long>(lines_.size());
  selAnchor_ = std::min(static_cast<long>(first), n - 1);
  selEnd_ = std::min(static_cast<long>(last), n - 1);
  Refresh(false);
}

void CLogPane::SelectAll() {
  if (!lines_.empty()) SelectLines(0, lines_.size() - 1);
}

void CLogPane::ClearSelection() {
  selAnchor_ = selEnd_ = -1;
  Refresh(false);
}

wxString CLogPane::GetSelectedText() const {
  wxString text;
  if (selAnchor_ < 0) return text;
  // The anchor is the larger index when the selection was dragged upwards, so the two ends are put
  // in order first.
  const long first = std::min(selAnchor_, selEnd_), last = std::max(selAnchor_, selEnd_);
  for (long i = first; i <= last && i < static_cast<long>(lines_.size()); ++i) {
    text += lines_[static_cast<size_t>(i)].Text();
    text += '\n';
  }
  return text;
}

bool CLogPane::CopySelection() {
  if (!HasSelection()) return false;
  wxClipboardLocker lock;
  if (!lock) return false;
  // The clipboard takes ownership of the data object; the locker closes the clipboard on return.
  return wxTheClipboard->SetData(new wxTextDataObject(GetSelectedText()));
}

void CLogPane::OnMouse(wxMouseEvent& event) {
  if (event.LeftDown()) {
    SetFocus();
    const long row = RowAt(event.GetY());
    if (row >= 0) {
      // A Shift click keeps the anchor and moves only the end: anchor 3 and a Shift click on row 8
      // select 3 to 8.
      if (!(event.ShiftDown() && HasSelection())) selAnchor_ = row;
      selEnd_ = row;
      dragging_ = true;
      // With the mouse captured, motion and the button release still arrive when the pointer
      // leaves the pane.
      if (!HasCapture()) CaptureMouse();
      Refresh(false);
    }
  } else if (event.Dragging() && dragging_) {
    const int y = event.GetY();
    // Dragging past an edge scrolls a row at a time.
    if (y < 0 || y >= GetClientSize().y) {
      int vx = 0, vy = 0;
      GetViewStart(&vx, &vy);
      Scroll(-1, std::max(0, vy + (y < 0 ? -1 : 1)));
    }
    // Read after the scroll, so the row just brought into view joins the selection. RowAt handles
    // a y above the pane, and the minimum handles one below it.
    const long row = RowAt(std::min(y, GetClientSize().y - 1));
    if (row >= 0 && row != selEnd_) {
      selEnd_ = row;
      Refresh(false);
    }
  } else if (event.LeftUp()) {
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
  }
  event.Skip();
}

// The capture is already gone here, so only the drag ends; the selected lines stay selected.
void CLogPane::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

void CLogPane::OnKey(wxKeyEvent& event) {
  // Needs Control alone; combinations with Shift or Alt fall through to the scrolling keys.
  if (event.GetModifiers() == wxMOD_CONTROL) {
    if (event.GetKeyCode() == 'C' || event.GetKeyCode() == WXK_INSERT) {
      CopySelection();
      return;
    }
    if (event.GetKeyCode() == 'A') {
      SelectAll();
      return;
    }
  }
  int vx = 0, vy = 0;
  GetViewStart(&vx, &vy);
  switch (event.GetKeyCode()) {
    case WXK_HOME:
      if (event.ControlDown()) {
        Scroll(-1, 0);
        return;
      }
      break;
    case WXK_END:
      if (event.ControlDown()) {
        Scroll(-1, static_cast<int>(lines_.size()));
        return;
      }
      break;
    case WXK_PAGEUP:
      Scroll(-1, std::max(0, vy - VisibleRows()));
      return;
    case WXK_PAGEDOWN:
      // No upper clamp is needed, as Scroll stops at the last page.
      Scroll(-1, vy + VisibleRows());
      return;
    case WXK_UP:
      Scroll(-1, std::max(0, vy - 1));
      return;
    case WXK_DOWN:
      Scroll(-1, vy + 1);
      return;
    default:
      break;
  }
  event.Skip();
}

void CLogPane::OnContextMenu(wxContextMenuEvent&) {
  wxMenu menu;
  menu.Append(wxID_COPY);
  menu.Append(wxID_SELECTALL);
  menu.Enable(wxID_COPY, HasSelection());
  menu.Enable(wxID_SELECTALL, !lines_.empty());
  // The chosen item arrives as a menu event at the handlers bound in the constructor, before
  // PopupMenu returns, so the menu can live on the stack.
  PopupMenu(&menu);
}
