/*
 * Turns a text into rectangles. Each paint clears the background, walks the digit positions from
 * left to right, looks up which segments the character there lights, and fills every segment in
 * either the bright or the dim colour. The geometry is worked out again from the size passed in,
 * so no layout is cached and a resize needs only a repaint. The setters store state and request
 * that repaint; they draw nothing themselves.
 */
#include "platform/gui/LcdWindow.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace {

// Lit segments of a character, bit n for segment n (a = bit 0 ... g = bit 6).
unsigned SegmentsOf(wxUniChar c) {
  static const unsigned digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  if (c >= '0' && c <= '9') return digits[c.GetValue() - '0'];
  if (c == '-') return 1u << wxLCDWindow::SegG;
  return 0;
}

}  // namespace

wxLCDWindow::wxLCDWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, int digits)
    : wxWindow(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE),
      digits_(std::max(1, digits)),
      light_(0, 255, 64),
      gray_(0, 64, 16),
      back_(0, 0, 0) {
  // wxAutoBufferedPaintDC needs this style: OnPaint covers the whole area, so a separate
  // background erase would only flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &wxLCDWindow::OnPaint, this);
}

void wxLCDWindow::SetNumberDigits(int digits) {
  // At least one digit is kept because SegmentRect divides by the count.
  digits_ = std::max(1, digits);
  InvalidateBestSize();
  Refresh();
}

void wxLCDWindow::SetValue(const wxString& value) {
  if (value == value_) return;
  value_ = value;
  Refresh();
}

wxSize wxLCDWindow::DoGetBestClientSize() const { return wxSize(digits_ * 18 + 4, 30); }

// Example: four digits in 76 x 30 give margin 2, cell 18, w 16, h 26, t 2 and half 10, so the
// middle bar of digit 0 starts at y 14.
wxRect wxLCDWindow::SegmentRect(int pos, Segment s, const wxSize& size) const {
  // Each digit takes an equal cell; the digit stands in it with a margin all round.
  const int margin = std::max(2, std::min(size.y, size.x / digits_) / 10);
  const int cell = std::max(1, (size.x - margin) / digits_);
  const int w = std::max(3, cell - margin);
  const int h = std::max(5, size.y - 2 * margin);
  const int x = margin + pos * cell;
  const int y = margin;
  const int t = std::max(1, std::min(w / 5, h / 10));  // segment thickness
  const int half = (h - 3 * t) / 2;                     // length of a vertical segment
  switch (s) {
    case SegA: return wxRect(x + t, y, w - 2 * t, t);
    case SegB: return wxRect(x + w - t, y + t, t, half);
    case SegC: return wxRect(x + w - t, y + 2 * t + half, t, half);
    case SegD: return wxRect(x + t, y + h - t, w - 2 * t, t);
    case SegE: return wxRect(x, y + 2 * t + half, t, half);
    case SegF: return wxRect(x, y + t, t, half);
    case SegG: return wxRect(x + t, y + t + half, w - 2 * t, t);
    default: return wxRect();
  }
}

void wxLCDWindow::Render(wxDC& dc, const wxSize& size) const {
  dc.SetBackground(wxBrush(back_));
  dc.Clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  // Right-aligned: the last character of the text goes to the last digit.
  const int len = static_cast<int>(value_.length());
  for (int pos = 0; pos < digits_; ++pos) {
    // Negative for the unused positions on the left: "123" on four digits gives -1, 0, 1, 2, while
    // "12345" gives 1 to 4 and drops its first character.
    const int index = len - digits_ + pos;
    const unsigned lit = index >= 0 ? SegmentsOf(value_[index]) : 0;
    for (int s = 0; s < SegCount; ++s) {
      dc.SetBrush(wxBrush((lit >> s) & 1 ? light_ : gray_));
      dc.DrawRectangle(SegmentRect(pos, static_cast<Segment>(s), size));
    }
  }
}

void wxLCDWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Render(dc, GetClientSize());
}
