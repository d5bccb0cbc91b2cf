#include "core/SiteSettings.h"

#include <unistd.h>

#include <mutex>

#include "core/AtomicFile.h"
#include "platform/ExeDir.h"

namespace {

const char* const kEngKeys[] = {"code", "instal", "master", "flash", "admin", "produccion", "defuser", "defpass"};

bool IsUpperHex16(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Values are single lines.
bool IsLineSafe(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::mutex g_lock;
bool g_set = false;
SiteSettings g_settings;

}  // namespace

SiteSettings SiteSettings::Defaults() {
  // The documented defaults of a fresh installation (README, "Site settings").
  SiteSettings s;
  s.appAesKey = "5E2A91C07B3D48F6";
  s.legacyAppAesKey = "Qm7rT2vX9pL4sW8k";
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
    auto it = engDefaults.find(k);
    t += std::string("eng.") + k + "=" + (it == engDefaults.end() ? std::string() : it->second) + "\r\n";
  }
  return t;
}

bool SiteSettings::Load(const std::string& path, std::string* error) {
  std::string text;
  if (!atomicfile::ReadWholeFile(path, text, error)) return false;
  std::string problems;
  size_t pos = 0;
  int lineNo = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() + 1 : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems += "line " + std::to_string(lineNo) + " has no '='; ";
      continue;
    }
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "AppAesKey") {
      if (IsUpperHex16(value)) appAesKey = value;
      else problems += "AppAesKey must be 16 upper-case hexadecimal digits; ";
    } else if (key == "LegacyAppAesKey") {
      if (value.size() >= 16) legacyAppAesKey = value.substr(0, 16);
      else problems += "LegacyAppAesKey must have 16 characters; ";
    } else if (key == "EngineerPassword") {
      if (!value.empty()) engineerPassword = value;
      else problems += "EngineerPassword must not be empty; ";
    } else if (key == "InstallerCode") {
      installerCode = value;
    } else if (key.compare(0, 4, "eng.") == 0) {
      std::string name = key.substr(4);
      for (const char* k : kEngKeys) {
        if (name == k) engDefaults[name] = value;
      }
    }
  }
  if (!problems.empty()) {
    if (error) *error = path + ": " + problems.substr(0, problems.size() - 2);
    return false;
  }
  return true;
}

bool SiteSettings::Save(const std::string& path, std::string* error) const {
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
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_set) {
    g_settings = SiteSettings::Defaults();
    std::string path = platform::ExecutableDir() + "/" + SiteSettings::FileName();
    if (atomicfile::IsRegularFileNoLink(path)) g_settings.Load(path);
    g_set = true;
  }
  return g_settings;
}

void SetSiteSettings(const SiteSettings& settings) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_settings = settings;
  g_set = true;
}

bool InitSiteSettings(const std::string& folder, std::string* error) {
  std::string path = folder + "/" + SiteSettings::FileName();
  SiteSettings s = SiteSettings::Defaults();
  bool ok;
  if (access(path.c_str(), F_OK) == 0) {
    ok = s.Load(path, error);
  } else {
    ok = s.Save(path, error);
  }
  SetSiteSettings(s);
  return ok;
}
