// A small JSON value, reader and writer with the names the rest of the program uses
// (`wxJSONValue`, `wxJSONReader`, `wxJSONWriter`), built on nlohmann-json.
//
// - Values are held by value; objects keep their members in insertion order, so a request built
//   member by member is written in that order.
// - Reading a member by name from a const value, or a member that is missing, gives a null value;
//   the non-const operator[] creates the member (null) so that a request can be built with
//   `v["Login"] = user;`.
// - Texts are wxString; the JSON text on the wire is UTF-8.
// - The reader's error count decides success: 0 errors means the document was read whole.
//   Tolerant mode accepts what a strict parser accepts plus comments ("//" and "/* */"), and
//   refuses the rest; strict mode refuses comments too.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

enum wxJSONType {
  wxJSONTYPE_INVALID = 0,  // a value that was never set (the result of a failed read)
  wxJSONTYPE_NULL,
  wxJSONTYPE_INT,     // signed integer (64 bits)
  wxJSONTYPE_UINT,    // unsigned integer above the signed range
  wxJSONTYPE_DOUBLE,  // number with a fraction or an exponent
  wxJSONTYPE_STRING,
  wxJSONTYPE_BOOL,
  wxJSONTYPE_ARRAY,
  wxJSONTYPE_OBJECT,
};

class wxJSONValue {
 public:
  wxJSONValue();  // null
  explicit wxJSONValue(wxJSONType type);
  wxJSONValue(int value);
  wxJSONValue(unsigned int value);
  wxJSONValue(long value);
  wxJSONValue(unsigned long value);
  wxJSONValue(long long value);
  wxJSONValue(unsigned long long value);
  wxJSONValue(double value);
  wxJSONValue(bool value);
  wxJSONValue(const wxString& value);
  wxJSONValue(const char* value);  // UTF-8 text
  wxJSONValue(const wchar_t* value);

  wxJSONType GetType() const { return type_; }
  bool IsValid() const { return type_ != wxJSONTYPE_INVALID; }
  bool IsNull() const { return type_ == wxJSONTYPE_NULL || type_ == wxJSONTYPE_INVALID; }
  bool IsInt() const;  // an integer that fits an int
  bool IsLong() const;  // an integer that fits 64 signed bits
  bool IsDouble() const { return type_ == wxJSONTYPE_DOUBLE; }
  bool IsNumber() const;
  bool IsString() const { return type_ == wxJSONTYPE_STRING; }
  bool IsBool() const { return type_ == wxJSONTYPE_BOOL; }
  bool IsArray() const { return type_ == wxJSONTYPE_ARRAY; }
  bool IsObject() const { return type_ == wxJSONTYPE_OBJECT; }

  // Text of a string; integers in decimal, reals locale-free, booleans "true"/"false";
  // empty for null, arrays and objects.
  wxString AsString() const;
  // Integers in range, reals truncated toward zero when in range, booleans 0/1, otherwise 0.
  int AsInt() const;
  long long AsLong() const;
  unsigned long long AsULong() const;  // non-negative integers; 0 otherwise
  double AsDouble() const;  // any number; 0 otherwise
  bool AsBool() const;      // a boolean's value; false otherwise

  // Number of elements of an array or members of an object; 0 otherwise.
  int Size() const;
  bool HasMember(const wxString& key) const;
  bool HasMember(unsigned index) const { return IsArray() && index < items_.size(); }
  wxArrayString GetMemberNames() const;  // in member order
  // Members of an object by position (0..Size()-1, member order): an empty name and a null value
  // outside that range or for other types. Lets a caller index a large object once instead of
  // looking each member up by name (a lookup by name walks the members).
  wxString GetMemberNameAt(size_t index) const;
  const wxJSONValue& GetMemberAt(size_t index) const;
  // Appends a member without looking for one of the same name (a null value becomes an object
  // first); the caller makes sure the name is new. Builds a large object in linear time.
  wxJSONValue& AppendMember(const wxString& key, const wxJSONValue& value);

  // Member by name. Const: a null value when missing (or not an object). Non-const: creates the
  // member (turning a null value into an object).
  const wxJSONValue& operator[](const wxString& key) const;
  wxJSONValue& operator[](const wxString& key);
  const wxJSONValue& operator[](const char* key) const { return (*this)[wxString::FromUTF8(key)]; }
  wxJSONValue& operator[](const char* key) { return (*this)[wxString::FromUTF8(key)]; }
  // Element by index. Const: null when out of range. Non-const: grows the array (turning a null
  // value into an array) with null elements up to the index.
  const wxJSONValue& operator[](unsigned index) const;
  wxJSONValue& operator[](unsigned index);
  const wxJSONValue& operator[](int index) const;
  wxJSONValue& operator[](int index);
  const wxJSONValue& operator[](unsigned long index) const;
  wxJSONValue& operator[](unsigned long index);

  wxJSONValue ItemAt(const wxString& key) const { return (*this)[key]; }
  wxJSONValue ItemAt(unsigned index) const { return (*this)[index]; }

  // Appends to an array (a null value becomes an array first); returns the new element.
  wxJSONValue& Append(const wxJSONValue& value);
  bool Remove(const wxString& key);
  void Clear();  // back to null

  bool operator==(const wxJSONValue& other) const;
  bool operator!=(const wxJSONValue& other) const { return !(*this == other); }

 private:
  friend class wxJSONReader;
  friend class wxJSONWriter;
  friend struct JsonSaxBuilder;

  int FindKey(const wxString& key) const;
  static const wxJSONValue& Null();

  wxJSONType type_ = wxJSONTYPE_NULL;
  long long int_ = 0;
  unsigned long long uint_ = 0;
  double double_ = 0.0;
  bool bool_ = false;
  wxString string_;
  std::vector<wxString> keys_;      // object member names, parallel to items_
  std::vector<wxJSONValue> items_;  // array elements or object member values
};

enum {
  // Unformatted: one line without indentation; every member name is followed by " : " and its
  // value, members and array elements are separated by a comma alone ({"a" : 1,"b" : [1,2]}).
  wxJSONWRITER_NONE = 0,
};

class wxJSONWriter {
 public:
  explicit wxJSONWriter(int style = wxJSONWRITER_NONE) : style_(style) {}
  void Write(const wxJSONValue& value, wxString& out) const;
  void Write(const wxJSONValue& value, std::string& utf8) const;
  // The unformatted UTF-8 text of a value.
  static std::string ToUtf8(const wxJSONValue& value);

 private:
  int style_;
};

enum {
  wxJSONREADER_STRICT = 0,
  wxJSONREADER_ALLOW_COMMENTS = 1,
  // The tolerant reading of this program: strict JSON plus comments; nothing else is tolerated.
  wxJSONREADER_TOLERANT = wxJSONREADER_ALLOW_COMMENTS,
};

class wxJSONReader {
 public:
  explicit wxJSONReader(int flags = wxJSONREADER_TOLERANT, int maxErrors = 30);

  // Reads a whole document into *value (which may be null). Returns the number of errors:
  // 0 when the document was read whole; otherwise *value is left null.
  int Parse(const wxString& doc, wxJSONValue* value);
  int Parse(const std::string& utf8, wxJSONValue* value);
  int Parse(const char* utf8, wxJSONValue* value) { return Parse(std::string(utf8 ? utf8 : ""), value); }

  int GetErrorCount() const { return static_cast<int>(errors_.GetCount()); }
  int GetWarningCount() const { return 0; }
  const wxArrayString& GetErrors() const { return errors_; }
  const wxArrayString& GetWarnings() const { return warnings_; }

  // Documents nested deeper than this are refused (keeps recursion bounded).
  static constexpr int kMaxDepth = 512;

 private:
  int flags_;
  int maxErrors_;
  wxArrayString errors_;
  wxArrayString warnings_;
};
