// The XML reader every file of the program goes through, before and after: the toolkit's own
// loader (wxXmlDocument::Load, what the walker used until it built the tree itself) against
// BuildXmlDocument, on the shapes of real files grown large:
//   - settings text: one element holding a long text of short lines (a damaged "config.xml");
//   - references: a long text full of "&amp;" (an oem value or a key text);
//   - language table: many short key elements ("lang.xml");
//   - installation values: groups of key elements with attributes, as installation files hold;
//   - attributes: one element with thousands of attributes.
// For each size the time of one load and, per doubling of the size, how much the time grew (2 is
// linear, 4 quadratic). The toolkit's loader is timed only while one load stays under 20 s.
// Floor: expat alone over the same bytes (no handlers: the parse every reader pays), with the
// ratio of ours to it; beside it the streamed walk (no tree, a subscriber that keeps nothing),
// the way the model loader reads, and its ratio to the floor.
//
// Measured on the development machine (RelWithDebInfo, 1 MB = 2^20 bytes), one load each:
//   shape               size    toolkit     ours
//   settings text       1 MB    5880 ms     10 ms   (toolkit x4.4 per doubling, 39 s at 2 MB)
//   references          1 MB   15088 ms     11 ms   (toolkit 78 s at 2 MB)
//   attributes          1 MB   12286 ms     46 ms   (toolkit 97 s at 2 MB)
//   language table      4 MB     165 ms    137 ms   (both linear)
//   installation values 16 MB    545 ms    502 ms   (both linear)
//   ours at 16 MB: settings text 213 ms, references 184 ms, attributes 2.1 s
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <expat.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include "core/XmlParser.h"

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

std::string SettingsText(size_t size) {
  std::string s = std::string(kHead) + "<config><oem><brand>";
  while (s.size() < size) s += "Alarm receiving centre, north building, second floor, desk 14\n";
  return s + "</brand></oem></config>\n";
}

std::string References(size_t size) {
  std::string s = std::string(kHead) + "<config><oem><brand>";
  while (s.size() < size) s += "Smith &amp; Sons ";
  return s + "</brand></oem></config>\n";
}

std::string LanguageTable(size_t size) {
  std::string s = std::string(kHead) + "<lang><app>\n";
  for (int i = 0; s.size() < size; ++i) {
    const std::string key = "MSG_TEXT_" + std::to_string(i);
    s += "    <" + key + ">Text of message " + std::to_string(i) + "</" + key + ">\n";
  }
  return s + "</app></lang>\n";
}

std::string InstallationValues(size_t size) {
  std::string s = std::string(kHead) + "<instalacio>\n<component id=\"0\" model=\"Alder4\" versio=\"230\">\n";
  for (int g = 0; s.size() < size; ++g) {
    s += "\t<grup id=\"G" + std::to_string(g) + "\">\n";
    for (int k = 0; k < 50; ++k)
      s += "\t\t<pKey id=\"" + std::to_string(g * 50 + k) + "\"><val>" + std::to_string(k * 37) + "</val></pKey>\n";
    s += "\t</grup>\n";
  }
  return s + "</component>\n</instalacio>\n";
}

std::string Attributes(size_t size) {
  std::string s = std::string(kHead) + "<m><a";
  for (int i = 0; s.size() < size; ++i) s += " x" + std::to_string(i) + "='v'";
  return s + "/></m>\n";
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double Toolkit(const std::string& doc) {
  auto t = std::chrono::steady_clock::now();
  wxMemoryInputStream stream(doc.data(), doc.size());
  wxXmlDocument xml;
  if (!xml.Load(stream, "ISO-8859-1", wxXMLDOC_KEEP_WHITESPACE_NODES)) std::printf("  (toolkit: not loaded)\n");
  return Ms(t);
}

double Ours(const std::string& doc) {
  auto t = std::chrono::steady_clock::now();
  wxXmlDocument xml;
  if (!BuildXmlDocument(doc, xml)) std::printf("  (ours: not loaded)\n");
  return Ms(t);
}

double ExpatAlone(const std::string& doc) {
  auto t = std::chrono::steady_clock::now();
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_OK)
    std::printf("  (expat: not parsed)\n");
  XML_ParserFree(parser);
  return Ms(t);
}

class KeepNothing : public XmlNotify {
 public:
  void foundNode(wxString&, wxXmlNode*) override {}
  void foundElement(wxString&, wxString&, wxXmlNode*) override {}
};

double Streamed(const std::string& doc) {
  auto t = std::chrono::steady_clock::now();
  KeepNothing nothing;
  myXmlParser parser(nothing);
  parser.SetStreaming(true);
  if (!parser.parseBuffer(doc)) std::printf("  (streamed: not read)\n");
  return Ms(t);
}

}  // namespace

int main() {
  wxInitializer init;
  wxLogNull quiet;
  struct Shape {
    const char* name;
    std::string (*make)(size_t);
  } shapes[] = {{"settings text", SettingsText},
                {"references", References},
                {"language table", LanguageTable},
                {"installation values", InstallationValues},
                {"attributes", Attributes}};
  std::printf("%-20s %8s %12s %8s %12s %8s %10s %8s %12s %8s\n", "shape", "size", "toolkit ms", "growth", "ours ms",
              "growth", "floor ms", "ratio", "streamed ms", "ratio");
  for (const Shape& shape : shapes) {
    double lastToolkit = 0, lastOurs = 0;
    bool toolkitTooSlow = false;
    for (size_t kb = 256; kb <= 16384; kb *= 2) {
      const std::string doc = shape.make(kb * 1024);
      double toolkit = -1;
      if (!toolkitTooSlow) {
        toolkit = Toolkit(doc);
        toolkitTooSlow = toolkit > 20000;
      }
      const double ours = Ours(doc);
      const double floor = ExpatAlone(doc);
      const double streamed = Streamed(doc);
      char sizeText[32], tk[32], tkGrowth[16], ourGrowth[16];
      std::snprintf(sizeText, sizeof sizeText, "%.2f MB", kb / 1024.0);
      std::snprintf(tk, sizeof tk, toolkit < 0 ? "-" : "%.1f", toolkit);
      std::snprintf(tkGrowth, sizeof tkGrowth, (toolkit < 0 || lastToolkit <= 0) ? "" : "x%.2f", toolkit / lastToolkit);
      std::snprintf(ourGrowth, sizeof ourGrowth, lastOurs <= 0 ? "" : "x%.2f", ours / lastOurs);
      std::printf("%-20s %8s %12s %8s %12.1f %8s %10.1f %8.2f %12.1f %8.2f\n", shape.name, sizeText, tk, tkGrowth, ours,
                  ourGrowth, floor, ours / floor, streamed, streamed / floor);
      std::fflush(stdout);
      lastToolkit = toolkit;
      lastOurs = ours;
    }
  }
  return 0;
}
