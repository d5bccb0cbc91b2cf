/*
 * Collects what is known of a tested board, turns it into the JSON line for the server and reads
 * the serial number out of the reply. The setters convert Latin-1 model texts to wxString and
 * store copies, so ToJson and ToText can be called repeatedly without changing the record. The
 * kind given at construction decides which optional members are written. ReadSerial works apart
 * from the record and keeps no state between calls.
 */
#include "panels/ProductionRecord.h"

#include "core/Helpers.h"
#include "model/Data.h"
#include "model/Latin1.h"

void ProductionRecord::SetData(const CData& data) {
  name_ = model::FromLatin1(data.getname());
  cusname_ = model::FromLatin1(data.getcusname());
  rule_ = model::FromLatin1(data.getrule());
  extPower_ = model::FromLatin1(data.getextPower());
  tBatt_ = wxString::FromAscii(iToS(data.gettBatt()).c_str());
  simSolution_ = model::FromLatin1(data.getSimSolution());
  company_ = model::FromLatin1(data.getaddress());
}

// A repeated description keeps its first position and takes the new text, so a key read twice
// still gives one member in "pKeys".
void ProductionRecord::SetKey(const wxString& description, const wxString& text) {
  for (auto& entry : keys_)
    if (entry.first == description) {
      entry.second = text;
      return;
    }
  keys_.emplace_back(description, text);
}

wxJSONValue ProductionRecord::ToJson() const {
  wxJSONValue record;
  record["SN"] = model::FromLatin1(LE2BEHexSN(model::ToLatin1(boardSerial)));
  record["VC"] = verificationCode;
  // The new member starts as null and becomes an object at the first assignment below. Fill dades
  // before record gains its next member, since adding one may move the stored values and leave
  // this reference dangling.
  wxJSONValue& dades = record["dades"];
  dades["name"] = name_;
  dades["cusname"] = cusname_;
  dades["rule"] = rule_;
  dades["extPower"] = extPower_;
  dades["tBatt"] = tBatt_;
  dades["simSolution"] = simSolution_;
  if (kind_ == VERIFY_RUN) record["company"] = company_;
  record["appId"] = appId;
  record["tdevice"] = deviceType;
  record["version"] = version;
  record["codeLot"] = lotCode;
  record["voltage"] = voltage;
  record["user"] = user;
  // An object even when no key was read, so the server always finds one.
  wxJSONValue keys(wxJSONTYPE_OBJECT);
  for (const auto& entry : keys_) keys[entry.first] = entry.second;
  record["pKeys"] = keys;
  if (kind_ == VERIFY_RUN) record["iccid"] = iccid;
  record["Op"] = "Production";
  return record;
}

std::string ProductionRecord::ToText() const { return wxJSONWriter::ToUtf8(ToJson()) + "\r\n"; }

wxString ProductionRecord::VerificationCode(const std::tm& local) {
  // The order of the bytes is part of the code: 14:05:09 on the 23rd feeds 14, 5, 9, 23 to the
  // CRC.
  const unsigned char bytes[4] = {static_cast<unsigned char>(local.tm_hour), static_cast<unsigned char>(local.tm_min),
                                  static_cast<unsigned char>(local.tm_sec), static_cast<unsigned char>(local.tm_mday)};
  unsigned char crc[2];
  CalcCRC(bytes, 4, crc);
  std::string code;
  for (unsigned char b : crc) {
    code += static_cast<char>(nibble2ascii(b >> 4));
    code += static_cast<char>(nibble2ascii(b));
  }
  return wxString::FromAscii(code.c_str());
}

wxString ProductionRecord::VerificationCode() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return VerificationCode(local);
}

bool ProductionReply::IsSerialNumber(const wxString& text) {
  if (text.length() != kSerialLength) return false;
  // Comparing code points keeps the test independent of the locale and refuses digits outside
  // ASCII.
  for (wxUniChar c : text) {
    const wxUint32 v = c.GetValue();
    if (!((v >= '0' && v <= '9') || (v >= 'A' && v <= 'F') || (v >= 'a' && v <= 'f'))) return false;
  }
  return true;
}

ProductionReply::Read ProductionReply::ReadSerial(const std::string& bytes, wxString* serial) {
  serial->clear();
  wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
  wxJSONValue root;
  if (reader.Parse(model::FromLatin1(bytes), &root) > 0) return REPLY_UNREADABLE;
  // This lookup adds a null "SN" when the member is missing, and turns a root that is no object
  // into one, so both cases fail the type test below.
  const wxJSONValue& sn = root["SN"];
  if (!sn.IsString() && !sn.IsNumber()) return REPLY_NO_SERIAL;
  *serial = sn.AsString();
  // The assigned number is the text's first 8 characters; what follows them is not ours to read.
  const wxString first = serial->Left(kSerialLength);
  // A text shorter than 8 characters passes through Left whole and is refused here by its length.
  if (!IsSerialNumber(first)) return REPLY_NO_SERIAL;
  *serial = first.Upper();
  return REPLY_SERIAL;
}
