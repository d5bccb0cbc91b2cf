#include "core/XmlParser.h"

#include <cerrno>

#include <climits>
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
    // A default handler that keeps nothing: internal entities are then reported to it instead of
    // being expanded (as the toolkit does), so no entity can blow a small file up.
    XML_SetDefaultHandler(parser, [](void*, const XML_Char*, int) {});
    XML_SetUnknownEncodingHandler(parser, &TreeBuilder::OnUnknownEncoding, nullptr);
  }
  ~TreeBuilder() { delete document_; }

  // The finished tree (the builder no longer owns it).
  wxXmlNode* Release() {
    FlushText();
    wxXmlNode* d = document_;
    document_ = nullptr;
    return d;
  }
  bool TooDeep() const { return tooDeep_; }

 private:
  struct Open {
    wxXmlNode* node;
    wxXmlNode* lastChild;
  };

  static TreeBuilder& Of(void* data) { return *static_cast<TreeBuilder*>(data); }
  static wxString Text(const char* s, size_t n) { return wxString::FromUTF8(s, n); }
  static wxString Text(const char* s) { return wxString::FromUTF8(s); }

  int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser_)); }

  void Append(wxXmlNode* node) {
    Open& top = open_.back();
    top.node->InsertChildAfter(node, top.lastChild);
    top.lastChild = node;
  }

  // The text node (or CDATA section) being filled gets its text.
  void FlushText() {
    if (textNode_ != nullptr) textNode_->SetContent(Text(text_.data(), text_.size()));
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
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, Text(name), wxString(), b.Line());
    wxXmlAttribute* last = nullptr;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      auto* attr = new wxXmlAttribute(Text(a[0]), Text(a[1]));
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
    b.Append(new wxXmlNode(wxXML_COMMENT_NODE, wxS("comment"), Text(text), b.Line()));
  }

  static void OnInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    TreeBuilder& b = Of(data);
    b.FlushText();
    b.Append(new wxXmlNode(wxXML_PI_NODE, Text(target), Text(text), b.Line()));
  }

  // An 8-bit encoding that expat does not know itself, through the toolkit's converter; bytes
  // the encoding does not define are errors.
  static int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    wxCSConv conv(Text(name));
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
  wxXmlDocument doc;
  if (!BuildXmlDocument(bytes, doc)) return false;
  DropWhiteOnlyText(doc.GetRoot());
  return walkDocument(doc);
}

bool BuildXmlDocument(const std::string& bytes, wxXmlDocument& doc) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  bool ok;
  wxXmlNode* tree;
  {
    TreeBuilder builder(parser);
    // One call for the whole text (the caller holds it in memory already); expat takes an int.
    ok = bytes.size() <= static_cast<size_t>(INT_MAX) &&
         XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
      // Reported like the toolkit reports its own parse errors.
      const char* why = builder.TooDeep() ? "elements nested too deeply" : XML_ErrorString(XML_GetErrorCode(parser));
      wxLogError(_("XML parsing error: '%s' at line %d"), wxString::FromUTF8(why ? why : "?"),
                 static_cast<int>(XML_GetCurrentLineNumber(parser)));
    }
    tree = ok ? builder.Release() : nullptr;
  }
  XML_ParserFree(parser);
  doc.SetDocumentNode(tree);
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
