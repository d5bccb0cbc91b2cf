// The tree node registry: for every item that the session controller puts into the installation
// tree, what kind of node it is and which model object it stands for. It draws nothing and owns
// neither the items nor the objects; the tree control keeps the labels and icons.
//
// Items are opaque ids (TreeItemId) so that this layer needs no GUI toolkit: the window layer
// wraps its wxTreeItemId values (their GetID()) and hands the registry a TreeView that answers
// the few questions the session layer asks of the tree control.
#pragma once

#include <wx/string.h>

#include <vector>

class CData;
class CGroup;
class CModel;
class CStatus;
class CEventList;
class CFlashFileGr;

// An item of the tree control, compared by identity. The default one is invalid.
class TreeItemId {
 public:
  TreeItemId() = default;
  explicit TreeItemId(void* id) : id_(id) {}
  bool IsOk() const { return id_ != nullptr; }
  void* GetID() const { return id_; }
  bool operator==(const TreeItemId& other) const { return id_ == other.id_; }
  bool operator!=(const TreeItemId& other) const { return id_ != other.id_; }

 private:
  void* id_ = nullptr;
};

// What the session layer needs of the main window's tree control.
class TreeView {
 public:
  virtual ~TreeView() = default;
  // The item's parent; an invalid id for the root or an unknown item.
  virtual TreeItemId GetItemParent(const TreeItemId& item) = 0;
  // The selected item; an invalid id when none is selected.
  virtual TreeItemId GetSelection() = 0;
  // Adds a PNG file to the tree's image list; its index, or -1 when it cannot be loaded.
  virtual int AddImage(const wxString& pngFile) = 0;
};

// The kind of a registered tree item.
enum NodeKind {
  NK_ROOT = 0,
  NK_DATA = 1,
  NK_GROUP = 2,
  NK_MODEL = 3,
  NK_STATUS = 4,
  NK_SECTION = 5,
  NK_EVENTS = 6,
  NK_VERIFY = 7,
  NK_VMODEM = 8,
  NK_VCOM = 9,
  NK_FLASH_GROUP = 10,
};

// The number carried by a section node under the status node.
enum StatusSection {
  SEC_GENERAL = 1,
  SEC_BLE = 5,
  SEC_RAW_MEM = 6,
  SEC_AGRO = 12,
};

class CTreeCtrl {
 public:
  CTreeCtrl() = default;
  ~CTreeCtrl();
  CTreeCtrl(const CTreeCtrl&) = delete;
  CTreeCtrl& operator=(const CTreeCtrl&) = delete;

  // The tree control asked for an item's parent (not owned; null: climbs stop at once).
  void SetTreeCtrl(TreeView* tree) { tree_ = tree; }
  TreeView* GetTreeCtrl() const { return tree_; }

  // ---- registration: false, with nothing changed, when the item is registered already ----
  bool SetRoot(const TreeItemId& item);
  bool Add(const TreeItemId& item, CData* data);
  bool Add(const TreeItemId& item, CGroup* group);
  bool Add(const TreeItemId& item, CModel* model);
  bool Add(const TreeItemId& item, CStatus* status);
  bool Add(const TreeItemId& item, int section);
  bool Add(const TreeItemId& item, CEventList* events);
  bool Add(const TreeItemId& item, CFlashFileGr* flashGroup);
  bool AddVerify(const TreeItemId& item);
  bool AddVModem(const TreeItemId& item);
  bool AddVCOM(const TreeItemId& item);

  // ---- lookups: an unknown item, or one of another kind, gives 0 / null ----
  int GetTypeCon(const TreeItemId& item) const;
  CData* GetData(const TreeItemId& item) const;
  CGroup* GetGroup(const TreeItemId& item) const;
  CFlashFileGr* GetFlashFileGr(const TreeItemId& item) const;
  CEventList* GetEventList(const TreeItemId& item) const;
  int GetSection(const TreeItemId& item) const;
  // The item of the first root relation; invalid when none.
  TreeItemId GetRoot() const;
  // The model the item belongs to (climbing through the tree's parents), or null.
  CModel* GetModel(const TreeItemId& item) const;
  // The status image of a status node or of one of its sections, or null.
  CStatus* GetStatus(const TreeItemId& item) const;

  // Position of the item's relation, or -1.
  int SearchIndx(const TreeItemId& item) const;
  // Position of the model relation above the relation at `position`, or -1.
  int SearchParentModel(int position) const;
  // Position of the status relation above the relation at `position`, or -1.
  int BuscaEstatPare(int position) const;

  // Forgets every relation and object; the tree control stays set.
  void Clear();

  // Registered items (tests and diagnostics).
  int Count() const { return static_cast<int>(rels_.size()); }

 private:
  struct rel {
    TreeItemId item;
    int kind;
    int index;  // position of the object in the list of its kind
  };

  bool AddRel(const TreeItemId& item, int kind, int index);
  const rel* Find(const TreeItemId& item, int kind) const;
  // Position of the parent item's relation, or -1 without a tree control or a registered parent.
  int ParentPosition(int position) const;

  std::vector<rel> rels_;
  std::vector<CData*> datas_;
  std::vector<CGroup*> groups_;
  std::vector<CFlashFileGr*> flashGroups_;
  std::vector<CModel*> models_;
  std::vector<CStatus*> statuses_;
  std::vector<int> sections_;
  std::vector<CEventList*> eventLists_;
  TreeView* tree_ = nullptr;
};
