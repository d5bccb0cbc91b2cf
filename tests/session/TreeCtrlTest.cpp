// The tree node registry, with tree items made without a display: a small tree of opaque ids
// whose parents a fake tree view answers.
#include <gtest/gtest.h>

#include <map>

#include "session/TreeCtrl.h"
#include "model/Group.h"

namespace {

// Items are addresses of a private array, so every id is distinct and valid.
class FakeTree : public TreeView {
 public:
  // The address of the next unused slot serves as the id, so a tree can hand out at most 64 items;
  // the fixture takes 15 of them.
  TreeItemId NewItem(const TreeItemId& parent) {
    TreeItemId id(&slots_[next_++]);
    parents_[id.GetID()] = parent;
    return id;
  }
  TreeItemId GetItemParent(const TreeItemId& item) override {
    ++parentQueries;
    auto it = parents_.find(item.GetID());
    // The root was stored with an invalid parent, so it answers the same as an item this tree
    // never made: an invalid id, where a climb ends.
    return it == parents_.end() ? TreeItemId() : it->second;
  }
  TreeItemId GetSelection() override { return TreeItemId(); }
  int AddImage(const wxString&) override { return -1; }
  int parentQueries = 0;

 private:
  char slots_[64] = {};
  int next_ = 0;
  std::map<void*, TreeItemId> parents_;
};

// The registry never looks inside the objects: distinct addresses stand for the objects that
// have no code of their own yet.
template <typename T>
T* Opaque(char& storage) {
  // Only the address has meaning. The result may be compared but never dereferenced, as there is
  // no T behind it.
  return reinterpret_cast<T*>(&storage);
}

// An installation tree as the controller builds it:
// root -> data, model -> group -> subgroup -> intgroup, model -> flash group,
// model -> status -> sections (general, BLE), status -> group under status, model -> events,
// model -> verify, root -> vmodem, root -> vcom.
class TreeCtrlTest : public ::testing::Test {
 protected:
  // Creates the items first, then registers all 15. The assertions are fatal, so a refused
  // registration stops the test before its body runs on a half-built registry.
  void SetUp() override {
    reg.SetTreeCtrl(&tree);
    root = tree.NewItem(TreeItemId());
    data = tree.NewItem(root);
    model = tree.NewItem(root);
    group = tree.NewItem(model);
    sub = tree.NewItem(group);
    intg = tree.NewItem(sub);
    flash = tree.NewItem(model);
    status = tree.NewItem(model);
    secGeneral = tree.NewItem(status);
    secBle = tree.NewItem(status);
    statusGroup = tree.NewItem(status);
    events = tree.NewItem(model);
    verify = tree.NewItem(model);
    vmodem = tree.NewItem(root);
    vcom = tree.NewItem(root);

    ASSERT_TRUE(reg.SetRoot(root));
    ASSERT_TRUE(reg.Add(data, Opaque<CData>(obj[0])));
    ASSERT_TRUE(reg.Add(model, Opaque<CModel>(obj[1])));
    ASSERT_TRUE(reg.Add(group, &g1));
    ASSERT_TRUE(reg.Add(sub, &g2));
    ASSERT_TRUE(reg.Add(intg, &g3));
    ASSERT_TRUE(reg.Add(flash, Opaque<CFlashFileGr>(obj[2])));
    ASSERT_TRUE(reg.Add(status, Opaque<CStatus>(obj[3])));
    // The cast selects the overload taking an int, which registers a section; the pointer
    // overloads register objects.
    ASSERT_TRUE(reg.Add(secGeneral, static_cast<int>(SEC_GENERAL)));
    ASSERT_TRUE(reg.Add(secBle, static_cast<int>(SEC_BLE)));
    ASSERT_TRUE(reg.Add(statusGroup, &g4));
    ASSERT_TRUE(reg.Add(events, Opaque<CEventList>(obj[4])));
    ASSERT_TRUE(reg.AddVerify(verify));
    ASSERT_TRUE(reg.AddVModem(vmodem));
    ASSERT_TRUE(reg.AddVCOM(vcom));
  }

  FakeTree tree;
  CTreeCtrl reg;
  // Bytes 0 to 4 stand for the data, model, flash group, status and event list registered in
  // SetUp. Tests that need another distinct object take 5 or 6.
  char obj[8] = {};
  // Groups are real objects, one for each group item, so a lookup that returns the wrong group is
  // noticed.
  CGroup g1, g2, g3, g4;
  TreeItemId root, data, model, group, sub, intg, flash, status, secGeneral, secBle, statusGroup, events, verify,
      vmodem, vcom;
};

TEST_F(TreeCtrlTest, KindsAndObjectsOfEveryRegisteredItem) {
  struct Case {
    TreeItemId* item;
    int kind;
  };
  const Case cases[] = {{&root, NK_ROOT},     {&data, NK_DATA},          {&model, NK_MODEL},
                        {&group, NK_GROUP},   {&flash, NK_FLASH_GROUP},  {&status, NK_STATUS},
                        {&secBle, NK_SECTION}, {&events, NK_EVENTS},     {&verify, NK_VERIFY},
                        {&vmodem, NK_VMODEM}, {&vcom, NK_VCOM}};
  for (const Case& c : cases) EXPECT_EQ(c.kind, reg.GetTypeCon(*c.item));

  EXPECT_EQ(Opaque<CData>(obj[0]), reg.GetData(data));
  EXPECT_EQ(&g2, reg.GetGroup(sub));
  EXPECT_EQ(Opaque<CFlashFileGr>(obj[2]), reg.GetFlashFileGr(flash));
  EXPECT_EQ(Opaque<CEventList>(obj[4]), reg.GetEventList(events));
  EXPECT_EQ(SEC_GENERAL, reg.GetSection(secGeneral));
  EXPECT_EQ(SEC_BLE, reg.GetSection(secBle));
  EXPECT_EQ(root, reg.GetRoot());
  // One entry per item created in SetUp, the root included.
  EXPECT_EQ(15, reg.Count());
}

TEST_F(TreeCtrlTest, LookupsOfAnotherKindGiveNothing) {
  EXPECT_EQ(nullptr, reg.GetGroup(model));
  // 0 is the answer for "not a section", just as null is for the object lookups.
  EXPECT_EQ(0, reg.GetSection(group));
  EXPECT_EQ(nullptr, reg.GetData(group));
  EXPECT_EQ(nullptr, reg.GetFlashFileGr(group));
  EXPECT_EQ(nullptr, reg.GetEventList(status));
}

// Tries the same item with the same kind, another object kind, a section, a node without an object
// and the root. Each must return false and leave the first entry and the count alone, so changing
// what an item stands for takes more than a second Add.
TEST_F(TreeCtrlTest, SecondRegistrationOfAnItemIsRefusedWhateverTheKind) {
  CGroup other;
  EXPECT_FALSE(reg.Add(group, &other));
  EXPECT_FALSE(reg.Add(group, Opaque<CModel>(obj[5])));
  EXPECT_FALSE(reg.Add(group, 6));
  EXPECT_FALSE(reg.AddVCOM(group));
  EXPECT_FALSE(reg.SetRoot(group));
  EXPECT_EQ(NK_GROUP, reg.GetTypeCon(group));
  EXPECT_EQ(&g1, reg.GetGroup(group));
  EXPECT_EQ(15, reg.Count());
}

TEST_F(TreeCtrlTest, UnknownItemAnswersAsNothing) {
  // It hangs under the model in the tree, yet GetModel must give null: a climb starts only from a
  // registered item.
  const TreeItemId stranger = tree.NewItem(model);  // in the tree, never registered
  for (const TreeItemId& item : {stranger, TreeItemId()}) {
    // An unknown item reports the same kind as the root, so NK_ROOT alone doesn't prove that an
    // item is the root. SearchIndx tells them apart by returning -1.
    EXPECT_EQ(NK_ROOT, reg.GetTypeCon(item));
    EXPECT_EQ(nullptr, reg.GetData(item));
    EXPECT_EQ(nullptr, reg.GetGroup(item));
    EXPECT_EQ(nullptr, reg.GetFlashFileGr(item));
    EXPECT_EQ(nullptr, reg.GetEventList(item));
    EXPECT_EQ(0, reg.GetSection(item));
    EXPECT_EQ(nullptr, reg.GetModel(item));
    EXPECT_EQ(nullptr, reg.GetStatus(item));
    EXPECT_EQ(-1, reg.SearchIndx(item));
  }
}

TEST_F(TreeCtrlTest, ModelIsFoundFromEveryNodeBelowItAndFromNoOther) {
  CModel* const m = Opaque<CModel>(obj[1]);
  // The climb varies in length: the model answers for itself, while intg goes through sub and
  // group before reaching it.
  for (TreeItemId* item : {&model, &group, &sub, &intg, &flash, &status, &secGeneral, &secBle, &statusGroup, &events,
                           &verify}) {
    EXPECT_EQ(m, reg.GetModel(*item));
  }
  for (TreeItemId* item : {&root, &data, &vmodem, &vcom}) EXPECT_EQ(nullptr, reg.GetModel(*item));
  // SearchParentModel takes and returns registry indexes, not items, so SearchIndx translates on
  // both sides.
  EXPECT_EQ(reg.SearchIndx(model), reg.SearchParentModel(reg.SearchIndx(intg)));
  EXPECT_EQ(-1, reg.SearchParentModel(-1));
  // Valid indexes run from 0 to Count() - 1, here 14. Both neighbours of that range, -1 and 15,
  // give -1.
  EXPECT_EQ(-1, reg.SearchParentModel(reg.Count()));
}

TEST_F(TreeCtrlTest, StatusImageOnlyFromTheStatusNodeAndItsSections) {
  CStatus* const s = Opaque<CStatus>(obj[3]);
  EXPECT_EQ(s, reg.GetStatus(status));
  EXPECT_EQ(s, reg.GetStatus(secGeneral));
  EXPECT_EQ(s, reg.GetStatus(secBle));
  // Its parent is the status node, just as for the sections, so the refusal depends on the item's
  // own kind and not on its place in the tree.
  EXPECT_EQ(nullptr, reg.GetStatus(statusGroup));  // a group under the status node
  EXPECT_EQ(nullptr, reg.GetStatus(model));
  EXPECT_EQ(nullptr, reg.GetStatus(events));
  // With 15 entries this is index 18, well past the end; it must give -1 like any failed search.
  EXPECT_EQ(-1, reg.BuscaEstatPare(reg.Count() + 3));
}

// Parents are known only to the tree control, not to the registry. With none set, an item can
// still answer for itself, but group and secBle can't reach the node above them.
TEST_F(TreeCtrlTest, WithoutTreeControlClimbsStopAtOnce) {
  reg.SetTreeCtrl(nullptr);
  EXPECT_EQ(Opaque<CModel>(obj[1]), reg.GetModel(model));  // its own answer, no climb needed
  EXPECT_EQ(nullptr, reg.GetModel(group));
  EXPECT_EQ(Opaque<CStatus>(obj[3]), reg.GetStatus(status));
  EXPECT_EQ(nullptr, reg.GetStatus(secBle));
}

// The tree could lead from below through loose to the model, but loose has no registry entry. The
// climb gives up there and doesn't skip to the registered model above it.
TEST_F(TreeCtrlTest, ClimbThroughAnUnregisteredParentStops) {
  const TreeItemId loose = tree.NewItem(model);
  const TreeItemId below = tree.NewItem(loose);
  CGroup g;
  ASSERT_TRUE(reg.Add(below, &g));
  EXPECT_EQ(nullptr, reg.GetModel(below));
}

TEST_F(TreeCtrlTest, ClearForgetsEverythingButKeepsTheTreeControl) {
  reg.Clear();
  // The stored root becomes invalid too, so a new tree needs its own SetRoot.
  EXPECT_FALSE(reg.GetRoot().IsOk());
  EXPECT_EQ(0, reg.Count());
  EXPECT_EQ(NK_ROOT, reg.GetTypeCon(group));
  EXPECT_EQ(nullptr, reg.GetGroup(group));
  EXPECT_EQ(nullptr, reg.GetModel(intg));
  EXPECT_EQ(&tree, reg.GetTreeCtrl());
  // Items may be registered again, and the climb still uses the tree control.
  ASSERT_TRUE(reg.Add(model, Opaque<CModel>(obj[6])));
  ASSERT_TRUE(reg.Add(group, &g1));
  // The new object must come back, which shows that the old model entry is gone. No root was
  // registered again, so finding a model doesn't depend on one.
  EXPECT_EQ(Opaque<CModel>(obj[6]), reg.GetModel(group));
}

// Entries are keyed by item, not by object, so one group may appear at several places. Each item
// then climbs from its own position.
TEST_F(TreeCtrlTest, SameGroupUnderTwoItemsIsFoundThroughBoth) {
  const TreeItemId again = tree.NewItem(model);
  ASSERT_TRUE(reg.Add(again, &g1));
  EXPECT_EQ(&g1, reg.GetGroup(group));
  EXPECT_EQ(&g1, reg.GetGroup(again));
  EXPECT_EQ(Opaque<CModel>(obj[1]), reg.GetModel(again));
}

TEST_F(TreeCtrlTest, ConfusedTreeControlCannotMakeTheClimbLoop) {
  // Two items that name each other as parent: a broken tree view must not hang the registry.
  class LoopTree : public TreeView {
   public:
    TreeItemId a, b;
    // Anything other than a gets a as its parent, so the chain runs a, b, a, b and never reaches
    // an invalid id that would end it.
    TreeItemId GetItemParent(const TreeItemId& item) override { return item == a ? b : a; }
    TreeItemId GetSelection() override { return TreeItemId(); }
    int AddImage(const wxString&) override { return -1; }
  } loop;
  // Used only for two distinct, non-null addresses; the contents are never read.
  char ids[2];
  loop.a = TreeItemId(&ids[0]);
  loop.b = TreeItemId(&ids[1]);
  CTreeCtrl r;
  r.SetTreeCtrl(&loop);
  CGroup x, y;
  ASSERT_TRUE(r.Add(loop.a, &x));
  // Registered as a section so that GetStatus has a reason to climb from it; a group would be
  // turned down without asking for a parent.
  ASSERT_TRUE(r.Add(loop.b, static_cast<int>(SEC_BLE)));
  // Neither item is a model or a status node, so no climb can succeed. Both calls must still
  // return, with null, which requires the registry to limit its climbs itself.
  EXPECT_EQ(nullptr, r.GetModel(loop.a));
  EXPECT_EQ(nullptr, r.GetStatus(loop.b));
}

}  // namespace
