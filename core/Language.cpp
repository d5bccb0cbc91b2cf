#include "core/Language.h"

#include "core/AtomicFile.h"

#include <wx/xml/xml.h>

CLanguage::CLanguage() : langCode_(wxS("es")) {}

bool CLanguage::Load() { return Load(wxS("lang.xml")); }

bool CLanguage::Load(const wxString& fileName) {
  myXmlParser parser;
  parser.SetSubscriber(*this);
  if (!parser.parse(fileName, kMaxFileBytes)) {
    lastError_ = parser.TooLarge() ? GetAppMiss("MSG_ERROR_READ_FILE") + fileName + " (" +
                                         atomicfile::TooLargeText(kMaxFileBytes) + ")"
                                   : GetAppMiss("MSG_ERROR_BAD_XML");
    return false;
  }
  return true;
}

// Keys named in the code are ASCII; read them as Latin-1, never through the locale.
wxString CLanguage::KeyText(const char* key) { return key ? wxString::From8BitData(key) : wxString(); }

const wxString* CLanguage::Find(const Table& table, const wxString& key) {
  auto it = table.find(key);
  if (it == table.end() || it->second.empty()) return nullptr;
  return &it->second;
}

bool CLanguage::Lookup(const Table& table, const wxString& key, wxString* text) {
  if (const wxString* found = Find(table, key)) {
    *text = *found;
    return true;
  }
  // No element name holds a blank: a key written with trailing blanks (a text that a name or a
  // number follows) is the entry of the bare key, followed by the same blanks.
  wxString bare = key;
  bare.Trim(true);
  if (bare.length() == key.length() || bare.empty()) return false;
  const wxString* found = Find(table, bare);
  if (!found) return false;
  *text = *found + key.Mid(bare.length());
  return true;
}

wxString CLanguage::GetAppMiss(const char* key) const { return GetAppMiss(KeyText(key)); }

wxString CLanguage::GetAppMiss(const wxString& key) const {
  wxString text;
  return Lookup(appTexts_, key, &text) ? text : key;
}

wxString CLanguage::GetModelMiss(const wxString& key) const {
  wxString text;
  return Lookup(modelTexts_, key, &text) ? text : key;
}

wxString CLanguage::GetModelMiss(const char* key) const {
  wxString text;
  return Lookup(modelTexts_, KeyText(key), &text) ? text : wxString();
}

void CLanguage::foundNode(wxString& name, wxXmlNode* node) {
  // A node with text of its own among its children is no section (its keys stay where they were).
  if (node && !node->GetNodeContent().empty()) return;
  if (name == wxS("app") || name == wxS("model")) section_ = name;
}

void CLanguage::foundElement(wxString& name, wxString& content, wxXmlNode*) {
  if (name == wxS("text")) return;  // stray text reported as a leaf
  if (section_ == wxS("app"))
    appTexts_[name] = content;
  else if (section_ == wxS("model"))
    modelTexts_[name] = content;
}
