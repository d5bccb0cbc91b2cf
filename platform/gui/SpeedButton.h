// Bitmap push button whose image comes from a file, as the panels and dialogs use it.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

// A push button, drawn by us at exactly the size it is given, showing the image of a file
// (format detected from the file's contents) with an optional label beside it. A click (mouse,
// or Space/Enter while it has the focus) sends wxEVT_COMMAND_LEFT_CLICK carrying the button's
// id; the owner binds its handler to that. It is not a wxButton, so a dialog never mistakes it
// for its own OK or Cancel button.
//
// A plain push button: no extra glyphs, a margin of 2 pixels around the image, no button group
// (group index -1), never stays down. A file that cannot be read gives a button without an image
// (and no message box): the window still works.
class wxSpeedButton : public wxControl {
 public:
  wxSpeedButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& imageFile,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = wxASCII_STR("wxSpeedButton"));

  int GetMargin() const { return kMargin; }
  int GetGroupIndex() const { return -1; }
  bool GetAllowAllUp() const { return true; }
  bool GetDown() const { return false; }

  long GetUserData() const { return userData_; }
  void SetUserData(long data) { userData_ = data; }

  const wxString& GetImageFile() const { return imageFile_; }
  bool HasImage() const { return image_.IsOk(); }
  const wxBitmap& GetImage() const { return image_; }

  // The image of a file, its type detected from the contents; an invalid bitmap when the file
  // is missing or unreadable. Nothing is logged.
  static wxBitmap LoadImage(const wxString& file);

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  static constexpr int kMargin = 2;
  static constexpr int kFrame = 4;  // room for the button's frame, inside the margin

  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnHover(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void SendClick();

  wxString imageFile_;
  wxBitmap image_;
  long userData_ = 0;
  bool pressed_ = false;  // the mouse went down here and is held
  bool hover_ = false;
};
