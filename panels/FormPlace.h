// Where a form-built panel goes when its creator gives no size: the form's own initial size, at
// (0, 0) when no position is given either, else at the given position. A given size is kept.
#pragma once

#include <wx/gdicmn.h>

inline void FormPlace(wxPoint* pos, wxSize* size, const wxSize& formSize) {
  if (*size != wxDefaultSize) return;
  *size = formSize;
  if (*pos == wxDefaultPosition) *pos = wxPoint(0, 0);
}
