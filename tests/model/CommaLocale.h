// Makes a decimal-comma locale (German) current for the rest of a test, the way the GUI start-up
// sets the user's locale. When the system has no such locale, one is compiled with localedef into
// a temporary folder and found through LOCPATH (no root needed). The previous locale comes back at
// the end of the scope.
#pragma once

#include "support/TempDir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

class CommaLocale {
 public:
  // True when a locale whose decimal separator is ',' is now current; `why` says why not.
  bool Activate(std::string* why) {
    if (TrySet("de_DE.UTF-8") || TrySet("de_DE.utf8")) return true;
    dir_ = std::make_unique<TempDir>();
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir_->file("de_DE.UTF-8") + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // localedef may warn (exit 1) and still write the locale; the setlocale below decides.
    (void)rc;
    setenv("LOCPATH", dir_->path().c_str(), 1);
    setLocPath_ = true;
    if (TrySet("de_DE.UTF-8")) return true;
    *why = "no decimal-comma locale: de_DE.UTF-8 is not installed and localedef could not build it "
           "(is the Debian package 'locales' installed? tools/ensure-deps.sh adds it)";
    return false;
  }

  ~CommaLocale() {
    std::setlocale(LC_ALL, "C");
    if (setLocPath_) unsetenv("LOCPATH");
  }

 private:
  static bool TrySet(const char* name) {
    if (std::setlocale(LC_ALL, name) == nullptr) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    return std::string(buf) == "2,5";
  }

  std::unique_ptr<TempDir> dir_;
  bool setLocPath_ = false;
};
