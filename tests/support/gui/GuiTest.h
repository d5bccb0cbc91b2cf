// Helpers for tests of windows. The suites run inside a running wx main loop (GuiTestMain.cpp):
// a failed wx assertion fails the current test instead of opening a dialog, and wx log messages
// go to stderr instead of a log window.
//
// Modal dialogs that the code under test opens are answered with wx's own hooks:
//   wxTEST_DIALOG(frame->OnSave(), wxExpectModal<wxMessageDialog>(wxNO));
// (see <wx/testing.h>; a dialog that is not expected, or an expected one that never comes, fails
// the test). To really run a dialog modally and act on it while it is up, use RunModal.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/testing.h>

namespace guitest {

// Lets the toolkit process pending and idle events for about ms milliseconds (at least once),
// so that windows get mapped, laid out and painted.
void Pump(int ms = 50);

// Pumps until cond() holds or ms milliseconds have passed; returns cond().
bool PumpUntil(const std::function<bool()>& cond, int ms = 3000);

// Shows dlg modally and, once it is on screen, calls action(dlg) from inside the modal loop (to
// click, type or close). Returns ShowModal's result. A dialog still open after timeoutMs fails
// the test and is ended with wxID_ABORT, so a broken dialog cannot hang the suite.
int RunModal(wxDialog& dlg, const std::function<void(wxDialog&)>& action, int timeoutMs = 10000);

// What the window shows on screen now (raised, painted), including its frame children. Invalid
// image when the window is not shown.
wxImage Capture(wxWindow* win);
// What the window shows now, read as Capture reads it but without raising it or asking for a
// repaint (to see what a repaint of part of it left there).
wxImage Shown(wxWindow* win);

// Saves Capture(win) as a PNG at ScreenshotPath(name); returns the path, empty on failure.
wxString SaveScreenshot(wxWindow* win, const wxString& name);

// <build>/screenshots/<name>.png (the folder is created).
wxString ScreenshotPath(const wxString& name);

// Real user input through the X server (XTest): a left click in the middle of win, a key press
// sent to the window that has the focus. They need the window shown and unobscured; the GUI
// suites of one build do not run at the same time, so nothing else covers it.
void ClickOn(wxWindow* win);
void PressKey(int keycode);

}  // namespace guitest
