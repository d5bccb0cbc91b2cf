// Whole-file reads and atomic whole-file writes.
//
// WriteFileAtomic writes a temporary file (unique name) in the target's folder, flushes it to
// disk, gives it its mode and renames it over the target: a failure at any point leaves the old
// file untouched and removes the temporary file.
#pragma once

#include <sys/types.h>

#include <string>

namespace atomicfile {

constexpr mode_t kOwnerOnly = 0600;
// Mode of an existing target, or `fallback` when there is none.
mode_t ModeOrDefault(const std::string& path, mode_t fallback);

bool WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t mode, std::string* error = nullptr);

// Reads a whole regular file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Renames a file that could not be used to "<path>.bad" (or ".bad.1", ".bad.2", ... when that is
// taken; an earlier one is never overwritten). The name it got goes to `keptAs`.
bool KeepAside(const std::string& path, std::string* keptAs = nullptr, std::string* error = nullptr);

// True for a regular file that is not a symbolic link.
bool IsRegularFileNoLink(const std::string& path);

}  // namespace atomicfile
