// A temporary data folder holding the installation test models (tests/fixtures/install) in a
// family folder, and a profile whose control panel loads from it, with the program's language
// file for the error texts.
#pragma once

#include "core/Language.h"
#include "model/DevProfile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = dir_.path() + CModel::ModelFolders[0].folder;
    ::mkdir((dir_.path() + "/models").c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string fixtures = std::string(PELMORA_FIXTURES_DIR) + "/install/";
    const std::string panel = TempDir::Read(fixtures + "Panel.xml");
    ASSERT_FALSE(panel.empty());
    // The records name their model by device type: code 0x40 is "Alder4". Each copy names itself.
    for (auto [name, version] : {std::pair<std::string, std::string>{"Panel", "230"}, {"Alder4", "230"},
                                 {"Alder4", "240"}, {"Alder4", "215"}}) {
      std::string text = panel;
      const std::string mark = "<model id=\"Panel\" versio=\"230\">";
      ASSERT_NE(text.find(mark), std::string::npos);
      text.replace(text.find(mark), mark.size(), "<model id=\"" + name + "\" versio=\"" + version + "\">");
      ASSERT_TRUE(TempDir::Write(folder + name + "-" + version + ".xml", text));
    }
    ASSERT_TRUE(TempDir::Write(folder + "NoFlash-230.xml", TempDir::Read(fixtures + "NoFlash.xml")));
    ASSERT_TRUE(TempDir::Write(folder + "FwOnly-230.xml", TempDir::Read(fixtures + "FwOnly.xml")));
    ASSERT_TRUE(language_.Load(wxString::FromUTF8(PELMORA_SOURCE_DIR "/data/lang.xml")));
    Prepare(profile_);
  }

  void Prepare(CDevProfile& profile) {
    profile.SetLanguage(&language_);
    profile.Clear();
    profile.GetControlPanel()->SetDataDir(dir_.path());
  }

  std::string App(const char* key) const { return std::string(language_.GetAppMiss(key).mb_str(wxConvISO8859_1)); }

  // The profile's key value (Latin-1 bytes) or "<none>".
  static std::string Val(CDevProfile& profile, const char* id) {
    CProfileKey* key = profile.GetpKeyById(id);
    return key ? key->GetStringVal() : "<none>";
  }

  TempDir dir_;
  CLanguage language_;
  CDevProfile profile_;
};
