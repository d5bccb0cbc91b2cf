// Building small file trees in a test's temporary folder (fake sysfs trees and the like).
#pragma once

#include <string>

namespace filetree {

// Creates every missing folder of the path (like mkdir -p).
void MakeDirs(const std::string& path);
// Writes the file, creating its folders; fails the current test when it cannot.
void WriteFile(const std::string& path, const std::string& text);
// Creates a symbolic link at `link` pointing to `target`, creating its folders; fails the test
// when it cannot.
void Link(const std::string& target, const std::string& link);

}  // namespace filetree
