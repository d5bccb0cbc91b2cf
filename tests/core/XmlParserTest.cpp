/*
 * Runs small XML documents through myXmlParser and compares the callbacks it makes with an
 * expected trace. Recorder turns each callback into a line of text; the fixture feeds the bytes
 * from a file or from memory and has them read through the tree or streamed, and the instantiation
 * crosses the two choices, so a parameterized test runs four times against one expectation. Only
 * the parent seen from a callback depends on the reading. The recorder and the captured log last
 * for a whole test, so a loop over documents must clear whichever of them it compares with exact
 * contents. The plain tests at the end cover file lookup and a NUL in the buffer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "core/XmlParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Writes down every callback as "N name" (node) or "E name=content" (leaf), content as Latin-1.
class Recorder : public XmlNotify {
 public:
  void foundNode(wxString& name, wxXmlNode* node) override {
    trace.push_back("N " + Bytes(name));
    // Runs before the strings are overwritten, and while the node still exists; a probe must copy
    // what it wants to keep.
    if (probe) probe(node);
    name = "clobbered";  // the walker must not read its strings back
  }
  void foundElement(wxString& name, wxString& content, wxXmlNode* node) override {
    trace.push_back("E " + Bytes(name) + "=" + Bytes(content));
    if (probe) probe(node);
    // If the walker took this string back as input, for instance to append the next leaf's text,
    // the word would turn up in a later trace entry and fail the comparison.
    content = "clobbered";
  }
  // Gives one byte per character up to 0xFF, so an e with an acute accent compares as "\xE9"
  // whichever encoding the document was written in.
  static std::string Bytes(const wxString& s) { return std::string(s.To8BitData()); }
  std::vector<std::string> trace;
  // Looks at the toolkit's node during the callback (the document is freed when the walk ends).
  std::function<void(wxXmlNode*)> probe;
};

const char* kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The same document walked from a file in a temporary folder and from memory, through the tree
// and streamed.
enum class Source { File, Memory };
enum class Reading { Tree, Stream };

class XmlWalk : public ::testing::TestWithParam<std::tuple<Source, Reading>> {
 protected:
  bool Streamed() const { return std::get<1>(GetParam()) == Reading::Stream; }
  // Sets the reading before each parse, so a parser that a test made itself follows the test
  // parameter too.
  bool Walk(myXmlParser& parser, const std::string& bytes) {
    parser.SetStreaming(Streamed());
    if (std::get<0>(GetParam()) == Source::Memory) return parser.parseBuffer(bytes);
    // The counter gives each walk of a test its own file, doc1.xml, then doc2.xml, so no document
    // is written over an earlier one.
    std::string path = dir_.file("doc" + std::to_string(++count_) + ".xml");
    // EXPECT and not ASSERT, because the fatal form returns without a value and would not compile
    // in a function that returns bool.
    EXPECT_TRUE(TempDir::Write(path, bytes));
    return parser.parse(wxString::FromUTF8(path));
  }
  bool Walk(const std::string& bytes) {
    // A new parser for each call: between two documents of a loop nothing carries over except what
    // rec and log have gathered.
    myXmlParser parser(rec);
    return Walk(parser, bytes);
  }
  Recorder rec;
  LogCapture log;

 private:
  TempDir dir_;
  int count_ = 0;
};

struct WalkCase {
  const char* what;
  std::string doc;  // below the declaration
  std::vector<std::string> trace;
};

class XmlWalkCases : public XmlWalk {};

// The table spells out the walk rules. The first kept child decides: text makes a leaf with that
// text, no child makes an empty leaf, another kind of child makes a node. So
// "<a>first<b>hidden</b>more</a>" gives "E a=first", while "<a><b>1</b>tail</a>" gives "N a", "E
// b=1" and "E text=". Levels count from the root's children: at level 6 everything is a leaf,
// whatever it holds, and level 7 is not visited.
const std::vector<WalkCase>& Cases() {
  // Built once, on the first call, and handed out by reference to each of the four runs.
  static const std::vector<WalkCase> cases = {
      {"root without children", "<r/>", {}},
      {"root with only white space", "<r>\n  \t\n</r>", {}},
      {"root name is not checked, the root is never reported", "<anything><a>1</a></anything>", {"E a=1"}},
      {"empty-element tag with attributes is a leaf", "<r><a id=\"7\" x=\"y\"/></r>", {"E a="}},
      {"empty text and white space only are leaves with empty content",
       "<r><a></a><b>   </b><c>\n\t</c></r>",
       {"E a=", "E b=", "E c="}},
      {"leaf keeps its inner blanks", "<r><a> x y </a></r>", {"E a= x y "}},
      {"blanks before a reference stay part of the text",
       "<r><a>  &amp; x</a><b> &#65;</b><c>\n  &lt;</c></r>",
       {"E a=  & x", "E b= A", "E c=\n  <"}},
      {"white space around comments and instructions is dropped",
       "<r><a> <!--c--> <b>1</b> </a><p>x<!--c-->  </p><q> <?pi y?> </q></r>",
       {"N a", "E comment=", "E b=1", "E p=x", "N q", "E pi="}},
      {"a CDATA section of blanks is kept", "<r><a><![CDATA[  ]]></a></r>", {"N a", "E cdata="}},
      {"indentation never counts as a child",
       "<r>\n  <s>\n    <k>v</k>\n  </s>\n  <t>w</t>\n</r>\n",
       {"N s", "E k=v", "E t=w"}},
      {"text first: a leaf with that text, inner elements unreported",
       "<r><a>first<b>hidden</b>more</a><c>z</c></r>",
       {"E a=first", "E c=z"}},
      {"depth first, siblings after the complete subtree",
       "<r><a><b><c>1</c></b><d>2</d></a><e>3</e></r>",
       {"N a", "N b", "E c=1", "E d=2", "E e=3"}},
      {"comment first: a node, the comment a leaf with empty content",
       "<r><a><!-- note --><b>1</b></a></r>",
       {"N a", "E comment=", "E b=1"}},
      {"CDATA first: a node, the section a leaf with empty content (its text is lost)",
       "<r><a><![CDATA[secret]]></a></r>",
       {"N a", "E cdata="}},
      {"text after the first element child is a leaf named text with empty content",
       "<r><a><b>1</b>tail<c>2</c></a></r>",
       {"N a", "E b=1", "E text=", "E c=2"}},
      {"an element named text as first child counts as text",
       "<r><a><text>1</text><b>2</b></a></r>",
       {"E a="}},
      {"entities and character references are resolved", "<r><a>x &amp; y &#233;</a></r>", {"E a=x & y \xE9"}},
      {"Latin-1 bytes reach the subscriber unchanged", "<r><a>\xE9t\xE9 \xF1 \xFF</a></r>", {"E a=\xE9t\xE9 \xF1 \xFF"}},
      {"level 6 is a leaf with its first text, level 7 is never visited",
       "<r><l1><l2><l3><l4><l5><l6>six<l7>seven</l7></l6><m6><l7>x</l7></m6></l5></l4></l3></l2></l1></r>",
       {"N l1", "N l2", "N l3", "N l4", "N l5", "E l6=six", "E m6="}},
      {"a level-5 node with level-6 leaves still walks them",
       "<r><l1><l2><l3><l4><l5><l6>a</l6><k6>b</k6></l5></l4></l3></l2></l1></r>",
       {"N l1", "N l2", "N l3", "N l4", "N l5", "E l6=a", "E k6=b"}},
  };
  return cases;
}

TEST_P(XmlWalkCases, ReportsNodesAndLeavesByTheWalkRules) {
  for (const WalkCase& c : Cases()) {
    // One test covers the whole table, so this text is what tells a reader which case failed.
    SCOPED_TRACE(c.what);
    rec.trace.clear();
    EXPECT_TRUE(Walk(kDecl + c.doc));
    EXPECT_EQ(rec.trace, c.trace);
  }
  // Stands after the loop because no case clears log.errors; one check covers the whole table.
  EXPECT_TRUE(log.errors.empty());
}

TEST_P(XmlWalkCases, CallbacksGetTheToolkitNodeForAttributesAndParent) {
  std::vector<std::string> seen;
  rec.probe = [&](wxXmlNode* node) {
    wxString value;
    // grup is asked for its id, any other element for its type. An element without the attribute,
    // such as m, gets no "@" part.
    bool has = node->GetAttribute(node->GetName() == "grup" ? "id" : "type", &value);
    // A streamed node has no parent: only its name and attributes.
    const wxXmlNode* parent = node->GetParent();
    seen.push_back(std::string(node->GetName().utf8_str()) + (has ? " @" + std::string(value.utf8_str()) : "") +
                   " in " + (parent ? std::string(parent->GetName().utf8_str()) : "?"));
  };
  ASSERT_TRUE(Walk(std::string(kDecl) + "<r><grup id=\"3\"><k type=\"u8\">5</k><m/></grup></r>"));
  if (Streamed())
    EXPECT_EQ(seen, (std::vector<std::string>{"grup @3 in ?", "k @u8 in ?", "m in ?"}));
  else
    EXPECT_EQ(seen, (std::vector<std::string>{"grup @3 in r", "k @u8 in grup", "m in grup"}));
}

TEST_P(XmlWalkCases, FailsWithoutCallbackOnBadDocumentsAndTheToolkitLogsTheParseError) {
  struct Bad {
    const char* what;
    std::string bytes;
    bool logged;
  };
  const Bad bad[] = {
      {"empty", "", true},
      {"not XML", "this is not xml at all\n", true},
      {"unclosed", std::string(kDecl) + "<r><a>1</a>", true},
      {"mismatched tags", std::string(kDecl) + "<r><a>1</b></r>", true},
      {"only a declaration", kDecl, true},
      {"two roots", std::string(kDecl) + "<r/><s/>", true},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    // rec.trace is not cleared, because it has to stay empty through the whole table.
    log.errors.clear();
    EXPECT_FALSE(Walk(b.bytes));
    // In the unclosed document the element a is complete before the error is met. The empty trace
    // therefore demands that a streamed walk, too, holds back its callbacks until the whole
    // document has been accepted.
    EXPECT_TRUE(rec.trace.empty());
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("XML parsing error"), std::string::npos) << log.errors[0];
  }
}

TEST_P(XmlWalkCases, WithoutSubscriberNothingIsReadAndTheResultIsFalse) {
  myXmlParser parser;
  // The document is well-formed, so the false result stands for the missing subscriber and not for
  // a parse error, which would also show in the log.
  EXPECT_FALSE(Walk(parser, std::string(kDecl) + "<r><a>1</a></r>"));
  EXPECT_TRUE(log.errors.empty());
}

TEST_P(XmlWalkCases, SameWalkerRunsAgainWithAnotherSubscriber) {
  myXmlParser parser(rec);
  ASSERT_TRUE(Walk(parser, std::string(kDecl) + "<r><a>1</a></r>"));
  Recorder second;
  // From here on callbacks must go to second alone: rec keeps its single entry from the first
  // walk, and nothing of that walk may be repeated to second.
  parser.SetSubscriber(second);
  ASSERT_TRUE(Walk(parser, std::string(kDecl) + "<r><b>2</b></r>"));
  EXPECT_EQ(rec.trace, std::vector<std::string>{"E a=1"});
  EXPECT_EQ(second.trace, std::vector<std::string>{"E b=2"});
}

TEST_P(XmlWalkCases, DeclaredUtf8IsDecodedToTheSameCharacters) {
  // The document brings its own declaration in place of kDecl. The bytes C3 A9 are one character
  // in UTF-8, which the recorder writes as the single byte E9.
  ASSERT_TRUE(Walk("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>\xC3\xA9t\xC3\xA9</a></r>"));
  EXPECT_EQ(rec.trace, std::vector<std::string>{"E a=\xE9t\xE9"});
}

std::string Nested(int depth, bool closed) {
  std::string doc = kDecl;
  for (int i = 0; i < depth; ++i) doc += "<a>";
  if (closed)
    for (int i = 0; i < depth; ++i) doc += "</a>";
  return doc;
}

// The toolkit frees its tree recursively: a few megabytes of "<a>" would overflow the stack.
TEST_P(XmlWalkCases, AbsurdlyDeepDocumentsAreRefusedInsteadOfCrashing) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "well-formed" : "unclosed");
    log.errors.clear();
    // Half a million start tags are 1.5 MB of input.
    EXPECT_FALSE(Walk(Nested(500000, closed)));
    EXPECT_TRUE(rec.trace.empty());
    ASSERT_EQ(log.errors.size(), 1u);
    // The unclosed document must give the same message as the well-formed one: the nesting limit
    // is passed long before the end of input, where the missing tags would be noticed.
    EXPECT_EQ(log.errors[0], "XML parsing error: 'elements nested too deeply' at line 2");
  }
}

TEST_P(XmlWalkCases, NestingLimitIsFarBeyondAnyFileAndCountsOnlyElements) {
  // 1000 levels, the root included, still walk (and stop at level 6 as always)
  ASSERT_TRUE(Walk(Nested(1000, true)));
  // The root counts towards the limit but is not reported, so levels 1 to 5 give five nodes and
  // level 6 an empty leaf, its first child being an element.
  EXPECT_EQ(rec.trace, (std::vector<std::string>{"N a", "N a", "N a", "N a", "N a", "E a="}));
  EXPECT_FALSE(Walk(Nested(1001, true)));
  // markup-like text where no element can open does not count
  std::string many;
  // 3000 is well above the limit of 1000, so a document is refused if these are counted as open
  // elements.
  for (int i = 0; i < 3000; ++i) many += "<a>";
  const std::string docs[] = {
      "<r><!--" + many + "--><k>1</k></r>",
      "<r><k><![CDATA[" + many + "]]></k></r>",
      "<r><?pi " + many + "?><k>1</k></r>",
      "<!DOCTYPE r [<!ENTITY e \"" + many + "\">]><r><k>1</k></r>",
      "<r><k x=\"/>\" y='>'>1</k><e/><e  /><e a='1'/></r>",
  };
  // The last document of the list checks tag ends: "/>" and ">" inside quoted attribute values
  // must not end the tag, and blanks before "/>" must not hide an empty element.
  for (const std::string& d : docs) {
    rec.trace.clear();
    EXPECT_TRUE(Walk(kDecl + d)) << d.substr(0, 40);
    EXPECT_FALSE(rec.trace.empty());
  }
  // empty-element tags never deepen
  std::string flat = std::string(kDecl) + "<r>";
  // 3000 siblings, none deeper than level 1; a count that went up at each tag without coming down
  // would pass the limit.
  for (int i = 0; i < 3000; ++i) flat += "<e/>";
  EXPECT_TRUE(Walk(flat + "</r>"));
}

// A document that ends unfinished is refused with the line its last piece of text begins on,
// whichever way it is read; a line end that closes the input does not move it to the next line,
// in a document expat converts (declared Latin-1, an encoding it does not know itself) as in
// UTF-8.
TEST_P(XmlWalkCases, AnUnfinishedDocumentNamesTheLineOfItsLastText) {
  const struct {
    const char* what;
    std::string doc;
    int line;
  } cases[] = {
      {"an empty version and an encoding expat does not know, a CR at the end",
       "<?xml version=\"\" encoding=\"ISO88591\"?><r>\r", 1},
      {"declared Latin-1, a CR at the end", std::string(kDecl) + "<r>\r", 2},
      {"declared Latin-1, text and a ']' at the end", std::string(kDecl) + "<r>a]", 2},
      {"declared Latin-1, CR LF at the end", std::string(kDecl) + "<r>\r\n", 3},
      {"UTF-8, a CR at the end", "<r>\r", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.errors.clear();
    EXPECT_FALSE(Walk(c.doc));
    EXPECT_TRUE(rec.trace.empty());
    // Comparing the whole list checks the text, the line number and that exactly one message was
    // logged.
    EXPECT_EQ(log.errors,
              std::vector<std::string>{"XML parsing error: 'no element found' at line " + std::to_string(c.line)});
  }
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, XmlWalkCases,
                         ::testing::Combine(::testing::Values(Source::File, Source::Memory),
                                            ::testing::Values(Reading::Tree, Reading::Stream)),
                         [](const auto& info) {
                           // Yields FileTree, FileStream, MemoryTree and MemoryStream. GoogleTest
                           // wants these names unique and made of letters, digits or underscores.
                           return std::string(std::get<0>(info.param) == Source::File ? "File" : "Memory") +
                                  (std::get<1>(info.param) == Reading::Tree ? "Tree" : "Stream");
                         });

TEST(XmlWalkFile, MissingFileIsFalseWithoutCallbackOrToolkitMessage) {
  TempDir dir;
  Recorder rec;
  LogCapture log;
  myXmlParser parser(rec);
  EXPECT_FALSE(parser.parse(wxString::FromUTF8(dir.file("absent.xml"))));
  EXPECT_FALSE(parser.parse(wxString::FromUTF8(dir.path())));  // a folder is no file
  EXPECT_TRUE(rec.trace.empty());
  // A file that cannot be opened is told by the result alone; the caller gets no message from the
  // log.
  EXPECT_TRUE(log.errors.empty());
}

TEST(XmlWalkFile, RelativeNameResolvesAgainstTheWorkingFolder) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("rel.xml"), std::string(kDecl) + "<r><a>1</a></r>"));
  wxString old = wxGetCwd();
  // Fatal, and ahead of the parse: if the folder cannot be changed there is nothing to restore and
  // the relative name would be looked up elsewhere.
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(dir.path())));
  Recorder rec;
  myXmlParser parser(rec);
  bool ok = parser.parse("rel.xml");
  // The working folder belongs to the whole process. It is put back right after the parse, before
  // any check, so that later tests do not run in the temporary folder.
  wxSetWorkingDirectory(old);
  EXPECT_TRUE(ok);
  EXPECT_EQ(rec.trace, std::vector<std::string>{"E a=1"});
}

TEST(XmlWalkMemory, BufferWithEmbeddedNulIsRefused) {
  Recorder rec;
  LogCapture log;
  myXmlParser parser(rec);
  std::string doc = std::string(kDecl) + "<r><a>1</a></r>";
  // The form with a count inserts the NUL as a character; the literal "\0" would count as an empty
  // C string and insert nothing.
  doc.insert(doc.find("1"), 1, '\0');
  EXPECT_FALSE(parser.parseBuffer(doc));
  EXPECT_TRUE(rec.trace.empty());
}

}  // namespace
