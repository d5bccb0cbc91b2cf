// Site settings: the keys and built-in passwords of this installation of the program.
//
// They live in a small owner-only (0600) text file "site.cfg" next to the executable, never in
// "config.xml" and never in the code beyond the defaults below. Lines are "key=value" (Latin-1,
// CR LF written, LF or CR LF read); "#" starts a comment line; unknown keys are ignored. A
// missing file means the defaults; InitSiteSettings writes them out so a site can change them.
// Every build that shares the same settings reads the same files (installation files, stored
// values of "config.xml").
//
// Keys:
//   AppAesKey        16 upper-case hex digits: the key of enciphered files and the device
//                    link's default frame key
//   LegacyAppAesKey  16 characters: the key of the enciphered values of "config.xml"
//   EngineerPassword password of user "engineer" for level 5 (never stored in "config.xml")
//   InstallerCode    default installer code of a new installation profile
//   eng.code, eng.instal, eng.master, eng.flash, eng.admin, eng.produccion, eng.defuser,
//   eng.defpass      defaults of the "eng" entries of "config.xml"
#pragma once

#include <map>
#include <string>

struct SiteSettings {
  std::string appAesKey;
  std::string legacyAppAesKey;
  std::string engineerPassword;
  std::string installerCode;
  std::map<std::string, std::string> engDefaults;  // by eng entry name (code, instal, ...)

  static SiteSettings Defaults();
  static const char* FileName() { return "site.cfg"; }

  // Reads the file over the current values. False (with a reason) when it cannot be read or a
  // value is unusable; unusable values keep their previous value.
  bool Load(const std::string& path, std::string* error = nullptr);
  // Writes all values, atomically and owner-only.
  bool Save(const std::string& path, std::string* error = nullptr) const;
  std::string Text() const;  // the file text
};

// The settings the program runs with (a copy; safe from any thread). Until set, they are read
// once from "site.cfg" in the executable's folder when that file exists, else the defaults.
SiteSettings GetSiteSettings();
void SetSiteSettings(const SiteSettings& settings);

// Start-up: loads folder/site.cfg into the running settings, writing it with the defaults
// (owner-only) when it does not exist. False with a reason when the file is unusable (the
// defaults stay in force for what could not be read).
bool InitSiteSettings(const std::string& folder, std::string* error = nullptr);
