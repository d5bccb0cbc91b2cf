// The complete record of one walk of the XML walker, for comparing the walk of the tree with the
// streamed walk: every callback with its name and content and what its node tells (type, name,
// attributes in order), what the walk logged, and at the end whether the document was read. A subscriber may change
// the strings it is given; the recorder does, so a walker that read them back would show.
#pragma once

#include <string>

#include <wx/xml/xml.h>

#include "core/XmlParser.h"
#include "tests/support/LogCapture.h"

namespace xmltrace {

class Recorder : public XmlNotify {
 public:
  void foundNode(wxString& name, wxXmlNode* node) override {
    Note("N ", name, nullptr, node);
    name = "clobbered";
  }
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override {
    Note("E ", name, &content, node);
    name = "clobbered";
    content = "clobbered";
  }
  std::string trace;

 private:
  static std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }
  void Note(const char* kind, const wxString& name, const wxString* content, const wxXmlNode* node) {
    trace += kind + Utf8(name);
    if (content != nullptr) trace += "=[" + Utf8(*content) + "]";
    trace += " {" + std::to_string(node->GetType()) + " " + Utf8(node->GetName());
    for (const wxXmlAttribute* a = node->GetAttributes(); a != nullptr; a = a->GetNext())
      trace += " " + Utf8(a->GetName()) + "=" + Utf8(a->GetValue());
    trace += "}\n";
  }
};

// The walk of `bytes` held in memory, tree or streamed.
inline std::string Walk(const std::string& bytes, bool streamed) {
  LogCapture log;
  Recorder recorder;
  myXmlParser parser(recorder);
  parser.SetStreaming(streamed);
  const bool read = parser.parseBuffer(bytes);
  std::string out = recorder.trace;
  for (const std::string& e : log.errors) out += "logged: " + e + "\n";
  return out + (read ? "read" : "refused");
}

}  // namespace xmltrace
