/*
 * Loads a model description from XML into keys, groups and flash groups, and answers lookups on
 * them. Compile and CompileDocument both end in Walk, which resets the load state, lets the parser
 * call foundNode and foundElement in document order, and then tidies up. foundNode creates the
 * object and notes it in lastNode_ and the cur pointers; foundElement uses those to decide where a
 * leaf value goes, so the order of the calls carries the meaning. The vectors keys_, groups_ and
 * flashGroups_ own the objects, while the root groups, the id index and the cur pointers merely
 * link to them.
 */
#include "model/Model.h"

#include "core/Helpers.h"
#include "core/Language.h"
#include "model/Latin1.h"
#include "platform/ExeDir.h"

#include <wx/xml/xml.h>

#include <sys/stat.h>

const CModel::Family CModel::ModelFolders[4] = {
    {"/models/R4 DUAL/", "R4 DUAL"},
    {"/models/R5 DUAL/", "R5 DUAL"},
    {"/models/R4 SENSE/", "R4 SENSE"},
    {"/models/RISER/", "Riserline"},
};

namespace {

// A model file holds some tens of kilobytes; one above this bound is refused unread (the reason
// goes to the log) instead of holding the program.
constexpr size_t kMaxModelFileBytes = size_t{16} << 20;

// Element and attribute names are compared as wide texts made once: a narrow literal would go
// through the C library's multibyte conversion at every comparison, which was a third of a large
// model's load time.
const wxString kAttrId(wxS("id")), kAttrVersio(wxS("versio")), kAttrType(wxS("type")), kAttrCaract(wxS("caract")),
    kAttrDistancia(wxS("distancia"));

// A missing node, a missing attribute and an empty one all give the same empty string, so callers
// cannot tell them apart.
std::string Attr(wxXmlNode* node, const wxString& name) {
  wxString value;
  if (node == nullptr || !node->GetAttribute(name, &value)) return std::string();
  return model::ToLatin1(value);
}

int Number(const wxString& text) { return sToI(model::ToLatin1(text)); }

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // A directory that happens to bear the file's name is turned down here, so the search goes on
  // with the next folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CModel::CModel() = default;

CModel::CModel(CLanguage* language) : language_(language) {}

CModel::~CModel() { Clear(); }

bool CModel::SetId(const wxString& id) {
  id_ = id;
  return true;
}

bool CModel::SetModel(const wxString& model) {
  model_ = model;
  return true;
}

bool CModel::SetVersion(const wxString& version) {
  versio_ = version;
  return true;
}

bool CModel::IsSafeModelName(const wxString& name) {
  // Two dots are refused anywhere in the name, not just as a path step, so "A..B" fails as well.
  if (name.empty() || name.Find("..") != wxNOT_FOUND) return false;
  for (wxUniChar c : name) {
    const wxUint32 v = c.GetValue();
    // Both kinds of slash are refused whatever the platform, together with control characters and
    // anything outside Latin-1. Blanks and accented Latin-1 letters pass.
    if (v < 0x20 || v == 0x7F || v == '/' || v == '\\' || v > 0xFF) return false;
  }
  return true;
}

bool CModel::IsSafeVersion(const wxString& version) {
  // Exactly three ASCII letters or digits: "230" and "23a" pass, "2.3" and "1230" do not.
  if (version.length() != 3) return false;
  for (wxUniChar c : version) {
    const wxUint32 v = c.GetValue();
    if (!((v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z'))) return false;
  }
  return true;
}

bool CModel::Compile() {
  if (model_.empty() || versio_.empty()) return false;
  // Names reach the file system: refuse anything that could leave the family folder.
  if (!IsSafeModelName(model_) || !IsSafeVersion(versio_)) return false;
  const wxString dir = wxString::FromUTF8(dataDir_.empty() ? platform::ExecutableDir() : dataDir_);
  // Folder "/models/R4 SENSE/", model "Alder4" and version "230" give "/models/R4
  // SENSE/Alder4-230.xml" below the data directory. The folders are tried in table order.
  for (const Family& f : ModelFolders) {
    // File names on disk are UTF-8; a model name with an accented letter is found as such.
    const wxString path = dir + f.folder + model_ + "-" + versio_ + ".xml";
    // The first folder that has the file decides. If that file fails to parse, the result is false
    // and the remaining folders are not tried.
    if (IsRegularFile(std::string(path.utf8_str()))) return Walk(true, path, std::string());
  }
  return false;
}

bool CModel::CompileDocument(const std::string& bytes) { return Walk(false, wxString(), bytes); }

bool CModel::Walk(bool fromFile, const wxString& path, const std::string& document) {
  StartLoad();
  myXmlParser parser(*this);
  // The loader reads only names, texts and attributes, so the walk needs no tree: a large model
  // then loads in about the time the toolkit takes to parse it.
  parser.SetStreaming(true);
  const bool ok = fromFile ? parser.parse(path, kMaxModelFileBytes) : parser.parseBuffer(document);
  // Runs after a failed parse too, so that no cur pointer outlives the load. What was read before
  // the failure stays in the model, so a false result does not mean an empty one.
  FinishLoad();
  return ok;
}

void CModel::StartLoad() {
  // The owner gives a new or cleared model; whatever is left is dropped together with the
  // links the two roots still hold to it.
  father_.Clear();
  // Both roots let go of their links before the keys and groups are deleted. Flash groups, counts,
  // the status data and the event ring are not reset here; that is the work of Clear, which has to
  // run before a second file is loaded into the same model.
  statusGroup_.Clear();
  keyById_.clear();
  keys_.clear();
  groups_.clear();
  curGroup_ = nullptr;
  curKey_ = nullptr;
  curFlashGr_ = nullptr;
  curFlashFile_ = nullptr;
  inStatus_ = false;
  sawEvents_ = false;
  lastNode_ = Node::None;
  warnings_.clear();
}

void CModel::FinishLoad() {
  // The event reading fetches whole records in requests of at most 32 data bytes and decodes 16
  // bytes per record: a ring outside those bounds, or without room for one record, cannot be read.
  if (sawEvents_ && !events_.IsRingUsable()) {
    Warn("event ring refused: " + std::to_string(events_.GetBytesEvent()) + " bytes per record, capacity " +
         std::to_string(events_.GetMaxPunter()));
    events_.DropRing();
  }
  curGroup_ = nullptr;
  curKey_ = nullptr;
  curFlashGr_ = nullptr;
  curFlashFile_ = nullptr;
}

void CModel::Warn(const std::string& text) { warnings_.push_back(text); }

wxString CModel::TranslateWx(const wxString& text) const {
  if (language_ == nullptr) return text;
  return language_->GetModelMiss(text);
}

std::string CModel::Translate(const wxString& text) const { return model::ToLatin1(TranslateWx(text)); }

// Maps an element name to its kind by exact, case-sensitive comparison. Two kinds have two
// spellings each: "pKey" and "codi" are keys, "fitxer" and "file" are flash slots.
CModel::Node CModel::NodeOf(const wxString& name) {
  static const struct {
    const wxChar* name;
    Node kind;
  } kNodes[] = {
      {wxS("pKey"), Node::Key},          {wxS("codi"), Node::Key},        {wxS("grup"), Node::Grup},
      {wxS("subgrup"), Node::Subgrup},   {wxS("intgrup"), Node::Intgrup}, {wxS("model"), Node::Model},
      {wxS("grup-flash"), Node::FlashGroup}, {wxS("estat"), Node::Estat}, {wxS("fitxer"), Node::FlashFile},
      {wxS("file"), Node::FlashFile},    {wxS("events"), Node::Events},
  };
  for (const auto& n : kNodes)
    if (name == n.name) return n.kind;
  return Node::Unknown;
}

void CModel::NewGroup(Node kind, const wxString& name, wxXmlNode* node, const std::string& id) {
  // Once the status section has begun, new groups hang under the status root instead of the
  // model's root.
  CGroup* root = inStatus_ ? &statusGroup_ : &father_;
  CGroup* parent = nullptr;
  if (kind == Node::Grup) {
    parent = root;
  } else if (kind == Node::Subgrup) {
    // The parent is the group added last one level up: after grup A, subgrup B and subgrup C, an
    // intgrup lands under C. With no group there yet the index is -1, for which GetChildGroup
    // returns null, and the new group is refused below.
    parent = root->GetChildGroup(root->GetNumChildGroup() - 1);
  } else {  // intgrup
    CGroup* last = root->GetChildGroup(root->GetNumChildGroup() - 1);
    if (last != nullptr) parent = last->GetChildGroup(last->GetNumChildGroup() - 1);
  }
  if (parent == nullptr) {
    Warn(model::ToLatin1(name) + " \"" + id + "\" has no group to hang under; ignored");
    // Keys that follow a refused group are then refused as well, instead of slipping into the
    // group read before it.
    curGroup_ = nullptr;
    return;
  }
  auto* g = new CGroup();
  // AddChild just links the group into the tree; AddGr on the next line hands it to groups_, which
  // deletes it. Both are needed: one for walking, the other for ownership and lookup by id.
  parent->AddChild(g);
  AddGr(g);
  g->SetId(id);
  if (Attr(node, kAttrType) == "bits") g->SetBitGroup();
  const std::string caract = Attr(node, kAttrCaract);
  // The attribute holds a single word, so a group gets at most one of these flags; other words set
  // none.
  if (caract == "seguits") g->SetFollowpKeys();
  else if (caract == "norecv") g->SetNotRx();
  else if (caract == "nosend") g->SetNotSend();
  g->SetDistance(sToI(Attr(node, kAttrDistancia)));
  curGroup_ = g;
}

void CModel::foundNode(wxString& name, wxXmlNode* node) {
  const Node kind = NodeOf(name);
  const std::string id = Attr(node, kAttrId);
  switch (kind) {
    case Node::Model:
      // Unlinks whatever groups the root has by now, although groups_ still owns them. The model
      // element therefore has to stand before its groups.
      father_.Clear();
      model_ = model::FromLatin1(id);
      versio_ = model::FromLatin1(Attr(node, kAttrVersio));
      break;
    case Node::Grup:
    case Node::Subgrup:
    case Node::Intgrup:
      NewGroup(kind, name, node, id);
      break;
    case Node::FlashGroup: {
      auto* fg = new CFlashFileGr();
      fg->SetFather(&father_);
      fg->SetId(id);
      AddFlashFileGr(fg);
      curFlashGr_ = fg;
      curFlashFile_ = nullptr;
      break;
    }
    case Node::Key:
      if (curGroup_ == nullptr) {
        Warn("key \"" + id + "\" stands before any group; ignored");
        curKey_ = nullptr;
      } else {
        CProfileKey* key = nullptr;
        // An id seen before reuses its key object, so one key can hang in several groups with one
        // shared value. The leaves of the later element are then applied to that same key and
        // replace what the earlier one set.
        auto it = keyById_.find(id);
        if (it != keyById_.end()) {
          key = it->second;
        } else {
          key = new CProfileKey();
          // The id has to be set before AddpKey, which files the key in the index under the id it
          // has at that moment.
          key->SetId(id);
          AddpKey(key);
        }
        curGroup_->AddChild(key);
        curKey_ = key;
        const std::string caract = Attr(node, kAttrCaract);
        if (caract == "noedit")
          key->SetEditable(false);
        else if (caract == "nosend")
          key->SetNotSend(true);
      }
      break;
    case Node::Estat:
      hasStatus_ = true;
      // Stays set until the next load or Clear, as the end of the section is not noticed: groups
      // after this element count as status groups.
      inStatus_ = true;
      break;
    case Node::FlashFile:
      if (curFlashGr_ == nullptr) {
        Warn("flash slot \"" + id + "\" stands before any flash group; ignored");
        curFlashFile_ = nullptr;
      } else {
        auto* f = new CFlashFile();
        f->SetId(id);
        curFlashGr_->Addfilef(f);
        curFlashFile_ = f;
      }
      break;
    case Node::Events:
      // Tells FinishLoad that there is a ring to check; a file without this element gets no
      // warning about one.
      sawEvents_ = true;
      break;
    case Node::None:
    case Node::Unknown:
      break;
  }
  // Set for refused and unknown elements too. Their leaves then reach a null pointer or an empty
  // case and are dropped, instead of changing the object read before.
  lastNode_ = kind;
}

// Splits the text at ';' and gives piece n to bit n of the current key. "On;;Off" sets bit 0 to
// "On", bit 1 to an empty piece and bit 2 to "Off"; a trailing ';' adds one more empty piece. Each
// piece is translated on its own, so the language must know the pieces and not the whole line.
void CModel::ApplyBitDescr(const wxString& content) {
  if (curKey_ == nullptr) return;
  const std::string text = model::ToLatin1(content);
  size_t start = 0;
  int bit = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    curKey_->SetBitDescr(bit, TranslateWx(model::FromLatin1(piece)));  // beyond bit 7: refused
    ++bit;
    // Tested after the piece is stored, because the last piece has no ';' behind it.
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void CModel::KeyLeaf(const wxString& name, const wxString& content) {
  CProfileKey* k = curKey_;
  if (k == nullptr) return;
  if (name == wxS("val")) {
    // The default value goes through the language like a description does, whereas type, address
    // and the match texts are taken as they stand.
    std::string def = Translate(content);
    k->SetDefVal(def);
  } else if (name == wxS("type")) {
    k->SetTypeData(CProfileKey::TypeFromWord(model::ToLatin1(content)));
  } else if (name == wxS("address")) {
    // "address" and "flash" fill the same field and differ in the address type they set, so if a
    // key has both, the later one wins.
    k->SetAddress(model::ToLatin1(content));
    k->SetTypeAdd(CProfileKey::ADDR_RAM);
  } else if (name == wxS("flash")) {
    k->SetAddress(model::ToLatin1(content));
    k->SetTypeAdd(CProfileKey::ADDR_FLASH);
  } else if (name == wxS("offset")) {
    k->SetOffset(Number(content));
  } else if (name == wxS("upl")) {
    k->SetUpl(Number(content));
  } else if (name == wxS("min")) {
    k->SetMin(Number(content));
  } else if (name == wxS("max")) {
    k->SetMax(Number(content));
  } else if (name == wxS("verify")) {
    k->SetVerify(Number(content));
  } else if (name == wxS("wizz")) {
    k->SetWizz(Number(content));
  } else if (name == wxS("match")) {
    k->SetMatch(model::ToLatin1(content));
  } else if (name == wxS("wizzh")) {
    k->SetWizzh(model::ToLatin1(content));
  } else if (name == wxS("wizzl")) {
    k->SetWizzl(model::ToLatin1(content));
  } else if (name == wxS("descr")) {
    k->SetDescr(TranslateWx(content));
  } else if (name == wxS("bitdescr")) {
    ApplyBitDescr(content);
  }
}

void CModel::foundElement(wxString& name, wxString& content, wxXmlNode*) {
  // Leaves carry no owner of their own; lastNode_ says which element they belong to. Names that
  // the matching case does not know are ignored.
  switch (lastNode_) {
    case Node::Model:
      if (name == wxS("descr")) {
        father_.SetDescr(TranslateWx(content));
      } else if (name == wxS("zones")) {
        const int n = Number(content);
        if (n >= 0) numZones_ = n;
        status_.SetNumZ(n);
      } else if (name == wxS("users")) {
        const int n = Number(content);
        if (n >= 0) numUsers_ = n;
        status_.SetNumUsers(n);
      } else if (name == wxS("arees")) {
        status_.SetNumAreas(Number(content));
      } else if (name == wxS("outputs")) {
        numOuts_ = Number(content);
        status_.SetNumOuts(numOuts_);
      } else if (name == wxS("sizeofMsk")) {
        sizeofMsk_ = Number(content);
      }
      break;
    case Node::Key:
      KeyLeaf(name, content);
      break;
    case Node::Grup:
    case Node::Subgrup:
    case Node::Intgrup:
      // For a grup this test fails and the branch below has no use for the name either, so a
      // bitdescr there has no effect.
      if (name == wxS("bitdescr") && lastNode_ != Node::Grup) {
        ApplyBitDescr(content);  // goes to the key read last, not to the group
      } else if (curGroup_ != nullptr) {
        if (name == wxS("descr"))
          curGroup_->SetDescr(TranslateWx(content));
        else if (name == wxS("upl"))
          curGroup_->SetUpl(Number(content));
      }
      break;
    case Node::FlashGroup:
      if (curFlashGr_ == nullptr) return;
      if (name == wxS("descr"))
        curFlashGr_->SetDescr(TranslateWx(content));
      else if (name == wxS("addrbase"))
        curFlashGr_->SetAddress(model::ToLatin1(content));
      else if (name == wxS("upl"))
        curFlashGr_->SetUpl(Number(content));
      break;
    case Node::FlashFile: {
      CFlashFile* f = curFlashFile_;
      // Null when the slot stood before any flash group and was refused; its leaves are dropped.
      if (f == nullptr) return;
      if (name == wxS("index"))
        f->SetIndex(Number(content));
      else if (name == wxS("long"))
        f->SetLon(Number(content));
      else if (name == wxS("sector"))
        f->SetSector(Number(content));
      else if (name == wxS("address"))
        f->SetAddress(model::ToLatin1(content));
      else if (name == wxS("fileext"))
        f->SetFileExt(model::ToLatin1(content));
      else if (name == wxS("descr"))
        f->SetDescr(TranslateWx(content));
      break;
    }
    case Node::Estat: {
      // The two tables run in parallel and their index is the block number given to status_:
      // "oeep" and "olen" both belong to block 2. Reordering one without the other would pair an
      // address with the wrong length.
      static const wxChar* const kAddr[5] = {wxS("steep"), wxS("zeep"), wxS("oeep"), wxS("aeep"), wxS("syseep")};
      static const wxChar* const kLen[5] = {wxS("stlen"), wxS("zlen"), wxS("olen"), wxS("alen"), wxS("syslen")};
      // The presence of the element is enough; its content is not read.
      if (name == wxS("nobeacons")) {
        status_.SetHasBeacons(false);
        return;
      }
      for (int b = 0; b < 5; ++b) {
        if (name == kAddr[b])
          status_.SetStEeprom(b, model::ToLatin1(content));
        else if (name == kLen[b])
          status_.SetStMemLen(b, Number(content));
      }
      break;
    }
    case Node::Events:
      // The event type becomes true for the exact word "mskev" and false for any other content.
      if (name == wxS("address"))
        events_.SetDirFlash(model::ToLatin1(content));
      else if (name == wxS("maxevents"))
        events_.SetMaxPunter(Number(content));
      else if (name == wxS("bytesevent"))
        events_.SetBytesEvent(Number(content));
      else if (name == wxS("type"))
        events_.SetTypeEvents(content == wxS("mskev"));
      break;
    case Node::None:
    case Node::Unknown:
      break;
  }
}

CProfileKey* CModel::GetpKey(int i) const {
  if (i < 0 || i >= GetNumpKeys()) return nullptr;
  // The model keeps ownership; the pointer is good until Clear, the next load or the end of the
  // model.
  return keys_[static_cast<size_t>(i)].get();
}

CGroup* CModel::GetGroup(int i) const {
  if (i < 0 || i >= GetNumGr()) return nullptr;
  return groups_[static_cast<size_t>(i)].get();
}

CFlashFileGr* CModel::GetFlashFileGr(int i) const {
  if (i < 0 || i >= GetNumGrFlashFile()) return nullptr;
  return flashGroups_[static_cast<size_t>(i)].get();
}

CProfileKey* CModel::GetpKeyById(const wxString& id) const {
  // The index holds the first key of each id, so this agrees with a search from the front of keys_
  // without walking it.
  auto it = keyById_.find(model::ToLatin1(id));
  return it == keyById_.end() ? nullptr : it->second;
}

CProfileKey* CModel::GetpKeyByAdd(const wxString& address) const {
  const std::string a = model::ToLatin1(address);
  // Compares the address as text, so two spellings of one number do not match. RAM and flash
  // addresses are not told apart: the first key with that text is returned.
  for (const auto& k : keys_)
    if (k->GetAddress() == a) return k.get();
  return nullptr;
}

CGroup* CModel::GetGroupById(const wxString& id) const {
  const std::string s = model::ToLatin1(id);
  // Status groups lie in the same list, so they are found too; when an id occurs more than once,
  // the group read first is returned.
  for (const auto& g : groups_)
    if (g->GetId() == s) return g.get();
  return nullptr;
}

CFlashFileGr* CModel::GetFlashFileGrById(const wxString& id) const {
  const std::string s = model::ToLatin1(id);
  for (const auto& g : flashGroups_)
    if (g->GetId() == s) return g.get();
  return nullptr;
}

bool CModel::SetDevice(const CDevice& device) {
  // The device's queue size replaces the capacity that the model file gave, so this belongs after
  // the load: a "maxevents" leaf read later would overwrite it again.
  device_ = device;
  // A model without a readable event ring keeps having no event log.
  if (events_.GetBytesEvent() >= CEventList::kMinRecordBytes && events_.GetBytesEvent() <= CEventList::kMaxRecordBytes)
    events_.SetMaxPunter(device.GetEventQueueSize());
  return true;
}

bool CModel::SetNumZ(int n) {
  // A negative count is refused and the old one stays; zero is accepted.
  if (n < 0) return false;
  numZones_ = n;
  return true;
}

bool CModel::SetNumUsers(int n) {
  if (n < 0) return false;
  numUsers_ = n;
  return true;
}

bool CModel::SetNumUsersExt(int n) {
  if (n < 0) return false;
  numUsersExt_ = n;
  return true;
}

bool CModel::SetNumVRxZona(int n) {
  if (n < 0) return false;
  numVRxZona_ = n;
  return true;
}

int CModel::AddpKey(CProfileKey* key) {
  // From here on the vector owns the key. A null key still takes up an index but gets no entry by
  // id.
  keys_.emplace_back(key);
  if (key != nullptr) keyById_.emplace(key->GetId(), key);  // keeps the first key of an id
  return static_cast<int>(keys_.size()) - 1;
}

int CModel::AddGr(CGroup* group) {
  groups_.emplace_back(group);
  return static_cast<int>(groups_.size()) - 1;
}

int CModel::AddFlashFileGr(CFlashFileGr* group) {
  flashGroups_.emplace_back(group);
  return static_cast<int>(flashGroups_.size()) - 1;
}

void CModel::Clear() {
  // The roots first: they link to the groups and keys deleted below.
  father_.Clear();
  statusGroup_.Clear();
  groups_.clear();
  // The index holds bare pointers into keys_, so it is emptied before the keys are deleted. The
  // language, the data directory, the device and the warnings are not touched by Clear, so the
  // messages of a load can still be read afterwards.
  keyById_.clear();
  keys_.clear();
  flashGroups_.clear();
  status_.Clear();
  events_.Clear();
  curGroup_ = nullptr;
  curKey_ = nullptr;
  curFlashGr_ = nullptr;
  curFlashFile_ = nullptr;
  id_.clear();
  model_.clear();
  versio_.clear();
  numZones_ = 0;
  numOuts_ = 0;
  numVRxZona_ = 0;
  // What the next file may leave unset must not survive from this one: its status section,
  // counts and event ring.
  hasStatus_ = false;
  inStatus_ = false;
  numUsers_ = 0;
  numUsersExt_ = 0;
  sizeofMsk_ = 0;
  for (int b = 0; b < 5; ++b) {
    status_.SetStEeprom(b, std::string());
    status_.SetStMemLen(b, 0);
  }
  // Beacons are the default, since a file can only switch them off.
  status_.SetHasBeacons(true);
  status_.SetNumOuts(0);
  status_.SetNumUsers(0);
  events_.SetDirFlash(std::string());
  events_.DropRing();
  // The same value as "mskev" gives, so a file whose events element has no type leaf is treated as
  // if it had named that type.
  events_.SetTypeEvents(true);
  events_.SetPunter(0);
}
