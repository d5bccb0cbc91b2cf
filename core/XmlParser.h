// The XML tree walker every XML file of the program is read through (language file, settings,
// device models, installation files).
//
// `myXmlParser` loads a document into a wxXmlDocument (expat underneath) and walks the element
// tree depth first below the root, reporting each node and each leaf element to one subscriber
// (`XmlNotify`). It keeps no data of its own; the subscriber builds its tables from the callbacks.
//
// How texts arrive: the parser honours the encoding the document declares (our files declare
// ISO-8859-1; a document without a declaration is read as UTF-8). wxString holds Unicode, so a
// Latin-1 byte 0xE9 arrives as U+00E9: the code points of a Latin-1 file are its bytes. A
// subscriber that needs the bytes converts with To8BitData() / wxConvISO8859_1; a character
// beyond U+00FF (possible only in a file that declares another encoding) has no Latin-1 byte,
// so such a subscriber must refuse it rather than let the conversion empty the value.
//
// Walk rules (the stored file formats rely on them):
//  - the root is never reported; its children are level 1;
//  - an element whose first child is not named "text" (it starts with an element, a comment or a
//    CDATA section) is a node: foundNode, then its children, completely, before its next sibling;
//  - anything else (no children, or text first) is a leaf: foundElement with the toolkit's
//    GetNodeContent (the first text or CDATA child's text); its children are not visited;
//  - at level 6 everything is a leaf; level 7 and deeper is never visited;
//  - the toolkit names non-element nodes "text", "cdata" and "comment"; they have no children,
//    so they come as leaves with an empty content;
//  - text nodes holding only white space are dropped by the load (indentation never counts).
//
// The document is read with expat into the toolkit's element tree (BuildXmlDocument: the tree
// the toolkit's own loader makes, built in linear time), or, for a subscriber that reads nothing
// of a node but its name and attributes, streamed: the same callbacks in the same order, made
// from expat's events as the text is read, with no tree at all (SetStreaming). A document that does not parse is
// reported to the toolkit's log ("XML parsing error: '%s' at line %d", wxLogError); the walker
// shows nothing itself. A document whose elements nest more than 1000 deep is refused the same
// way (the toolkit's recursive tree would overflow the stack); no file of ours comes near that
// depth.
//
// Only one thread walks at a time per walker; walkers share nothing but, possibly, a subscriber.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

class wxXmlNode;
class wxXmlDocument;

// Parses a whole document into `doc` (white space kept as text nodes, as the toolkit's
// wxXMLDOC_KEEP_WHITESPACE_NODES load keeps it). False, with the error logged, when it does not
// parse, nests too deeply or has no root element.
bool BuildXmlDocument(const std::string& bytes, wxXmlDocument& doc);

class XmlNotify {
 public:
  // A node: an element whose children are walked next.
  virtual void foundNode(wxString& name, wxXmlNode* node) = 0;
  // A leaf element with its text.
  virtual void foundElement(wxString& name, wxString& content, wxXmlNode* node) = 0;
  // `name` and `content` are the walker's own strings, reused for every callback: a subscriber
  // may change them; the walker overwrites them before the next callback and never reads them.
  // No object is ever deleted through this interface (hence no virtual destructor).
};

class myXmlParser {
 public:
  myXmlParser() = default;
  explicit myXmlParser(XmlNotify& subscriber) : subscriber_(&subscriber) {}
  ~myXmlParser() = default;

  void SetSubscriber(XmlNotify& subscriber) { subscriber_ = &subscriber; }

  // Loads and walks the file (a relative name resolves against the working folder). True when
  // the file held a document with a root element, whatever was reported; false without a
  // subscriber, for a missing or unreadable file, for a file larger than maxBytes (logged, and
  // TooLarge() tells it), or for a document that does not parse or nests too deeply (no callback
  // then). Each owner bounds its files far beyond any real one.
  bool parse(wxString fileName, size_t maxBytes = SIZE_MAX);
  bool TooLarge() const { return tooLarge_; }

  // The same walk over a document held in memory (bytes as they would stand in a file, e.g. the
  // deciphered text of an installation file), so no temporary file is needed.
  bool parseBuffer(const std::string& bytes);

  // Streams the walks that follow instead of building the toolkit's tree first: what is
  // reported, in which order, and which documents are refused stay the same (a first pass of
  // expat alone checks the document before anything is reported), but the node a callback gets
  // holds only its type, name and attributes (no content, parent, children or siblings) and
  // lives only during the callback. For subscribers that read nothing else of it; a large model
  // file is read in a fraction of the time and memory.
  void SetStreaming(bool streaming) { streaming_ = streaming; }

 private:
  bool walkDocument(wxXmlDocument& doc);
  void walk(wxXmlNode* first, int level, wxString& name, wxString& content);

  XmlNotify* subscriber_ = nullptr;  // not owned
  bool tooLarge_ = false;
  bool streaming_ = false;
};
