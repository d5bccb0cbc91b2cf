// Helpers of the application tests: the main window's picture and language texts.
#pragma once

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "app/MainFrame.h"
#include "core/Language.h"
#include "support/gui/GuiTest.h"

inline wxString Lang(MyFrame* frame, const char* key) { return frame->GetLanguage()->GetAppMiss(key); }

// The frame's own picture is its client area: the menu bar and the toolbar are stacked above.
inline void SaveMainWindowPicture(MyFrame* frame, const wxString& name) {
  std::vector<wxImage> parts;
  for (wxWindow* w : {static_cast<wxWindow*>(frame->GetMenuBar()), static_cast<wxWindow*>(frame->GetToolBar()),
                      static_cast<wxWindow*>(frame)}) {
    parts.push_back(guitest::Capture(w));
    ASSERT_TRUE(parts.back().IsOk());
  }
  int width = 0, height = 0;
  for (const wxImage& p : parts) {
    width = std::max(width, p.GetWidth());
    height += p.GetHeight();
  }
  wxImage shot(width, height);
  int y = 0;
  for (const wxImage& p : parts) {
    shot.Paste(p, 0, y);
    y += p.GetHeight();
  }
  EXPECT_TRUE(shot.SaveFile(guitest::ScreenshotPath(name), wxBITMAP_TYPE_PNG));
}


// A close request as the window manager's close box sends it: GTK's own request, which goes the
// way of the real one (the toolkit's delete event, which the toolkit drops while the window is
// disabled, then the window's close handling). False when this GTK has none.
inline bool RequestCloseLikeTheCloseBox(wxTopLevelWindow* win) {
  using CloseFn = void (*)(void*);
  static const auto close = reinterpret_cast<CloseFn>(dlsym(RTLD_DEFAULT, "gtk_window_close"));
  if (!close) return false;
  close(win->GetHandle());
  return true;
}
