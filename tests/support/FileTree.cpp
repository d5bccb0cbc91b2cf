/*
 * Builds folders, files and links straight on the file system; the file and link helpers first
 * create the parent folder through MakeDirs.
 */
#include "support/FileTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace filetree {

void MakeDirs(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    // For "/a/b" this makes "/a", then "/a/b"; the empty part before the leading slash is skipped,
    // and an existing folder's error is ignored.
    if ((i == path.size() || path[i] == '/') && !part.empty()) ::mkdir(part.c_str(), 0755);
    if (i < path.size()) part += path[i];
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  MakeDirs(path.substr(0, path.find_last_of('/')));
  ASSERT_TRUE(TempDir::Write(path, text)) << path;
}

void Link(const std::string& target, const std::string& link) {
  MakeDirs(link.substr(0, link.find_last_of('/')));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace filetree
