// The installation tree control as the session layer sees it (link/TreeCtrl.h): items wrapped
// as opaque ids, the selection, parents, and the node icons in the tree's image list.
#pragma once

#include <wx/treectrl.h>

#include "link/TreeCtrl.h"

class CTreeView : public TreeView {
 public:
  explicit CTreeView(wxTreeCtrl* tree) : tree_(tree) {}

  static TreeItemId Wrap(const wxTreeItemId& item) { return TreeItemId(item.GetID()); }
  static wxTreeItemId Unwrap(const TreeItemId& item) { return wxTreeItemId(item.GetID()); }

  TreeItemId GetItemParent(const TreeItemId& item) override;
  TreeItemId GetSelection() override;
  // Loads a 32 x 32 PNG (scaled when it is another size) into the tree's image list.
  int AddImage(const wxString& pngFile) override;

 private:
  wxTreeCtrl* tree_;
};
