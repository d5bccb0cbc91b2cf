#include "core/Login.h"

#include "core/BackgroundWork.h"
#include "core/CertStore.h"
#include "core/Cipher.h"
#include "core/Config.h"
#include "core/SiteSettings.h"
#include "core/Tls.h"
#include "platform/Json.h"

namespace {

// The longest one login can take: the connect and the handshake, then the answer's wait.
constexpr int kLoginLongestSeconds = (2 * tls::kConnectTimeoutMs + tls::kTransferAnswerMs) / 1000;
constexpr const char* kLoginTitle = "Login";
constexpr const char* kLoginText = "Checking the account with the cloud server...";

}  // namespace

std::string BuildCloudLoginRequest(const wxString& user, const wxString& pass) {
  wxJSONValue request;
  request["Login"] = user;
  request["pass"] = pass;
  request["Op"] = "getcount";
  return wxJSONWriter::ToUtf8(request) + "\r\n";
}

CloudLoginAnswer ParseCloudLoginAnswer(const std::string& answer) {
  CloudLoginAnswer result;
  wxJSONValue root;
  wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
  if (reader.Parse(answer, &root) != 0) return result;
  // Without an integer level there is nothing to grant.
  if (!root["privlevel"].IsInt()) return result;
  result.valid = true;
  result.privLevel = root["privlevel"].AsInt();
  result.count = root["count"].AsInt();
  return result;
}

bool CConfig::EngMatches(const char* key, const wxString& pass) {
  wxString k = wxString::FromAscii(key);
  // A stored value whose check failed reads "Tamper": it must never open a level.
  if (tamperedEng_.count(k) != 0) return false;
  return GetParamEng(k) == pass;
}

int CConfig::LocalLogin(const wxString& user, const wxString& pass) {
  cloudLogin = false;
  const std::string engineerPassword = GetSiteSettings().engineerPassword;
  int level = PRIV_NONE;
  if (!engineerPassword.empty() && pass == FromLatin1(engineerPassword) && user == wxS("engineer")) {
    level = PRIV_ENGINEER;
  } else if (EngMatches("code", pass) && user == wxS("engineer")) {
    level = PRIV_ENGINEER_CODE;
  } else if (EngMatches("produccion", pass) && user == wxS("produccion")) {
    level = PRIV_PRODUCCION;
  } else if (EngMatches("admin", pass) && user == wxS("admin")) {
    level = PRIV_ADMIN;
  } else if (EngMatches("master", pass) && user == wxS("master")) {
    level = PRIV_MASTER;
  } else if (EngMatches("instal", pass)) {
    level = PRIV_INSTAL;
  }
  privLevel = level;
  if (level != PRIV_NONE) {
    sysUser = user;
    sysPass = pass;
  }
  return level;
}

int CConfig::CloudLogin(const wxString& user, const wxString& pass) {
  cloudLogin = false;
  privLevel = PRIV_NONE;

  // Without a server there is nobody to ask: the password goes to no one who merely happens
  // to listen on this machine.
  wxString host = GetSessionServer();
  if (host.empty()) {
    lastError = Text("MSG_ERROR_CLOUD_NOSERVER");
    return PRIV_NONE;
  }
  int port = GetCloudRequestPort();
  if (port <= 0) return PRIV_NONE;

  // Whatever may show a message (an import into the certificate store warns) runs here, on the
  // GUI thread, before anything is handed to the request's own thread.
  std::string ca;
  std::string folder = folder_.empty() ? std::string(".") : std::string(folder_.fn_str());
  if (!certstore::LoadCa(folder, ca)) return PRIV_NONE;

  // Only the exchange leaves the GUI thread: a silent server would otherwise freeze the window
  // for the connect, the handshake and the answer's wait. The request owns copies of everything
  // it sends (it may outlive a cancel) and wipes its text, which holds the password, once sent.
  const background::TlsReply reply =
      background::TlsRequest(std::string(host.ToUTF8()), static_cast<uint16_t>(port), std::move(ca),
                             BuildCloudLoginRequest(user, pass), kCloudAnswerCapacity, kLoginTitle, kLoginText,
                             kLoginLongestSeconds);
  if (reply.outcome == background::Outcome::Cancelled) {
    lastError = Text("MSG_ERROR_USER_ABORT");
    return PRIV_NONE;
  }
  if (!reply.answered || reply.answer.empty()) return PRIV_NONE;
  const std::string& answer = reply.answer;

  wxString text = wxString::FromUTF8(answer.data(), answer.size());
  jsonDevices = text.empty() ? FromLatin1(answer) : text;
  CloudLoginAnswer parsed = ParseCloudLoginAnswer(answer);
  if (!parsed.valid) return PRIV_NONE;

  deviceCount = parsed.count;
  int level = parsed.privLevel;
  if (level >= 0) {
    cloudLogin = true;
    sysUser = user;
    sysPass = pass;
    if (level > PRIV_ENGINEER_CODE) level = PRIV_ENGINEER_CODE;
  }
  privLevel = level;
  return level;
}

int CConfig::Login(const wxString& user, const wxString& pass) {
  lastError.clear();
  if (user.Find(wxS('@')) != wxNOT_FOUND) return CloudLogin(user, pass);
  return LocalLogin(user, pass);
}
