/*
 * Holds a JSON tree, writes it as one line of UTF-8 and builds it from text. A value has a type
 * tag and a slot per scalar type; an array or object keeps its children in items_, and an object
 * also keeps their names in keys_, where keys_[i] belongs to items_[i]. Lookups on a non-const
 * value create what they do not find, while const ones answer with a shared null. The reader lets
 * nlohmann's parser drive JsonSaxBuilder, which hangs each value under the innermost open
 * container, and hands the tree over only after the whole text was accepted.
 */
#include "platform/Json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------- value

wxJSONValue::wxJSONValue() = default;

wxJSONValue::wxJSONValue(wxJSONType type) : type_(type) {}

wxJSONValue::wxJSONValue(int value) : type_(wxJSONTYPE_INT), int_(value) {}

wxJSONValue::wxJSONValue(unsigned int value) : type_(wxJSONTYPE_INT), int_(value) {}

wxJSONValue::wxJSONValue(long value) : type_(wxJSONTYPE_INT), int_(value) {}

wxJSONValue::wxJSONValue(unsigned long value) : wxJSONValue(static_cast<unsigned long long>(value)) {}

wxJSONValue::wxJSONValue(long long value) : type_(wxJSONTYPE_INT), int_(value) {}

// Whatever fits the signed range is stored as INT, and UINT is left for larger numbers:
// 9223372036854775807 becomes INT, 9223372036854775808 becomes UINT. The comparison and AsLong
// count on this split.
wxJSONValue::wxJSONValue(unsigned long long value) {
  if (value <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
    type_ = wxJSONTYPE_INT;
    int_ = static_cast<long long>(value);
  } else {
    type_ = wxJSONTYPE_UINT;
    uint_ = value;
  }
}

wxJSONValue::wxJSONValue(double value) : type_(wxJSONTYPE_DOUBLE), double_(value) {}

wxJSONValue::wxJSONValue(bool value) : type_(wxJSONTYPE_BOOL), bool_(value) {}

wxJSONValue::wxJSONValue(const wxString& value) : type_(wxJSONTYPE_STRING), string_(value) {}

// A null pointer gives an empty string value, not a JSON null.
wxJSONValue::wxJSONValue(const char* value)
    : type_(wxJSONTYPE_STRING), string_(wxString::FromUTF8(value ? value : "")) {}

wxJSONValue::wxJSONValue(const wchar_t* value)
    : type_(wxJSONTYPE_STRING), string_(value ? value : L"") {}

// One constant serves the failed const lookups, so they can return a reference that stays valid
// after the call.
const wxJSONValue& wxJSONValue::Null() {
  static const wxJSONValue null;
  return null;
}

// 3000000000 is a long but not an int, so a caller that needs AsInt can test for the range here
// first.
bool wxJSONValue::IsInt() const {
  return type_ == wxJSONTYPE_INT && int_ >= std::numeric_limits<int>::min() &&
         int_ <= std::numeric_limits<int>::max();
}

bool wxJSONValue::IsLong() const { return type_ == wxJSONTYPE_INT; }

bool wxJSONValue::IsNumber() const {
  return type_ == wxJSONTYPE_INT || type_ == wxJSONTYPE_UINT || type_ == wxJSONTYPE_DOUBLE;
}

// Null, arrays and objects give an empty text, so test the type first where an empty string must
// be told from them.
wxString wxJSONValue::AsString() const {
  switch (type_) {
    case wxJSONTYPE_STRING:
      return string_;
    case wxJSONTYPE_INT:
      return wxString::FromUTF8(std::to_string(int_));
    case wxJSONTYPE_UINT:
      return wxString::FromUTF8(std::to_string(uint_));
    case wxJSONTYPE_DOUBLE:
      // nlohmann formats numbers without the locale (never a decimal comma).
      return wxString::FromUTF8(nlohmann::json(double_).dump());
    case wxJSONTYPE_BOOL:
      return bool_ ? wxString("true") : wxString("false");
    default:
      return wxString();
  }
}

long long wxJSONValue::AsLong() const {
  switch (type_) {
    case wxJSONTYPE_INT:
      return int_;
    case wxJSONTYPE_UINT:
      return 0;  // above the signed range
    case wxJSONTYPE_DOUBLE:
      // Casting a double that does not fit long long is undefined behaviour. The limits lie just
      // inside the real range of about 9.22e18, and values beyond them give 0; -2.7 is cut to -2.
      if (std::isfinite(double_) && double_ > -9.2e18 && double_ < 9.2e18) {
        return static_cast<long long>(double_);
      }
      return 0;
    case wxJSONTYPE_BOOL:
      return bool_ ? 1 : 0;
    default:
      return 0;
  }
}

// A number outside the int range gives 0 and is not clamped: 3000000000 gives 0, not the largest
// int.
int wxJSONValue::AsInt() const {
  long long v = AsLong();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    return 0;
  }
  return static_cast<int>(v);
}

// A bool gives 0.0 here, unlike AsLong, which gives 1 for true. Integers beyond 2^53 may be
// rounded.
double wxJSONValue::AsDouble() const {
  switch (type_) {
    case wxJSONTYPE_INT:
      return static_cast<double>(int_);
    case wxJSONTYPE_UINT:
      return static_cast<double>(uint_);
    case wxJSONTYPE_DOUBLE:
      return double_;
    default:
      return 0.0;
  }
}

// Negative numbers give 0. A double takes the way through AsLong and its limits, so 1e19 gives 0
// although it would fit the unsigned type.
unsigned long long wxJSONValue::AsULong() const {
  if (type_ == wxJSONTYPE_UINT) return uint_;
  long long v = AsLong();
  return v < 0 ? 0 : static_cast<unsigned long long>(v);
}

bool wxJSONValue::AsBool() const { return type_ == wxJSONTYPE_BOOL && bool_; }

int wxJSONValue::Size() const {
  if (type_ == wxJSONTYPE_ARRAY || type_ == wxJSONTYPE_OBJECT) {
    return static_cast<int>(items_.size());
  }
  return 0;
}

// Searches from the front and compares names exactly, so the cost grows with the number of members
// and the first of two equal names wins. The result also indexes items_.
int wxJSONValue::FindKey(const wxString& key) const {
  if (type_ != wxJSONTYPE_OBJECT) {
    return -1;
  }
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool wxJSONValue::HasMember(const wxString& key) const { return FindKey(key) >= 0; }

wxArrayString wxJSONValue::GetMemberNames() const {
  wxArrayString names;
  if (type_ == wxJSONTYPE_OBJECT) {
    for (const wxString& k : keys_) {
      names.Add(k);
    }
  }
  return names;
}

wxString wxJSONValue::GetMemberNameAt(size_t index) const {
  return type_ == wxJSONTYPE_OBJECT && index < keys_.size() ? keys_[index] : wxString();
}

const wxJSONValue& wxJSONValue::GetMemberAt(size_t index) const {
  return type_ == wxJSONTYPE_OBJECT && index < items_.size() ? items_[index] : Null();
}

// Adds without looking for the name, which saves the search; the caller must know that the name is
// new. With a duplicate, both members would be written but lookups would find the first. A value
// that is no object loses its contents.
wxJSONValue& wxJSONValue::AppendMember(const wxString& key, const wxJSONValue& value) {
  if (type_ != wxJSONTYPE_OBJECT) {
    Clear();
    type_ = wxJSONTYPE_OBJECT;
  }
  keys_.push_back(key);
  items_.push_back(value);
  return items_.back();
}

const wxJSONValue& wxJSONValue::operator[](const wxString& key) const {
  int i = FindKey(key);
  return i < 0 ? Null() : items_[static_cast<size_t>(i)];
}

// Reading through this overload changes the tree: a missing name is added as null, and a value of
// another type is emptied and made an object. Use HasMember or a const reference to look without
// adding. The returned reference may become invalid when another member is added.
wxJSONValue& wxJSONValue::operator[](const wxString& key) {
  if (type_ != wxJSONTYPE_OBJECT) {
    Clear();
    type_ = wxJSONTYPE_OBJECT;
  }
  int i = FindKey(key);
  if (i >= 0) {
    return items_[static_cast<size_t>(i)];
  }
  keys_.push_back(key);
  items_.emplace_back();
  return items_.back();
}

const wxJSONValue& wxJSONValue::operator[](unsigned long index) const {
  if (type_ != wxJSONTYPE_ARRAY || index >= items_.size()) {
    return Null();
  }
  return items_[index];
}

// Grows the array up to the index: index 5 on an empty array gives six null elements and returns
// the last.
wxJSONValue& wxJSONValue::operator[](unsigned long index) {
  if (type_ != wxJSONTYPE_ARRAY) {
    Clear();
    type_ = wxJSONTYPE_ARRAY;
  }
  if (index >= items_.size()) {
    items_.resize(index + 1);
  }
  return items_[index];
}

const wxJSONValue& wxJSONValue::operator[](unsigned index) const {
  return (*this)[static_cast<unsigned long>(index)];
}

wxJSONValue& wxJSONValue::operator[](unsigned index) { return (*this)[static_cast<unsigned long>(index)]; }

const wxJSONValue& wxJSONValue::operator[](int index) const {
  if (index < 0) {
    return Null();
  }
  return (*this)[static_cast<unsigned long>(index)];
}

wxJSONValue& wxJSONValue::operator[](int index) {
  // A negative index cannot name an element; treat it as the first one rather than growing
  // the array to an absurd size.
  return (*this)[static_cast<unsigned long>(index < 0 ? 0 : index)];
}

wxJSONValue& wxJSONValue::Append(const wxJSONValue& value) {
  if (type_ != wxJSONTYPE_ARRAY) {
    Clear();
    type_ = wxJSONTYPE_ARRAY;
  }
  items_.push_back(value);
  return items_.back();
}

// Name and item leave at the same position, which keeps the two lists in step and the order of the
// others unchanged. A value that is no object has no match and gives false.
bool wxJSONValue::Remove(const wxString& key) {
  int i = FindKey(key);
  if (i < 0) {
    return false;
  }
  keys_.erase(keys_.begin() + i);
  items_.erase(items_.begin() + i);
  return true;
}

// Resets every slot, not just the tag, so nothing of the old value shows after the subscripts or
// Append give it a new type.
void wxJSONValue::Clear() {
  type_ = wxJSONTYPE_NULL;
  int_ = 0;
  uint_ = 0;
  double_ = 0.0;
  bool_ = false;
  string_.clear();
  keys_.clear();
  items_.clear();
}

bool wxJSONValue::operator==(const wxJSONValue& other) const {
  // Numbers are compared by value across types, so integer 1 equals real 1.0. Two of the same
  // integer type are compared exactly, because as doubles 9007199254740993 and 9007199254740992
  // would come out equal.
  if (IsNumber() && other.IsNumber()) {
    if (type_ == other.type_ && type_ == wxJSONTYPE_INT) return int_ == other.int_;
    if (type_ == other.type_ && type_ == wxJSONTYPE_UINT) return uint_ == other.uint_;
    return AsDouble() == other.AsDouble();
  }
  // Stands before the type comparison, so two values that both report null are equal whatever
  // their tags.
  if (IsNull() && other.IsNull()) {
    return true;
  }
  if (type_ != other.type_) {
    return false;
  }
  switch (type_) {
    case wxJSONTYPE_STRING:
      return string_ == other.string_;
    case wxJSONTYPE_BOOL:
      return bool_ == other.bool_;
    case wxJSONTYPE_ARRAY:
      return items_ == other.items_;
    case wxJSONTYPE_OBJECT:
      // The order of members does not count: {"a":1,"b":2} equals {"b":2,"a":1}. Arrays above are
      // compared element by element in order.
      if (items_.size() != other.items_.size()) return false;
      for (size_t i = 0; i < keys_.size(); ++i) {
        int j = other.FindKey(keys_[i]);
        if (j < 0 || !(items_[i] == other.items_[static_cast<size_t>(j)])) return false;
      }
      return true;
    default:
      return true;
  }
}

// ---------------------------------------------------------------- writer

namespace {

// The length is passed along so that a zero character inside the text does not cut it short.
std::string Utf8(const wxString& s) {
  wxScopedCharBuffer b = s.utf8_str();
  return std::string(b.data(), b.length());
}

// A string as a JSON string literal: quotes, backslashes and control characters escaped,
// everything else as its UTF-8 bytes (invalid sequences replaced rather than thrown on).
void AppendQuoted(const wxString& s, std::string& out) {
  out += nlohmann::json(Utf8(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The unformatted text: no line breaks and no indentation, every member name followed by " : "
// and its value, members and elements separated by a comma alone, members in member order.
// Recursive: values come from our own code or from the reader, whose depth is bounded.
void AppendUnformatted(const wxJSONValue& v, std::string& out) {
  switch (v.GetType()) {
    case wxJSONTYPE_INT:
      out += std::to_string(v.AsLong());
      return;
    case wxJSONTYPE_UINT:
      out += std::to_string(v.AsULong());
      return;
    case wxJSONTYPE_DOUBLE:
      // nlohmann writes reals without the locale, exactly enough to read back the same value.
      out += nlohmann::json(v.AsDouble()).dump();
      return;
    case wxJSONTYPE_STRING:
      AppendQuoted(v.AsString(), out);
      return;
    case wxJSONTYPE_BOOL:
      out += v.AsBool() ? "true" : "false";
      return;
    case wxJSONTYPE_ARRAY:
      out += '[';
      for (int i = 0; i < v.Size(); ++i) {
        if (i > 0) out += ',';
        AppendUnformatted(v[i], out);
      }
      out += ']';
      return;
    case wxJSONTYPE_OBJECT:
      // Members by position: a lookup by name per member would make large objects quadratic.
      out += '{';
      for (size_t i = 0; i < static_cast<size_t>(v.Size()); ++i) {
        if (i > 0) out += ',';
        AppendQuoted(v.GetMemberNameAt(i), out);
        out += " : ";
        AppendUnformatted(v.GetMemberAt(i), out);
      }
      out += '}';
      return;
    // A tag not handled above is also written as null, so the output keeps a value in that place.
    default:
      out += "null";
      return;
  }
}
}  // namespace

std::string wxJSONWriter::ToUtf8(const wxJSONValue& value) {
  std::string out;
  AppendUnformatted(value, out);
  return out;
}

void wxJSONWriter::Write(const wxJSONValue& value, std::string& utf8) const {
  (void)style_;  // only the unformatted form exists
  utf8 = ToUtf8(value);
}

void wxJSONWriter::Write(const wxJSONValue& value, wxString& out) const {
  std::string utf8;
  Write(value, utf8);
  out = wxString::FromUTF8(utf8.data(), utf8.size());
}

// ---------------------------------------------------------------- reader

// Builds our value tree straight from nlohmann's SAX events: no intermediate tree, and the
// nesting depth is checked as it grows.
struct JsonSaxBuilder {
  using json = nlohmann::json;

  wxJSONValue root;
  // These pointers lead into the items_ of the enclosing containers. They stay valid because only
  // the innermost open container grows, and an outer one gets its next item after the inner one
  // was closed and popped.
  std::vector<wxJSONValue*> stack;  // open arrays and objects
  // Set by key() just before the member's value arrives. Place uses it up before a nested object
  // can overwrite it with its own names.
  wxString pendingKey;
  bool haveRoot = false;
  wxString error;

  // Stores one value where the parser stands: as the root when nothing is open, else in the
  // innermost container. The returned address is that of the stored value, which Open needs for
  // its stack.
  wxJSONValue* Place(wxJSONValue&& v) {
    if (stack.empty()) {
      root = std::move(v);
      haveRoot = true;
      return &root;
    }
    wxJSONValue* parent = stack.back();
    if (parent->type_ == wxJSONTYPE_OBJECT) {
      // A repeated member name keeps the later value.
      int i = parent->FindKey(pendingKey);
      if (i >= 0) {
        parent->items_[static_cast<size_t>(i)] = std::move(v);
        return &parent->items_[static_cast<size_t>(i)];
      }
      parent->keys_.push_back(pendingKey);
    }
    // Reached for array elements and for new member names; for the latter the name was pushed just
    // before, so both lists grow together.
    parent->items_.push_back(std::move(v));
    return &parent->items_.back();
  }

  // The depth is tested before anything is stored, and false makes the parser stop. Place must run
  // before the push, because it takes the top of the stack as the parent of the new container.
  bool Open(wxJSONType type) {
    if (static_cast<int>(stack.size()) >= wxJSONReader::kMaxDepth) {
      error = "the document is nested too deeply";
      return false;
    }
    stack.push_back(Place(wxJSONValue(type)));
    return true;
  }

  bool null() {
    Place(wxJSONValue());
    return true;
  }
  bool boolean(bool v) {
    Place(wxJSONValue(v));
    return true;
  }
  // nlohmann reports negative integers here and the others through number_unsigned, where the
  // constructor turns those in the signed range into INT. So 5 and -5 end up with the same type.
  bool number_integer(json::number_integer_t v) {
    Place(wxJSONValue(static_cast<long long>(v)));
    return true;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Place(wxJSONValue(static_cast<unsigned long long>(v)));
    return true;
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    Place(wxJSONValue(static_cast<double>(v)));
    return true;
  }
  bool string(json::string_t& v) {
    Place(wxJSONValue(wxString::FromUTF8(v.data(), v.size())));
    return true;
  }
  // nlohmann's SAX interface demands this handler, though JSON text has no binary values.
  bool binary(json::binary_t&) {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return Open(wxJSONTYPE_OBJECT); }
  bool key(json::string_t& k) {
    pendingKey = wxString::FromUTF8(k.data(), k.size());
    return true;
  }
  // The closed container already sits in its parent, so only the pointer to it is dropped.
  bool end_object() {
    stack.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(wxJSONTYPE_ARRAY); }
  bool end_array() {
    stack.pop_back();
    return true;
  }
  // Keeps the parser's message for Parse to record; false ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error = wxString::FromUTF8(ex.what());
    return false;
  }
};

wxJSONReader::wxJSONReader(int flags, int maxErrors) : flags_(flags), maxErrors_(maxErrors) {}

int wxJSONReader::Parse(const wxString& doc, wxJSONValue* value) { return Parse(Utf8(doc), value); }

// Returns 0 on success, else the number of errors. `value` may be null when only the check
// matters. The lists are emptied first, so one reader can serve several documents.
int wxJSONReader::Parse(const std::string& utf8, wxJSONValue* value) {
  errors_.Clear();
  warnings_.Clear();
  JsonSaxBuilder builder;
  bool ok = false;
  try {
    // Strict mode also refuses text after the first complete value, such as {} followed by a
    // letter.
    ok = nlohmann::json::sax_parse(utf8, &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true,
                                   /*ignore_comments=*/(flags_ & wxJSONREADER_ALLOW_COMMENTS) != 0);
  } catch (const std::exception& ex) {  // the parser reports through the builder; be safe anyway
    builder.error = wxString::FromUTF8(ex.what());
    ok = false;
  }
  // The target is touched only once a root exists and no container is left open, and it then takes
  // the tree by move.
  if (ok && builder.haveRoot && builder.stack.empty()) {
    if (value) *value = std::move(builder.root);
    return 0;
  }
  if (builder.error.empty()) builder.error = "the document could not be read";
  // The list was emptied at the start, so the error is recorded even with a maximum of 0, and a
  // failed parse does not look like a success.
  if (maxErrors_ > 0 || errors_.IsEmpty()) errors_.Add(builder.error);
  // On failure the target becomes null, so the caller sees neither its former contents nor half a
  // document.
  if (value) value->Clear();
  return GetErrorCount();
}
