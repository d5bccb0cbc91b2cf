// The table of user texts, looked up by key, read once from the language file "lang.xml".
//
// File format: any root element; below it the section elements "app" (interface texts) and
// "model" (texts of the device models); inside a section every key is one element whose name is
// the key and whose text is the user text. Keys inside a grouping element of another name belong
// to the enclosing section, and a section lasts until the next "app" or "model" node. The XML
// walker's limits hold: keys lie within the sixth level below the root and hold plain text.
//
// A key whose text is missing or empty shows the key itself, except in the model lookup by plain
// character string, which gives an empty text. A key with trailing blanks ("logged ", which a
// name follows) gives the text of the bare key followed by those blanks. Keys are exact (case matters). Texts arrive as the
// walker delivers them (Latin-1 code points, see core/XmlParser.h).
//
// The tables are filled by Load on the GUI thread before anything looks a text up and never
// change afterwards, so any thread may look texts up.
#pragma once

#include <map>
#include <string>

#include <wx/string.h>

#include "core/XmlParser.h"

class CLanguage : public XmlNotify {
 public:
  CLanguage();

  // A language file holds some tens of kilobytes; one above this bound is refused unread (with
  // the reason logged and in the last error) instead of holding the start.
  static constexpr size_t kMaxFileBytes = size_t{4} << 20;

  // Reads "lang.xml" from the working folder (the program folder). Adds to the tables (nothing is
  // cleared first). False when the file is missing or malformed (the last error is then the app
  // text of "MSG_ERROR_BAD_XML") or too large.
  bool Load();
  // The same from the given file.
  bool Load(const wxString& fileName);

  wxString GetAppMiss(const char* key) const;
  wxString GetAppMiss(const wxString& key) const;
  wxString GetModelMiss(const wxString& key) const;
  // No fallback: missing or empty gives an empty text (the status panel's section captions).
  wxString GetModelMiss(const char* key) const;

  // The configured language code ("es" until set). No lookup depends on it: the file holds one
  // language.
  void SetDefLang(const wxString& code) { langCode_ = code; }
  std::string GetDefLang() const { return std::string(langCode_.To8BitData()); }

  const wxString& GetLastError() const { return lastError_; }

  // Walker callbacks, used by Load only.
  void foundNode(wxString& name, wxXmlNode* node) override;
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override;

 private:
  using Table = std::map<wxString, wxString>;

  static wxString KeyText(const char* key);
  static const wxString* Find(const Table& table, const wxString& key);
  static bool Lookup(const Table& table, const wxString& key, wxString* text);

  Table modelTexts_;
  Table appTexts_;
  wxString section_;  // "app", "model", or empty before the first section node
  wxString lastError_;
  wxString langCode_;
};
