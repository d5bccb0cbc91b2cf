/*
 * Checks that the executable's folder is found as an absolute path and that changing to it makes
 * the run-time data reachable by relative name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/ExeDir.h"

TEST(ExeDir, IsTheFolderOfTheRunningTestAndHoldsTheRunTimeData) {
  std::string dir = platform::ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(access((dir + "/test_platform").c_str(), X_OK), 0) << dir;
  EXPECT_EQ(access((dir + "/lang.xml").c_str(), R_OK), 0) << "run-time data not copied to " << dir;
}

TEST(ExeDir, ChangeToExecutableDirMakesRelativePathsResolveThere) {
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // Moving to the root first keeps a leftover working directory from satisfying the relative
  // lookup.
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_TRUE(platform::ChangeToExecutableDir());
  EXPECT_EQ(access("lang.xml", R_OK), 0);
  ASSERT_EQ(chdir(old), 0);
}
