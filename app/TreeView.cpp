/*
 * Forwards tree operations to a wxTreeCtrl, unwrapping opaque ids on the way in and wrapping the
 * resulting items on the way out. An invalid id passed in stops here: lookups and appends return
 * an invalid id, and the other calls do nothing.
 */
#include "app/TreeView.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>

TreeItemId CTreeView::GetItemParent(const TreeItemId& item) {
  if (!item.IsOk()) return TreeItemId();
  return Wrap(tree_->GetItemParent(Unwrap(item)));
}

TreeItemId CTreeView::GetSelection() { return Wrap(tree_->GetSelection()); }

int CTreeView::AddImage(const wxString& pngFile) {
  wxImageList* list = tree_->GetImageList();
  // The toolkit's tree reads image index -1 as no image.
  if (!list || !wxFileExists(pngFile)) return -1;
  wxLogNull quiet;
  wxImage img;
  if (!img.LoadFile(pngFile, wxBITMAP_TYPE_PNG) || !img.IsOk()) return -1;
  wxSize size = list->GetSize();
  int w = size.x > 0 ? size.x : 32, h = size.y > 0 ? size.y : 32;
  // An image list holds pictures of one size, so a 48 x 48 file is scaled to a 32 x 32 list.
  if (img.GetWidth() != w || img.GetHeight() != h) img.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
  return list->Add(wxBitmap(img));
}

TreeItemId CTreeView::AddRoot(const wxString& label, int image) { return Wrap(tree_->AddRoot(label, image)); }

TreeItemId CTreeView::AppendItem(const TreeItemId& parent, const wxString& label, int image, int selImage) {
  if (!parent.IsOk()) return TreeItemId();
  return Wrap(tree_->AppendItem(Unwrap(parent), label, image, selImage));
}

void CTreeView::SetItemText(const TreeItemId& item, const wxString& label) {
  if (item.IsOk()) tree_->SetItemText(Unwrap(item), label);
}

void CTreeView::Expand(const TreeItemId& item) {
  if (item.IsOk()) tree_->Expand(Unwrap(item));
}
