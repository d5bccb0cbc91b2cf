/*
 * Turns an installation (its CData and CModel) into the plain text of the file and into the JSON
 * save request, and offers the small conversions that go with both. The text is built by one pass
 * of TextWriter, which appends to the caller's string, escapes each value and remembers the first
 * fault instead of stopping. WriteInstallationText looks at that fault once, after the last line,
 * and then empties the output and reports; WriteComponentText uses the same component writer but
 * does not look. The key substitution and the file value share FileValue, so the model in memory
 * and the saved text agree.
 */
#include "model/InstallFormat.h"

#include "core/Cipher.h"
#include "core/Language.h"
#include "model/Data.h"
#include "model/Latin1.h"
#include "model/Model.h"

#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

namespace install {

const char* const kFirmwareGroupId = "Update Firmware";

namespace {

// Characters XML 1.0 cannot carry in any form (not even as references).
bool IsForbidden(unsigned long c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

void AppendReference(std::string& out, unsigned long c) {
  out += "&#";
  out += std::to_string(c);
  out += ';';
}

// Appends one character (a code point) of a text; false for a character XML cannot carry.
bool AppendChar(std::string& out, unsigned long c) {
  // The character is left out and nothing takes its place, so a caller that ignores the result
  // gets a text shorter than its source.
  if (IsForbidden(c)) return false;
  switch (c) {
    case '<':
    case '>':
    case '&':
    case '"':
    // Left raw, a carriage return would be lost when the text is later handled line by line; here
    // it becomes "&#13;". Tabs and line feeds fall through to the default and are written as they
    // are.
    case '\r':
      AppendReference(out, c);
      return true;
    default:
      break;
  }
  // The output is one byte per character, so a code point above 255 has no byte of its own: U+0142
  // is written as "&#322;", while U+00E9 becomes the single byte 0xE9.
  if (c > 0xFF)
    AppendReference(out, c);
  else
    out += static_cast<char>(static_cast<unsigned char>(c));
  return true;
}

bool AppendEscaped(std::string& out, const std::string& latin1) {
  bool ok = true;
  // The call stands left of && so that it runs for each character even after one has failed; the
  // other way round, the rest of the text would be lost. The cast to unsigned char matters too:
  // where char is signed, byte 0xE9 would otherwise widen to a huge number and be written as a
  // reference.
  for (char ch : latin1) ok = AppendChar(out, static_cast<unsigned char>(ch)) && ok;
  return ok;
}

bool AppendEscaped(std::string& out, const wxString& text) {
  bool ok = true;
  for (wxUniChar ch : text) ok = AppendChar(out, ch.GetValue()) && ok;
  return ok;
}

// Collects the text and remembers the first fault with the place where it lies.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}

  void Raw(const char* text) { out_ += text; }
  void Raw(const std::string& text) { out_ += text; }
  template <typename String>
  void Text(const String& text, const std::string& where) {
    if (!AppendEscaped(out_, text)) Fail(BadChar, where);
  }
  // Ends the current line ("\n" unless it is the last one) and checks its length.
  void EndLine(const std::string& where, bool last = false) {
    // Counts the bytes as written, after escaping and without the line end: a single '&' in a
    // value adds five bytes ("&#38;"). A length equal to the limit still passes.
    const size_t length = out_.size() - lineStart_;
    if (length > kCipherFileMaxLine) Fail(TooLong, where);
    if (!last) out_ += '\n';
    // Must come after the "\n" is appended, or that byte would count towards the next line.
    lineStart_ = out_.size();
  }

  enum Fault { None, BadChar, TooLong };
  Fault fault() const { return fault_; }
  const std::string& where() const { return where_; }

 private:
  void Fail(Fault fault, const std::string& where) {
    // The first fault wins, so the message names the earliest place in the file and not the last
    // one.
    if (fault_ != None) return;
    fault_ = fault;
    where_ = where;
  }

  std::string& out_;
  // Zero fits only a writer that begins on an empty string; both functions that make one clear
  // their output first. Otherwise the first line would be measured together with the old content.
  size_t lineStart_ = 0;
  Fault fault_ = None;
  std::string where_;
};

// The value of a key as the file holds it.
std::string FileValue(const CProfileKey& key) {
  std::string value = key.GetStringVal();
  // Runs before the escaping, so "A&B" in a string key goes out as "A_B" and not as "A&#38;B".
  // Keys of other types keep the '&' here and have it escaped later by the writer.
  if (key.GetTypeConData() == CProfileKey::TYPE_STRING)
    for (char& c : value)
      if (c == '&') c = '_';
  return value;
}

// The element name serves twice: as the tag and as the place named in an error message.
void DataLine(TextWriter& w, const char* element, const std::string& value) {
  w.Raw("\t\t<");
  w.Raw(element);
  w.Raw(">");
  w.Text(value, element);
  w.Raw("</");
  w.Raw(element);
  w.Raw(">");
  w.EndLine(element);
}

// An empty id, model or version leaves its whole attribute out. The blanks belong to the fixed
// bytes: id and model each end with one, the version does not, so a component without a version
// closes with " >".
void WriteComponent(TextWriter& w, CModel& model) {
  const std::string where = "component";
  w.Raw("\t<component ");
  if (!model.GetId().empty()) {
    w.Raw("id=\"");
    w.Text(model.GetId(), where);
    w.Raw("\" ");
  }
  if (!model.GetModel().empty()) {
    w.Raw("model=\"");
    w.Text(model.GetModel(), where);
    w.Raw("\" ");
  }
  if (!model.GetVersio().empty()) {
    w.Raw("versio=\"");
    w.Text(model.GetVersio(), where);
    w.Raw("\"");
  }
  w.Raw(">");
  w.EndLine(where);

  w.Raw("\t\t<descr>");
  w.Text(model.GetDescr(), "descr");
  w.Raw("</descr>");
  w.EndLine("descr");

  for (int i = 0; i < model.GetNumpKeys(); ++i) {
    const CProfileKey* key = model.GetpKey(i);
    if (key == nullptr) continue;
    // Every line of the key reports under this name, so an error message leads to the key by its
    // id.
    const std::string where = "pKey " + key->GetId();
    w.Raw("\t\t<pKey");
    if (!key->GetId().empty()) {
      w.Raw(" id=\"");
      w.Text(key->GetId(), where);
      w.Raw("\"");
    }
    w.Raw(">");
    w.EndLine(where);
    w.Raw("\t\t\t<val>");
    w.Text(FileValue(*key), where);
    w.Raw("</val>");
    w.EndLine(where);
    w.Raw("\t\t</pKey>");
    w.EndLine(where);
  }

  for (int g = 0; g < model.GetNumGrFlashFile(); ++g) {
    const CFlashFileGr* group = model.GetFlashFileGr(g);
    if (group == nullptr || group->GetId() == kFirmwareGroupId) continue;
    const std::string where = "grup-flash " + group->GetId();
    w.Raw("\t\t<grup-flash id=\"");
    w.Text(group->GetId(), where);
    w.Raw("\">");
    w.EndLine(where);
    for (int f = 0; f < group->GetNumFiles(); ++f) {
      const CFlashFile* slot = group->GetFile(f);
      if (slot == nullptr) continue;
      const std::string slotWhere = where + " / fitxer " + slot->GetId();
      w.Raw("\t\t\t<fitxer");
      if (!slot->GetId().empty()) {
        w.Raw(" id=\"");
        w.Text(slot->GetId(), slotWhere);
        w.Raw("\"");
      }
      w.Raw(">");
      w.EndLine(slotWhere);
      w.Raw("\t\t\t\t<nom>");
      w.Text(slot->GetFileName(), slotWhere);
      w.Raw("</nom>");
      w.EndLine(slotWhere);
      w.Raw("\t\t\t</fitxer>");
      w.EndLine(slotWhere);
    }
    w.Raw("\t\t</grup-flash>");
    w.EndLine(where);
  }

  w.Raw("\t</component>");
  w.EndLine("component");
}

// Without a language the message key itself is the text, so an error is still readable.
wxString LanguageText(const CLanguage* language, const char* key) {
  return language ? language->GetAppMiss(key) : wxString::FromAscii(key);
}

wxString Wx(const std::string& latin1) { return model::FromLatin1(latin1); }

}  // namespace

bool WriteInstallationText(const CData& data, CModel& model, std::string& out, const CLanguage* language,
                           wxString* error) {
  out.clear();
  // A rough size to spare reallocations; the string still grows when the texts need more.
  out.reserve(1024 + static_cast<size_t>(model.GetNumpKeys()) * 48);
  TextWriter w(out);
  w.Raw("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  w.EndLine("xml");
  w.Raw("<instalacio>");
  w.EndLine("instalacio");
  w.Raw("\t<dades>");
  w.EndLine("dades");
  // The cloud host and port are left out of these lines; of the two forms, the save request alone
  // carries them.
  DataLine(w, "extpower", data.getextPower());
  DataLine(w, "tbatt", std::to_string(data.gettBatt()));
  DataLine(w, "nominstal", data.getname());
  DataLine(w, "tipusinstal", data.gettype());
  DataLine(w, "nomclient", data.getcusname());
  DataLine(w, "direccio", data.getaddress());
  DataLine(w, "telefon", data.getphone());
  DataLine(w, "email", data.getemail());
  DataLine(w, "rule", data.getrule());
  DataLine(w, "telfconexio", data.getphonePstn());
  DataLine(w, "telfconexioCSD", data.getphoneCsd());
  DataLine(w, "ConnectionType", std::to_string(data.getconType()));
  DataLine(w, "ipdest", data.gethost());
  DataLine(w, "ipport", std::to_string(data.getport()));
  DataLine(w, "simSolution", data.getSimSolution());
  w.Raw("\t</dades>");
  w.EndLine("dades");
  WriteComponent(w, model);
  w.Raw("</instalacio>");
  w.EndLine("instalacio", true);

  if (w.fault() == TextWriter::None) return true;
  if (error) {
    const char* key = w.fault() == TextWriter::TooLong ? "MSG_ERROR_INST_LINE_LONG" : "MSG_ERROR_INST_BAD_CHAR";
    *error = LanguageText(language, key) + Wx(w.where());
  }
  // Drops the half-checked text, so a caller that overlooks the result has nothing to write.
  out.clear();
  return false;
}

void WriteComponentText(CModel& model, std::string& out) {
  out.clear();
  TextWriter w(out);
  WriteComponent(w, model);
}

void ApplyStringKeySubstitution(CModel& model) {
  for (int i = 0; i < model.GetNumpKeys(); ++i) {
    CProfileKey* key = model.GetpKey(i);
    if (key == nullptr || key->GetTypeConData() != CProfileKey::TYPE_STRING) continue;
    // Keys without '&' are passed over, so SetStringVal is called just where the value really
    // changes.
    if (key->GetStringVal().find('&') == std::string::npos) continue;
    std::string value = FileValue(*key);
    key->SetStringVal(value);
  }
}

void TakeValuesAsInitial(CModel& model) {
  for (int i = 0; i < model.GetNumpKeys(); ++i) {
    CProfileKey* key = model.GetpKey(i);
    if (key != nullptr) key->SetStringIniVal(key->GetStringVal());
  }
}

// Unlike model::ToLatin1, which puts '?' for a character it cannot hold, this keeps the code
// point. Nothing else is escaped: a typed "&#322;" comes out the same as a converted character.
std::string ToLatin1Kept(const wxString& text) {
  std::string out;
  out.reserve(text.length());
  for (wxUniChar ch : text) {
    const unsigned long c = ch.GetValue();
    if (c > 0xFF)
      AppendReference(out, c);
    else
      out += static_cast<char>(static_cast<unsigned char>(c));
  }
  return out;
}

int ParseLeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Steps over either sign but notes the minus alone. A blank after the sign ends the number: "-
  // 7" gives 0, " -7x" gives -7.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at 2147483648 keeps the next multiplication by ten far from overflow. It
    // is one above INT_MAX so that a minus can still reach INT_MIN: "-99999999999" gives
    // -2147483648, while "99999999999" is cut to 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

wxJSONValue BuildCloudSaveRequest(const CData& data, CModel& model, const wxString& login, const wxString& pass,
                                  const wxString& serial) {
  wxJSONValue request(wxJSONTYPE_OBJECT);

  wxJSONValue dades(wxJSONTYPE_OBJECT);
  dades["name"] = Wx(data.getname());
  dades["type"] = Wx(data.gettype());
  dades["cusname"] = Wx(data.getcusname());
  dades["address"] = Wx(data.getaddress());
  dades["phone"] = Wx(data.getphone());
  dades["email"] = Wx(data.getemail());
  dades["rule"] = Wx(data.getrule());
  dades["phonePstn"] = Wx(data.getphonePstn());
  dades["phoneCsd"] = Wx(data.getphoneCsd());
  dades["conType"] = Wx(std::to_string(data.getconType()));
  dades["host"] = Wx(data.gethost());
  dades["port"] = Wx(std::to_string(data.getport()));
  dades["extPower"] = Wx(data.getextPower());
  dades["tBatt"] = Wx(std::to_string(data.gettBatt()));
  dades["simSolution"] = Wx(data.getSimSolution());
  dades["hostCloud"] = Wx(data.gethostCloud());
  dades["portCloud"] = Wx(std::to_string(data.getportCloud()));
  request["dades"] = dades;

  // One member per key id: a later key of the same id gives the value, the first gives the place.
  // Indexed, so a model of thousands of keys is not looked up member by member.
  std::unordered_map<std::string, size_t> slot;
  std::vector<const CProfileKey*> byMember;
  for (int i = 0; i < model.GetNumpKeys(); ++i) {
    const CProfileKey* key = model.GetpKey(i);
    if (key == nullptr) continue;
    // emplace leaves an existing entry alone and returns it, with the position its id got first.
    // Keys with ids A, B, A give two members: A with the third key's value, then B.
    auto it = slot.emplace(key->GetId(), byMember.size());
    if (it.second)
      byMember.push_back(key);
    else
      byMember[it.first->second] = key;
  }
  wxJSONValue codis(wxJSONTYPE_OBJECT);
  for (const CProfileKey* key : byMember) codis.AppendMember(Wx(key->GetId()), Wx(key->GetStringVal()));
  request["codis"] = codis;

  request["Login"] = login;
  request["pass"] = pass;
  request["SN"] = serial;
  request["Op"] = "save";
  return request;
}

std::string CloudSaveRequestText(const wxJSONValue& request) { return wxJSONWriter::ToUtf8(request) + "\r\n"; }

bool RecordMemberText(const wxJSONValue& member, wxString& text) {
  switch (member.GetType()) {
    case wxJSONTYPE_STRING:
    case wxJSONTYPE_INT:
    case wxJSONTYPE_UINT:
    case wxJSONTYPE_DOUBLE:
    case wxJSONTYPE_BOOL:
      text = member.AsString();
      return true;
    default:
      return false;
  }
}

wxString RecordSerialNumber(const wxJSONValue& record) {
  wxString sn;
  // A number is accepted as well as a string, so a numeric SN of 1234 gives "1234". The text
  // "null" counts as no number here, which lets "sn" have its turn.
  if (RecordMemberText(record["SN"], sn) && !sn.empty() && sn != "null") return sn;
  if (RecordMemberText(record["sn"], sn)) return sn;
  return "null";
}

}  // namespace install
