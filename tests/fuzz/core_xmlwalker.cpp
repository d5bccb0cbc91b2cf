// Walks arbitrary bytes as an in-memory XML document (the way deciphered installation files are
// read) with a subscriber that touches everything it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "core/XmlParser.h"

namespace {

class Toucher : public XmlNotify {
 public:
  void foundNode(wxString& name, wxXmlNode* node) override { Touch(name, node); }
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override {
    total += content.To8BitData().length();
    Touch(name, node);
  }
  size_t total = 0;

 private:
  void Touch(wxString& name, wxXmlNode* node) {
    wxString value;
    if (node->GetAttribute("id", &value)) total += value.length();
    total += name.length() + node->GetNodeContent().length();
    if (node->GetParent()) total += node->GetParent()->GetName().length();
    name.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wxLogNull quiet;  // parse errors are the common case here
  Toucher toucher;
  myXmlParser parser(toucher);
  parser.parseBuffer(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
