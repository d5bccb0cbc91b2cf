// The open installation: the customer and connection data of one site (`CData`) and the device
// model of its control panel with the values of all its keys and the files chosen for its flash
// slots, plus the installation's file name, a changes flag and the last error.
//
// The profile reads the two external forms of an installation (model/InstallFormat.h): as a
// subscriber of the XML walker it takes the deciphered plain text of an installation file, and
// ParseJSON takes a device record from the cloud. Calling order of a read: set the language
// table, Clear, then walk the text (ReadText) or call ParseJSON once, then check the result and
// GettotOk.
#pragma once

#include "core/XmlParser.h"
#include "model/Data.h"
#include "model/Model.h"
#include "platform/Json.h"

#include <wx/string.h>

#include <string>

class CLanguage;

class CDevProfile : public XmlNotify {
 public:
  // Versions of device records that the program has models for; any other becomes kRecordDefaultVersion.
  static constexpr int kRecordMinVersion = 206;
  static constexpr int kRecordMaxVersion = 240;
  static constexpr const char* kRecordDefaultVersion = "240";

  CDevProfile();
  ~CDevProfile();
  CDevProfile(const CDevProfile&) = delete;
  CDevProfile& operator=(const CDevProfile&) = delete;

  // The language table for the error texts, handed to the model too (not owned).
  void SetLanguage(CLanguage* language) { language_ = language; }
  CLanguage* GetLanguage() const { return language_; }

  // Empties everything: reader state, model, data, file name, changes, last error; totOk true.
  void Clear();

  CData* GetDataObj() { return &data_; }
  CModel* GetControlPanel() { return &model_; }
  std::string& GetFileName() { return fileName_; }
  bool SetFileName(const std::string& name) {
    fileName_ = name;
    return true;
  }
  int GetConnectionType() const { return data_.getconType(); }

  // True when the profile or one of the model's keys changed since the last ClrChanges.
  bool GetChanges();
  void ClrChanges();

  // Copies the data in and marks a change.
  void SetDades(const CData& data);
  // Loads the model definition of the control panel; false when its id, name or version is
  // refused or its file does not load. Marks a change.
  bool SetControlPanel(const wxString& id, const wxString& model, const wxString& version);

  // Key lookups (by the model's index of key ids).
  CProfileKey* GetpKeyById(const wxString& id) { return model_.GetpKeyById(id); }
  // The key's value text, or "FFFF" when the model has no such key. A missing key's text lives in
  // the profile and is overwritten by the next such lookup.
  std::string& GetpKeyVal(const std::string& id);
  // The subscriber account (key "426"), or "FFFF".
  std::string& GetMainpKeyAbonat();
  // The installer code (key "400"), or the site's default installer code.
  std::string& GetpKeyInstalador();

  // Reads a device record from the cloud (see the .cpp for the members). `version` names the
  // firmware version; empty takes it from the record. False with the last error when no version
  // is known or the model does not load.
  bool ParseJSON(const wxJSONValue& record, const wxString& version);

  // Walks the deciphered plain text of an installation file with this profile as subscriber.
  // False when the text is no XML document (nothing was read); then check GettotOk.
  bool ReadText(const std::string& plainText);

  const wxString& GetLastError() const { return lastError_; }
  bool GettotOk() const { return totOk_; }

  // Walker callbacks: the installation file reader.
  void foundNode(wxString& name, wxXmlNode* node) override;
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override;

 private:
  void ResetReader();
  void ReadComponent(wxXmlNode* node, const wxString& id);
  void ReadDades(const wxString& name, const std::string& text);
  void ReadEstat(const wxString& name, const std::string& text);
  bool InAcceptedComponent(wxXmlNode* node) const;
  wxString Text(const char* key) const;

  CData data_;
  CModel model_;
  std::string fileName_;
  std::string result_;
  bool changes_ = false;
  wxString lastError_;
  // reader state, valid while a text or record is read
  CModel* targetModel_ = nullptr;
  CProfileKey* targetKey_ = nullptr;
  CFlashFileGr* targetFlashGr_ = nullptr;
  CFlashFile* targetFlash_ = nullptr;
  wxString context_;
  bool componentRead_ = false;              // the control panel's component was met
  wxXmlNode* acceptedComponent_ = nullptr;  // its node, while its document is walked
  bool totOk_ = true;
  CLanguage* language_ = nullptr;
};
