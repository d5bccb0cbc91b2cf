#include "core/XmlParser.h"

#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {

// Deepest level that is visited; everything at it is reported as a leaf.
constexpr int kLastLevel = 6;

// The in-memory encoding asked of the toolkit. Unicode builds decode to wxString whatever is
// given here (the document's own declaration rules); it matters only to 8-bit builds.
const wxString kEncoding = wxS("ISO-8859-1");

}  // namespace

bool myXmlParser::parse(wxString fileName) {
  if (!subscriber_) return false;
  // Checked first: the toolkit would log "can't open file" for a missing one, and a missing file
  // is an ordinary outcome that each owner reports in its own words.
  if (!wxFileName::FileExists(fileName)) return false;
  wxXmlDocument doc;
  // The result is not needed: a document that could not be parsed has no root.
  doc.Load(fileName, kEncoding, wxXMLDOC_NONE);
  return walkDocument(doc);
}

bool myXmlParser::parseBuffer(const std::string& bytes) {
  if (!subscriber_) return false;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxXmlDocument doc;
  doc.Load(stream, kEncoding, wxXMLDOC_NONE);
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
