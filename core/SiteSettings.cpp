/*
 * Holds the keys and passwords the process runs with and converts them to and from "key=value"
 * text. Parse reads lines into a copy and adopts it only when no line is at fault; Load feeds it a
 * file's text, and Save writes what Text builds. The running set is shared by all threads behind
 * g_lock. InitSiteSettings or SetSiteSettings should run before the first GetSiteSettings, which
 * otherwise looks for the file itself and ends the process when it is unusable.
 */
#include "core/SiteSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/AtomicFile.h"
#include "platform/ExeDir.h"

namespace {

// Both the names accepted after "eng." and the order in which Text writes them, so a name added
// here is read and written alike.
const char* const kEngKeys[] = {"code", "instal", "master", "flash", "admin", "produccion", "defuser", "defpass"};

bool IsUpperHex16(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The installer code goes to the device as two digit pairs: four decimal digits.
bool IsFourDigits(const std::string& s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsEngKey(const std::string& key) {
  // A key shorter than four characters already differs here, so the compare from position 4 below
  // cannot start past its end.
  if (key.compare(0, 4, "eng.") != 0) return false;
  for (const char* k : kEngKeys)
    if (key.compare(4, std::string::npos, k) == 0) return true;
  return false;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool IsPrintableName(const std::string& s) {
  if (s.empty() || s.size() > 40) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Values are single lines.
bool IsLineSafe(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

// Guards both variables below; g_set stays false until a complete set has been stored.
std::mutex g_lock;
bool g_set = false;
SiteSettings g_settings;

}  // namespace

SiteSettings SiteSettings::Defaults() {
  // The documented defaults of a fresh installation (README, "Site settings").
  SiteSettings s;
  s.appAesKey = "5EE3F735CC6EC340";
  s.legacyAppAesKey = "Qm6aE4fO4eN4cF7t";
  s.engineerPassword = "pelm5eng";
  s.installerCode = "8642";
  s.engDefaults = {
      {"code", "eng4code"},   {"instal", "instal"},    {"master", "master1"},  {"flash", "flash123"},
      {"admin", "admin123"},  {"produccion", "prod2026"}, {"defuser", "installer"}, {"defpass", "instal"},
  };
  return s;
}

std::string SiteSettings::Text() const {
  std::string t;
  t += "# Site settings of this installation: keys and built-in passwords. Keep this file owner-only.\r\n";
  t += "# Changing AppAesKey or LegacyAppAesKey makes files and settings written before unreadable.\r\n";
  t += "AppAesKey=" + appAesKey + "\r\n";
  t += "LegacyAppAesKey=" + legacyAppAesKey + "\r\n";
  t += "EngineerPassword=" + engineerPassword + "\r\n";
  t += "InstallerCode=" + installerCode + "\r\n";
  for (const char* k : kEngKeys) {
    // Looked up with find because operator[] would insert and this method is const. A missing
    // entry is written as an empty value, which Parse accepts.
    auto it = engDefaults.find(k);
    t += std::string("eng.") + k + "=" + (it == engDefaults.end() ? std::string() : it->second) + "\r\n";
  }
  return t;
}

bool SiteSettings::Load(const std::string& path, std::string* error) {
  std::string text;
  if (!atomicfile::ReadWholeFile(path, text, error)) return false;
  return Parse(text, path, error);
}

bool SiteSettings::Parse(const std::string& text, const std::string& name, std::string* error) {
  // Starting from the current values lets keys absent from the text keep them.
  SiteSettings read = *this;
  std::string problems;
  // Faults are collected instead of ending the loop, so one pass reports each bad line.
  auto fault = [&](int lineNo, const std::string& what) {
    if (!problems.empty()) problems += "\n";
    problems += name + ", line " + std::to_string(lineNo) + ": " + what;
  };
  // A key given twice is a fault as an unknown one is: which of the two the site meant cannot be
  // told, and taking the last would let a line added at the end replace a key without a word.
  std::map<std::string, int> firstLine;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    // For "a=1\r\nb=2" the break is found at 4 and pos becomes 5; the second search finds none,
    // takes the rest and sets pos to the size, 8, which ends the loop.
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    ++lineNo;
    // Left in place, the CR would count as part of the value and make a 16-digit key 17 characters
    // long.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The blank test must come first: on a blank line the search gives npos, which is no valid
    // index.
    if (IsBlank(line) || line[line.find_first_not_of(" \t")] == '#') continue;
    // Only the first "=" splits, so a value may hold more of them: "k=a=b" gives "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fault(lineNo, "no \"=\" between a key and its value");
      continue;
    }
    std::string key = Trim(line.substr(0, eq)), value = line.substr(eq + 1);
    const bool known = key == "AppAesKey" || key == "LegacyAppAesKey" || key == "EngineerPassword" ||
                       key == "InstallerCode" || IsEngKey(key);
    if (known) {
      // emplace keeps an existing entry, so its number is that of the first line. The key is
      // recorded before its value is checked, so a repeat is a fault even after an unusable first
      // value.
      auto first = firstLine.emplace(key, lineNo);
      if (!first.second) {
        fault(lineNo, key + " is given a second time (first on line " + std::to_string(first.first->second) + ")");
        continue;
      }
    }
    if (key == "AppAesKey") {
      if (IsUpperHex16(value)) read.appAesKey = value;
      else fault(lineNo, "AppAesKey must be 16 upper-case hexadecimal digits");
    } else if (key == "LegacyAppAesKey") {
      // A longer value is cut: of 20 characters the first 16 are kept.
      if (value.size() >= 16) read.legacyAppAesKey = value.substr(0, 16);
      else fault(lineNo, "LegacyAppAesKey must have 16 characters");
    } else if (key == "EngineerPassword") {
      if (!value.empty()) read.engineerPassword = value;
      else fault(lineNo, "EngineerPassword must not be empty");
    } else if (key == "InstallerCode") {
      if (IsFourDigits(value)) read.installerCode = value;
      else fault(lineNo, "InstallerCode must be 4 decimal digits");
    } else if (IsEngKey(key)) {
      // Drops the "eng." prefix. Unlike EngineerPassword, these values may be empty.
      read.engDefaults[key.substr(4)] = value;
    } else {
      // The key is named (a typing error is easier to find) only when it looks like a name.
      fault(lineNo, IsPrintableName(key) ? "unknown key \"" + key + "\"" : std::string("unknown key"));
    }
  }
  if (!problems.empty()) {
    if (error) *error = problems;
    return false;
  }
  *this = read;
  return true;
}

bool SiteSettings::Save(const std::string& path, std::string* error) const {
  // A line break inside a value would end its line early, and Parse would read the remainder as a
  // separate line.
  bool ok = IsLineSafe(appAesKey) && IsLineSafe(legacyAppAesKey) && IsLineSafe(engineerPassword) &&
            IsLineSafe(installerCode);
  for (const auto& kv : engDefaults) ok = ok && IsLineSafe(kv.second);
  if (!ok) {
    if (error) *error = "a site setting holds a line break";
    return false;
  }
  return atomicfile::WriteFileAtomic(path, Text(), atomicfile::kOwnerOnly, error);
}

SiteSettings GetSiteSettings() {
  std::unique_lock<std::mutex> lock(g_lock);
  if (!g_set) {
    SiteSettings s = SiteSettings::Defaults();
    std::string path = platform::ExecutableDir() + "/" + SiteSettings::FileName();
    std::string error;
    // Only existence is tested, so a file that is present but unreadable fails in Load instead of
    // passing for a missing one.
    if (access(path.c_str(), F_OK) == 0 && !s.Load(path, &error)) {
      // exit does not unwind this function, so the mutex would stay held while exit handlers and
      // static destructors run.
      lock.unlock();
      std::fprintf(stderr, "The site settings cannot be used, so nothing is done:\n%s\n", error.c_str());
      std::exit(EXIT_FAILURE);
    }
    g_settings = s;
    g_set = true;
  }
  return g_settings;
}

void SetSiteSettings(const SiteSettings& settings) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_settings = settings;
  g_set = true;
}

bool InitSiteSettings(const std::string& folder, std::string* error, std::string* warning) {
  std::string path = folder + "/" + SiteSettings::FileName();
  SiteSettings s = SiteSettings::Defaults();
  if (warning) warning->clear();
  if (access(path.c_str(), F_OK) == 0) {
    if (!s.Load(path, error)) return false;
  } else {
    std::string why;
    // A failed write goes to its own text and leaves error untouched, since the function still
    // succeeds with the defaults.
    if (!s.Save(path, &why) && warning) *warning = why;
  }
  SetSiteSettings(s);
  return true;
}
