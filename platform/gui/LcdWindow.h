// Seven-segment counter display, as the bridges and the cloud browser use it.
#pragma once

#include <wx/colour.h>
#include <wx/window.h>

class wxDC;

// Shows a decimal text on a row of seven-segment digits, right-aligned like a counter. A text
// longer than the row shows its last digits; characters other than 0-9 and '-' show as blanks.
// The text itself is kept as given (GetValue).
class wxLCDWindow : public wxWindow {
 public:
  // Segments a to g, in the usual order: a top, b top right, c bottom right, d bottom,
  // e bottom left, f top left, g middle.
  enum Segment { SegA, SegB, SegC, SegD, SegE, SegF, SegG, SegCount };

  wxLCDWindow(wxWindow* parent, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, int digits = 4);

  void SetNumberDigits(int digits);
  int GetNumberDigits() const { return digits_; }

  void SetValue(const wxString& value);
  const wxString& GetValue() const { return value_; }

  const wxColour& GetLightColour() const { return light_; }
  const wxColour& GetGrayColour() const { return gray_; }
  const wxColour& GetBackColour() const { return back_; }

  // Draws the display into any device context of the given size; the window paints itself
  // with it.
  void Render(wxDC& dc, const wxSize& size) const;

  // Where segment s of digit position pos (0 = leftmost) lies in a display of the given size.
  wxRect SegmentRect(int pos, Segment s, const wxSize& size) const;

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);

  int digits_;
  wxString value_;
  wxColour light_;
  wxColour gray_;
  wxColour back_;
};
