/*
 * Moves the settings between "config.xml" and maps in memory. Load hands the whole text to the XML
 * parser, whose callbacks share a little section state: foundNode notes where the reader is, and
 * foundElement uses that to pick the map and to decipher where needed. Save goes the other way,
 * building the complete text from the maps before it touches the disk. A failed load leaves a mark
 * that makes the next Save keep the old file first. Setters refuse values the writer could not
 * store.
 */
#include "core/Config.h"

#include <unistd.h>

#include <cerrno>
#include <wx/xml/xml.h>

#include "core/AtomicFile.h"
#include "core/Cipher.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "core/SiteSettings.h"

namespace {

const char kFileName[] = "config.xml";
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

std::string Path8(const wxString& p) { return std::string(p.fn_str()); }

// An element name we may write: ASCII letters, digits, '_', '-', '.', not starting with a digit,
// '-' or '.'.
bool IsXmlName(const wxString& key) {
  if (key.empty()) return false;
  for (size_t i = 0; i < key.length(); ++i) {
    wxUniChar::value_type c = key[i].GetValue();
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

// Characters XML 1.0 can hold at all (as text or as a character reference).
bool IsXmlText(const wxString& value) {
  for (wxString::const_iterator it = value.begin(); it != value.end(); ++it) {
    wxUniChar::value_type c = (*it).GetValue();
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // Surrogate halves and these two noncharacters are barred from XML 1.0 even as references, so
    // one of them would make the whole saved file unreadable.
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) return false;
  }
  return true;
}

// Element content as Latin-1 bytes: "&" and "<" escaped, ">" after "]]" escaped, CR kept as a
// reference (the parser would turn a raw one into a line feed), anything beyond Latin-1 as a
// character reference.
std::string Esc(const wxString& value) {
  std::string out;
  for (wxString::const_iterator it = value.begin(); it != value.end(); ++it) {
    wxUniChar::value_type c = (*it).GetValue();
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) {
      // The test looks at the output built so far: "]]>" becomes "]]&gt;", while a lone ">" stays
      // as it is.
      out += "&gt;";
    } else if (c == '\r') {
      out += "&#13;";
    } else if (c > 0xFF) {
      // The reference is decimal: U+20AC is written as "&#8364;".
      out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// foundElement deciphers these same two names, so a key added here needs the matching branch
// there.
bool IsCipheredTcpIpKey(const wxString& key) { return key == wxS("ipclouddest") || key == wxS("ipcloudport"); }

// Asked before storing, because CipherTag answers an unfit value with empty text and GenConfigXML
// has no way to report that: the setting would be lost in the file.
bool CanCipher(const wxString& value) {
  std::string bytes;
  return ToLatin1(value, bytes) && bytes.size() <= kCipherTagMaxValue;
}

}  // namespace

// The site defaults go in first, so that entries found later by Load replace them one by one.
CConfig::CConfig() {
  SiteSettings site = GetSiteSettings();
  for (const auto& kv : site.engDefaults) {
    engParams[wxString::From8BitData(kv.first.data(), kv.first.size())] = FromLatin1(kv.second);
  }
}

wxString CConfig::ConfigPath() const {
  if (folder_.empty()) return wxString(kFileName);
  return folder_.EndsWith(wxS("/")) ? folder_ + kFileName : folder_ + wxS("/") + kFileName;
}

wxString CConfig::Text(const char* key) const {
  return langTable ? langTable->GetAppMiss(key) : wxString::FromAscii(key);
}

// ---------------------------------------------------------------- load and save

bool CConfig::Load() {
  const wxString path = ConfigPath();
  const std::string path8 = Path8(path);
  std::string bytes;
  if (!atomicfile::ReadWholeFile(path8, bytes, nullptr, kMaxFileBytes)) {
    // errno has to be read before access() and the text lookup, which may change it.
    const bool tooLarge = errno == EFBIG;
    // A missing file, as on a first run, does not set the mark, since there is nothing to keep.
    if (access(path8.c_str(), F_OK) == 0) keepAside_ = true;  // there, but unreadable
    lastError = Text("MSG_ERROR_READ_FILE") + kFileName;
    if (tooLarge) lastError += " (" + atomicfile::TooLargeText(kMaxFileBytes) + ")";
    return false;
  }
  // A file without the declaration is read as the Latin-1 it is, with the declaration put in
  // front in memory. The file itself changes only after it was read: one that does not parse is
  // kept aside byte for byte by the next save.
  const bool declared = bytes.find("xml version") != std::string::npos;
  std::string document;
  if (!declared) {
    document = std::string(kDeclaration) + "\r\n";
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find('\n', pos);
      std::string line = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // Dropping the CR lets files with LF and with CR LF ends both come out as CR LF, not as CR
      // CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      document += line + "\r\n";
      // A last line without a line feed has been copied by now; a file that ends in one leaves
      // through the loop condition, with no blank line added.
      if (end == std::string::npos) break;
      pos = end + 1;
    }
  }
  myXmlParser parser;
  parser.SetSubscriber(*this);
  // Only the reader's position is reset. The maps and the recent files keep what they hold, and
  // the file's values are laid over them.
  curParams = nullptr;
  inConexions = false;
  curSection.clear();
  if (!parser.parseBuffer(declared ? bytes : document)) {
    keepAside_ = true;
    lastError = Text("MSG_ERROR_BAD_XML");
    return false;
  }
  if (!declared &&
      !atomicfile::WriteFileAtomic(path8, document, atomicfile::ModeOrDefault(path8, atomicfile::kOwnerOnly))) {
    lastError = Text("MSG_ERROR_WRITE_FILE") + kFileName;
    return false;
  }
  keepAside_ = false;
  // Done last, because lang holds the file's choice only after the parse; without a "lang" element
  // it keeps its earlier value.
  if (langTable) langTable->SetDefLang(lang);
  return true;
}

void CConfig::GenConfigXML(std::string* out) const {
  std::string& t = *out;
  t.clear();
  auto line = [&](int tabs, const std::string& text) {
    t.append(static_cast<size_t>(tabs), '\t');
    t += text;
    t += "\r\n";
  };
  auto element = [&](int tabs, const wxString& key, const std::string& value) {
    std::string k = Esc(key);
    line(tabs, "<" + k + ">" + value + "</" + k + ">");
  };
  line(0, kDeclaration);
  line(0, "<config>");
  line(1, "<oem>");
  for (const auto& kv : oemParams) element(2, kv.first, Esc(kv.second));
  line(1, "</oem>");
  line(1, "<eng>");
  line(2, "<login>" + Esc(wxString::From8BitData(login.data(), login.size())) + "</login>");
  element(2, wxS("lang"), Esc(lang));
  for (const auto& kv : engParams) {
    // Both tests are needed: SetEng drops the mark, so a password newly set to the word "Tamper"
    // is enciphered like any other.
    auto damaged = tamperedEng_.find(kv.first);
    if (damaged != tamperedEng_.end() && kv.second == wxS("Tamper")) {
      // Written back as found: enciphering "Tamper" afresh would make it a valid password.
      element(2, kv.first, Esc(damaged->second));
    } else {
      element(2, kv.first, std::string(CipherTag(kv.second, true).ToAscii()));
    }
  }
  line(1, "</eng>");
  line(1, "<ini>");
  for (const wxString& f : lastFiles) line(2, "<ultim>" + Esc(f) + "</ultim>");
  line(1, "</ini>");
  line(1, "<conexions>");
  if (!localParams.empty()) {
    line(2, "<local>");
    for (const auto& kv : localParams) element(3, kv.first, Esc(kv.second));
    line(2, "</local>");
  }
  if (!tcpipParams.empty()) {
    line(2, "<tcpip>");
    for (const auto& kv : tcpipParams) {
      // An empty value stays empty in the file so that foundElement can put its default in;
      // enciphered it would read "0000".
      if (IsCipheredTcpIpKey(kv.first) && !kv.second.empty()) {
        element(3, kv.first, std::string(CipherTag(kv.second, true).ToAscii()));
      } else {
        element(3, kv.first, Esc(kv.second));
      }
    }
    line(2, "</tcpip>");
  }
  line(1, "</conexions>");
  line(0, "</config>");
}

bool CConfig::Save() {
  const std::string path8 = Path8(ConfigPath());
  std::string text;
  GenConfigXML(&text);
  if (keepAside_ && access(path8.c_str(), F_OK) == 0) {
    // Keep the file that could not be read; never overwrite an earlier one kept aside.
    if (!atomicfile::KeepAside(path8)) {
      lastError = Text("MSG_ERROR_WRITE_FILE") + kFileName;
      return false;
    }
  }
  // Cleared even if the write below fails, as the unread file has been kept aside or is gone by
  // this point.
  keepAside_ = false;
  if (!atomicfile::WriteFileAtomic(path8, text, atomicfile::kOwnerOnly)) {
    lastError = Text("MSG_ERROR_WRITE_FILE") + kFileName;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- reader callbacks

void CConfig::foundNode(wxString& name, wxXmlNode*) {
  if (name == wxS("conexions")) {
    inConexions = true;
  } else if (name == wxS("local")) {
    curParams = &localParams;
  } else if (name == wxS("tcpip")) {
    curParams = &tcpipParams;
  } else {
    // "local" and "tcpip" leave the flag alone, so it stays on from "conexions" until some other
    // section starts. curParams may stay set after that, but foundElement tests the flag first.
    inConexions = false;
  }
  curSection = name;
}

void CConfig::foundElement(wxString& name, wxString& content, wxXmlNode*) {
  if (!inConexions) {
    if (curSection == wxS("oem")) {
      oemParams[name] = content;
    } else if (curSection == wxS("eng")) {
      if (name == wxS("login")) {
        login = std::string(content.To8BitData());
      } else if (name == wxS("lang")) {
        lang = content;
      } else {
        bool ok = true;
        wxString value = UnCipherTag(content, true, true, &ok);
        // An entry that deciphers to nothing leaves the site default in place.
        if (!value.empty()) {
          engParams[name] = value;
          if (ok) {
            tamperedEng_.erase(name);
          } else {
            // Holds the raw text from the file, not the word "Tamper", for GenConfigXML to write
            // back.
            tamperedEng_[name] = content;
          }
        }
      }
    } else if (curSection == wxS("ini")) {
      if (name == wxS("ultim") && lastFiles.size() < 4) lastFiles.push_back(content);
    }
    return;
  }
  // An element directly under "conexions", before "local" or "tcpip" was seen, has no map and is
  // dropped.
  if (curParams == nullptr) return;
  wxString value = content;
  if (name == wxS("ipclouddest")) {
    value = content.empty() ? wxString(wxS("127.0.0.1")) : UnCipherTag(content, true, true);
  } else if (name == wxS("ipcloudport")) {
    value = content.empty() ? wxString(wxS("11111")) : UnCipherTag(content, true, true);
  }
  (*curParams)[name] = value;
}

// ---------------------------------------------------------------- accessors

wxString CConfig::GetLast(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= lastFiles.size()) return wxString();
  return lastFiles[static_cast<size_t>(i)];
}

// A known path moves to the front and a new one pushes out the oldest: from A B C D, adding C
// gives C A B D, and adding E gives E A B C.
bool CConfig::AddLast(const wxString& path) {
  if (!IsXmlText(path)) return false;
  for (size_t i = 0; i < lastFiles.size(); ++i) {
    if (lastFiles[i] == path) {
      lastFiles.erase(lastFiles.begin() + static_cast<long>(i));
      lastFiles.insert(lastFiles.begin(), path);
      return true;
    }
  }
  if (lastFiles.size() >= 4) lastFiles.pop_back();
  lastFiles.insert(lastFiles.begin(), path);
  return true;
}

wxString CConfig::GetSessionServer() {
  // The setting is copied once it is non-empty, so a later change of "ipclouddest" has no effect
  // until SetSessionServer is given an empty text.
  if (sessionServer.empty()) sessionServer = tcpipParams[wxS("ipclouddest")];
  return sessionServer;
}

int CConfig::GetCloudPort() {
  wxString text = GetParamTcpIp(wxS("ipcloudport"));
  if (text.empty()) return kDefaultCloudPort;
  // sToI gives 0 for text with no leading number, so "Tamper" and "70000" both end as 0, while
  // "8080x" counts as 8080.
  int port = sToI(std::string(text.To8BitData()));
  return (port >= 1 && port <= 65535) ? port : 0;
}

int CConfig::GetCloudRequestPort() {
  int port = GetCloudPort();
  // Port 11111 gives 11110; port 1 has no usable neighbour below it and gives 0.
  return port > 1 ? port - 1 : 0;
}

wxString CConfig::GetParamOem(const wxString& key) { return oemParams[key]; }

wxString CConfig::GetParamTcpIp(const wxString& key) { return tcpipParams[key]; }

CConfig::Params* CConfig::CurrentConnectionMap() {
  if (connectionType == 0 || connectionType == 1) return &localParams;
  if (connectionType == 2 || connectionType == 3) return &tcpipParams;
  return nullptr;
}

wxString CConfig::GetConnectionParam(const wxString& key) {
  Params* map = CurrentConnectionMap();
  return map ? (*map)[key] : wxString();
}

wxString CConfig::GetParamEng(const wxString& key) { return engParams[key]; }

bool CConfig::SetParamOem(const wxString& key, const wxString& value) {
  if (!IsXmlName(key) || !IsXmlText(value)) return false;
  oemParams[key] = value;
  return true;
}

bool CConfig::SetParamTcpIp(const wxString& key, const wxString& value) {
  if (!IsXmlName(key) || !IsXmlText(value)) return false;
  if (IsCipheredTcpIpKey(key) && !CanCipher(value)) return false;
  tcpipParams[key] = value;
  return true;
}

bool CConfig::SetParamConexio(const wxString& key, const wxString& value) {
  Params* map = CurrentConnectionMap();
  if (map == nullptr) return false;
  // Goes through the tcpip setter so that the host and port also get the cipher check.
  if (map == &tcpipParams) return SetParamTcpIp(key, value);
  if (!IsXmlName(key) || !IsXmlText(value)) return false;
  (*map)[key] = value;
  return true;
}

// No XML check on the value is needed, because it reaches the file as hex digits.
bool CConfig::SetEng(const wxString& key, const wxString& value) {
  if (!CanCipher(value)) return false;
  engParams[key] = value;
  tamperedEng_.erase(key);
  return true;
}

bool CConfig::SetRememberUser(const wxString& user) { return SetEng(wxS("defuser"), user); }

bool CConfig::SetRememberPass(const wxString& pass) { return SetEng(wxS("defpass"), pass); }

// The oem and eng entries, the language, the session server and the keep-aside mark survive. Type
// 0 makes localParams the current map again.
void CConfig::Clear() {
  localParams.clear();
  tcpipParams.clear();
  lastFiles.clear();
  inConexions = false;
  connectionType = 0;
  curParams = nullptr;
}
