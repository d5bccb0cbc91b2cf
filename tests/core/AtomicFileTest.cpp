// Atomic saves: what interrupted saves leave behind is cleaned at the next save of the same
// target, and never what a save in progress is still writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "core/AtomicFile.h"
#include "support/TempDir.h"

namespace {

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::set<std::string> Temporaries(const std::string& dir, const std::string& target) {
  std::set<std::string> out;
  for (const std::string& n : Names(dir))
    if (n.rfind("." + target + ".tmp-", 0) == 0) out.insert(n);
  return out;
}

TEST(AtomicFile, StaleTemporariesOfTheSameTargetGoAtTheNextSave) {
  TempDir dir;
  const std::string left[] = {".site.qvi.tmp-Ab12Cd", ".site.qvi.tmp-zzzzzz"};
  for (const std::string& n : left) ASSERT_TRUE(TempDir::Write(dir.file(n), "half a save"));
  // Not ours to remove: another target's leftovers, names mkostemp never makes, a link, a folder.
  const std::string kept[] = {".other.qvi.tmp-Ab12Cd", ".site.qvi.tmp-Ab12C", ".site.qvi.tmp-Ab12Cde",
                              ".site.qvi.tmp-Ab.2Cd", "site.qvi.tmp-Ab12Cd", ".site.qvi.tmp-folder"};
  for (const std::string& n : kept) ASSERT_TRUE(TempDir::Write(dir.file(n), "keep"));
  ASSERT_TRUE(TempDir::Write(dir.file("elsewhere"), "target of a link"));
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file(".site.qvi.tmp-LiNk00").c_str()), 0);
  ASSERT_EQ(unlink(dir.file(".site.qvi.tmp-folder").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file(".site.qvi.tmp-folder").c_str(), 0700), 0);
  // A save in progress (its writer holds the lock) is left alone.
  const std::string busy = dir.file(".site.qvi.tmp-BuSy42");
  ASSERT_TRUE(TempDir::Write(busy, "being written"));
  int fd = open(busy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(atomicfile::WriteFileAtomic(dir.file("site.qvi"), "saved", atomicfile::kOwnerOnly, &error)) << error;
  close(fd);
  EXPECT_EQ(TempDir::Read(dir.file("site.qvi")), "saved");
  std::set<std::string> expected = {"site.qvi", "elsewhere", ".site.qvi.tmp-LiNk00", ".site.qvi.tmp-BuSy42"};
  for (const std::string& n : kept) expected.insert(n);
  EXPECT_EQ(Names(dir.path()), expected);
}

// Saves killed in the middle of their write, as a user would kill the programs: each leaves its
// temporary file (saves running side by side never take each other's for stale ones); the next
// save removes them all.
TEST(AtomicFile, KilledSavesLeaveNothingAfterTheNextSave) {
  TempDir dir;
  const std::string target = dir.file("config.xml");
  const std::string big(4 << 20, 'x');
  constexpr int kWriters = 4;
  pid_t writers[kWriters];
  for (pid_t& child : writers) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) atomicfile::WriteFileAtomic(target, big, atomicfile::kOwnerOnly);
    }
  }
  // Killed together once every one is in the middle of a save.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Temporaries(dir.path(), "config.xml").size() < kWriters && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  for (pid_t child : writers) kill(child, SIGKILL);
  for (pid_t child : writers) waitpid(child, nullptr, 0);
  const size_t leftovers = Temporaries(dir.path(), "config.xml").size();
  ASSERT_GE(leftovers, 2u) << "the saves were never caught in the middle";

  std::string error;
  ASSERT_TRUE(atomicfile::WriteFileAtomic(target, "<config/>", atomicfile::kOwnerOnly, &error)) << error;
  EXPECT_TRUE(Temporaries(dir.path(), "config.xml").empty());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"config.xml"});
  EXPECT_EQ(TempDir::Read(target), "<config/>");
}

TEST(AtomicFile, KeptAsideNeverOverAnEarlierCopy) {
  TempDir dir;
  const std::string path = dir.file("talvane.pem");
  for (const char* content : {"first", "second", "third"}) {
    ASSERT_TRUE(TempDir::Write(path, content));
    std::string keptAs;
    ASSERT_TRUE(atomicfile::KeepAside(path, &keptAs));
    EXPECT_EQ(TempDir::Read(keptAs), content);
    EXPECT_FALSE(TempDir::Exists(path));
  }
  EXPECT_EQ(TempDir::Read(path + ".bad"), "first");
  EXPECT_EQ(TempDir::Read(path + ".bad.1"), "second");
  EXPECT_EQ(TempDir::Read(path + ".bad.2"), "third");
}

}  // namespace
