// The controller's own tree members: the fill after an open, its log lines in one batch, and the
// panel choice with the controller's state.
#include <gtest/gtest.h>

#include "session/files/FilesFixture.h"
#include "link/Logger.h"

namespace {

class BatchSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    ++batches;
    for (const auto& l : lines) this->lines.push_back(std::string(l.Text().ToUTF8()));
  }
  void RemoveFront(size_t) override {}
  int batches = 0;
  std::vector<std::string> lines;
};

class TreeSession : public FilesFixture {};

TEST_F(TreeSession, FillAfterOpenLogsItsGroupsInOneBatch) {
  ASSERT_TRUE(NewDemo());
  std::string path = dir.file("a.qvi");
  ASSERT_TRUE(session.SaveProfile(path));
  BatchSink sink;
  session.logger.SetSink(&sink);
  session.logger.Flush();
  sink = BatchSink();

  session.privLevel = 4;
  ASSERT_TRUE(session.OpenProfile(path));
  session.logger.Flush();
  EXPECT_EQ(sink.batches, 1);
  // The time column leads the first line only; the others are the group lines themselves.
  ASSERT_GE(sink.lines.size(), 2u);
  EXPECT_NE(sink.lines[0].find("grup: MDL_GR_GENERAL"), std::string::npos);
  EXPECT_EQ(sink.lines[1], "grup: MDL_GR_CODES");
  EXPECT_NE(std::find(sink.lines.begin(), sink.lines.end(), "flashGr: MDL_FL_FIRMWARE"), sink.lines.end());
  // Level 4 hides the upl 5 factory group.
  EXPECT_EQ(std::find(sink.lines.begin(), sink.lines.end(), "grup: MDL_GR_FACTORY"), sink.lines.end());
  session.logger.SetSink(nullptr);
}

TEST_F(TreeSession, SelectingItemsUsesTheControllersStateAndKeepsTheEditedName) {
  ASSERT_TRUE(NewDemo());
  session.privLevel = 4;
  session.FillTreeView();
  const TreeItemId dataItem = tree.Find("MSG_DEF_DATA");
  session.SelectGroup(dataItem);
  EXPECT_EQ(session.modelText, "Alder4");
  EXPECT_EQ(session.versionText, "230");
  EXPECT_EQ(session.curModel, session.profile.GetControlPanel());

  // The user renames the installation in the data panel, then picks the status item.
  session.profile.GetDataObj()->setname("Renamed");
  panel.calls.clear();
  session.SelectGroup(tree.Find("MSG_DEF_STATE"));
  EXPECT_EQ(tree.nodes[1].label, "Renamed");
  EXPECT_TRUE(session.statusPanelShown);
  EXPECT_EQ(panel.calls.back(), "GenPanelStatus version=230 model=Alder4");

  session.SelectGroup(tree.Find("MDL_GR_GENERAL"));
  EXPECT_FALSE(session.statusPanelShown);
  EXPECT_EQ(session.GetModelSelec(tree.Find("MDL_GR_GENERAL")), session.profile.GetControlPanel());

  // Before a new installation: the edits are applied and the panel cleared.
  panel.calls.clear();
  session.SelectGroup();
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"ApplyValues", "Clear"}));
}

TEST_F(TreeSession, TheAgroPanelShowsTheInstallationsOwnDataAfterAnyItem) {
  ASSERT_TRUE(NewDemo());
  session.profile.GetDataObj()->settype("AGR");
  session.FillTreeView();
  const TreeItemId agro = tree.Find("Agro");
  ASSERT_TRUE(agro.IsOk());
  for (const char* before : {"MSG_DEF_DATA", "MDL_GR_GENERAL", "MSG_DEF_STATE", "Agro"}) {
    SCOPED_TRACE(before);
    session.SelectGroup(tree.Find(before));
    panel.agroData = nullptr;
    session.SelectGroup(agro);
    EXPECT_EQ(panel.agroData, session.profile.GetDataObj());
  }
}

}  // namespace
