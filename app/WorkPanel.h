// The work panel host: the scrolled area right of the installation tree that shows, for the
// selected tree node, a heading and either one panel or a column of profile-key editor rows. It
// builds the panels at the session controller's request, keeps one slot per kind of panel, and
// fans the two model operations out to the panels that take part in them: ApplyValues (controls
// into the model) and UpdateValues (model into the controls).
//
// The host decides nothing about what to show: the controller clears it, sets the heading and
// calls one builder. A builder whose panel is not part of the program yet shows the heading alone.
// Panels plug into their slot with PlugIn (key rows with AddRow), giving the host what it calls
// for the fan-out.
//
// Bulk fills (a group of many keys) run frozen and lay out once: the first builder of a run
// freezes the host and schedules one layout for when control returns to the event loop;
// FlushLayout does it at once.
#pragma once

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "session/WorkPanel.h"

#include <functional>
#include <string>
#include <vector>

class CConfig;
class CData;
class CEventList;
class CFlashFileGr;
class CGroup;
class CLanguage;
class CModel;
class CProfileKey;
class CProtocolQLAP;
class CStatus;
class Cpelmora;

class CWorkPanel : public wxScrolledWindow, public IWorkPanel {
 public:
  // The kinds of panel, in the order in which Clear deletes them.
  enum Kind {
    K_STATUS,
    K_BEACONS,
    K_MEM,
    K_AGRO,
    K_EVENTS,
    K_VERIFY,
    K_VMODEM,
    K_VCOM,
    K_DADES,
    K_FLASH_GROUP,
    K_COUNT
  };

  CWorkPanel(wxWindow* parent, Cpelmora* controller, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxVSCROLL | wxSUNKEN_BORDER,
             const wxString& name = "scrolledWindow", CLanguage* language = nullptr);
  ~CWorkPanel() override;

  // ---- the session controller's interface ----
  void ApplyValues() override;
  // The flash-group panel's result; false when it is not shown.
  bool UpdateValues() override;
  CData* GetData() override;
  CStatus* GetStatus();
  CEventList* GetEventList();
  CFlashFileGr* GetFlashFileGr();
  // The key of row `index`; null when there is no such row.
  CProfileKey* GetpKey(int index);
  void Clear() override;
  void SetTitle(const std::string& title) override;
  void ClrTitle();

  // ---- builders ----
  // The new row's index (-1 without a key).
  int GenPanelpKey(CProfileKey* key, Cpelmora* controller, unsigned flags, int level) override;
  bool GenPanelFlashFileGr(CFlashFileGr* group) override;
  bool GenPanelDades(CData* data, wxString* model, wxString* version) override;
  bool GenPanelEvents(Cpelmora* controller, CEventList* list, CGroup* a, CGroup* b, CGroup* c, CGroup* d,
                      std::string version, std::string modelName) override;
  bool GenPanelStatus(CStatus* status, Cpelmora* controller, CGroup* a, CGroup* b, CGroup* c, std::string version,
                      std::string modelName) override;
  bool GenPanelBeacons(CStatus* status, Cpelmora* controller, std::string version, std::string modelName,
                       CGroup* group) override;
  bool GenPanelMem(CStatus* status, Cpelmora* controller, std::string version, std::string modelName, CGroup* group) override;
  bool GenPanelAgro(CData* data, Cpelmora* controller, std::string version, std::string modelName, CGroup* group) override;
  bool GenPanelVerify(Cpelmora* controller, CModel* model, std::string version, std::string modelName) override;
  bool GenPanelVModem(CProtocolQLAP* engine, CConfig* config, CModel* model, std::string version,
                      std::string modelName) override;
  bool GenPanelVCOM(Cpelmora* controller, CProtocolQLAP* engine, CConfig* config, CModel* model,
                    std::string version, std::string modelName) override;

  // ---- how panels plug in ----
  // What the host calls on a shown panel and what its getter hands out. Empty hooks: the panel
  // takes no part in that operation.
  struct Hooks {
    std::function<void()> apply;
    std::function<bool()> update;
    void* model = nullptr;  // the model object the panel shows (CData*, CStatus*, CEventList*, ...)
  };
  // Records `panel` (a child of the host) in the slot of `kind` and adds it below what is shown
  // (proportion 1, expanded, 5-pixel border). The slot must be empty: the caller clears first.
  void PlugIn(Kind kind, wxWindow* panel, const Hooks& hooks);
  // Appends a key row (proportion 0, expanded, border left, right and bottom); its index.
  int AddRow(wxWindow* row, const Hooks& hooks);

  // ---- inspection (main window, tests) ----
  wxWindow* GetPanel(Kind kind) const { return slots_[kind].win; }
  int GetNumRows() const { return static_cast<int>(rows_.size()); }
  wxStaticText* GetHeading() const { return heading_; }
  // Does a layout scheduled by a bulk fill now (and thaws the host).
  void FlushLayout();

 private:
  struct Slot {
    wxWindow* win = nullptr;
    Hooks hooks;
  };

  void init();
  // After a builder: freeze for the rest of the fill and lay out once afterwards.
  void LayoutSoon();

  CLanguage* lang_;
  Cpelmora* session_;  // may be null (a host without a session)
  wxBoxSizer* sizer_ = nullptr;
  wxStaticText* heading_ = nullptr;
  std::vector<Slot> rows_;
  Slot slots_[K_COUNT];
  bool layoutPending_ = false;
  bool destroying_ = false;
};
