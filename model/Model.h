// One device model at one firmware version: its parameters (profile keys) in parameter groups,
// its flash image slots, where its status blocks and event ring lie, its counts, and the
// identity of the device last connected. Filled from a model definition file ("<name>-<ver>.xml"
// in one of the family folders under "models/" next to the executable).
//
// The loader attaches each leaf element to the node element reported last, and places group
// elements by their name (grup under the root, subgrup under the root's last group, intgrup
// under that group's last child), so the order of elements in a model file is part of its
// format. Elements that break the order (a key before any group, a subgrup before any grup...)
// are ignored together with their leaves.
#pragma once

#include "core/XmlParser.h"
#include "model/Device.h"
#include "model/Event.h"
#include "model/FlashFile.h"
#include "model/Group.h"
#include "model/ProfileKey.h"
#include "model/Status.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CLanguage;

class CModel : public XmlNotify {
 public:
  struct Family {
    const char* folder;  // under the data folder, with its slashes
    const char* name;    // display name
  };
  static const Family ModelFolders[4];

  CModel();
  explicit CModel(CLanguage* language);
  ~CModel();
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;

  void SetLanguage(CLanguage* language) { language_ = language; }
  CLanguage* GetLanguage() const { return language_; }
  // The folder that holds "models/" (the executable's folder unless set).
  void SetDataDir(const std::string& dir) { dataDir_ = dir; }

  bool SetId(const wxString& id);
  bool SetModel(const wxString& model);
  bool SetVersion(const wxString& version);
  wxString& GetId() { return id_; }
  wxString& GetModel() { return model_; }
  wxString& GetVersio() { return versio_; }

  // Loads the definition file of the current model name and version from the first family folder
  // that has it. False for an empty, unsafe or malformed name or version (nothing changes), when no
  // folder has the file, or when the file holds no XML document.
  bool Compile();
  // The same walk over a model document held in memory.
  bool CompileDocument(const std::string& bytes);
  // Whether a model name or version may become part of a file name.
  static bool IsSafeModelName(const wxString& name);
  static bool IsSafeVersion(const wxString& version);
  // What the last load ignored or refused (empty when the file was clean), for the log.
  const std::vector<std::string>& GetWarnings() const { return warnings_; }

  void foundNode(wxString& name, wxXmlNode* node) override;
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override;

  void SetDescr(const wxString& descr) { father_.SetDescr(descr); }
  const std::string& GetDescr() const { return father_.GetDescr(); }
  CGroup* GetFatherGroup() { return &father_; }
  CGroup* GetStatusGroup() { return &statusGroup_; }
  CStatus* GetStatus() { return &status_; }
  CEventList* GetEventList() { return &events_; }
  bool HasStatus() const { return hasStatus_; }
  int GetsizeofMsk() const { return sizeofMsk_; }
  void SetsizeofMsk(int n) { sizeofMsk_ = n; }

  int GetNumpKeys() const { return static_cast<int>(keys_.size()); }
  CProfileKey* GetpKey(int i) const;  // null outside 0..count-1
  int GetNumGr() const { return static_cast<int>(groups_.size()); }
  CGroup* GetGroup(int i) const;
  int GetNumGrFlashFile() const { return static_cast<int>(flashGroups_.size()); }
  CFlashFileGr* GetFlashFileGr(int i) const;
  CProfileKey* GetpKeyById(const wxString& id) const;
  CProfileKey* GetpKeyByAdd(const wxString& address) const;
  CGroup* GetGroupById(const wxString& id) const;
  CFlashFileGr* GetFlashFileGrById(const wxString& id) const;

  // Changes of the parameter tree (keys only in status groups are not counted).
  bool GetChanges() const { return father_.GetChanges(); }
  void ClrChanges() { father_.ClrChanges(); }

  // Keeps a copy of the connected device's identity; a model with an event ring takes the
  // device's event queue size as the ring's capacity.
  bool SetDevice(const CDevice& device);
  CDevice GetDevice() const { return device_; }

  int GetNumZones() const { return numZones_; }
  int GetNumUsers() const { return numUsers_; }
  int GetNumSortides() const { return numOuts_; }
  int GetNumUsersExt() const { return numUsersExt_; }
  int GetNumVRxZona() const { return numVRxZona_; }
  bool SetNumZ(int n);
  bool SetNumUsers(int n);
  bool SetNumUsersExt(int n);
  bool SetNumVRxZona(int n);
  void SetNumOuts(int n) { numOuts_ = n; }
  bool SetStatus() { return true; }

  // Building steps (the model takes ownership); each returns the new index.
  int AddpKey(CProfileKey* key);
  int AddGr(CGroup* group);
  int AddFlashFileGr(CFlashFileGr* group);

  // Deletes keys, groups and flash file groups, and forgets everything the last file set
  // (names, counts, status layout, event ring); the device identity stays.
  void Clear();

 private:
  bool Walk(bool fromFile, const wxString& path, const std::string& document);
  void StartLoad();
  void FinishLoad();
  void Warn(const std::string& text);
  std::string Translate(const wxString& text) const;
  wxString TranslateWx(const wxString& text) const;
  // The node elements the loader knows; an element name is looked up once, when it is read.
  enum class Node { None, Model, Grup, Subgrup, Intgrup, FlashGroup, Key, Estat, FlashFile, Events, Unknown };
  static Node NodeOf(const wxString& name);
  void NewGroup(Node kind, const wxString& name, wxXmlNode* node, const std::string& id);
  void ApplyBitDescr(const wxString& content);
  void KeyLeaf(const wxString& name, const wxString& content);

  CDevice device_;
  wxString id_;
  wxString model_;
  wxString versio_;
  int numZones_ = 0;
  int numUsers_ = 0;
  int numUsersExt_ = 0;
  int numOuts_ = 0;
  int numVRxZona_ = 0;
  int sizeofMsk_ = 0;
  CGroup father_;
  CGroup statusGroup_;
  CEventList events_;
  std::vector<std::unique_ptr<CProfileKey>> keys_;
  std::unordered_map<std::string, CProfileKey*> keyById_;  // first key of each id
  std::vector<std::unique_ptr<CGroup>> groups_;
  std::vector<std::unique_ptr<CFlashFileGr>> flashGroups_;
  // reading state
  CGroup* curGroup_ = nullptr;
  CProfileKey* curKey_ = nullptr;
  CFlashFileGr* curFlashGr_ = nullptr;
  CFlashFile* curFlashFile_ = nullptr;
  bool inStatus_ = false;
  bool sawEvents_ = false;
  Node lastNode_ = Node::None;
  bool hasStatus_ = false;
  CLanguage* language_ = nullptr;
  CStatus status_{0x40};
  std::string dataDir_;
  std::vector<std::string> warnings_;
};
