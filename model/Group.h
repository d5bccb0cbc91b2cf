// A parameter group: a node of a model's parameter tree. It lists keys and child groups that the
// model owns (non-owning links: one key may sit in several groups) and carries the flags that
// tell the transfers how to move its keys between the installation and the device.
#pragma once

#include <wx/string.h>

#include <array>
#include <string>
#include <vector>

class CProfileKey;

class CGroup {
 public:
  CGroup();
  // A group under `father`, taking the father's privilege level.
  CGroup(CGroup* father, const std::string& descr);
  ~CGroup();

  bool SetId(const std::string& id);
  const std::string& GetId() const { return id_; }
  std::string& GetId() { return id_; }
  // The description is kept as Latin-1 bytes (the form the model and language files have).
  void SetDescr(const wxString& descr);
  void SetDescr(const std::string& descr) { descr_ = descr; }
  std::string& GetDescr() { return descr_; }
  const std::string& GetDescr() const { return descr_; }
  void SetFather(CGroup* father) { father_ = father; }
  CGroup* GetFather() const { return father_; }

  // Sets g's father to this group and appends it; returns its index. No duplicate check.
  int AddChild(CGroup* g);
  // Appends k; returns its index. No duplicate check.
  int AddChild(CProfileKey* k);
  int GetNumChildpKey() const { return static_cast<int>(keys_.size()); }
  CProfileKey* GetChildpKey(int i) const;    // null outside 0..count-1
  int GetNumChildGroup() const { return static_cast<int>(groups_.size()); }
  CGroup* GetChildGroup(int i) const;        // null outside 0..count-1
  int GetChildNum() const { return GetNumChildpKey() + GetNumChildGroup(); }

  void SetUpl(int upl) { upl_ = upl; }
  int GetUpl() const { return upl_; }
  bool SetBitGroup() { bitGroup_ = true; return true; }
  bool IsBitGroup() const { return bitGroup_; }
  bool SetFollowpKeys() { followpKeys_ = true; return true; }
  bool FollowpKeys() const { return followpKeys_; }
  bool SetNotRx() { notRx_ = true; return true; }
  bool DontRx() const { return notRx_; }
  bool SetNotSend() { notSend_ = true; return true; }
  bool DontSend() const { return notSend_; }
  // Byte stride between the keys of a followpKeys group; anything below 1 is stored as 0.
  bool SetDistance(int d);
  int GetDistancia() const { return distancia_; }
  // Stores the text of bit i (0..7) unchanged; false for any other i.
  bool SetBitDescr(int i, const wxString& text);
  // Bit 0's text for an i outside 0..7.
  const wxString& GetBitDescr(int i) const;

  // Subtree walks, depth first, a group's own keys before its child groups.
  bool GetChanges() const;  // true at the first changed key
  void ClrChanges();
  bool Reset();             // every key back to its default; true

  // Drops both child lists (children are neither deleted nor changed), empties the description
  // and the bit texts, forgets the father and clears the bit-group, followpKeys and notRx flags.
  // The id, notSend, the stride and upl keep their values.
  void Clear();

 private:
  template <typename Visit>
  bool Walk(Visit visit) const;

  std::string descr_;
  std::string id_;
  CGroup* father_ = nullptr;
  std::vector<CProfileKey*> keys_;
  std::vector<CGroup*> groups_;
  std::array<wxString, 8> bitDescr_;
  bool bitGroup_ = false;
  bool followpKeys_ = false;
  bool notRx_ = false;
  bool notSend_ = false;
  int distancia_ = 0;
  int upl_ = 0;
};
