// The gateway panels' tests show each panel alone in a frame of its own.
#pragma once

#include <wx/frame.h>
#include <wx/sizer.h>

// Lets `panel` (a child of `frame`) fill the frame, then shows the frame laid out.
inline void ShowFilling(wxFrame* frame, wxWindow* panel) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  frame->Layout();
}
