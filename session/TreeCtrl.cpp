/*
 * Keeps one relation per registered item: the item, its kind and an index into the list of objects
 * of that kind. A lookup finds the relation by linear search, checks the kind and follows the
 * index; model and status lookups may first climb through the tree control's parents, one
 * registered relation at a time. Relations and lists only grow until Clear empties them together,
 * which keeps every stored index valid.
 */
#include "session/TreeCtrl.h"

CTreeCtrl::~CTreeCtrl() { Clear(); }

// Does not look for duplicates: callers search first, then store the object, then call this. The
// constant true lets them return the result directly.
bool CTreeCtrl::AddRel(const TreeItemId& item, int kind, int index) {
  rels_.push_back(rel{item, kind, index});
  return true;
}

// Only a repeated item is refused. A second root under another item is accepted, though GetRoot
// goes on giving the first.
bool CTreeCtrl::SetRoot(const TreeItemId& item) {
  if (SearchIndx(item) >= 0) return false;
  return AddRel(item, NK_ROOT, 0);
}

bool CTreeCtrl::Add(const TreeItemId& item, CData* data) {
  // Tested before the push, so a refused item leaves no stray entry in the object list.
  if (SearchIndx(item) >= 0) return false;
  datas_.push_back(data);
  // The object was just appended, so its index is the new size less one: the third data object
  // gets 2.
  return AddRel(item, NK_DATA, static_cast<int>(datas_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, CGroup* group) {
  // The test is on the item, not the object, so one group may stand under two items and then has
  // two entries.
  if (SearchIndx(item) >= 0) return false;
  groups_.push_back(group);
  return AddRel(item, NK_GROUP, static_cast<int>(groups_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, CModel* model) {
  if (SearchIndx(item) >= 0) return false;
  models_.push_back(model);
  return AddRel(item, NK_MODEL, static_cast<int>(models_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, CStatus* status) {
  if (SearchIndx(item) >= 0) return false;
  statuses_.push_back(status);
  return AddRel(item, NK_STATUS, static_cast<int>(statuses_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, int section) {
  if (SearchIndx(item) >= 0) return false;
  // The relation holds the position, not the number: a first section 12 is stored as sections_[0]
  // with index 0.
  sections_.push_back(section);
  return AddRel(item, NK_SECTION, static_cast<int>(sections_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, CEventList* events) {
  if (SearchIndx(item) >= 0) return false;
  eventLists_.push_back(events);
  return AddRel(item, NK_EVENTS, static_cast<int>(eventLists_.size()) - 1);
}

bool CTreeCtrl::Add(const TreeItemId& item, CFlashFileGr* flashGroup) {
  if (SearchIndx(item) >= 0) return false;
  flashGroups_.push_back(flashGroup);
  return AddRel(item, NK_FLASH_GROUP, static_cast<int>(flashGroups_.size()) - 1);
}

bool CTreeCtrl::AddVerify(const TreeItemId& item) {
  if (SearchIndx(item) >= 0) return false;
  // This kind has no object list, so the 0 is a filler that no lookup reads.
  return AddRel(item, NK_VERIFY, 0);
}

bool CTreeCtrl::AddVModem(const TreeItemId& item) {
  if (SearchIndx(item) >= 0) return false;
  return AddRel(item, NK_VMODEM, 0);
}

bool CTreeCtrl::AddVCOM(const TreeItemId& item) {
  if (SearchIndx(item) >= 0) return false;
  return AddRel(item, NK_VCOM, 0);
}

int CTreeCtrl::SearchIndx(const TreeItemId& item) const {
  for (size_t i = 0; i < rels_.size(); ++i) {
    if (rels_[i].item == item) return static_cast<int>(i);
  }
  return -1;
}

const CTreeCtrl::rel* CTreeCtrl::Find(const TreeItemId& item, int kind) const {
  const int pos = SearchIndx(item);
  if (pos < 0 || rels_[pos].kind != kind) return nullptr;
  return &rels_[pos];
}

int CTreeCtrl::GetTypeCon(const TreeItemId& item) const {
  const int pos = SearchIndx(item);
  // An unknown item gives the same answer as the root; SearchIndx tells them apart.
  return pos < 0 ? NK_ROOT : rels_[pos].kind;
}

CData* CTreeCtrl::GetData(const TreeItemId& item) const {
  const rel* r = Find(item, NK_DATA);
  return r ? datas_[r->index] : nullptr;
}

CGroup* CTreeCtrl::GetGroup(const TreeItemId& item) const {
  const rel* r = Find(item, NK_GROUP);
  return r ? groups_[r->index] : nullptr;
}

CFlashFileGr* CTreeCtrl::GetFlashFileGr(const TreeItemId& item) const {
  const rel* r = Find(item, NK_FLASH_GROUP);
  return r ? flashGroups_[r->index] : nullptr;
}

CEventList* CTreeCtrl::GetEventList(const TreeItemId& item) const {
  const rel* r = Find(item, NK_EVENTS);
  return r ? eventLists_[r->index] : nullptr;
}

int CTreeCtrl::GetSection(const TreeItemId& item) const {
  const rel* r = Find(item, NK_SECTION);
  return r ? sections_[r->index] : 0;
}

TreeItemId CTreeCtrl::GetRoot() const {
  for (const rel& r : rels_) {
    if (r.kind == NK_ROOT) return r.item;
  }
  return TreeItemId();
}

// The position must be valid, which both climbs check before calling. An unregistered parent ends
// the climb; it is not skipped in favour of the grandparent.
int CTreeCtrl::ParentPosition(int position) const {
  if (!tree_) return -1;
  const TreeItemId parent = tree_->GetItemParent(rels_[position].item);
  if (!parent.IsOk()) return -1;
  return SearchIndx(parent);
}

int CTreeCtrl::SearchParentModel(int position) const {
  // A tree has no cycles, but the climb is bounded all the same, so a confused tree control can
  // never make it loop.
  for (size_t steps = 0; steps <= rels_.size(); ++steps) {
    // A failed ParentPosition arrives here as -1 on the next pass and ends the climb.
    if (position < 0 || position >= static_cast<int>(rels_.size())) return -1;
    switch (rels_[position].kind) {
      case NK_MODEL:
        return position;
      case NK_GROUP:
      case NK_STATUS:
      case NK_SECTION:
      case NK_EVENTS:
      case NK_VERIFY:
      case NK_FLASH_GROUP:
        // With a model at 1, its status at 2 and a section at 3, a start at 3 moves to 2, then 1,
        // and returns 1.
        position = ParentPosition(position);
        break;
      default:  // root, data, virtual modem, virtual COM belong to no model
        return -1;
    }
  }
  return -1;
}

int CTreeCtrl::BuscaEstatPare(int position) const {
  for (size_t steps = 0; steps <= rels_.size(); ++steps) {
    if (position < 0 || position >= static_cast<int>(rels_.size())) return -1;
    switch (rels_[position].kind) {
      case NK_STATUS:
        return position;
      // Only sections climb, so a group or event list gives -1 here even when it has a model above
      // it.
      case NK_SECTION:
        position = ParentPosition(position);
        break;
      default:
        return -1;
    }
  }
  return -1;
}

CModel* CTreeCtrl::GetModel(const TreeItemId& item) const {
  const int pos = SearchIndx(item);
  if (pos < 0) return nullptr;
  // A model item finds itself at once, without asking the tree control.
  const int found = SearchParentModel(pos);
  return found < 0 ? nullptr : models_[rels_[found].index];
}

CStatus* CTreeCtrl::GetStatus(const TreeItemId& item) const {
  const int pos = SearchIndx(item);
  if (pos < 0) return nullptr;
  const int found = BuscaEstatPare(pos);
  return found < 0 ? nullptr : statuses_[rels_[found].index];
}

void CTreeCtrl::Clear() {
  // Relations and lists must go together, since a relation left behind would index an emptied
  // list. The objects themselves are not deleted.
  rels_.clear();
  datas_.clear();
  groups_.clear();
  flashGroups_.clear();
  models_.clear();
  statuses_.clear();
  sections_.clear();
  eventLists_.clear();
}
