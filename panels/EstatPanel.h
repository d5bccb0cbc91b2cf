// The status and control panel: the device's status image drawn as four icon lists (areas,
// zones, outputs, system state) and the live commands of a connected device: arm, disarm, night
// and home arming of the selected areas, bypass of the selected zones, the selected outputs on
// and off, a test report, the battery counter reset, an analog (AD) sampling order and the clock
// synchronisation. Each command is one call of the session controller; after the area, zone and
// output commands the lists are redrawn from the status image the controller has just updated.
//
// A command is refused (and the user told) while another exchange with the device runs, and it
// marks an exchange for as long as it runs: the controller's waits let the GUI run, and nothing
// may destroy this panel while its handler is on the stack. Every icon file is read once, when
// the panel is built; the lists' image lists hold each icon once.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <map>
#include <string>
#include <vector>

#include "panels/EstatRows.h"

class CLanguage;
class CStatus;
class Cpelmora;
class wxListCtrl;
class wxSpeedButton;
class wxStaticBoxSizer;
class wxStaticText;

class EstatPanel : public wxPanel {
 public:
  // The buttons, in the order the panel builds them.
  enum Button { Arm, Disarm, Night, Home, Omit, Restore, Camera, Eye, On, Off, Test, ResetBatt, Wave, Sync, kButtons };
  enum List { Areas, Zones, Outputs, System, kLists };

  // Builds the content (initial size 506 x 294); no status image is attached yet.
  explicit EstatPanel(wxWindow* parent, wxWindowID id = wxID_ANY);

  // Attaches the status image, the controller and the language table (none owned), shows the
  // model and version texts (Latin-1) and fills the lists.
  void SetStatus(CStatus* status, Cpelmora* controller, CLanguage* language, const std::string& modelName,
                 const std::string& version);
  // Rebuilds the four lists from the status image; false without one.
  bool UpdateValues();
  CStatus* GetStatus() const { return status_; }

  void OnBtArmLeftClick(wxCommandEvent& event);
  void OnBtDisarmLeftClick(wxCommandEvent& event);
  void OnBtNightLeftClick(wxCommandEvent& event);
  void OnBtHomeLeftClick(wxCommandEvent& event);
  void OnBtOmitLeftClick(wxCommandEvent& event);
  void OnBtRestoreLeftClick(wxCommandEvent& event);
  void OnBtOnLeftClick(wxCommandEvent& event);
  void OnBtOffLeftClick(wxCommandEvent& event);
  void OnBtTestLeftClick(wxCommandEvent& event);
  void OnBtResetBattLeftClick(wxCommandEvent& event);
  void OnsampleAnLeftClick(wxCommandEvent& event);
  void OnBtSyncLeftClick(wxCommandEvent& event);

  // ---- controls (tests) ----
  wxListCtrl* GetList(List list) const { return lists_[list]; }
  wxSpeedButton* GetButton(Button button) const { return buttons_[button]; }
  wxStaticBoxSizer* GetBox(List list) const { return boxes_[list]; }
  wxStaticText* GetModelText() const { return modelText_; }
  wxStaticText* GetVersionText() const { return versionText_; }
  // How many icon files the panel has read (each once, when it was built).
  int GetIconReads() const { return iconReads_; }
  // The image of an icon file in a list's image list; -1 when the list has none for it.
  int GetImageIndex(List list, const std::string& file) const;

 private:
  void BuildContent();
  // The list's image list, holding each of `icons` once (a file that could not be read has no
  // image); `read` keeps the files read so far, so that no file is read twice.
  void MakeImages(List list, const std::vector<std::string>& icons, std::map<std::string, wxBitmap>& read);
  void Fill(List list, const std::vector<estat::Row>& rows);
  // The row indexes (areas, zones, outputs) of the selected rows, in list order.
  std::vector<int> Selected(List list) const;
  void SendAreas(estat::AreaCommand command);
  void BypassZones();
  void ActivateOutputs(bool on);
  // Whether a device command may start now: a controller is attached and no exchange runs (the
  // user is told otherwise). The area, zone and output commands also need the status image.
  bool MayStart();
  void ShowError();
  wxString Text(const char* key) const;

  CStatus* status_ = nullptr;
  Cpelmora* pelmora_ = nullptr;
  CLanguage* lang_ = nullptr;
  wxListCtrl* lists_[kLists] = {};
  wxStaticBoxSizer* boxes_[kLists] = {};
  std::map<std::string, int> images_[kLists];
  wxSpeedButton* buttons_[kButtons] = {};
  wxStaticText* modelText_ = nullptr;
  wxStaticText* versionText_ = nullptr;
  int iconReads_ = 0;
};
