// The program's settings and the settings file "config.xml" in the program folder.
//
// "config.xml" is ISO-8859-1 XML, root "config", sections oem, eng, ini and conexions (with local
// and tcpip inside), written line by line with tabs and CR LF. The eng entries (passwords and the
// login dialog's prefill) and a non-empty cloud host and port are stored enciphered (core/Cipher.h,
// legacy key); everything else is plain, with "&" and "<" escaped and characters beyond Latin-1
// written as character references. The file is replaced atomically and owner-only (0600); a
// file that failed to load is kept aside ("config.xml.bad") before the first save replaces it.
//
// The defaults of the eng entries and the engineer password come from the site settings
// (core/SiteSettings.h), never from this code. An enciphered entry whose check failed reads as
// "Tamper", never matches a password, and is written back as it was found.
//
// Used on the GUI thread only. Settings are returned by value.
#pragma once

#include <wx/string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Login.h"
#include "core/XmlParser.h"

class CLanguage;

class CConfig : public XmlNotify {
 public:
  CConfig();

  void SetLanguage(CLanguage* lang) { langTable = lang; }
  // Folder of "config.xml" and of the certificate store; empty = the working folder.
  void SetFolder(const wxString& folder) { folder_ = folder; }
  wxString GetFolder() const { return folder_; }
  wxString ConfigPath() const;

  // A settings file holds a few kilobytes; one above this bound is refused unread (and kept
  // aside at the next save like any file that did not load).
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  bool Load();
  bool Save();
  void GenConfigXML(std::string* out) const;
  const wxString& GetLastError() const { return lastError; }

  void foundNode(wxString& name, wxXmlNode* node) override;
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override;

  wxString GetSysUser() const { return sysUser; }
  wxString GetSysPass() const { return sysPass; }
  int GetConnectionType() const { return connectionType; }
  void SetConnectionType(int type) { connectionType = type; }
  wxString GetLang() const { return lang; }

  // Recent installation files, most recent first (at most 4); empty out of range.
  wxString GetLast(int i) const;
  // False (nothing changes) for a path that XML cannot hold.
  bool AddLast(const wxString& path);

  void SetSessionServer(const wxString& server) { sessionServer = server; }
  // The cloud host: the one set for this session, else the setting "ipclouddest" (may be empty).
  wxString GetSessionServer();
  // The cloud relay port ("ipcloudport"; 11111 when empty; 0 when unusable) and the request
  // endpoint's port, one below it (0 when unusable).
  int GetCloudPort();
  int GetCloudRequestPort();

  // Lookups create an empty entry when the key is missing (it is then written by Save).
  wxString GetParamOem(const wxString& key);
  wxString GetParamTcpIp(const wxString& key);
  wxString GetConnectionParam(const wxString& key);
  wxString GetParamEng(const wxString& key);
  wxString GetEngCode() { return GetParamEng(wxS("code")); }
  // Setters refuse (false, nothing stored) a key that is no XML name, a value XML cannot hold,
  // and, for values stored enciphered, a character outside Latin-1.
  bool SetParamOem(const wxString& key, const wxString& value);
  bool SetParamTcpIp(const wxString& key, const wxString& value);
  bool SetParamConexio(const wxString& key, const wxString& value);  // false for types other than 0..3
  bool SetRememberUser(const wxString& user);
  bool SetRememberPass(const wxString& pass);

  wxString GetJSONDevices() const { return jsonDevices; }
  int GetDeviceCount() const { return deviceCount; }
  wxString GetCodeLot() const { return codeLot; }
  void SetCodeLot(const wxString& code) { codeLot = code; }

  void Clear();

  // Checks a login and gives the privilege level (PRIV_NONE when refused); see core/Login.h.
  // A cloud account's exchange runs on a thread of its own while the GUI thread waits under the
  // GUI seam's progress dialog; Cancel refuses the login with the text of "MSG_ERROR_USER_ABORT".
  int Login(const wxString& user, const wxString& pass);
  int GetPrivLevel() const { return privLevel; }
  bool IsCloudLogin() const { return cloudLogin; }

  // Read (and privLevel reset) directly by the main window.
  std::string login = "true";
  int privLevel = PRIV_NONE;
  bool cloudLogin = false;

 private:
  using Params = std::map<wxString, wxString>;

  int LocalLogin(const wxString& user, const wxString& pass);
  int CloudLogin(const wxString& user, const wxString& pass);
  bool EngMatches(const char* key, const wxString& pass);
  bool SetEng(const wxString& key, const wxString& value);
  Params* CurrentConnectionMap();
  wxString Text(const char* key) const;  // a language text (the key when no table)

  Params* curParams = nullptr;
  wxString lastError;
  wxString curSection;
  wxString sysUser;
  wxString sysPass;
  wxString sessionServer;
  bool inConexions = false;
  int connectionType = 0;
  wxString jsonDevices;
  wxString codeLot;
  int deviceCount = 0;
  Params oemParams;
  Params localParams;
  Params tcpipParams;
  Params engParams;
  std::vector<wxString> lastFiles;
  wxString lang = wxS("es");
  CLanguage* langTable = nullptr;

  wxString folder_;
  // Enciphered eng entries whose check failed, with the text found in the file.
  std::map<wxString, wxString> tamperedEng_;
  bool keepAside_ = false;  // the file on disk failed to load: keep it before replacing it
};
