// A tree control held as plain data: the items the tree fill appends, with labels and icons, and
// the parents the registry climbs. Items are numbered from 1 in the order they were added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/InstallTree.h"
#include "session/TreeCtrl.h"
#include "model/Latin1.h"

class MemoryTree : public TreeView, public InstallTreeView {
 public:
  struct Node {
    size_t parent;  // 0: none
    std::string label;
    int image;
    int selImage;
  };
  std::vector<Node> nodes;  // nodes[0] unused
  std::vector<size_t> expanded;
  TreeItemId selection;

  MemoryTree() { nodes.push_back(Node{0, "", -1, -1}); }

  static size_t Index(const TreeItemId& id) { return reinterpret_cast<uintptr_t>(id.GetID()); }
  static TreeItemId Id(size_t index) { return TreeItemId(reinterpret_cast<void*>(static_cast<uintptr_t>(index))); }
  bool Live(const TreeItemId& id) const { return Index(id) > 0 && Index(id) < nodes.size(); }

  // TreeView
  TreeItemId GetItemParent(const TreeItemId& item) override {
    if (!Live(item)) return TreeItemId();
    return nodes[Index(item)].parent ? Id(nodes[Index(item)].parent) : TreeItemId();
  }
  TreeItemId GetSelection() override { return selection; }
  int AddImage(const wxString&) override { return -1; }

  // InstallTreeView
  void DeleteAllItems() override {
    nodes.resize(1);
    expanded.clear();
  }
  TreeItemId AddRoot(const wxString& label, int image) override {
    nodes.push_back(Node{0, model::ToLatin1(label), image, -1});
    return Id(nodes.size() - 1);
  }
  TreeItemId AppendItem(const TreeItemId& parent, const wxString& label, int image, int selImage) override {
    nodes.push_back(Node{Index(parent), model::ToLatin1(label), image, selImage});
    return Id(nodes.size() - 1);
  }
  void SetItemText(const TreeItemId& item, const wxString& label) override {
    if (Live(item)) nodes[Index(item)].label = model::ToLatin1(label);
  }
  void Expand(const TreeItemId& item) override { expanded.push_back(Index(item)); }

  int Depth(size_t i) const {
    int d = 0;
    while (nodes[i].parent) {
      i = nodes[i].parent;
      ++d;
    }
    return d;
  }
  // Every item as "<two blanks per level><label>", in the order of adding (which is the
  // display order, since children are appended).
  std::vector<std::string> Outline() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < nodes.size(); ++i) out.push_back(std::string(2 * Depth(i), ' ') + nodes[i].label);
    return out;
  }
  // The first item with this label, or an invalid id.
  TreeItemId Find(const std::string& label) const {
    for (size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i].label == label) return Id(i);
    return TreeItemId();
  }
};
