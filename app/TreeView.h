// The installation tree control as the session layer sees it (session/TreeCtrl.h and
// session/InstallTree.h): items wrapped as opaque ids, the selection, parents, the node icons in the
// tree's image list, and what a tree fill adds.
#pragma once

#include <wx/treectrl.h>

#include "session/InstallTree.h"
#include "session/TreeCtrl.h"

class CTreeView : public TreeView, public InstallTreeView {
 public:
  explicit CTreeView(wxTreeCtrl* tree) : tree_(tree) {}

  static TreeItemId Wrap(const wxTreeItemId& item) { return TreeItemId(item.GetID()); }
  static wxTreeItemId Unwrap(const TreeItemId& item) { return wxTreeItemId(item.GetID()); }

  TreeItemId GetItemParent(const TreeItemId& item) override;
  TreeItemId GetSelection() override;
  // Loads a 32 x 32 PNG (scaled when it is another size) into the tree's image list.
  int AddImage(const wxString& pngFile) override;

  void DeleteAllItems() override { tree_->DeleteAllItems(); }
  TreeItemId AddRoot(const wxString& label, int image) override;
  TreeItemId AppendItem(const TreeItemId& parent, const wxString& label, int image, int selImage) override;
  void SetItemText(const TreeItemId& item, const wxString& label) override;
  void Expand(const TreeItemId& item) override;

 private:
  wxTreeCtrl* tree_;
};
