#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace atomicfile {

namespace {
void SetError(std::string* error, const std::string& what, const std::string& path) {
  if (error) *error = what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

mode_t ModeOrDefault(const std::string& path, mode_t fallback) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return fallback;
}

// Temporary files of earlier saves of the same target that were interrupted (the program was
// killed, the machine lost power) are removed. A save in progress holds a lock on its temporary
// file until it has renamed it, so only files whose writer is gone are taken: the lock of a
// process dies with it. Files of other users and anything that is not a plain file are left.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  const std::string prefix = "." + name + ".tmp-";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) continue;
    bool templ = true;  // the six characters mkostemp puts in
    for (size_t i = prefix.size(); i < entry.size(); ++i) templ = templ && std::isalnum(static_cast<unsigned char>(entry[i]));
    if (!templ) continue;
    const std::string path = (dir == "/" ? "" : dir) + "/" + entry;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode, std::string* error) {
  std::string dir = ".";
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveStaleTemporaries(dir, name);
  std::string tmpl = (dir == "/" ? "" : dir) + "/." + name + ".tmp-XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot create a temporary file for", path);
    return false;
  }
  // Held until the rename: another save of this target sees the file as in use, not stale.
  bool ok = flock(fd, LOCK_EX) == 0 && fchmod(fd, mode) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0 && rename(tmp.data(), path.c_str()) == 0;
  int saved = errno;
  if (!ok) unlink(tmp.data());
  close(fd);
  if (ok) return true;
  errno = saved;
  SetError(error, "cannot write", path);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error, size_t maxBytes) {
  bytes.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open", path);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    SetError(error, "not a regular file:", path);
    return false;
  }
  auto tooLarge = [&] {
    close(fd);
    bytes.clear();
    errno = EFBIG;
    if (error) *error = path + " is " + TooLargeText(maxBytes);
    return false;
  };
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(error, "cannot read", path);
      close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) return tooLarge();  // it grew meanwhile
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool IsLargerThan(const std::string& path, size_t maxBytes) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes;
}

std::string SizeText(size_t bytes) {
  const size_t mb = size_t{1} << 20;
  if (bytes >= mb && bytes % mb == 0) return std::to_string(bytes / mb) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::string TooLargeText(size_t maxBytes) { return "larger than " + SizeText(maxBytes) + ", far beyond any real one"; }

bool KeepAside(const std::string& path, std::string* keptAs, std::string* error) {
  for (int i = 0; i < 1000; ++i) {
    std::string aside = path + ".bad" + (i == 0 ? std::string() : "." + std::to_string(i));
    int r = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: the same with a look first.
      if (access(aside.c_str(), F_OK) == 0) continue;
      r = rename(path.c_str(), aside.c_str());
    }
    if (r == 0) {
      if (keptAs) *keptAs = aside;
      return true;
    }
    if (errno != EEXIST) break;
  }
  SetError(error, "cannot keep aside", path);
  return false;
}

bool IsRegularFileNoLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace atomicfile
