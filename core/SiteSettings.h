// Site settings: the keys and built-in passwords of this installation of the program.
//
// They live in a small owner-only (0600) text file "site.cfg" next to the executable, never in
// "config.xml" and never in the code beyond the defaults below. Lines are "key=value" (Latin-1,
// CR LF written, LF or CR LF read); "#" starts a comment line; blanks around a key are ignored,
// a value is taken as it stands. A missing file means the defaults; InitSiteSettings writes them
// out so a site can change them. A file that exists is taken whole or not at all: an unknown key
// (a typing error), a key given twice, a line without "=" or an unusable value makes it
// unusable, and the program never runs on the published defaults in its place. Error texts name the line and the fault,
// never a value (they are keys and passwords).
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

  // Reads the file over the current values. False when it cannot be read or any line is unusable
  // (the reason names the file, each bad line and its fault); nothing changes then.
  bool Load(const std::string& path, std::string* error = nullptr);
  // The same for the file's text; `name` is what the reason calls the file.
  bool Parse(const std::string& text, const std::string& name, std::string* error = nullptr);
  // Writes all values, atomically and owner-only.
  bool Save(const std::string& path, std::string* error = nullptr) const;
  std::string Text() const;  // the file text
};

// The settings the program runs with (a copy; safe from any thread). Until set, they are read
// once from "site.cfg" in the executable's folder when that file exists, else the defaults. A
// program that reaches this with an unusable file (a tool; the program itself checks at its
// start) says why on the standard error and ends: going on would mean the published keys.
SiteSettings GetSiteSettings();
void SetSiteSettings(const SiteSettings& settings);

// Start-up: loads folder/site.cfg into the running settings, or, when there is no such file,
// takes the defaults and writes them there (owner-only, atomically). False with the reason when
// the file exists and is unusable: the running settings are then left as they were and the
// program must not go on. A file that was missing and could not be written is no reason to
// stop (the defaults are what a missing file means): `warning` then says why.
bool InitSiteSettings(const std::string& folder, std::string* error = nullptr, std::string* warning = nullptr);
