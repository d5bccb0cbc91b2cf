// The program's XML reader against the toolkit's own loader on the same bytes: both refuse the
// same documents, and where both read one they make the same tree, node for node. Inputs stay
// small (the toolkit's loader is quadratic on long texts). Left out: documents in an encoding
// expat does not know itself (the toolkit decodes their undefined bytes through a table it never
// filled) and documents nested deeper than the program reads.
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/XmlParser.h"

namespace {

void Dump(const wxXmlNode* node, std::string& out) {
  for (; node; node = node->GetNext()) {
    out += std::to_string(node->GetType()) + "<" + std::string(node->GetName().utf8_str()) + ">[" +
           std::string(node->GetContent().utf8_str()) + "]";
    for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
      out += " " + std::string(a->GetName().utf8_str()) + "=" + std::string(a->GetValue().utf8_str());
    out += "{";
    Dump(node->GetChildren(), out);
    out += "}";
  }
}

int Depth(const wxXmlNode* node) {
  int deepest = 0;
  for (; node; node = node->GetNext()) {
    const int d = 1 + Depth(node->GetChildren());
    if (d > deepest) deepest = d;
  }
  return deepest;
}

bool NativeEncoding(const wxString& name) {
  const wxString n = name.Upper();
  return n.empty() || n == "UTF-8" || n == "UTF-16" || n == "ISO-8859-1" || n == "US-ASCII";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxXmlDocument theirs;
  const bool theirsOk = theirs.Load(stream, "ISO-8859-1", wxXMLDOC_KEEP_WHITESPACE_NODES) && theirs.GetRoot();
  if (theirsOk && !NativeEncoding(theirs.GetFileEncoding())) return 0;
  wxXmlDocument ours;
  const bool oursOk = BuildXmlDocument(bytes, ours);
  if (theirsOk && !oursOk) {
    if (Depth(theirs.GetDocumentNode()) > 1000) return 0;  // refused on purpose
    std::abort();
  }
  if (oursOk && !theirsOk) std::abort();
  if (!oursOk) return 0;
  std::string a, b;
  Dump(theirs.GetDocumentNode()->GetChildren(), a);
  Dump(ours.GetDocumentNode()->GetChildren(), b);
  if (a != b) std::abort();
  return 0;
}
