// The installation tree: which items the open installation shows for the user's privilege level
// and zone count, and which panel the work panel host builds for a selected item.
//
// The rules run against two small interfaces, the tree control (InstallTreeView) and the work
// panel host (IWorkPanel), so that they work on plain data here and in the tests; the window
// layer implements both on its wxTreeCtrl and its scrolled panel. Every item added is registered
// in the tree node registry (CTreeCtrl), through which later commands find their objects.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

#include "session/TreeCtrl.h"

class CConfig;
class CData;
class CFlashFileGr;
class CGroup;
class CLanguage;
class CModel;
class CProtocolQLAP;
class Cpelmora;
class IWorkPanel;

// What a tree fill needs of the tree control besides what the registry asks (TreeView).
class InstallTreeView {
 public:
  virtual ~InstallTreeView() = default;
  virtual void DeleteAllItems() = 0;
  // The root item, labelled, with its image (-1: none).
  virtual TreeItemId AddRoot(const wxString& label, int image) = 0;
  // A child appended after the parent's last child; `selImage` is the image while selected (-1:
  // the same as `image`).
  virtual TreeItemId AppendItem(const TreeItemId& parent, const wxString& label, int image, int selImage) = 0;
  virtual void SetItemText(const TreeItemId& item, const wxString& label) = 0;
  virtual void Expand(const TreeItemId& item) = 0;
};

// Image indices in the tree's image list (the order in which the controller loads the icons).
struct TreeIcons {
  int folder = 0, openFolder = 1, home = 2, chip = 3, data = 4, events = 5, status = 6, verify = 7, vmodem = 8,
      vcom = 9;
};

// What decides the shape of the tree, taken at the moment of the fill.
struct TreeRules {
  int privLevel = 1;
  int zoneCount = 0;
  std::string instalType;  // "AGR" adds the agro section
  TreeIcons icons;
};

// Builds the tree into a view and a registry. Log lines of a fill ("grup: ...", "flashGr: ...")
// are collected and handed over at once (TakeLog), so the log pane gets them in one batch.
class CInstallTree {
 public:
  CInstallTree(InstallTreeView* view, CTreeCtrl* registry, CLanguage* lang, const TreeRules& rules);

  // Deletes every item, clears the registry and builds root, installation data and model.
  // Returns the root item.
  TreeItemId Fill(const wxString& instalName, CData* data, CModel* model);

  TreeItemId GenModelBranch(const TreeItemId& parent, CModel* model);
  // The group and its visible subgroups; an invalid id when the group is null or above the level.
  TreeItemId GenGroupBranch(const TreeItemId& parent, CGroup* group);
  // The status item, its sections and the status groups; invalid when the model has no status.
  TreeItemId GenStatusBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenGroupBranchFlash(const TreeItemId& parent, CFlashFileGr* group);
  TreeItemId GenDataBranch(const TreeItemId& parent, CData* data);
  // Only when the model's event list has a capacity (not -1).
  TreeItemId GenEventsBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVModemBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVCOMBranch(const TreeItemId& parent, CModel* model);
  TreeItemId GenVerifyBranch(const TreeItemId& parent, CModel* model);

  // The collected log lines (without line ends); the list is emptied.
  std::vector<std::string> TakeLog();

  // The number a zone or sensor id carries from `from` on, read as sToI reads it.
  static int NumberAfter(const std::string& id, size_t from);
  // Whether a subgroup with this id is left out at this zone count.
  static bool ZoneHidden(const std::string& childId, int zoneCount);
  // Whether a key with this id is left out of a group's rows at this zone count.
  static bool SensorHidden(const std::string& keyId, int zoneCount);

 private:
  wxString Text(const char* key) const;

  InstallTreeView* view_;
  CTreeCtrl* reg_;
  CLanguage* lang_;
  TreeRules rules_;
  std::vector<std::string> log_;
};

// Everything the panel choice reads or writes besides the registry and the work panel.
struct PanelChoice {
  IWorkPanel* panel = nullptr;
  CTreeCtrl* registry = nullptr;
  InstallTreeView* view = nullptr;  // the root's label follows an edited installation name
  CLanguage* lang = nullptr;
  Cpelmora* session = nullptr;      // handed to the panels
  CProtocolQLAP* engine = nullptr;  // handed to the bridge panels
  CConfig* config = nullptr;
  CModel* controlPanel = nullptr;   // the model of items that belong to none
  CData* instalData = nullptr;      // the installation's own data, for the agro panel
  int privLevel = 1;
  int zoneCount = 0;
  wxString* modelText = nullptr;    // handed to the installation-data panel
  wxString* versionText = nullptr;
  bool* statusPanelShown = nullptr;
  // The installation name of a data object (the root's label after the data panel was shown).
  std::function<wxString(CData*)> dataName;
};

// Builds the work panel for the selected item (after applying and clearing what it showed) and
// returns the model the item belongs to (the control panel's when it belongs to none).
CModel* ChoosePanel(const PanelChoice& ctx, const TreeItemId& item);
