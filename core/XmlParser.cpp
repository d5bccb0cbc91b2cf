#include "core/XmlParser.h"

#include <cerrno>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <expat.h>

#include <wx/strconv.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "core/AtomicFile.h"

namespace {

// Deepest level that is visited; everything at it is reported as a leaf.
constexpr int kLastLevel = 6;

// The toolkit frees its element tree recursively, one stack frame per level, so a document
// nested a few hundred thousand levels deep (a couple of megabytes of "<a>") would overflow the
// stack. No file of ours comes near this depth (the walk stops at level 6 anyway); deeper
// documents are refused while they are read.
constexpr int kMaxNesting = 1000;

wxString Utf8(const char* s, size_t n) { return wxString::FromUTF8(s, n); }
wxString Utf8(const char* s) { return wxString::FromUTF8(s); }

// An 8-bit encoding that expat does not know itself, through the toolkit's converter; bytes
// the encoding does not define are errors.
int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  wxCSConv conv(Utf8(name));
  if (!conv.IsOk()) return XML_STATUS_ERROR;
  for (int i = 0; i < 256; ++i) {
    char in[2] = {static_cast<char>(i), 0};
    wchar_t out[4] = {0};
    info->map[i] = (i == 0) ? 0 : (conv.ToWChar(out, 4, in, 1) == 1 ? static_cast<int>(out[0]) : -1);
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// What every reading of a document sets up the same way, so that the tree and the streamed walk
// accept the same documents and see the same texts. A default handler that keeps nothing:
// internal entities are then reported to it instead of being expanded (as the toolkit does), so
// no entity can blow a small file up.
void SetSharedHandlers(XML_Parser parser) {
  XML_SetDefaultHandler(parser, [](void*, const XML_Char*, int) {});
  XML_SetUnknownEncodingHandler(parser, &OnUnknownEncoding, nullptr);
}

class Expat {
 public:
  Expat() : parser_(XML_ParserCreate(nullptr)) {}
  ~Expat() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  Expat(const Expat&) = delete;
  Expat& operator=(const Expat&) = delete;
  XML_Parser get() const { return parser_; }

  // Reads the whole text in one call (the caller holds it in memory already; expat takes an
  // int). A failure is reported like the toolkit reports its own parse errors; `tooDeep` is the
  // reader's verdict when it stopped the parser itself.
  bool Run(const std::string& bytes, const bool& tooDeep) {
    if (parser_ == nullptr) return false;
    const bool ok = bytes.size() <= static_cast<size_t>(INT_MAX) &&
                    XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
      const char* why = tooDeep ? "elements nested too deeply" : XML_ErrorString(XML_GetErrorCode(parser_));
      wxLogError(_("XML parsing error: '%s' at line %d"), wxString::FromUTF8(why ? why : "?"),
                 static_cast<int>(XML_GetCurrentLineNumber(parser_)));
    }
    return ok;
  }

 private:
  XML_Parser parser_;
};

// Builds the toolkit's element tree from expat's callbacks, node for node as the toolkit's own
// loader does (element, "text", "cdata" and "comment" nodes, processing instructions named by
// their target, internal entities left unexpanded, attributes in document order), but in linear
// time: the toolkit appends every piece of character data (expat hands over each line, each
// reference and each 16 KiB read separately) to the node's whole text so far, and every
// attribute to the end of the element's list by walking it, which made long texts and long
// attribute lists quadratic (a 1 MB text of short lines took seconds). Here text is gathered in
// one buffer and given to its node once, and attributes are chained as they come.
class TreeBuilder {
 public:
  explicit TreeBuilder(XML_Parser parser) : parser_(parser) {
    document_ = new wxXmlNode(wxXML_DOCUMENT_NODE, wxString());
    open_.push_back({document_, nullptr});
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &TreeBuilder::OnStart, &TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser, &TreeBuilder::OnText);
    XML_SetCdataSectionHandler(parser, &TreeBuilder::OnCdataStart, &TreeBuilder::OnCdataEnd);
    XML_SetCommentHandler(parser, &TreeBuilder::OnComment);
    XML_SetProcessingInstructionHandler(parser, &TreeBuilder::OnInstruction);
    SetSharedHandlers(parser);
  }
  ~TreeBuilder() { delete document_; }

  // The finished tree (the builder no longer owns it).
  wxXmlNode* Release() {
    FlushText();
    wxXmlNode* d = document_;
    document_ = nullptr;
    return d;
  }
  const bool& TooDeep() const { return tooDeep_; }

 private:
  struct Open {
    wxXmlNode* node;
    wxXmlNode* lastChild;
  };

  static TreeBuilder& Of(void* data) { return *static_cast<TreeBuilder*>(data); }
  int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser_)); }

  void Append(wxXmlNode* node) {
    Open& top = open_.back();
    top.node->InsertChildAfter(node, top.lastChild);
    top.lastChild = node;
  }

  // The text node (or CDATA section) being filled gets its text.
  void FlushText() {
    if (textNode_ != nullptr) textNode_->SetContent(Utf8(text_.data(), text_.size()));
    textNode_ = nullptr;
    text_.clear();
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    if (static_cast<int>(b.open_.size()) > kMaxNesting) {
      b.tooDeep_ = true;
      XML_StopParser(b.parser_, XML_FALSE);
      return;
    }
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, Utf8(name), wxString(), b.Line());
    wxXmlAttribute* last = nullptr;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      auto* attr = new wxXmlAttribute(Utf8(a[0]), Utf8(a[1]));
      if (last)
        last->SetNext(attr);
      else
        node->SetAttributes(attr);
      last = attr;
    }
    b.Append(node);
    b.open_.push_back({node, nullptr});
  }

  static void OnEnd(void* data, const XML_Char*) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    if (b.open_.size() > 1) b.open_.pop_back();
  }

  static void OnText(void* data, const XML_Char* s, int len) {
    TreeBuilder& b = Of(data);
    if (b.textNode_ == nullptr) {
      b.textNode_ = new wxXmlNode(wxXML_TEXT_NODE, wxS("text"), wxString(), b.Line());
      b.Append(b.textNode_);
    }
    b.text_.append(s, static_cast<size_t>(len));
  }

  static void OnCdataStart(void* data) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    b.textNode_ = new wxXmlNode(wxXML_CDATA_SECTION_NODE, wxS("cdata"), wxString(), b.Line());
    b.Append(b.textNode_);
  }

  static void OnCdataEnd(void* data) { Of(data).FlushText(); }

  static void OnComment(void* data, const XML_Char* text) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    b.Append(new wxXmlNode(wxXML_COMMENT_NODE, wxS("comment"), Utf8(text), b.Line()));
  }

  static void OnInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    b.Append(new wxXmlNode(wxXML_PI_NODE, Utf8(target), Utf8(text), b.Line()));
  }

  XML_Parser parser_;
  wxXmlNode* document_;
  std::vector<Open> open_;
  wxXmlNode* textNode_ = nullptr;
  std::string text_;
  bool tooDeep_ = false;
};

// Removes the text nodes that hold only white space (the indentation between elements), so that
// it never counts as a child. The toolkit can drop them itself while parsing, but it judges each
// piece of character data alone: the blanks in front of an entity or character reference
// ("  &amp; x") come as a piece of their own and would be lost from the text. Loading with every
// text kept and pruning whole nodes afterwards keeps such texts intact.
void DropWhiteOnlyText(wxXmlNode* root) {
  std::vector<wxXmlNode*> pending{root};
  while (!pending.empty()) {
    wxXmlNode* node = pending.back();
    pending.pop_back();
    // Unlinked in place: the toolkit's RemoveChild searches from the first child, which made an
    // element of thousands of children (an installation's component) cost quadratic time.
    wxXmlNode* prev = nullptr;
    for (wxXmlNode* child = node->GetChildren(); child;) {
      wxXmlNode* next = child->GetNext();
      if (child->GetType() == wxXML_TEXT_NODE &&
          child->GetContent().find_first_not_of(wxS(" \t\r\n")) == wxString::npos) {
        if (prev)
          prev->SetNext(next);
        else
          node->SetChildren(next);
        child->SetNext(nullptr);
        child->SetParent(nullptr);
        delete child;
      } else {
        if (child->GetChildren()) pending.push_back(child);
        prev = child;
      }
      child = next;
    }
  }
}

// The first pass of a streamed walk: expat alone, with the shared handlers and the same nesting
// bound as the tree, so that a document that would not be read reports nothing at all.
//
// It also sets a handler for every kind of content the tree takes (doing nothing), so that its
// error names the line the tree's error names. Without them expat gives such content to the
// default handler instead, which, in a document it converts (any encoding but UTF-8), moves the
// error's position past a line end that closes the input: "<r>" and a CR at the end of an
// ISO-8859-1 document failed on line 1 read into the tree and on line 2 here.
class NestingCheck {
 public:
  explicit NestingCheck(XML_Parser parser) : parser_(parser) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &NestingCheck::OnStart, &NestingCheck::OnEnd);
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    XML_SetCdataSectionHandler(parser, [](void*) {}, [](void*) {});
    XML_SetCommentHandler(parser, [](void*, const XML_Char*) {});
    XML_SetProcessingInstructionHandler(parser, [](void*, const XML_Char*, const XML_Char*) {});
    SetSharedHandlers(parser);
  }
  const bool& TooDeep() const { return tooDeep_; }

 private:
  static void OnStart(void* data, const XML_Char*, const XML_Char**) {
    NestingCheck& c = *static_cast<NestingCheck*>(data);
    if (c.open_ >= kMaxNesting) {
      c.tooDeep_ = true;
      XML_StopParser(c.parser_, XML_FALSE);
      return;
    }
    ++c.open_;
  }
  static void OnEnd(void* data, const XML_Char*) { --static_cast<NestingCheck*>(data)->open_; }

  XML_Parser parser_;
  int open_ = 0;
  bool tooDeep_ = false;
};

// The walk of the tree, made from expat's events as they come instead of from a tree: the same
// callbacks in the same order. Whether an element is a node or a leaf is known only at its first
// child that the tree would keep (white-space-only text is dropped there), and a leaf's content is
// its first text or CDATA child, so each open element waits in a state until its children tell.
// Only one element can be waiting at a time (the innermost one, or a leaf whose children are being
// skipped), so one node holding its name and attributes is enough.
class StreamWalker {
 public:
  StreamWalker(XML_Parser parser, XmlNotify& subscriber)
      : subscriber_(subscriber), element_(wxXML_ELEMENT_NODE, wxString()), other_(wxXML_TEXT_NODE, wxString()) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &StreamWalker::OnStart, &StreamWalker::OnEnd);
    XML_SetCharacterDataHandler(parser, &StreamWalker::OnText);
    XML_SetCdataSectionHandler(parser, &StreamWalker::OnCdataStart, &StreamWalker::OnCdataEnd);
    XML_SetCommentHandler(parser, &StreamWalker::OnComment);
    XML_SetProcessingInstructionHandler(parser, &StreamWalker::OnInstruction);
    SetSharedHandlers(parser);
  }
  // The attributes belong to the pool, not to the node.
  ~StreamWalker() { element_.SetAttributes(nullptr); }
  StreamWalker(const StreamWalker&) = delete;
  StreamWalker& operator=(const StreamWalker&) = delete;

 private:
  enum class Open : unsigned char {
    Walked,   // the root, or a node: its children are reported
    Pending,  // its first kept child decides between node and leaf
    Seeking,  // a leaf waiting for its first text or CDATA child, its content
    Quiet,    // a leaf already reported, or anything inside a leaf
  };
  enum class Child { Element, Text, Cdata, Comment, Instruction };

  static StreamWalker& Of(void* data) { return *static_cast<StreamWalker*>(data); }

  // A child of the innermost open element arrives: a waiting parent learns what it is. Returns
  // the parent's state after that.
  Open Arrive(Child kind, const char* name) {
    Open& parent = open_.back();
    if (parent == Open::Pending) {
      // The toolkit names a text child "text"; an element or an instruction may carry that name
      // too, and then counts as text just the same.
      const bool textFirst = kind == Child::Text ||
                             ((kind == Child::Element || kind == Child::Instruction) && std::strcmp(name, "text") == 0);
      if (textFirst) {
        parent = Open::Seeking;
      } else {
        parent = Open::Walked;
        name_ = element_.GetName();
        subscriber_.foundNode(name_, &element_);
      }
    }
    return parent;
  }

  // The waiting leaf (the innermost open element) is reported with its content.
  void ReportLeaf(const char* text, size_t length) {
    open_.back() = Open::Quiet;
    name_ = element_.GetName();
    content_ = Utf8(text, length);
    subscriber_.foundElement(name_, content_, &element_);
  }

  // A text, CDATA, comment or instruction child of a node: a leaf of its own, with no content.
  void ReportOther(wxXmlNodeType type, const wxString& name) {
    other_.SetType(type);
    other_.SetName(name);
    name_ = name;
    content_.clear();
    subscriber_.foundElement(name_, content_, &other_);
  }

  static bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

  // Character data ends at the next event of any other kind; text of white space only is no child.
  void FlushText() {
    if (text_.empty()) return;
    if (!Blank(text_)) {
      const Open parent = Arrive(Child::Text, nullptr);
      if (parent == Open::Walked)
        ReportOther(wxXML_TEXT_NODE, wxS("text"));
      else if (parent == Open::Seeking)
        ReportLeaf(text_.data(), text_.size());
    }
    text_.clear();
  }

  void Fill(const XML_Char* name, const XML_Char** atts) {
    element_.SetName(Utf8(name));
    size_t n = 0;
    wxXmlAttribute* previous = nullptr;
    for (const XML_Char** a = atts; *a != nullptr; a += 2, ++n) {
      if (n == attributes_.size()) attributes_.push_back(std::make_unique<wxXmlAttribute>());
      wxXmlAttribute* attr = attributes_[n].get();
      attr->SetName(Utf8(a[0]));
      attr->SetValue(Utf8(a[1]));
      attr->SetNext(nullptr);
      if (previous != nullptr) previous->SetNext(attr);
      previous = attr;
    }
    element_.SetAttributes(n > 0 ? attributes_[0].get() : nullptr);
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    StreamWalker& w = Of(data);
    w.FlushText();
    if (w.open_.empty()) {  // the root: never reported, its children are level 1
      w.open_.push_back(Open::Walked);
      return;
    }
    const int level = static_cast<int>(w.open_.size());
    if (w.Arrive(Child::Element, name) == Open::Walked) {
      w.Fill(name, atts);
      w.open_.push_back(level < kLastLevel ? Open::Pending : Open::Seeking);
    } else {
      w.open_.push_back(Open::Quiet);
    }
  }

  static void OnEnd(void* data, const XML_Char*) {
    StreamWalker& w = Of(data);
    w.FlushText();
    const Open state = w.open_.back();
    if (state == Open::Pending || state == Open::Seeking) w.ReportLeaf("", 0);
    w.open_.pop_back();
  }

  static void OnText(void* data, const XML_Char* s, int len) {
    StreamWalker& w = Of(data);
    // Nothing inside a reported leaf matters, nor a CDATA section that no leaf waits for.
    const bool wanted = w.inCdata_ ? w.cdataIsContent_ : !w.open_.empty() && w.open_.back() != Open::Quiet;
    if (wanted) w.text_.append(s, static_cast<size_t>(len));
  }

  static void OnCdataStart(void* data) {
    StreamWalker& w = Of(data);
    w.FlushText();
    const Open parent = w.Arrive(Child::Cdata, nullptr);
    if (parent == Open::Walked) w.ReportOther(wxXML_CDATA_SECTION_NODE, wxS("cdata"));
    w.inCdata_ = true;
    w.cdataIsContent_ = parent == Open::Seeking;
  }

  static void OnCdataEnd(void* data) {
    StreamWalker& w = Of(data);
    if (w.cdataIsContent_) w.ReportLeaf(w.text_.data(), w.text_.size());
    w.inCdata_ = false;
    w.cdataIsContent_ = false;
    w.text_.clear();
  }

  static void OnComment(void* data, const XML_Char*) {
    StreamWalker& w = Of(data);
    w.FlushText();
    if (w.open_.empty()) return;  // beside the root
    if (w.Arrive(Child::Comment, nullptr) == Open::Walked) w.ReportOther(wxXML_COMMENT_NODE, wxS("comment"));
  }

  static void OnInstruction(void* data, const XML_Char* target, const XML_Char*) {
    StreamWalker& w = Of(data);
    w.FlushText();
    if (w.open_.empty()) return;
    if (w.Arrive(Child::Instruction, target) == Open::Walked) w.ReportOther(wxXML_PI_NODE, Utf8(target));
  }

  XmlNotify& subscriber_;
  std::vector<Open> open_;  // the root first
  std::string text_;        // character data (or a wanted CDATA section) so far
  bool inCdata_ = false;
  bool cdataIsContent_ = false;
  wxXmlNode element_;  // the waiting element: name and attributes only
  wxXmlNode other_;    // a text, CDATA, comment or instruction leaf
  std::vector<std::unique_ptr<wxXmlAttribute>> attributes_;
  wxString name_, content_;  // the strings the subscriber gets
};

}  // namespace

bool myXmlParser::parse(wxString fileName, size_t maxBytes) {
  tooLarge_ = false;
  if (!subscriber_) return false;
  // Checked first: the toolkit would log "can't open file" for a missing one, and a missing file
  // is an ordinary outcome that each owner reports in its own words.
  if (!wxFileName::FileExists(fileName)) return false;
  // Read whole (the document is parsed into memory anyway), then walked as a buffer.
  std::string bytes, why;
  if (!atomicfile::ReadWholeFile(std::string(fileName.fn_str()), bytes, &why, maxBytes)) {
    if (errno == EFBIG) {
      tooLarge_ = true;
      wxLogError(_("The file was not read: %s"), wxString(why.c_str(), wxConvFile));
    }
    return false;
  }
  return parseBuffer(bytes);
}

bool myXmlParser::parseBuffer(const std::string& bytes) {
  if (!subscriber_) return false;
  if (streaming_) {
    // First learn whether the document is read at all: a bad one reports nothing.
    {
      Expat check;
      NestingCheck nesting(check.get());
      if (!check.Run(bytes, nesting.TooDeep())) return false;
    }
    Expat read;
    StreamWalker walker(read.get(), *subscriber_);
    const bool neverTooDeep = false;
    return read.Run(bytes, neverTooDeep);
  }
  wxXmlDocument doc;
  if (!BuildXmlDocument(bytes, doc)) return false;
  DropWhiteOnlyText(doc.GetRoot());
  return walkDocument(doc);
}

bool BuildXmlDocument(const std::string& bytes, wxXmlDocument& doc) {
  Expat expat;
  if (expat.get() == nullptr) return false;
  TreeBuilder builder(expat.get());
  const bool ok = expat.Run(bytes, builder.TooDeep());
  doc.SetDocumentNode(ok ? builder.Release() : nullptr);
  return ok && doc.GetRoot() != nullptr;
}

bool myXmlParser::walkDocument(wxXmlDocument& doc) {
  wxXmlNode* root = doc.IsOk() ? doc.GetRoot() : nullptr;
  if (!root) return false;
  wxString name, content;
  walk(root->GetChildren(), 1, name, content);
  return true;  // the document is freed with `doc`
}

void myXmlParser::walk(wxXmlNode* first, int level, wxString& name, wxString& content) {
  for (wxXmlNode* node = first; node; node = node->GetNext()) {
    wxXmlNode* child = node->GetChildren();
    name = node->GetName();
    if (level < kLastLevel && child && child->GetName() != wxS("text")) {
      subscriber_->foundNode(name, node);
      walk(node->GetChildren(), level + 1, name, content);
    } else {
      content = node->GetNodeContent();
      subscriber_->foundElement(name, content, node);
    }
  }
}
