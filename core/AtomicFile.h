// Whole-file reads and atomic whole-file writes.
//
// WriteFileAtomic writes a temporary file (unique name ".NAME.tmp-XXXXXX") in the target's
// folder, flushes it to disk, gives it its mode and renames it over the target: a failure at any
// point leaves the old file untouched and removes the temporary file. Temporary files that
// interrupted saves of the same target left behind are removed first (a save in progress locks
// its own until the rename, so it is never taken for one).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace atomicfile {

constexpr size_t kNoSizeLimit = SIZE_MAX;

constexpr mode_t kOwnerOnly = 0600;
// Mode of an existing target, or `fallback` when there is none.
mode_t ModeOrDefault(const std::string& path, mode_t fallback);

bool WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode, std::string* error = nullptr);

// Reads a whole regular file; false when it cannot be opened or read, or when it holds more than
// maxBytes (errno is then EFBIG and the reason says so; nothing beyond the bound is read).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr,
                   size_t maxBytes = kNoSizeLimit);

// True for a file that holds more than maxBytes (a size check before a read that reports it in
// its owner's words).
bool IsLargerThan(const std::string& path, size_t maxBytes);
// "1 MB", "16 MB" (whole mebibytes) or "N bytes".
std::string SizeText(size_t bytes);
// The reason given for a file above its bound, e.g. "larger than 1 MB, far beyond any real one".
std::string TooLargeText(size_t maxBytes);

// Renames a file that could not be used to "<path>.bad" (or ".bad.1", ".bad.2", ... when that is
// taken; an earlier one is never overwritten). The name it got goes to `keptAs`.
bool KeepAside(const std::string& path, std::string* keptAs = nullptr, std::string* error = nullptr);

// True for a regular file that is not a symbolic link.
bool IsRegularFileNoLink(const std::string& path);

}  // namespace atomicfile
