// The document tree the walker reads: node for node the tree the toolkit's own loader makes, in
// time linear in the size of the file, and files above their owner's bound refused unread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/XmlParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The tree as text: one line per node (type, name, content, attributes in order), indented by
// depth.
void Dump(const wxXmlNode* node, int depth, std::string& out) {
  // Siblings are taken by the loop and only children by recursion, so the call depth follows the
  // nesting of the document and not its length.
  for (; node; node = node->GetNext()) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(node->GetType()) + " <" +
           std::string(node->GetName().utf8_str()) + "> [" + std::string(node->GetContent().utf8_str()) + "]";
    for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
      out += " " + std::string(a->GetName().utf8_str()) + "=" + std::string(a->GetValue().utf8_str());
    out += "\n";
    Dump(node->GetChildren(), depth + 1, out);
  }
}

std::string Toolkit(const std::string& bytes, bool* ok) {
  // The stream reads straight from bytes, which outlives it.
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxXmlDocument doc;
  *ok = doc.Load(stream, "ISO-8859-1", wxXMLDOC_KEEP_WHITESPACE_NODES) && doc.GetRoot();
  std::string out;
  // Starts below the document node and not at the root element, so comments and instructions
  // beside the root are compared too. A refused document gives an empty text, and ok is what tells
  // it from a tree.
  if (*ok) Dump(doc.GetDocumentNode()->GetChildren(), 0, out);
  return out;
}

// The counterpart of Toolkit for BuildXmlDocument, with the same dump, so that the two texts
// differ only where the trees do.
std::string Ours(const std::string& bytes, bool* ok) {
  wxXmlDocument doc;
  *ok = BuildXmlDocument(bytes, doc);
  std::string out;
  if (*ok) Dump(doc.GetDocumentNode()->GetChildren(), 0, out);
  return out;
}

const char* const kSameTree[] = {
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n  <a id=\"1\" b='x &amp; y'>caf\xe9</a>\n</r>\n",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>\xc3\xa9t\xc3\xa9</a></r>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><a>\x80 \xe9</a></r>",
    "<r><a>  &amp; x</a><b>l1\nl2\r\nl3&#13;&#x20AC;</b></r>",
    "<r><!-- a comment --><a><![CDATA[<raw> & text]]>after</a><?pi some data?></r>",
    "<!-- before --><?first x?><r>text<e/>tail<e a='1' b=\"2\" c='3'/></r><!-- after -->",
    "<!DOCTYPE r [<!ENTITY e \"<a>expanded</a>\">]><r>before &e; after<k>&e;</k></r>",
    "<r>\n\t<g>\n\t\t<k>1</k>\n\t\t<k>2</k>\n\t</g>\n</r>",
    "\xef\xbb\xbf<r><a>bom</a></r>",
    "<r xmlns:p='urn:x'><p:a p:b='1'>ns</p:a></r>",
    "<r><a></a><b/><c> </c><d><![CDATA[]]></d></r>",
};

TEST(XmlTree, SameTreeAsTheToolkitsOwnLoader) {
  wxLogNull quiet;
  for (const char* doc : kSameTree) {
    // Both flags start at the opposite of the expected result, so a helper that failed to set one
    // would be noticed.
    bool okToolkit = false, okOurs = false;
    std::string expected = Toolkit(doc, &okToolkit), got = Ours(doc, &okOurs);
    // Fatal, because a refusal by the toolkit leaves expected empty and there would be no tree to
    // compare with.
    ASSERT_TRUE(okToolkit) << doc;
    EXPECT_TRUE(okOurs) << doc;
    EXPECT_EQ(got, expected) << doc;
  }
}

TEST(XmlTree, WhatTheToolkitRefusesIsRefusedWithItsMessage) {
  // The last entry gives its length, 8 bytes, because the literal would otherwise end at its NUL.
  const std::string bad[] = {"", "not xml", "<r><a></r>", "<r>&undefined;</r>", "<r/><r/>", "<r a='1' a='2'/>",
                             std::string("<r>\0</r>", 8)};
  for (const std::string& doc : bad) {
    bool okToolkit = true, okOurs = true;
    {
      // Limited to this block: the toolkit's own message is dropped, while logging must be on
      // again when ours is captured below.
      wxLogNull quiet;
      Toolkit(doc, &okToolkit);
    }
    EXPECT_FALSE(okToolkit) << doc;
    std::vector<wxString> logged;
    struct Capture : wxLog {
      std::vector<wxString>* into;
      void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { into->push_back(msg); }
    } capture;
    // Set before the capture becomes the active target, since a record that arrives earlier would
    // go through an unset pointer.
    capture.into = &logged;
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    Ours(doc, &okOurs);
    // Restored before the checks, one of which can leave the test, and before capture goes out of
    // scope; otherwise the log would keep a pointer to a dead object.
    wxLog::SetActiveTarget(previous);
    EXPECT_FALSE(okOurs) << doc;
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(logged.size(), 1u) << doc;
    EXPECT_TRUE(logged[0].StartsWith("XML parsing error: '")) << logged[0];
  }
}

// The toolkit takes a declared encoding it has no converter for and decodes the bytes through a
// table it never filled; such a document is refused here.
TEST(XmlTree, AnEncodingNobodyKnowsIsRefused) {
  wxLogNull quiet;
  wxXmlDocument doc;
  EXPECT_FALSE(BuildXmlDocument("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r>\xe9</r>", doc));
  // Byte A4 is the euro sign in ISO-8859-15 but the currency sign in ISO-8859-1, so the check
  // below shows that the declared encoding was really applied. The document object is the one the
  // refused call was given.
  EXPECT_TRUE(BuildXmlDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><r>\xa4</r>", doc));
  EXPECT_EQ(doc.GetRoot()->GetNodeContent(), wxString::FromUTF8("\xe2\x82\xac"));
}

// Shapes that made the toolkit's loader quadratic; each must come out whole. (The times are in
// bench/core_xml.cpp.)
TEST(XmlTree, LongTextsAndLongAttributeListsComeOutWhole) {
  std::string lines, refs, attrs;
  // Expat hands text over in pieces, breaking at line ends and at references, so lines and refs
  // each make the builder join tens of thousands of pieces.
  for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\n";
  for (int i = 0; i < 20000; ++i) refs += "a&amp;";
  for (int i = 0; i < 5000; ++i) attrs += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  wxXmlDocument doc;
  ASSERT_TRUE(BuildXmlDocument("<r><t>" + lines + "</t><u>" + refs + "</u><v" + attrs + "/></r>", doc));
  // The document has no blanks between its elements, so the first child is t and GetNext leads
  // directly to u and then v.
  wxXmlNode* t = doc.GetRoot()->GetChildren();
  EXPECT_EQ(std::string(t->GetNodeContent().utf8_str()), lines);
  wxXmlNode* u = t->GetNext();
  // Each "a&amp;" resolves to the two characters "a&", which makes 40000.
  EXPECT_EQ(u->GetNodeContent().length(), 20000u * 2);
  wxXmlNode* v = u->GetNext();
  int count = 0;
  // count doubles as the index of the expected name, so the order a0, a1, a2 is checked along with
  // the names.
  for (wxXmlAttribute* a = v->GetAttributes(); a; a = a->GetNext(), ++count)
    ASSERT_EQ(a->GetName(), "a" + std::to_string(count));
  // The loop alone would also pass on a list that was cut short.
  EXPECT_EQ(count, 5000);
}

// ---- files above their bound ----

// A well-formed document of exactly `size` bytes: one long text of short lines.
std::string DocumentOfSize(size_t size) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<config><oem><brand>";
  const std::string tail = "</brand></oem></config>\n";
  // size must be at least the length of head and tail together: the subtraction is unsigned and
  // would wrap round to a huge length.
  std::string text(size - head.size() - tail.size(), 'x');
  // Line ends at 63, 127, 191 and so on give lines of 63 letters and a newline, 64 bytes each.
  for (size_t i = 63; i < text.size(); i += 64) text[i] = '\n';
  return head + text + tail;
}

struct Bound {
  const char* name;
  // The largest size that still loads; limit + 1 is the first to be refused.
  size_t limit;
  // Loads the file; false with the owner's error text.
  bool (*load)(const std::string& folder, wxString& error);
  // Must be the name that load opens inside the folder, because the test writes its document under
  // this one.
  const char* file;
};

// GoogleTest finds this by the type of its argument and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Bound& b, std::ostream* os) { *os << b.name; }

class FileBounds : public ::testing::TestWithParam<Bound> {
 protected:
  TempDir dir_;
};

TEST_P(FileBounds, AFileAtTheBoundLoadsAndOneByteMoreIsRefusedUnread) {
  const Bound& b = GetParam();
  const std::string path = dir_.file(b.file);
  wxString error;
  ASSERT_TRUE(TempDir::Write(path, DocumentOfSize(b.limit)));
  // Confirms the exact size on disk, as the test would otherwise probe one side of the bound at
  // the wrong place.
  ASSERT_EQ(TempDir::Read(path).size(), b.limit);
  EXPECT_TRUE(b.load(dir_.path(), error)) << error;

  const std::string big = DocumentOfSize(b.limit + 1);
  ASSERT_TRUE(TempDir::Write(path, big));
  LogCapture log;
  EXPECT_FALSE(b.load(dir_.path(), error));
  // Checks the end of the message, leaving open what stands before the file name.
  EXPECT_TRUE(error.EndsWith(wxString(b.file) + " (" + atomicfile::TooLargeText(b.limit) + ")")) << error;
  EXPECT_NE(error.Find("larger than " + atomicfile::SizeText(b.limit)), wxNOT_FOUND) << error;
  // A refused load must not rewrite or shorten the file, which may hold the user's data.
  EXPECT_EQ(TempDir::Read(path), big) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Owners, FileBounds,
    ::testing::Values(Bound{"Settings", CConfig::kMaxFileBytes,
                            [](const std::string& folder, wxString& error) {
                              // A new object for each call, so the refused load cannot lean on
                              // what the accepted one had read.
                              CConfig c;
                              c.SetFolder(wxString::FromUTF8(folder));
                              bool ok = c.Load();
                              error = c.GetLastError();
                              return ok;
                            },
                            "config.xml"},
                      Bound{"Language", CLanguage::kMaxFileBytes,
                            [](const std::string& folder, wxString& error) {
                              CLanguage l;
                              // The name is repeated from the file field below; the two must stay
                              // the same.
                              bool ok = l.Load(wxString::FromUTF8(folder + "/lang.xml"));
                              error = l.GetLastError();
                              return ok;
                            },
                            "lang.xml"}),
    [](const ::testing::TestParamInfo<Bound>& info) { return std::string(info.param.name); });

TEST(FileBoundsWalker, AFileAboveTheBoundIsLoggedAndNotRead) {
  TempDir dir;
  struct Count : XmlNotify {
    int n = 0;
    void foundNode(wxString&, wxXmlNode*) override { ++n; }
    void foundElement(wxString&, wxString&, wxXmlNode*) override { ++n; }
  } count;
  ASSERT_TRUE(TempDir::Write(dir.file("m.xml"), "<r><a>1</a></r>"));
  myXmlParser parser(count);
  // The document is 15 bytes long, so a bound of 15 lets it through: the limit itself is allowed.
  EXPECT_TRUE(parser.parse(wxString::FromUTF8(dir.file("m.xml")), 15));
  EXPECT_FALSE(parser.TooLarge());
  // Starts after the accepted parse, so the single message expected below belongs to the refused
  // one.
  LogCapture log;
  EXPECT_FALSE(parser.parse(wxString::FromUTF8(dir.file("m.xml")), 14));
  // Tells a refusal for size from the other reasons for which parse returns false.
  EXPECT_TRUE(parser.TooLarge());
  // Still the one leaf from the first parse: the refused file led to no callback.
  EXPECT_EQ(count.n, 1);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], "The file was not read: " + dir.file("m.xml") + " is larger than 14 bytes, far beyond any real one");
}

}  // namespace
