// Parameter groups: subtree walks over keys the model owns, flags, stride and Clear.
#include "model/Group.h"
#include "model/ProfileKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// root -> child -> grandchild, one typed key in each; `shared` sits in root and grandchild.
struct Tree {
  // The groups only link to these members and do not own them. A copied Tree would still point
  // into the one it came from, so build a new one for each test.
  CGroup root, child, grandchild;
  CProfileKey rootKey, childKey, deepKey, shared;

  Tree() {
    for (CProfileKey* k : {&rootKey, &childKey, &deepKey, &shared}) {
      k->SetTypeData(CProfileKey::TYPE_UINT8);
      std::string def = "5";
      k->SetDefVal(def);
      // Clearing the mark after the default is set lets each test start unchanged, so a change
      // seen later comes from the test itself.
      k->ClrChanges();
    }
    root.AddChild(&rootKey);
    root.AddChild(&shared);
    root.AddChild(&child);
    child.AddChild(&childKey);
    child.AddChild(&grandchild);
    grandchild.AddChild(&deepKey);
    // This key is reachable by two paths, directly from the root and through the grandchild, so
    // walks have to cope with meeting it twice.
    grandchild.AddChild(&shared);
  }
};

TEST(Group, ChangedKeyInGrandchildShowsAtTheRoot) {
  Tree t;
  EXPECT_FALSE(t.root.GetChanges());
  std::string text = "9";
  // Only the deepest key is changed, so each group above it can learn of it only by walking down
  // its subtree.
  t.deepKey.SetStringVal(text);
  EXPECT_TRUE(t.root.GetChanges());
  EXPECT_TRUE(t.child.GetChanges());
  EXPECT_TRUE(t.grandchild.GetChanges());

  t.root.ClrChanges();
  EXPECT_FALSE(t.deepKey.GetChanges());
  EXPECT_FALSE(t.root.GetChanges());
}

TEST(Group, ResetAndClrChangesReachEveryDepth) {
  Tree t;
  std::string text = "9";
  for (CProfileKey* k : {&t.rootKey, &t.childKey, &t.deepKey, &t.shared}) k->SetStringVal(text);
  EXPECT_TRUE(t.child.Reset());
  EXPECT_EQ(t.childKey.GetStringVal(), "5");
  EXPECT_EQ(t.deepKey.GetStringVal(), "5");
  EXPECT_EQ(t.shared.GetStringVal(), "5") << "reached through the grandchild";
  EXPECT_EQ(t.rootKey.GetStringVal(), "9") << "a sub-group's reset does not touch its parent's keys";

  // This also clears the shared key, reached through the grandchild, so rootKey is the only key
  // left that keeps the root changed.
  t.child.ClrChanges();
  EXPECT_TRUE(t.root.GetChanges()) << "rootKey was not cleared";
  EXPECT_FALSE(t.child.GetChanges());
  t.root.ClrChanges();
  EXPECT_FALSE(t.root.GetChanges());
}

TEST(Group, EmptyGroupWalks) {
  CGroup g;
  EXPECT_FALSE(g.GetChanges());
  EXPECT_TRUE(g.Reset());
  g.ClrChanges();
  EXPECT_EQ(g.GetChildNum(), 0);
}

TEST(Group, DeepChainDoesNotExhaustTheStack) {
  // A walk that called itself for each level would need 200000 nested calls here, so the walks
  // must keep their own list of pending groups.
  const int depth = 200000;
  // The vector gets its full size at once because the groups hold pointers to each other; growing
  // it later would move them and break the links.
  std::vector<CGroup> chain(depth);
  for (int i = 0; i + 1 < depth; ++i) chain[i].AddChild(&chain[i + 1]);
  CProfileKey key;
  key.SetTypeData(CProfileKey::TYPE_UINT8);
  chain.back().AddChild(&key);
  EXPECT_FALSE(chain.front().GetChanges());
  std::string text = "1";
  key.SetStringVal(text);
  EXPECT_TRUE(chain.front().GetChanges());
}

TEST(Group, SetDistance) {
  struct Row {
    int in, stored;
  };
  // A negative stride is stored as 0 and still reported as success. Starting each row from 7 shows
  // that the 0 was really written.
  for (Row r : {Row{0, 0}, Row{-3, 0}, Row{4, 4}, Row{1, 1}}) {
    CGroup g;
    g.SetDistance(7);
    EXPECT_TRUE(g.SetDistance(r.in));
    EXPECT_EQ(g.GetDistancia(), r.stored) << "SetDistance(" << r.in << ")";
  }
}

TEST(Group, AddChildSetsFatherAndAppendsWithoutMoving) {
  CGroup a, b, c;
  EXPECT_EQ(a.AddChild(&c), 0);
  EXPECT_EQ(c.GetFather(), &a);
  // Adding to a second father only redirects the child's father link; the first father still lists
  // it, so one group can hang under two.
  EXPECT_EQ(b.AddChild(&c), 0);
  EXPECT_EQ(c.GetFather(), &b);
  EXPECT_EQ(a.GetNumChildGroup(), 1) << "the previous father keeps its link";
  EXPECT_EQ(a.GetChildGroup(0), &c);
  EXPECT_EQ(a.AddChild(&c), 1) << "no duplicate check";

  CProfileKey k;
  // Positions are counted separately for groups and keys: the first key gets 0 although two groups
  // are already there. The total below is 2 + 2 = 4.
  EXPECT_EQ(a.AddChild(&k), 0);
  EXPECT_EQ(a.AddChild(&k), 1);
  EXPECT_EQ(a.GetChildNum(), 4);
  EXPECT_EQ(a.GetChildpKey(1), &k);
  EXPECT_EQ(a.GetChildpKey(2), nullptr);
  EXPECT_EQ(a.GetChildGroup(-1), nullptr);
}

TEST(Group, ConstructorUnderFatherTakesItsLevel) {
  CGroup father;
  father.SetUpl(4);
  CGroup g(&father, "Zones");
  EXPECT_EQ(g.GetUpl(), 4);
  EXPECT_EQ(g.GetFather(), &father);
  EXPECT_EQ(g.GetDescr(), "Zones");
  // The constructor sets only the upward link and the level; the father lists the new group only
  // after AddChild.
  EXPECT_EQ(father.GetNumChildGroup(), 0);
}

TEST(Group, BitDescriptions) {
  CGroup g;
  EXPECT_TRUE(g.SetBitDescr(0, wxString("Open")));
  EXPECT_TRUE(g.SetBitDescr(7, wxString("Tamper")));
  EXPECT_FALSE(g.SetBitDescr(8, wxString("x")));
  EXPECT_FALSE(g.SetBitDescr(-1, wxString("x")));
  EXPECT_EQ(g.GetBitDescr(7), wxString("Tamper"));
  // Reading past bit 7 gives the text of bit 0 instead of an error, while writing there is
  // refused.
  EXPECT_EQ(g.GetBitDescr(9), wxString("Open"));
}

TEST(Group, DescriptionKeepsLatin1Bytes) {
  CGroup g;
  g.SetDescr(wxString::FromUTF8("Configuraci\xC3\xB3n"));  // o with acute accent
  // The two UTF-8 bytes of the accented letter become the single byte F3. A character without a
  // Latin-1 code turns into a question mark, as the euro sign does below.
  EXPECT_EQ(g.GetDescr(), "Configuraci\xF3n");
  g.SetDescr(wxString::FromUTF8("\xE2\x82\xAC rate"));  // the euro sign is not Latin-1
  EXPECT_EQ(g.GetDescr(), "? rate");
}

TEST(Group, ClearKeepsIdNotSendStrideAndLevel) {
  CGroup father, g, sub;
  CProfileKey k;
  father.AddChild(&g);
  g.AddChild(&sub);
  g.AddChild(&k);
  g.SetId("G1");
  g.SetDescr(std::string("Outputs"));
  g.SetBitGroup();
  g.SetFollowpKeys();
  g.SetNotRx();
  g.SetNotSend();
  g.SetDistance(4);
  g.SetUpl(3);
  // All eight texts are filled so that the loop after Clear would catch one that was left behind.
  for (int i = 0; i < 8; ++i) g.SetBitDescr(i, wxString("b"));

  g.Clear();
  EXPECT_EQ(g.GetChildNum(), 0);
  EXPECT_EQ(g.GetFather(), nullptr);
  EXPECT_EQ(g.GetDescr(), "");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(g.GetBitDescr(i).empty());
  EXPECT_FALSE(g.IsBitGroup());
  EXPECT_FALSE(g.FollowpKeys());
  EXPECT_FALSE(g.DontRx());
  // Of the flags set above, this is the only one that survives Clear, together with the id, the
  // stride and the level.
  EXPECT_TRUE(g.DontSend());
  EXPECT_EQ(g.GetId(), "G1");
  EXPECT_EQ(g.GetDistancia(), 4);
  EXPECT_EQ(g.GetUpl(), 3);
  EXPECT_EQ(sub.GetFather(), &g) << "children are neither deleted nor changed";
}

}  // namespace
