/*
 * Drives real windows from test code that itself runs inside the event loop. Nothing is painted or
 * delivered while a test merely computes, so the helpers are built on Pump, which hands time to
 * the toolkit; captures, clicks and modal runs pump before they rely on a result.
 */
#include "support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace guitest {

void Pump(int ms) {
  wxStopWatch watch;
  do {
    wxTheApp->ProcessPendingEvents();
    // With true, a call made while another yield is under way returns quietly instead of raising
    // an assertion.
    wxTheApp->Yield(true);
    if (watch.Time() < ms) wxMilliSleep(5);
  } while (watch.Time() < ms);
}

bool PumpUntil(const std::function<bool()>& cond, int ms) {
  wxStopWatch watch;
  while (!cond()) {
    // The condition gets a last look after the deadline, as the final Pump may have fulfilled it.
    if (watch.Time() >= ms) return cond();
    Pump(10);
  }
  return true;
}

int RunModal(wxDialog& dlg, const std::function<void(wxDialog&)>& action, int timeoutMs) {
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // EndModal is valid only while the dialog runs modally, so a timer firing outside that does
    // nothing.
    if (dlg.IsModal()) {
      ADD_FAILURE() << "dialog \"" << dlg.GetTitle() << "\" still open after " << timeoutMs
                    << " ms";
      dlg.EndModal(wxID_ABORT);
    }
  });
  guard.StartOnce(timeoutMs);
  // ShowModal blocks, so the action is queued beforehand and runs once the modal loop handles
  // pending events. Capturing by reference works because this function stays on the stack until
  // the dialog has closed.
  dlg.CallAfter([&dlg, &action] {
    PumpUntil([&dlg] { return dlg.IsShownOnScreen(); });
    Pump(100);  // mapped, laid out and painted before the action acts on it
    action(dlg);
  });
  const int result = dlg.ShowModal();
  guard.Stop();
  return result;
}

wxImage Capture(wxWindow* win) {
  if (!win || !win->IsShownOnScreen()) return wxImage();
  win->Raise();
  win->Refresh();
  // Refresh only marks the window as dirty; Update paints it at once, and the pump lets the rest
  // settle before the pixels are read.
  win->Update();
  Pump(100);
  return Shown(win);
}

wxImage Shown(wxWindow* win) {
  // Read from the window itself, children and native controls included. (A copy of the
  // screen's root window can lag behind under GTK 3: it shows what was there before a repaint.)
  const wxSize size = win->GetSize();
  wxBitmap shot(size.x, size.y, 24);
  {
    // The inner block destroys the memory DC first, which releases the bitmap for the conversion
    // below.
    wxWindowDC source(win);
    wxMemoryDC mem(shot);
    mem.Blit(0, 0, size.x, size.y, &source, 0, 0);
  }
  return shot.ConvertToImage();
}

wxString ScreenshotPath(const wxString& name) {
  wxFileName path(wxString::FromUTF8(PELMORA_SCREENSHOT_DIR), name + wxS(".png"));
  path.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  return path.GetFullPath();
}

wxString SaveScreenshot(wxWindow* win, const wxString& name) {
  wxImage image = Capture(win);
  if (!image.IsOk()) return wxString();
  // The handler is registered only if missing, so repeated screenshots do not add duplicates;
  // wxImage owns it from then on.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const wxString path = ScreenshotPath(name);
  return image.SaveFile(path, wxBITMAP_TYPE_PNG) ? path : wxString();
}

void ClickOn(wxWindow* win) {
  wxUIActionSimulator sim;
  const wxRect rect = win->GetScreenRect();
  sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
  // Lets the window see the pointer arrive before the button goes down.
  Pump(50);
  sim.MouseClick();
  Pump(50);
}

void PressKey(int keycode) {
  wxUIActionSimulator sim;
  sim.Char(keycode);
  Pump(50);
}

}  // namespace guitest
