// Privilege levels and the cloud login request.
//
// A login turns a user name and a password into a privilege level (CConfig::Login, core/Config.h):
// local users are checked against the passwords of the "eng" entries of "config.xml" and the
// engineer password of the site settings; a user name holding "@" is a cloud account, checked by
// the cloud server's request endpoint over TLS, on a thread of its own under a cancellable
// progress dialog (core/BackgroundWork.h), so the window keeps running while the server is asked.
#pragma once

#include <wx/string.h>

#include <string>

enum PrivLevel {
  PRIV_NONE = -1,           // refused; also before any login
  PRIV_INSTAL = 1,          // any user name with the instal password; the level without a login
  PRIV_MASTER = 2,          // user "master"
  PRIV_ADMIN = 3,           // user "admin"
  PRIV_ENGINEER_CODE = 4,   // user "engineer" with the code password; the most a cloud account gets
  PRIV_ENGINEER = 5,        // user "engineer" with the site's engineer password
  PRIV_PRODUCCION = 10,     // user "produccion" (production line)
};

// The cloud port when the setting "ipcloudport" is empty; requests go to the port one below.
constexpr int kDefaultCloudPort = 11111;
// Answer buffer of one cloud request.
constexpr int kCloudAnswerCapacity = 32768;

// The cloud login request: {"Login":user,"pass":pass,"Op":"getcount"} and CR LF, written by the
// JSON writer (so quotes and control characters in names and passwords are escaped).
std::string BuildCloudLoginRequest(const wxString& user, const wxString& pass);

// Outcome of reading a cloud login answer.
struct CloudLoginAnswer {
  bool valid = false;  // JSON read whole, and "privlevel" an integer
  int privLevel = PRIV_NONE;
  int count = 0;  // "count", 0 when missing
};
CloudLoginAnswer ParseCloudLoginAnswer(const std::string& answer);
