/*
 * Fills one installation's customer data and control panel model from an XML text or from a cloud
 * record, and hands out key values with fallbacks. In the XML path the parser calls back into
 * foundNode, which picks the target and sets context_, and into foundElement, which stores a text
 * according to that context. ParseJSON does the same work in one pass over a record. Both compile
 * the model before any key is looked up, because the keys come from the compiled definition. The
 * target pointers are borrowed from model_, and once totOk_ is false the XML callbacks do nothing
 * more.
 */
#include "model/DevProfile.h"

#include "core/Language.h"
#include "core/SiteSettings.h"
#include "model/Device.h"
#include "model/InstallFormat.h"
#include "model/Latin1.h"

#include <wx/xml/xml.h>

#include <cstdio>
#include <unordered_map>

namespace {

// Ends up in context_ for a rejected node. No branch of foundElement matches it, so texts reported
// under that node are dropped until another node sets the context.
const char* const kIgnore = "IGNORAR";

// A record member as an integer: numbers as they are, texts by their leading decimal digits.
long long RecordInt(const wxJSONValue& member) {
  if (member.IsNumber()) return member.AsLong();
  // A member that yields no text counts as 0.
  wxString text;
  if (install::RecordMemberText(member, text)) return install::ParseLeadingInt(std::string(text.utf8_str()));
  return 0;
}

// Byte of "0"/"1" flags: character i set gives bit i, missing characters count as '0'.
unsigned char FlagByte(const std::string& text) {
  // The leftmost character is the lowest bit, the reverse of written binary: "101" sets bits 0 and
  // 2 and gives 0x05. Characters after the eighth are ignored.
  unsigned char b = 0;
  for (size_t i = 0; i < 8 && i < text.size(); ++i)
    if (text[i] == '1') b |= static_cast<unsigned char>(1u << i);
  return b;
}

}  // namespace

using install::RecordMemberText;

CDevProfile::CDevProfile() = default;

CDevProfile::~CDevProfile() { Clear(); }

wxString CDevProfile::Text(const char* key) const {
  // Without a language table the key itself becomes the message, so errors can be reported before
  // SetLanguage is called.
  return language_ ? language_->GetAppMiss(key) : wxString::FromAscii(key);
}

// ReadText does not call this, so Clear has to come before each read: a componentRead_ left over
// from an earlier text would make the new text's component be ignored.
void CDevProfile::ResetReader() {
  targetModel_ = nullptr;
  targetKey_ = nullptr;
  targetFlashGr_ = nullptr;
  targetFlash_ = nullptr;
  context_.clear();
  componentRead_ = false;
  acceptedComponent_ = nullptr;
}

// The reader state goes first, so that no target pointer refers to a model that has been emptied.
// language_ is kept, so the table need not be set again.
void CDevProfile::Clear() {
  ResetReader();
  model_.Clear();
  data_.Clear();
  totOk_ = true;
  lastError_.clear();
  changes_ = false;
  fileName_.clear();
}

bool CDevProfile::GetChanges() {
  if (model_.GetChanges()) {
    // The model's change is latched in changes_, so the answer stays true until ClrChanges. That
    // one clears both flags, since a flag left in the model would raise this one again.
    changes_ = true;
    return true;
  }
  return changes_;
}

void CDevProfile::ClrChanges() {
  changes_ = false;
  model_.ClrChanges();
}

void CDevProfile::SetDades(const CData& data) {
  data_ = data;
  changes_ = true;
}

bool CDevProfile::SetControlPanel(const wxString& id, const wxString& model, const wxString& version) {
  model_.SetLanguage(language_);
  // Evaluation stops at the first refusal, and setters that have already run are not undone: a
  // refused version comes after the new id and model were set.
  if (!model_.SetId(id) || !model_.SetModel(model) || !model_.SetVersion(version)) return false;
  // Set before Compile, so a definition that fails to load still counts as a change.
  changes_ = true;
  return model_.Compile();
}

std::string& CDevProfile::GetpKeyVal(const std::string& id) {
  CProfileKey* key = model_.GetpKeyById(model::FromLatin1(id));
  if (key != nullptr) return key->GetStringVal();
  // result_ is also the fallback buffer of GetpKeyInstalador, so either function's next miss
  // overwrites it. Writing through the returned reference reaches the model only when the key
  // exists.
  result_ = "FFFF";
  return result_;
}

std::string& CDevProfile::GetMainpKeyAbonat() { return GetpKeyVal("426"); }

std::string& CDevProfile::GetpKeyInstalador() {
  CProfileKey* key = model_.GetpKeyById("400");
  if (key != nullptr) return key->GetStringVal();
  result_ = GetSiteSettings().installerCode;
  return result_;
}

// ---------------------------------------------------------------------------------------------
// Installation file reader

bool CDevProfile::ReadText(const std::string& plainText) {
  myXmlParser parser(*this);
  const bool ok = parser.parseBuffer(plainText);
  acceptedComponent_ = nullptr;  // the document is gone; later walks read no component
  return ok;
}

// Only what lies in the control panel's component is read: a key, flash group or slot inside any
// other component is skipped. Elements outside every component keep the file's old rules.
bool CDevProfile::InAcceptedComponent(wxXmlNode* node) const {
  // The search starts at the parent and the nearest enclosing component decides, so a component
  // nested inside the accepted one is rejected with its contents. While acceptedComponent_ is
  // null, everything inside a component is rejected.
  for (wxXmlNode* p = node ? node->GetParent() : nullptr; p != nullptr; p = p->GetParent())
    if (p->GetType() == wxXML_ELEMENT_NODE && p->GetName() == "component") return p == acceptedComponent_;
  return true;
}

// Each failure overwrites lastError_, so the last one is what the user sees: a missing version
// replaces the message for a missing model, and a failed Compile replaces both.
void CDevProfile::ReadComponent(wxXmlNode* node, const wxString& id) {
  model_.SetLanguage(language_);
  targetModel_ = &model_;
  componentRead_ = true;
  // Kept as a node pointer because InAcceptedComponent compares identity: another component with
  // the same id must not match.
  acceptedComponent_ = node;
  targetModel_->SetId(id);
  const wxString model = node ? node->GetAttribute("model", wxString()) : wxString();
  const wxString version = node ? node->GetAttribute("versio", wxString()) : wxString();
  if (!model.empty()) {
    targetModel_->SetModel(model);
  } else {
    totOk_ = false;
    lastError_ = Text("MSG_ERROR_INST_MODEL");
  }
  if (!version.empty()) {
    targetModel_->SetVersion(version);
  } else {
    totOk_ = false;
    lastError_ = Text("MSG_ERROR_INST_VERSION");
  }
  // Tried even without a name or version, so that the error names what the file gave.
  if (!targetModel_->Compile()) {
    totOk_ = false;
    // For model "Alder4" and version "230" the message ends in "Alder4-230".
    lastError_ = Text("MSG_ERROR_INST_CREATEMODEL") + model + "-" + version;
  }
}

void CDevProfile::foundNode(wxString& name, wxXmlNode* node) {
  // After an error the rest of the document is passed over, which keeps the first failing
  // component's message in lastError_.
  if (!totOk_) return;
  const wxString id = node ? node->GetAttribute("id", wxString()) : wxString();

  if (name == "component") {
    // The control panel's component is read once: a second one (or one of another id) must not
    // reload the model over the values already read.
    if (id == "0" && !componentRead_)
      ReadComponent(node, id);
    else
      name = kIgnore;
  } else if (name == "pKey" || name == "codi") {
    // Cleared before the lookup, so that a failed one cannot leave the previous key as the target
    // of the next "val".
    targetKey_ = nullptr;
    // targetModel_ is null until a component has been accepted, so in a fresh read keys placed
    // before it are ignored.
    if (targetModel_ != nullptr && InAcceptedComponent(node)) targetKey_ = targetModel_->GetpKeyById(id);
    if (targetKey_ == nullptr) name = kIgnore;
  } else if (name == "grup-flash") {
    targetFlashGr_ = nullptr;
    // The slot belongs to the previous group and must not receive a name meant for the new one.
    targetFlash_ = nullptr;
    if (targetModel_ != nullptr && InAcceptedComponent(node)) targetFlashGr_ = targetModel_->GetFlashFileGrById(id);
    if (targetFlashGr_ == nullptr) name = kIgnore;
  } else if (name == "fitxer") {
    targetFlash_ = nullptr;
    // Outside a flash group the name stays "fitxer", but targetFlash_ is null and foundElement
    // then stores nothing.
    if (targetFlashGr_ != nullptr) {
      if (InAcceptedComponent(node)) targetFlash_ = targetFlashGr_->GetFileById(id);
      if (targetFlash_ == nullptr) name = kIgnore;
    }
  }
  // Only the latest node is remembered; there is no stack that would bring back the context of an
  // outer node.
  context_ = name;
  changes_ = true;
}

void CDevProfile::ReadDades(const wxString& name, const std::string& text) {
  // A name that matches nothing is ignored, and an element the file lacks leaves its field alone,
  // so the defaults from Clear remain.
  if (name == "extpower") data_.setextPower(text);
  else if (name == "tbatt") data_.settBatt(install::ParseLeadingInt(text));
  else if (name == "nominstal") data_.setname(text);
  else if (name == "tipusinstal") data_.settype(text);
  else if (name == "nomclient") data_.setcusname(text);
  else if (name == "direccio") data_.setaddress(text);
  else if (name == "telefon") data_.setphone(text);
  else if (name == "email") data_.setemail(text);
  else if (name == "rule") data_.setrule(text);
  else if (name == "telfconexio") data_.setphonePstn(text);
  else if (name == "telfconexioCSD") data_.setphoneCsd(text);
  else if (name == "ConnectionType") data_.setconType(install::ParseLeadingInt(text));
  else if (name == "ipdest") data_.sethost(text);
  else if (name == "ipport") data_.setport(install::ParseLeadingInt(text));
  else if (name == "simSolution") data_.setSimSolution(text);
}

void CDevProfile::ReadEstat(const wxString& name, const std::string& text) {
  // Status values live in the model, so they are dropped when no component came before them.
  if (targetModel_ == nullptr) return;
  CStatus* status = targetModel_->GetStatus();
  // The element name selects a member function, which lets the four zone maps share one loop.
  bool (CStatus::*zoneSetter)(int) = nullptr;
  if (name == "detectz") zoneSetter = &CStatus::SetDetectZ;
  else if (name == "alarmz") zoneSetter = &CStatus::SetAlarmZ;
  else if (name == "omitz") zoneSetter = &CStatus::SetOmitZ;
  else if (name == "averiaz") zoneSetter = &CStatus::SetAveriaZ;
  if (zoneSetter != nullptr) {
    // The character position is the zone index, counted from 0: "0101" calls the setter with 1 and
    // 3. A '0' makes no call, so zones already set are not cleared here.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '1') (status->*zoneSetter)(static_cast<int>(i));
  } else if (name == "areast") {
    status->SetAreaSt(FlagByte(text));
  } else if (name == "stpanel") {
    status->SetStPanel(FlagByte(text));
  } else if (name == "ppe") {
    status->SetPunterEvents(install::ParseLeadingInt(text));
  }
}

void CDevProfile::foundElement(wxString& name, wxString& content, wxXmlNode*) {
  if (!totOk_) return;
  std::string text = install::ToLatin1Kept(content);

  if (context_ == "pKey" || context_ == "codi") {
    if (name == "val" && targetKey_ != nullptr) {
      // String keys were written with '_' for '&'.
      if (targetKey_->GetTypeConData() == CProfileKey::TYPE_STRING)
        for (char& c : text)
          if (c == '_') c = '&';
      // Value and initial value both take the file's text and so start out equal. ParseJSON calls
      // only SetStringVal.
      targetKey_->SetStringVal(text);
      targetKey_->SetStringIniVal(text);
    }
  } else if (context_ == "dades") {
    ReadDades(name, text);
  } else if (context_ == "component") {
    if (name == "descr" && targetModel_ != nullptr) targetModel_->GetFatherGroup()->SetDescr(text);
  } else if (context_ == "fitxer") {
    if (name == "nom" && targetFlash_ != nullptr) targetFlash_->setFileName(text);
  } else if (context_ == "estat") {
    ReadEstat(name, text);
  } else if (context_ == "events") {
    if (name == "myppe" && targetModel_ != nullptr)
      targetModel_->GetEventList()->SetPunter(install::ParseLeadingInt(text));
  }
  // Set even when no field took the text, so GetChanges reports true after a load until ClrChanges
  // is called.
  changes_ = true;
}

// ---------------------------------------------------------------------------------------------
// Cloud device record
//
//   "tdevice"  device type code; its low byte names the model
//   "status"   { "techSt0": { "fwvh": high part, "fwvl": low part of the firmware version } }
//   "codis"    { key id: value text }
//   "dades"    { "name", "type", "cusname", "address", "phone", "email", "rule", "phonePstn",
//                "phoneCsd", "conType", "host", "port", "extPower", "tBatt", "simSolution" }
//
// A member the record lacks (or holds as null) leaves its key or field as it was: the server
// leaves out what it does not know, and a made-up value would be sent to the device later.

bool CDevProfile::ParseJSON(const wxJSONValue& record, const wxString& version) {
  // Callers must check the return value: a missing version returns false but leaves totOk_
  // untouched, while a failed Compile also clears it. Unlike the XML callbacks, this method does
  // not set changes_.
  model_.SetLanguage(language_);
  targetModel_ = &model_;

  // Only the low byte counts: 0x0141 becomes 0x41 and names "Alder4B". A code outside the model
  // table, 0 included, gives "Alder4".
  const unsigned char code = static_cast<unsigned char>(RecordInt(record["tdevice"]) & 0xFF);
  const wxString modelName = model::FromLatin1(CDevice::GetPanelDescr(code));
  model_.SetModel(modelName);
  model_.SetId("0");

  wxString ver = version;
  if (ver.empty()) {
    const wxJSONValue& tech = record["status"]["techSt0"];
    // Both halves are required, because RecordInt would turn a missing one into 0 and so into a
    // false version.
    if (!tech.HasMember("fwvh") || !tech.HasMember("fwvl")) {
      lastError_ = Text("MSG_ERROR_INST_VERSION");
      return false;
    }
    const long long high = RecordInt(tech["fwvh"]);
    const unsigned long long low = static_cast<unsigned long long>(RecordInt(tech["fwvl"]));
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", low);
    // The high part is written in decimal and the low part in hex with at least two digits: 2 and
    // 48 (0x30) give "230", 2 and 6 give "206". Without the padding the latter would read "26".
    ver = wxString::Format("%lld", high) + (hex[1] == '\0' ? "0" : "") + hex;
  }
  const int number = install::ParseLeadingInt(std::string(ver.utf8_str()));
  // The check also covers a version passed in by the caller. A hex letter ends the leading digits:
  // "23A" reads as 23, falls below the minimum and becomes "240". A number inside the range is
  // kept, and Compile decides whether a model exists for it.
  if (number < kRecordMinVersion || number > kRecordMaxVersion) ver = kRecordDefaultVersion;

  model_.SetVersion(ver);
  if (!model_.Compile()) {
    totOk_ = false;
    lastError_ = Text("MSG_ERROR_INST_CREATEMODEL") + modelName + "-" + ver;
    return false;
  }

  // Index the record's keys once: a lookup by name walks the members.
  const wxJSONValue& codis = record["codis"];
  std::unordered_map<std::string, size_t> member;
  const size_t count = static_cast<size_t>(codis.Size());
  // If "codis" is not an object the index stays empty and no key is changed. For a repeated name
  // emplace keeps the first position.
  if (codis.IsObject()) {
    member.reserve(count);
    for (size_t i = 0; i < count; ++i) member.emplace(std::string(codis.GetMemberNameAt(i).utf8_str()), i);
  }
  // The loop runs over the model's keys, so ids in the record that the model does not know are
  // ignored.
  for (int i = 0; i < model_.GetNumpKeys(); ++i) {
    CProfileKey* key = model_.GetpKey(i);
    if (key == nullptr) continue;
    // Both sides are compared as UTF-8, hence the detour of the Latin-1 key id through wxString.
    auto it = member.find(std::string(model::FromLatin1(key->GetId()).utf8_str()));
    if (it == member.end()) continue;
    wxString value;
    if (!RecordMemberText(codis.GetMemberAt(it->second), value)) continue;
    // The value is used as it comes; the '_' to '&' replacement belongs to the installation file
    // only.
    std::string text = install::ToLatin1Kept(value);
    key->SetStringVal(text);
  }

  const wxJSONValue& dades = record["dades"];
  // On false the text is left untouched. Since t is shared by all the calls below, it still holds
  // the previous field then, and each setter must stay behind its if.
  auto field = [&dades](const char* name, std::string& text) {
    wxString value;
    if (!RecordMemberText(dades[name], value)) return false;
    text = install::ToLatin1Kept(value);
    return true;
  };
  std::string t;
  if (field("phone", t)) data_.setphone(t);
  if (field("cusname", t)) data_.setcusname(t);
  if (field("name", t)) data_.setname(t);
  if (field("type", t)) data_.settype(t);
  if (field("address", t)) data_.setaddress(t);
  if (field("email", t)) data_.setemail(t);
  if (field("phonePstn", t)) data_.setphonePstn(t);
  if (field("phoneCsd", t)) data_.setphoneCsd(t);
  if (field("conType", t)) data_.setconType(install::ParseLeadingInt(t));
  if (field("host", t)) data_.sethost(t);
  if (field("port", t)) data_.setport(install::ParseLeadingInt(t));
  if (field("extPower", t)) data_.setextPower(t);
  if (field("tBatt", t)) data_.settBatt(install::ParseLeadingInt(t));
  if (field("simSolution", t)) data_.setSimSolution(t);
  if (field("rule", t)) data_.setrule(t);
  return true;
}
