/*
 * Keeps one node of the parameter tree and runs operations over the subtree below it. Children are
 * held as plain pointers that this code never deletes, so they must outlive any walk. GetChanges,
 * ClrChanges and Reset share Walk and differ in the visitor they hand it: one that returns true
 * ends the walk, one that returns false sees every key.
 */
#include "model/Group.h"

#include "model/Latin1.h"
#include "model/ProfileKey.h"

#include <utility>

CGroup::CGroup() = default;

CGroup::CGroup(CGroup* father, const std::string& descr) : descr_(descr), father_(father) {
  // Copied once: a later SetUpl on the father does not reach this group. The father's child list
  // is not touched either; AddChild does that.
  if (father != nullptr) upl_ = father->GetUpl();
}

CGroup::~CGroup() { Clear(); }

bool CGroup::SetId(const std::string& id) {
  id_ = id;
  return true;
}

void CGroup::SetDescr(const wxString& descr) { descr_ = model::ToLatin1(descr); }

int CGroup::AddChild(CGroup* g) {
  if (g != nullptr) g->SetFather(this);
  groups_.push_back(g);
  return static_cast<int>(groups_.size()) - 1;
}

int CGroup::AddChild(CProfileKey* k) {
  keys_.push_back(k);
  return static_cast<int>(keys_.size()) - 1;
}

CProfileKey* CGroup::GetChildpKey(int i) const {
  if (i < 0 || i >= GetNumChildpKey()) return nullptr;
  return keys_[static_cast<size_t>(i)];
}

CGroup* CGroup::GetChildGroup(int i) const {
  if (i < 0 || i >= GetNumChildGroup()) return nullptr;
  return groups_[static_cast<size_t>(i)];
}

bool CGroup::SetDistance(int d) {
  distancia_ = d < 1 ? 0 : d;
  return true;
}

bool CGroup::SetBitDescr(int i, const wxString& text) {
  if (i < 0 || i > 7) return false;
  bitDescr_[static_cast<size_t>(i)] = text;
  return true;
}

const wxString& CGroup::GetBitDescr(int i) const {
  if (i < 0 || i > 7) i = 0;
  return bitDescr_[static_cast<size_t>(i)];
}

// Visits every key of the subtree in order (own keys, then each child group the same way) until
// `visit` returns true. Iterative, so that a deep tree from a model file cannot exhaust the stack.
template <typename Visit>
bool CGroup::Walk(Visit visit) const {
  std::vector<std::pair<const CGroup*, size_t>> stack;  // group, next child group to enter
  const CGroup* g = this;
  for (;;) {
    if (g != nullptr) {
      for (CProfileKey* k : g->keys_)
        if (k != nullptr && visit(*k)) return true;
      stack.emplace_back(g, 0);
    }
    g = nullptr;
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.second < top.first->groups_.size()) {
        // The position moves on before the child is entered, so coming back resumes at the next
        // sibling. A null child leaves g null with the stack still filled, and the loop then
        // simply tries that sibling.
        g = top.first->groups_[top.second++];
        break;
      }
      stack.pop_back();
    }
    if (g == nullptr && stack.empty()) return false;
  }
}

bool CGroup::GetChanges() const {
  return Walk([](CProfileKey& k) { return k.GetChanges(); });
}

void CGroup::ClrChanges() {
  Walk([](CProfileKey& k) {
    k.ClrChanges();
    return false;
  });
}

bool CGroup::Reset() {
  Walk([](CProfileKey& k) {
    k.Reset();
    return false;
  });
  return true;
}

void CGroup::Clear() {
  for (auto& t : bitDescr_) t.clear();
  keys_.clear();
  groups_.clear();
  descr_.clear();
  father_ = nullptr;
  bitGroup_ = false;
  followpKeys_ = false;
  notRx_ = false;
}
