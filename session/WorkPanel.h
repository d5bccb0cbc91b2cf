// The work panel host as the session controller sees it: the scrolled right-hand window of the
// main window that shows one heading and either a run of profile-key editor rows or one panel
// for the selected tree node. The window layer implements it (CWorkPanel); the controller keeps a
// plain pointer and never owns it, so the session layer and its tests need no windows.
//
// Builders take the version text before the model name, except GenPanelDades, whose outputs are
// the model text first and the version text second. Arguments a builder does not use are accepted
// and ignored.
#pragma once

#include <wx/string.h>

#include <string>

class CConfig;
class CData;
class CEventList;
class CFlashFileGr;
class CGroup;
class CModel;
class CProfileKey;
class CProtocolQLAP;
class CStatus;
class Cpelmora;

class IWorkPanel {
 public:
  virtual ~IWorkPanel() = default;

  // Copies the controls of every shown panel back into the model objects they show (key rows
  // first, then the event, installation-data and flash-group panels). Nothing shown: nothing.
  virtual void ApplyValues() = 0;
  // Refreshes every shown panel from its model objects. The flash-group panel's result, false
  // when that panel is not shown.
  virtual bool UpdateValues() = 0;
  // The installation data the shown installation-data panel edits; null when it is not shown.
  virtual CData* GetData() = 0;
  // Destroys the heading, the rows and the panels without applying their edits.
  virtual void Clear() = 0;
  // The heading above the panels (created on first use, reused afterwards).
  virtual void SetTitle(const std::string& title) = 0;

  // ---- builders ----
  // One profile-key editor row; the row's index among the rows shown.
  virtual int GenPanelpKey(CProfileKey* key, Cpelmora* session, unsigned flags, int level) = 0;
  virtual bool GenPanelFlashFileGr(CFlashFileGr* group) = 0;
  // The installation-data panel: shows `model` and `version` and writes the chosen ones back
  // into them when its values are applied.
  virtual bool GenPanelDades(CData* data, wxString* model, wxString* version) = 0;
  virtual bool GenPanelEvents(Cpelmora* session, CEventList* list, CGroup* a, CGroup* b, CGroup* c, CGroup* d,
                              std::string version, std::string model) = 0;
  virtual bool GenPanelStatus(CStatus* status, Cpelmora* session, CGroup* a, CGroup* b, CGroup* c,
                              std::string version, std::string model) = 0;
  virtual bool GenPanelBeacons(CStatus* status, Cpelmora* session, std::string version, std::string model,
                               CGroup* group) = 0;
  virtual bool GenPanelMem(CStatus* status, Cpelmora* session, std::string version, std::string model,
                           CGroup* group) = 0;
  virtual bool GenPanelAgro(CData* data, Cpelmora* session, std::string version, std::string model,
                            CGroup* group) = 0;
  virtual bool GenPanelVerify(Cpelmora* session, CModel* model, std::string version, std::string name) = 0;
  virtual bool GenPanelVModem(CProtocolQLAP* engine, CConfig* config, CModel* model, std::string version,
                              std::string name) = 0;
  virtual bool GenPanelVCOM(Cpelmora* session, CProtocolQLAP* engine, CConfig* config, CModel* model,
                            std::string version, std::string name) = 0;
};
