// The flash group panel: one FilePanel row per image slot of a flash file group, in slot order.
// The work panel host shows it for a flash group node and fans UpdateValues (slots to rows) and
// ApplyValues (rows to slots) out to it; checking and writing the chosen images is the session
// controller's.
#pragma once

#include <wx/panel.h>

#include <vector>

class CFlashFileGr;
class CLanguage;
class Cpelmora;
class FilePanel;
class wxBoxSizer;

class CPanelFlashGroup : public wxPanel {
 public:
  // Without a position and size the panel is 300 x 150 at (0, 0); without a size, 300 x 150 at pos.
  CPanelFlashGroup(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                   const wxString& name = wxASCII_STR("CPanelFlashGroup"), CLanguage* language = nullptr);

  // Attaches the group and builds its rows (each slot loads its image); true.
  bool SetGrFlashFile(CFlashFileGr* group);
  CFlashFileGr* GetFlashFileGr() const { return group_; }
  // The session whose running exchanges the rows' Browse waits for; handed to every row.
  void SetPelmora(Cpelmora* controller);

  // Every row in order; false without a group.
  bool UpdateValues();
  bool ApplyValues();

  const std::vector<FilePanel*>& GetRows() const { return rows_; }

 private:
  bool BuildRows();

  CFlashFileGr* group_ = nullptr;
  Cpelmora* pelmora_ = nullptr;
  CLanguage* lang_;
  std::vector<FilePanel*> rows_;
  wxBoxSizer* sizer_ = nullptr;
};
