/*
 * Makes a uniquely named folder under the system's temporary path and deletes it with its contents
 * on destruction; the static file helpers work on any path.
 */
#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/pelmora-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the writable buffer, and `tmpl` then holds the
  // real name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission first: tests make folders read-only to provoke failed saves.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    if (e.is_directory(ec)) chmod(e.path().c_str(), 0700);
  // The iterator visits only what lies below the folder, so the folder itself needs its own chmod
  // before its entries can be removed.
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

bool TempDir::Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// A file that cannot be opened reads as an empty string, just like an empty file; Exists tells the
// two apart.
std::string TempDir::Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
