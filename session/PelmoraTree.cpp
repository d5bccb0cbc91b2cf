// The session controller's installation tree and panel choice: the rules live in
// session/InstallTree.cpp; these members hand them the controller's state.
#include "core/Language.h"
#include "session/InstallTree.h"
#include "session/Pelmora.h"
#include "model/Latin1.h"
#include "model/DevProfile.h"
#include "model/Model.h"

namespace {

// Built anew for every fill and every branch, so each sees the privilege level, zone count and
// icons as they stand at that moment.
TreeRules RulesOf(Cpelmora& s) {
  TreeRules r;
  r.privLevel = s.privLevel;
  r.zoneCount = s.zoneCount;
  // The data object is dereferenced unchecked, so the profile must hold one before any branch is
  // generated, not just for a full fill.
  r.instalType = s.profile.GetDataObj()->gettype();
  r.icons.folder = s.iconFolder;
  r.icons.openFolder = s.iconOpenFolder;
  r.icons.home = s.iconHome;
  r.icons.chip = s.iconChip;
  r.icons.data = s.iconData;
  r.icons.events = s.iconEvents;
  r.icons.status = s.iconStatus;
  r.icons.verify = s.iconVerify;
  r.icons.vmodem = s.iconVModem;
  r.icons.vcom = s.iconVCOM;
  return r;
}

}  // namespace

// The lines of one fill as one message: they reach the pane in one batch.
void Cpelmora::LogTreeLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The newline goes before every line but the first, so two lines give one break and none
    // trails at the end.
    if (i) text += '\n';
    text += lines[i];
  }
  logger.MostraMsg(text);
}

void Cpelmora::FillTreeView() {
  if (installTree == nullptr) return;
  CData* data = profile.GetDataObj();
  CInstallTree tree(installTree, &treeReg, lang, RulesOf(*this));
  tree.Fill(model::FromLatin1(data->getname()), data, profile.GetControlPanel());
  // The builder is a local object, so its log has to be taken before it goes out of scope.
  LogTreeLines(tree.TakeLog());
}

// Name is used twice, for the member defined here and for the CInstallTree member it calls, so
// both classes must spell it alike. Without a tree view the result is an invalid id and nothing is
// registered.
#define PELMORA_TREE_BRANCH(Name, Arg)                                                    \
  TreeItemId Cpelmora::Name(const TreeItemId& parent, Arg object) {                      \
    if (installTree == nullptr) return TreeItemId();                                      \
    CInstallTree tree(installTree, &treeReg, lang, RulesOf(*this));         \
    TreeItemId item = tree.Name(parent, object);                                          \
    LogTreeLines(tree.TakeLog());                                                     \
    return item;                                                                          \
  }

PELMORA_TREE_BRANCH(GenModelBranch, CModel*)
PELMORA_TREE_BRANCH(GenGroupBranch, CGroup*)
PELMORA_TREE_BRANCH(GenStatusBranch, CModel*)
PELMORA_TREE_BRANCH(GenGroupBranchFlash, CFlashFileGr*)
PELMORA_TREE_BRANCH(GenDataBranch, CData*)
PELMORA_TREE_BRANCH(GenEventsBranch, CModel*)
PELMORA_TREE_BRANCH(GenVModemBranch, CModel*)
PELMORA_TREE_BRANCH(GenVCOMBranch, CModel*)
PELMORA_TREE_BRANCH(GenVerifyBranch, CModel*)

#undef PELMORA_TREE_BRANCH

CModel* Cpelmora::GetModelSelec(const TreeItemId& item) { return treeReg.GetModel(item); }

void Cpelmora::SelectGroup() {
  if (workPanel == nullptr) return;
  // Values are applied while the panel still has its content; after Clear it would be too late.
  workPanel->ApplyValues();
  workPanel->Clear();
}

void Cpelmora::SelectGroup(const TreeItemId& item) {
  PanelChoice ctx;
  ctx.panel = workPanel;
  ctx.registry = &treeReg;
  ctx.view = installTree;
  ctx.lang = lang;
  ctx.session = this;
  // Only lent: the controller's smart pointer keeps ownership of the engine.
  ctx.engine = engine.get();
  ctx.config = &config;
  ctx.controlPanel = profile.GetControlPanel();
  ctx.instalData = profile.GetDataObj();
  ctx.privLevel = privLevel;
  ctx.zoneCount = zoneCount;
  // These three go by address, so ChoosePanel works on the controller's own members, whereas the
  // privilege level and zone count above are plain values.
  ctx.modelText = &modelText;
  ctx.versionText = &versionText;
  ctx.statusPanelShown = &statusPanelShown;
  ctx.dataName = [](CData* data) { return model::FromLatin1(data->getname()); };
  // Overwritten on every call, so a null result also drops the model of the previous selection.
  curModel = ChoosePanel(ctx, item);
}
