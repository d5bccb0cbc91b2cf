// One device parameter (a profile key): where it lives in device memory, its data type, how it is
// edited and verified, and its value.
//
// The value is held as text everywhere (installation files, cloud records, panels); the key
// converts it to and from the little-endian bytes that the device stores. Texts are compared byte
// for byte, so every conversion here pads and normalises exactly: a stored "300" and a device
// reading of "00300" are different values. Numbers are formatted and parsed without the locale.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <string>

class CProfileKey {
 public:
  // Data type codes; the model file's type word maps to them (TypeFromWord).
  enum DataType {
    TYPE_BITMASK = 0,
    TYPE_UINT8 = 1,
    TYPE_INT8 = 2,
    TYPE_UINT16 = 3,
    TYPE_INT16 = 4,
    TYPE_NIBBLE2 = 5,
    TYPE_NIBBLE4 = 6,
    TYPE_NIBBLE6 = 7,
    TYPE_NIBBLE8 = 8,
    TYPE_NIBBLE14 = 9,
    TYPE_NIBBLE16 = 10,
    TYPE_NIBBLE28 = 11,
    TYPE_NIBBLE32 = 12,
    TYPE_HORAQUART = 13,
    TYPE_RESERVED = 14,  // no word maps to it; SetTypeData refuses it
    TYPE_IPV4 = 15,
    TYPE_STRING = 16,
    TYPE_STRING24 = 17,
    TYPE_STRING32 = 18,
    TYPE_STRING64 = 19,
    TYPE_FLOAT16 = 20,
    TYPE_ALIM050 = 21,
    TYPE_ALIM018 = 22,
    TYPE_ALIM100 = 23,
    TYPE_CH32 = 24,
    TYPE_ALIMMV = 25,
    TYPE_MBAR = 26,
    TYPE_FLOAT = 27,
    TYPE_INT32 = 28,
  };
  static constexpr int kMaxType = 28;

  // Address kinds: which memory request reads and writes the key.
  enum AddressKind { ADDR_NONE = 0, ADDR_FLASH = 1, ADDR_RAM = 2 };

  // Production verification kinds (any value above 3 acts as VerifyCheck).
  enum VerifyKind { VerifyNone = 0, VerifyInfo = 1, VerifyCheck = 2, VerifyCheckReread = 3 };

  // Editor kinds (any other value is a text field).
  enum WizzKind { WizzText = 0, WizzList = 1, WizzNibbleLists = 2 };

  static constexpr int kRawSize = 62;

  CProfileKey();

  // ---- the data type table ----
  // Type code of a model file's type word; an unknown word gives 0 ("bitmask").
  static int TypeFromWord(const std::string& word);
  // Byte length of a type code (0 outside 0..28 and for the reserved code).
  static int TypeLength(int code);
  // Maximum number of characters of a type's value text, 0 meaning no limit.
  static int TypeTextLimit(int code);

  // ---- value operations ----
  // Decodes the type's length of device bytes into the value text. False (only the integer value
  // changed) without a type or with a code above 28. Reads exactly GetValLength() bytes.
  bool SetVal(const unsigned char* bytes);
  // The same, reading at most `available` bytes: when fewer than the type's length are available
  // the decode is refused (false, the value text is left as it was) instead of reading beyond them.
  bool SetVal(const unsigned char* bytes, size_t available);
  // Encodes the value text into the raw value buffer and returns it; the first GetValLength()
  // bytes are meaningful, the rest keep what they held.
  const unsigned char* GetVal();
  // Normalises `text` in place for the data type and stores it as the value; always true.
  bool SetStringVal(std::string& text);
  // True when the first GetValLength() bytes of GetVal() equal the given bytes.
  bool VerifyVal(const unsigned char* bytes);
  // The same, false when fewer than GetValLength() bytes are available.
  bool VerifyVal(const unsigned char* bytes, size_t available);
  bool SetDefVal(std::string& text);
  bool SetDefVal(const unsigned char* bytes);
  bool Reset();  // value := default value; the changed flag is not touched

  std::string& GetStringVal() { return value_; }
  const std::string& GetStringVal() const { return value_; }
  int GetIntVal() const { return intVal_; }
  const std::string& GetDefVal() const { return defVal_; }
  const std::string& GetStringIniVal() const { return iniVal_; }
  void SetStringIniVal(const std::string& text) { iniVal_ = text; }

  bool GetChanges() const { return changed_; }
  void ClrChanges() { changed_ = false; }

  bool SetTypeData(int code);
  int GetTypeConData() const { return typeData_; }
  bool IsTyped() const { return typed_; }

  void AssignLength();
  int GetValLength();
  int GetValStringLength() const;

  // ---- attributes ----
  void SetTypeAdd(int kind) { typeDir_ = kind; }
  int GetTypeConDir() const { return typeDir_; }
  bool SetAddress(const std::string& hex);  // hex digits only (empty passes)
  const std::string& GetAddress() const { return address_; }
  bool SetOffset(int offset);  // negative offsets are refused
  int GetOffset() const { return offset_; }
  void SetId(const std::string& id) { id_ = id; }
  const std::string& GetId() const { return id_; }
  void SetDescr(const wxString& text) { descr_ = text; }
  const wxString& GetDescr() const { return descr_; }
  void SetMatch(const std::string& text) { match_ = text; }
  const std::string& GetMatch() const { return match_; }
  void SetUpl(int upl) { upl_ = upl; }
  int GetUpl() const { return upl_; }
  void SetMin(int v) { min_ = v; }
  int GetMin() const { return min_; }
  void SetMax(int v) { max_ = v; }
  int GetMax() const { return max_; }
  void SetVerify(int v) { verify_ = v; }
  int GetVerify() const { return verify_; }
  void SetWizz(int v) { wizz_ = v; }
  int GetWizz() const { return wizz_; }
  void SetWizzh(const std::string& list) { wizzh_ = list; }
  std::string GetWizzh() const { return wizzh_; }
  void SetWizzl(const std::string& list) { wizzl_ = list; }
  std::string GetWizzl() const { return wizzl_; }
  void SetEditable(bool editable) { editable_ = editable; }
  bool IsEditable() const { return editable_; }
  void SetNotSend(bool notSend) { notSend_ = notSend; }
  bool IsNotSend() const { return notSend_; }
  // Bit i (0..7) is described as "<i+1>.-<text>"; false for any other i.
  bool SetBitDescr(int i, const wxString& text);
  // Bit 0's description for an i outside 0..7.
  const wxString& GetBitDescr(int i) const;

 private:
  bool Decode(const unsigned char* bytes);
  void StoreValue(const std::string& text);

  int typeDir_ = ADDR_NONE;
  int typeData_ = TYPE_BITMASK;
  int intVal_ = 0;
  std::string address_;
  std::string value_;
  std::string id_;
  std::string defVal_;
  std::string iniVal_;
  std::string wizzh_;
  std::string wizzl_;
  wxString descr_;
  std::array<wxString, 8> bitDescr_;
  bool typed_ = false;
  bool changed_ = false;
  bool editable_ = true;
  int length_ = 0;
  int offset_ = 0;
  int min_ = 0;
  int max_ = 0;
  int verify_ = VerifyNone;
  std::string match_;
  int upl_ = 0;
  int wizz_ = WizzText;
  bool notSend_ = false;
  std::array<unsigned char, kRawSize> raw_{};
};
