#include "core/XmlParser.h"

#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {

// Deepest level that is visited; everything at it is reported as a leaf.
constexpr int kLastLevel = 6;

// The in-memory encoding asked of the toolkit. Unicode builds decode to wxString whatever is
// given here (the document's own declaration rules); it matters only to 8-bit builds.
const wxString kEncoding = wxS("ISO-8859-1");

// The toolkit builds and frees its element tree recursively, one stack frame per level, so a
// document nested a few hundred thousand levels deep (a couple of megabytes of "<a>") overflows
// the stack. No file of ours comes near this depth (the walk stops at level 6 anyway); deeper
// documents are refused before the toolkit sees them.
constexpr int kMaxNesting = 1000;

// Finds where the element nesting of a document first exceeds kMaxNesting; returns its line
// (1-based), or 0 when it never does. A light scan, not a parser: it skips comments, CDATA
// sections, processing instructions and declarations, and quoted attribute values, which is
// where '<' may stand without opening an element. Internal entities cannot add nesting: the
// toolkit does not expand them.
int LineOfExcessNesting(const std::string& text) {
  const size_t n = text.size();
  int depth = 0, line = 1;
  auto skipTo = [&](size_t from, const char* end) {
    size_t at = text.find(end, from);
    size_t stop = at == std::string::npos ? n : at + std::char_traits<char>::length(end);
    for (size_t k = from; k < stop; ++k)
      if (text[k] == '\n') ++line;
    return stop;
  };
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\n') ++line;
    if (c != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      i = skipTo(i + 4, "-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = skipTo(i + 9, "]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      i = skipTo(i + 2, "?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      // a declaration; one with an internal subset ends at "]>" (stopping early only counts more)
      size_t close = text.find('>', i);
      size_t open = text.find('[', i);
      i = skipTo(i + 2, (open != std::string::npos && open < close) ? "]" : ">");
    } else if (text.compare(i, 2, "</") == 0) {
      --depth;
      i = skipTo(i + 2, ">");
    } else {
      // a start tag: to its '>' outside quotes; "/>" closes it at once
      char quote = 0;
      size_t k = i + 1;
      for (; k < n; ++k) {
        char t = text[k];
        if (t == '\n') ++line;
        if (quote) {
          if (t == quote) quote = 0;
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '>') {
          break;
        }
      }
      if (k >= n || text[k - 1] != '/') {
        if (++depth > kMaxNesting) return line;
      }
      i = k + 1;
    }
  }
  return 0;
}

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

bool myXmlParser::parse(wxString fileName) {
  if (!subscriber_) return false;
  // Checked first: the toolkit would log "can't open file" for a missing one, and a missing file
  // is an ordinary outcome that each owner reports in its own words.
  if (!wxFileName::FileExists(fileName)) return false;
  // Read whole (the document is parsed into memory anyway), then walked as a buffer.
  wxFFile file(fileName, "rb");
  std::string bytes;
  if (!file.IsOpened()) return false;
  wxFileOffset length = file.Length();
  if (length < 0) return false;
  bytes.resize(static_cast<size_t>(length));
  if (length > 0 && file.Read(&bytes[0], bytes.size()) != bytes.size()) return false;
  return parseBuffer(bytes);
}

bool myXmlParser::parseBuffer(const std::string& bytes) {
  if (!subscriber_) return false;
  if (int line = LineOfExcessNesting(bytes)) {
    // Reported like the toolkit's own parse errors.
    wxLogError(_("XML parsing error: '%s' at line %d"), "elements nested too deeply", line);
    return false;
  }
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxXmlDocument doc;
  // The result is not needed: a document that could not be parsed has no root.
  doc.Load(stream, kEncoding, wxXMLDOC_KEEP_WHITESPACE_NODES);
  if (doc.IsOk() && doc.GetRoot()) DropWhiteOnlyText(doc.GetRoot());
  return walkDocument(doc);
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
