// The streamed walk against the walk of the tree, on the constructs where the two could part:
// whether an element is a node or a leaf is known only at its first kept child, a leaf's content
// may come after children that are skipped, and text ends only at the next event of another kind.
#include <gtest/gtest.h>

#include <string>

#include "support/XmlTrace.h"

namespace {

// Wraps inner in depth elements whose names carry their position: Nested(2, "x") is
// "<e0><e1>x</e1></e0>". The outermost, e0, is the root, so depth includes it. That is why 1000
// and 1001 are the two sides of the nesting limit in the table below.
std::string Nested(int depth, const std::string& inner) {
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<e" + std::to_string(i) + ">";
  doc += inner;
  // Runs backwards, because the innermost element has to be closed first.
  for (int i = depth - 1; i >= 0; --i) doc += "</e" + std::to_string(i) + ">";
  return doc;
}

struct Construct {
  const char* what;
  // The complete input, with no declaration added. It is a std::string so that it can hold a NUL;
  // such an entry needs its length spelled out, 16 bytes for "<r><a>1\0</a></r>", or the text
  // would stop at the NUL.
  std::string doc;
};

// No entry carries an expected result, since the two walks are compared with each other. Malformed
// documents belong here too: both readings must refuse them with the same message. When adding
// bytes as hex escapes, split the literal if a digit or a letter from a to f follows, because the
// escape would take it in.
const Construct kConstructs[] = {
    {"an element named text first: the content is the first text after it",
     "<r><a><text>1</text>x<b/>y</a><c><text/></c></r>"},
    {"an instruction named text first, content from a later CDATA section",
     "<r><a><?text p?><b>no</b><![CDATA[from cdata]]>t</a><c><?text?></c></r>"},
    {"a CDATA section of blanks after blank text is a node's first child",
     "<r><a>  \n <![CDATA[  ]]><b>1</b></a><c><![CDATA[]]></c></r>"},
    {"a leaf's skipped children may hold CDATA, comments and deeper leaves",
     "<r><a><text><![CDATA[inner]]></text><!--c--><x><y>deep</y></x>  <![CDATA[own]]>late</a></r>"},
    {"level six: elements and comments before the first text",
     Nested(5, "<six><x>in</x><!--c-->after<![CDATA[c]]></six><six2><!--c--><![CDATA[cd]]>t</six2>"
               "<six3><x/>  </six3><six4>first<x/>second</six4>")},
    {"level five with elements named text and deeper levels never reported",
     Nested(4, "<five><text>t</text></five><five2><k>1</k><six><seven><eight>x</eight></seven></six></five2>")},
    {"blank text is no child, blanks in front of references are text",
     "<r><a>  &amp;</a><b> &#32; </b><c>&#9;<k/></c><d>&#xA0;<k/></d><e>\r\n\t</e></r>"},
    {"text ends at comments and instructions, not at unexpanded entities",
     "<!DOCTYPE r [<!ENTITY e \"<k>1</k>\">]><r><a>&e;</a><b> &e; x</b><c>&e;<d/></c><f>a<!--c-->b</f>"
     "<g>a<?p?>b</g></r>"},
    {"comments and instructions beside the root are not reported",
     "<?p before?><!--x--><r><a>1</a></r><!--y--><?p after?>"},
    {"text, CDATA, comments and instructions directly in the root",
     "<r>lead<a>1</a>tail<![CDATA[cd]]><!--c--><?pi data?><b/>end</r>"},
    {"attributes: many, few, none, with references and non-ASCII values",
     "<r><a x='1' y=\"2\" z='&amp;&lt;'><k/></a><b q='\xc3\xa9'><k/></b><c><k/></c>"
     "<d x='1' y='2' z='3' w='4'>v</d><e/></r>"},
    {"a node's first child decides although the node is written empty before",
     "<r><g id='1'></g><g id='2'><k>1</k></g><g id='3'>\n</g><g id='4'><!----></g></r>"},
    {"declared ISO-8859-1 texts and names",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><caf\xe9 n='\xe9'>\xe0 \xff</caf\xe9></r>"},
    {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><a>\x80 \xe9</a></r>"},
    {"byte order mark", "\xef\xbb\xbf<r><a>bom</a></r>"},
    {"line ends inside texts", "<r><a>l1\r\nl2\rl3&#13;</a><b>\r\n</b></r>"},
    {"one thousand levels still read", Nested(1000, "x")},
    {"more than one thousand levels refused", Nested(1001, "x")},
    {"an error at the very end reports nothing", "<r><a>1</a><b>2</b>"},
    {"an error at a CR that ends a converted document",
     "<?xml version=\"\" encoding=\"ISO88591\"?><r>\r"},
    {"an error at a ']' that ends a converted document",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>1</a>]"},
    {"an error deep inside", "<r><a>1</a><b>2</c></r>"},
    {"an undefined entity", "<r><a>&nope;</a></r>"},
    {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r><a>\xe9</a></r>"},
    {"an embedded NUL", std::string("<r><a>1\0</a></r>", 16)},
    {"empty", ""},
    {"not XML", "plain text\n"},
};

TEST(XmlStream, EveryConstructIsReportedAsTheTreeWalkReportsIt) {
  for (const Construct& c : kConstructs) {
    SCOPED_TRACE(c.what);
    // The flag selects the streamed walk. Each result is one text holding the callbacks in order,
    // any logged message and the final "read" or "refused", so equal texts mean the same reports
    // and the same outcome.
    EXPECT_EQ(xmltrace::Walk(c.doc, true), xmltrace::Walk(c.doc, false));
  }
}

// The recorder itself must see what the two walks report, or the comparison proves nothing.
TEST(XmlStream, TheStreamedNodeCarriesTypeNameAndAttributesDuringTheCallback) {
  // The braces show the node as the callback saw it: type number, name, attributes. In the
  // toolkit's numbering 1 is an element, 3 a text and 8 a comment. The x after k comes out as a
  // leaf named text with empty content, because g already became a node at its first child.
  EXPECT_EQ(xmltrace::Walk("<r><g id='7' t='b'><k>1</k><!--c-->x</g><e a='1'/></r>", true),
            "N g {1 g id=7 t=b}\n"
            "E k=[1] {1 k}\n"
            "E comment=[] {8 comment}\n"
            "E text=[] {3 text}\n"
            "E e=[] {1 e a=1}\n"
            "read");
  // The element a is complete when the input ends, yet no line for it may appear: a refused
  // document leaves just the message and the verdict.
  EXPECT_EQ(xmltrace::Walk("<r><a>1</a>", true),
            "logged: XML parsing error: 'no element found' at line 1\nrefused");
}

}  // namespace
