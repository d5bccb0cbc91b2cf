/*
 * Draws a push button with the native renderer and turns mouse and key input into one command
 * event. The mouse handlers only change two flags, pressed and hover, and request a repaint; the
 * paint handler derives the look from them. A mouse click counts when the button goes down here
 * and comes up inside the client area, with the mouse captured in between. Keys skip the flags and
 * send the click at once.
 */
#include "platform/gui/SpeedButton.h"

#include <wx/dcbuffer.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

// Border bits in the caller's style are replaced by no border, since the renderer draws the frame
// itself.
wxSpeedButton::wxSpeedButton(wxWindow* parent, wxWindowID id, const wxString& label,
                             const wxString& imageFile, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name)
    : wxControl(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE,
                wxDefaultValidator, name),
      imageFile_(imageFile),
      image_(LoadImage(imageFile)) {
  SetLabel(label);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Comes after the image and label are set: dimensions left at their default are filled from the
  // best size, which measures both.
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &wxSpeedButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &wxSpeedButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &wxSpeedButton::OnLeftDown, this);  // a fast second click counts too
  Bind(wxEVT_LEFT_UP, &wxSpeedButton::OnLeftUp, this);
  Bind(wxEVT_ENTER_WINDOW, &wxSpeedButton::OnHover, this);
  Bind(wxEVT_LEAVE_WINDOW, &wxSpeedButton::OnHover, this);
  Bind(wxEVT_MOTION, &wxSpeedButton::OnHover, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxSpeedButton::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &wxSpeedButton::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

wxBitmap wxSpeedButton::LoadImage(const wxString& file) {
  if (file.empty() || !wxFileExists(file)) return wxBitmap();
  // Programs call wxInitAllImageHandlers at start-up; a window built before that still gets
  // its images.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  wxLogNull quiet;  // a damaged file must not pop up a log window
  wxImage image;
  if (!image.LoadFile(file, wxBITMAP_TYPE_ANY) || !image.IsOk()) return wxBitmap();
  return wxBitmap(image);
}

wxSize wxSpeedButton::DoGetBestClientSize() const {
  wxSize content(0, 0);
  if (image_.IsOk()) content = image_.GetSize();
  const wxString label = GetLabel();
  if (!label.empty()) {
    const wxSize text = GetTextExtent(label);
    content.x += (content.x ? kMargin : 0) + text.x;
    content.y = std::max(content.y, text.y);
  }
  // A 16 x 16 image without a label gives 16 + 12 = 28 each way; a button with neither image nor
  // label falls back to 24 x 24.
  const int pad = 2 * (kMargin + kFrame);
  return wxSize(std::max(content.x + pad, 24), std::max(content.y + pad, 24));
}

void wxSpeedButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect rect(GetClientSize());
  dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour()
                                       : GetBackgroundColour()));
  dc.Clear();

  // Dragging off a held button shows it released, and dragging back shows it pressed again, while
  // the capture stays in place.
  const bool down = pressed_ && hover_;
  int flags = 0;
  if (down) flags |= wxCONTROL_PRESSED;
  if (hover_) flags |= wxCONTROL_CURRENT;
  if (!IsEnabled()) flags |= wxCONTROL_DISABLED;
  wxRendererNative& renderer = wxRendererNative::Get();
  renderer.DrawPushButton(this, dc, rect, flags);

  // Image and label side by side, centred as one block; clipped to the button when too big.
  const wxString label = GetLabel();
  const wxSize text = label.empty() ? wxSize(0, 0) : dc.GetTextExtent(label);
  const wxSize image = image_.IsOk() ? image_.GetSize() : wxSize(0, 0);
  const int gap = image.x && text.x ? kMargin : 0;
  const int shift = down ? 1 : 0;
  // Example: width 100, image 16, text 40 and gap 2 put the image at 21 and the text at 39; a
  // pressed button moves both by one pixel.
  int x = rect.x + (rect.width - (image.x + gap + text.x)) / 2 + shift;
  dc.SetClippingRegion(wxRect(rect).Deflate(kMargin));
  if (image_.IsOk()) {
    // When disabled, the const reference keeps the converted temporary alive until the end of this
    // block.
    const wxBitmap& bitmap = IsEnabled() ? image_ : image_.ConvertToDisabled();
    dc.DrawBitmap(bitmap, x, rect.y + (rect.height - image.y) / 2 + shift, true);
    x += image.x + gap;
  }
  if (!label.empty()) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour()
                                     : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(label, x, rect.y + (rect.height - text.y) / 2 + shift);
  }
  dc.DestroyClippingRegion();
  if (HasFocus()) renderer.DrawFocusRect(this, dc, wxRect(rect).Deflate(kFrame));
}

void wxSpeedButton::OnLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  // With the capture, the release arrives here even when the pointer has left the button. A window
  // must not capture twice, hence the test.
  if (!HasCapture()) CaptureMouse();
  if (AcceptsFocus()) SetFocus();
  pressed_ = true;
  hover_ = true;
  Refresh();
  event.Skip(false);
}

void wxSpeedButton::OnLeftUp(wxMouseEvent& event) {
  // The capture goes first, so the click handler can open a dialog or destroy the button without
  // the mouse still being held.
  if (HasCapture()) ReleaseMouse();
  // The position at release decides, not the hover flag; a release without a press here sends
  // nothing.
  const bool click = pressed_ && wxRect(GetClientSize()).Contains(event.GetPosition());
  pressed_ = false;
  Refresh();
  if (click) SendClick();  // last: the handler may end the dialog or destroy this button
}

void wxSpeedButton::OnHover(wxMouseEvent& event) {
  // A leave event counts as outside whatever position it carries.
  const bool inside = !event.Leaving() && wxRect(GetClientSize()).Contains(event.GetPosition());
  if (inside != hover_) {
    hover_ = inside;
    Refresh();
  }
  event.Skip();
}

// wxWidgets requires a capturing window to handle this. The capture is already gone, so there is
// nothing to release, and the press is dropped without a click.
void wxSpeedButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  pressed_ = false;
  Refresh();
}

void wxSpeedButton::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (IsEnabled()) SendClick();
      break;
    default:
      // Other keys go on to default handling, which Tab navigation depends on.
      event.Skip();
  }
}

void wxSpeedButton::SendClick() {
  wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, GetId());
  click.SetEventObject(this);
  // The handler runs before this returns, so callers must not touch members afterwards.
  ProcessWindowEvent(click);
}
