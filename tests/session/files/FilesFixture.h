// A session controller with a plain-data tree and a recording work panel, a scripted GUI seam,
// fixed cipher keys and a scoped folder for installation files. The demo model
// ("models/R4 DUAL/Alder4-230.xml" next to the test executable) is the installation's model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/SiteSettings.h"
#include "session/files/MemoryTree.h"
#include "session/Pelmora.h"
#include "model/DevProfile.h"
#include "session/FakeWorkPanel.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

class FilesFixture : public ::testing::Test {
 protected:
  FilesFixture() {
    SiteSettings s = SiteSettings::Defaults();
    s.appAesKey = "0123456789ABCDEF";  // fixed test keys
    s.legacyAppAesKey = "TestLegacyKey16!";
    SetSiteSettings(s);
    session.installTree = &tree;
    session.treeView = &tree;
    session.treeReg.SetTreeCtrl(&tree);
    session.workPanel = &panel;
  }

  // A new demo installation with a few data fields set.
  bool NewDemo() {
    CData d;
    d.setname("Site A");
    d.settype("RES");
    d.setcusname("Customer");
    d.sethost("10.0.0.5");
    d.setport(9000);
    d.setconType(2);
    return session.NewInstal("Alder4", "230", &d);
  }
  CProfileKey* Key(const char* id) { return session.profile.GetpKeyById(id); }
  std::string Val(const char* id) {
    CProfileKey* k = Key(id);
    return k ? k->GetStringVal() : std::string("<missing>");
  }
  void Set(const char* id, std::string value) {
    ASSERT_NE(Key(id), nullptr) << id;
    Key(id)->SetStringVal(value);
  }
  // Names of the files in the folder.
  std::set<std::string> ListFiles(const std::string& folder) const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
  }
  // Every key's value of the open model, by key id.
  std::map<std::string, std::string> Values() {
    std::map<std::string, std::string> out;
    CModel* m = session.profile.GetControlPanel();
    for (int i = 0; i < m->GetNumpKeys(); ++i) out[m->GetpKey(i)->GetId()] = m->GetpKey(i)->GetStringVal();
    return out;
  }
  // Nothing open: no tree items, no registry relations, no model.
  void ExpectClosed() {
    EXPECT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(session.treeReg.Count(), 0);
    EXPECT_TRUE(session.profile.GetControlPanel()->GetModel().empty());
    EXPECT_EQ(session.profile.GetControlPanel()->GetNumpKeys(), 0);
    EXPECT_TRUE(session.profile.GetFileName().empty());
  }

  ScriptedUi ui;  // before the session: its constructor may show a message
  TempDir dir;
  MemoryTree tree;
  FakeWorkPanel panel;
  Cpelmora session{nullptr};
};
