/*
 * Builds the installation tree and, for a selected item, the matching work panel. Fill empties the
 * view and the registry, then the branch methods append items to the view and register each with
 * its object, section number or kind. ChoosePanel later asks the registry for that kind and
 * object, so an item that is not registered could not find its panel. Privilege level and zone
 * count are applied in two places: to groups while the tree is built, and to a group's keys only
 * when its panel is built.
 */
#include "session/InstallTree.h"

#include "core/Helpers.h"
#include "core/Language.h"
#include "session/WorkPanel.h"
#include "model/Latin1.h"
#include "model/Model.h"

namespace {

// Without a language object the key itself becomes the label, so the tree and the panels still
// work untranslated.
wxString AppText(CLanguage* lang, const char* key) {
  return lang ? lang->GetAppMiss(key) : wxString::FromAscii(key);
}

}  // namespace

CInstallTree::CInstallTree(InstallTreeView* view, CTreeCtrl* registry, CLanguage* lang, const TreeRules& rules)
    : view_(view), reg_(registry), lang_(lang), rules_(rules) {}

wxString CInstallTree::Text(const char* key) const { return AppText(lang_, key); }

std::vector<std::string> CInstallTree::TakeLog() {
  std::vector<std::string> out;
  out.swap(log_);
  return out;
}

int CInstallTree::NumberAfter(const std::string& id, size_t from) {
  // substr throws when its start lies past the end, so a short id is read as an empty text
  // instead.
  if (from >= id.size()) return sToI(std::string());
  return sToI(id.substr(from));
}

bool CInstallTree::ZoneHidden(const std::string& childId, int zoneCount) {
  if (childId.find("ZNA") == std::string::npos) return false;
  // The number is read from position 3, right behind a leading "ZNA". With 8 zones, ZNA8 stays and
  // ZNA9 is left out.
  return NumberAfter(childId, 3) > zoneCount;
}

// Each offset is the length of the word before the number: 11 for "sensorunits" and "sensorscale",
// 12 for "sensormaxmin". With 8 zones "sensormaxmin9" is left out; an id with none of the three
// words is kept.
bool CInstallTree::SensorHidden(const std::string& keyId, int zoneCount) {
  if (keyId.find("sensorunits") != std::string::npos) return NumberAfter(keyId, 11) > zoneCount;
  if (keyId.find("sensormaxmin") != std::string::npos) return NumberAfter(keyId, 12) > zoneCount;
  if (keyId.find("sensorscale") != std::string::npos) return NumberAfter(keyId, 11) > zoneCount;
  return false;
}

TreeItemId CInstallTree::Fill(const wxString& instalName, CData* data, CModel* model) {
  // View and registry are emptied together, because entries left in the registry would refer to
  // items that no longer exist.
  view_->DeleteAllItems();
  reg_->Clear();
  TreeItemId root = view_->AddRoot(instalName, rules_.icons.home);
  GenDataBranch(root, data);
  // ChoosePanel takes the root from the registry to relabel it after the installation name was
  // edited.
  reg_->SetRoot(root);
  // With a null model this adds nothing, and the tree consists of the root and the installation
  // data.
  GenModelBranch(root, model);
  view_->Expand(root);
  return root;
}

TreeItemId CInstallTree::GenDataBranch(const TreeItemId& parent, CData* data) {
  TreeItemId item = view_->AppendItem(parent, Text("MSG_DEF_DATA"), rules_.icons.data, -1);
  reg_->Add(item, data);
  return item;
}

TreeItemId CInstallTree::GenModelBranch(const TreeItemId& parent, CModel* model) {
  if (model == nullptr) return TreeItemId();
  // An installation file keeps the description it was saved with, which may still be the model's
  // language key: the tree shows its text.
  const wxString descr = model::FromLatin1(model->GetDescr());
  TreeItemId item = view_->AppendItem(parent, lang_ ? lang_->GetModelMiss(descr) : descr, rules_.icons.chip, -1);
  reg_->Add(item, model);

  // The zone filter applies to the children of a group only: groups straight under the model
  // item are shown whatever their id.
  CGroup* father = model->GetFatherGroup();
  for (int i = 0; i < father->GetNumChildGroup(); ++i) GenGroupBranch(item, father->GetChildGroup(i));

  for (int i = 0; i < model->GetNumGrFlashFile(); ++i) {
    CFlashFileGr* fg = model->GetFlashFileGr(i);
    // The privilege check for flash groups is made here; GenGroupBranchFlash itself refuses only a
    // null group.
    if (fg != nullptr && fg->GetUpl() <= rules_.privLevel) GenGroupBranchFlash(item, fg);
  }

  // Level 10 skips the status, events and bridge items and gets only Verify after its groups.
  // Levels up to 3 get those items but return before Verify. The other levels get both, so level 5
  // shows all five branches where the model has a status and events.
  if (rules_.privLevel != 10) {
    GenStatusBranch(item, model);
    GenEventsBranch(item, model);
    GenVModemBranch(item, model);
    GenVCOMBranch(item, model);
    if (rules_.privLevel <= 3) return item;
  }
  GenVerifyBranch(item, model);
  return item;
}

TreeItemId CInstallTree::GenGroupBranch(const TreeItemId& parent, CGroup* group) {
  // Returning before the children are visited hides the whole subtree: a subgroup with a lower
  // level of its own does not appear under a group the user may not see.
  if (group == nullptr || group->GetUpl() > rules_.privLevel) return TreeItemId();
  TreeItemId item =
      view_->AppendItem(parent, model::FromLatin1(group->GetDescr()), rules_.icons.folder, rules_.icons.openFolder);
  reg_->Add(item, group);
  log_.push_back("grup: " + group->GetDescr());
  for (int i = 0; i < group->GetNumChildGroup(); ++i) {
    CGroup* child = group->GetChildGroup(i);
    // A hidden zone is dropped with everything below it. The privilege level of the child is
    // tested by the recursive call.
    if (child == nullptr || ZoneHidden(child->GetId(), rules_.zoneCount)) continue;
    GenGroupBranch(item, child);
  }
  return item;
}

TreeItemId CInstallTree::GenStatusBranch(const TreeItemId& parent, CModel* model) {
  if (model == nullptr || !model->HasStatus()) return TreeItemId();
  CStatus* status = model->GetStatus();
  TreeItemId item = view_->AppendItem(parent, Text("MSG_DEF_STATE"), rules_.icons.status, -1);
  reg_->Add(item, status);

  const int folder = rules_.icons.folder, open = rules_.icons.openFolder;
  // The sections have no object of their own and are registered under a SEC_ number, which
  // ChoosePanel switches on. A new section needs an item here and a case there.
  reg_->Add(view_->AppendItem(item, Text("MSG_DEF_GENERAL"), folder, open), static_cast<int>(SEC_GENERAL));
  if (status->HasBeacons()) reg_->Add(view_->AppendItem(item, "BLE Devices", folder, open), static_cast<int>(SEC_BLE));
  if (rules_.privLevel > 3) reg_->Add(view_->AppendItem(item, "Raw mem", folder, open), static_cast<int>(SEC_RAW_MEM));
  if (rules_.instalType == "AGR") reg_->Add(view_->AppendItem(item, "Agro", folder, open), static_cast<int>(SEC_AGRO));

  CGroup* statusGroup = model->GetStatusGroup();
  // As under the model item, the zone filter does not touch these top groups, only their children;
  // the privilege level applies to both.
  for (int i = 0; i < statusGroup->GetNumChildGroup(); ++i) GenGroupBranch(item, statusGroup->GetChildGroup(i));
  return item;
}

TreeItemId CInstallTree::GenGroupBranchFlash(const TreeItemId& parent, CFlashFileGr* group) {
  if (group == nullptr) return TreeItemId();
  TreeItemId item = view_->AppendItem(parent, group->GetDescr(), rules_.icons.folder, rules_.icons.openFolder);
  reg_->Add(item, group);
  log_.push_back("flashGr: " + model::ToLatin1(group->GetDescr()));
  return item;
}

TreeItemId CInstallTree::GenEventsBranch(const TreeItemId& parent, CModel* model) {
  if (model == nullptr || model->GetEventList()->GetMaxPunter() == -1) return TreeItemId();
  TreeItemId item = view_->AppendItem(parent, Text("MSG_DEF_EVENTS"), rules_.icons.events, -1);
  reg_->Add(item, model->GetEventList());
  return item;
}

TreeItemId CInstallTree::GenVModemBranch(const TreeItemId& parent, CModel*) {
  // The model parameter is not used: the item is registered by kind alone, and ChoosePanel hands
  // the panel the model it has determined.
  TreeItemId item = view_->AppendItem(parent, "VModem", rules_.icons.vmodem, -1);
  reg_->AddVModem(item);
  return item;
}

TreeItemId CInstallTree::GenVCOMBranch(const TreeItemId& parent, CModel*) {
  TreeItemId item = view_->AppendItem(parent, "VComPort", rules_.icons.vcom, -1);
  reg_->AddVCOM(item);
  return item;
}

TreeItemId CInstallTree::GenVerifyBranch(const TreeItemId& parent, CModel*) {
  TreeItemId item = view_->AppendItem(parent, "Verify", rules_.icons.verify, -1);
  reg_->AddVerify(item);
  return item;
}

// ------------------------------------------------------------------------------------------------
// Panel choice

CModel* ChoosePanel(const PanelChoice& ctx, const TreeItemId& item) {
  IWorkPanel* panel = ctx.panel;
  CTreeCtrl* reg = ctx.registry;
  CModel* model = reg->GetModel(item);
  // Items that belong to no model work on the control panel's model, which may be null too; the
  // cases below have to allow for that.
  if (model == nullptr) model = ctx.controlPanel;
  if (panel == nullptr) return model;

  // What the previous panel edited reaches the model first; an edited installation name shows
  // on the root at once.
  panel->ApplyValues();
  // Read after ApplyValues, so that dataName sees the edited name, and before Clear empties the
  // panel.
  CData* editedData = panel->GetData();
  if (editedData != nullptr && ctx.view != nullptr && ctx.dataName) {
    const TreeItemId root = reg->GetRoot();
    if (root.IsOk()) ctx.view->SetItemText(root, ctx.dataName(editedData));
  }
  panel->Clear();
  // Switched off for every selection and on again only by the status item and its general section,
  // so it does not stay set when another panel is chosen.
  if (ctx.statusPanelShown) *ctx.statusPanelShown = false;

  const std::string version = model ? model::ToLatin1(model->GetVersio()) : std::string();
  const std::string name = model ? model::ToLatin1(model->GetModel()) : std::string();
  auto text = [&](const char* key) { return model::ToLatin1(AppText(ctx.lang, key)); };
  auto statusShown = [&] {
    if (ctx.statusPanelShown) *ctx.statusPanelShown = true;
  };

  switch (reg->GetTypeCon(item)) {
    case NK_DATA: {
      panel->SetTitle(text("MSG_DEF_DATA"));
      wxString scratchModel, scratchVersion;
      // The local strings step in when the caller passes none, so m and v are never null. Strings
      // the caller does pass are overwritten, and emptied when there is no model.
      wxString* m = ctx.modelText ? ctx.modelText : &scratchModel;
      wxString* v = ctx.versionText ? ctx.versionText : &scratchVersion;
      *m = model ? model->GetModel() : wxString();
      *v = model ? model->GetVersio() : wxString();
      panel->GenPanelDades(reg->GetData(item), m, v);
      break;
    }
    case NK_GROUP: {
      CGroup* group = reg->GetGroup(item);
      // Leaves the panel cleared and untitled when the registry has no group for the item.
      if (group == nullptr) break;
      panel->SetTitle(group->GetDescr());
      for (int i = 0; i < group->GetNumChildpKey(); ++i) {
        CProfileKey* key = group->GetChildpKey(i);
        // Keys are filtered here and not in the tree, so a visible group can open with fewer rows
        // than it has keys, or with none.
        if (key == nullptr || key->GetUpl() > ctx.privLevel) continue;
        if (CInstallTree::SensorHidden(key->GetId(), ctx.zoneCount)) continue;
        panel->GenPanelpKey(key, ctx.session, 0, ctx.privLevel);
      }
      break;
    }
    case NK_MODEL:
      panel->SetTitle(name);
      break;
    case NK_STATUS:
      panel->SetTitle(text("MSG_DEF_STATE"));
      panel->GenPanelStatus(reg->GetStatus(item), ctx.session, nullptr, nullptr, nullptr, version, name);
      statusShown();
      break;
    case NK_SECTION:
      switch (reg->GetSection(item)) {
        case SEC_GENERAL: {
          panel->SetTitle(text("MSG_DEF_CompileL"));
          CStatus* status = reg->GetStatus(item);
          // The device identity is copied into the status before the panel is built from it.
          // Without a model the panel is still built, with whatever the status already holds.
          if (status != nullptr && model != nullptr) {
            const TDevInf inf = model->GetDevice().GetDevInf();
            status->SetDev(inf.model, inf.version, inf.fwDate, inf.hardId);
          }
          panel->GenPanelStatus(status, ctx.session, nullptr, nullptr, nullptr, version, name);
          statusShown();
          break;
        }
        case SEC_BLE:
          panel->SetTitle(text("BEACONS"));
          panel->GenPanelBeacons(reg->GetStatus(item), ctx.session, version, name, nullptr);
          break;
        case SEC_RAW_MEM:
          panel->SetTitle(text("MEM"));
          panel->GenPanelMem(reg->GetStatus(item), ctx.session, version, name, nullptr);
          break;
        case SEC_AGRO:
          panel->SetTitle(text("AGRO"));
          // The installation's own data, whatever panel was shown before.
          panel->GenPanelAgro(ctx.instalData, ctx.session, version, name, nullptr);
          break;
        default:
          break;
      }
      break;
    case NK_EVENTS:
      panel->SetTitle(text("MSG_DEF_EVENTS"));
      panel->GenPanelEvents(ctx.session, reg->GetEventList(item), nullptr, nullptr, nullptr, nullptr, version, name);
      break;
    case NK_VERIFY:
      panel->SetTitle(text("VERIFY"));
      // Gets the model chosen at the top, so it is the control panel's when the item has none of
      // its own.
      panel->GenPanelVerify(ctx.session, model, version, name);
      break;
    case NK_VMODEM:
      panel->SetTitle("Virtual Modem");
      panel->GenPanelVModem(ctx.engine, ctx.config, model, version, name);
      break;
    case NK_VCOM:
      panel->SetTitle("Virtual Comport");
      panel->GenPanelVCOM(ctx.session, ctx.engine, ctx.config, model, version, name);
      break;
    case NK_FLASH_GROUP: {
      CFlashFileGr* fg = reg->GetFlashFileGr(item);
      if (fg == nullptr) break;
      panel->SetTitle(model::ToLatin1(fg->GetDescr()));
      panel->GenPanelFlashFileGr(fg);
      break;
    }
    // An item of another kind shows an empty panel, but the caller still gets its model.
    default:
      panel->Clear();
      break;
  }
  return model;
}
