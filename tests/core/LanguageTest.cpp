#include <gtest/gtest.h>

#include <string>

#include <wx/filefn.h>
#include <wx/log.h>

#include "core/Language.h"
#include "support/TempDir.h"

namespace {

const char* kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

std::string Bytes(const wxString& s) { return std::string(s.To8BitData()); }

class LanguageTest : public ::testing::Test {
 protected:
  // Loads the table from a language file written into a temporary folder.
  bool LoadDoc(const std::string& body) {
    std::string path = dir_.file("lang" + std::to_string(++count_) + ".xml");
    EXPECT_TRUE(TempDir::Write(path, kDecl + body));
    return lang.Load(wxString::FromUTF8(path));
  }
  std::string App(const char* key) const { return Bytes(lang.GetAppMiss(key)); }
  std::string AppW(const char* key) const { return Bytes(lang.GetAppMiss(wxString(key))); }
  std::string Model(const char* key) const { return Bytes(lang.GetModelMiss(key)); }
  std::string ModelW(const char* key) const { return Bytes(lang.GetModelMiss(wxString(key))); }

  CLanguage lang;
  wxLogNull quiet_;  // malformed files are logged by the toolkit; not wanted on the test output
  std::string dir_path() const { return dir_.path(); }

 private:
  TempDir dir_;
  int count_ = 0;
};

TEST_F(LanguageTest, EmptyTableGivesTheKeyExceptModelByPlainString) {
  EXPECT_EQ(App("MSG_ERROR_TIMEOUT"), "MSG_ERROR_TIMEOUT");
  EXPECT_EQ(AppW("MSG_ERROR_TIMEOUT"), "MSG_ERROR_TIMEOUT");
  EXPECT_EQ(ModelW("MSG_AREAS"), "MSG_AREAS");
  EXPECT_EQ(Model("MSG_AREAS"), "");
  EXPECT_EQ(lang.GetDefLang(), "es");
}

TEST_F(LanguageTest, LooksTextsUpPerSectionThroughEveryForm) {
  ASSERT_TRUE(LoadDoc(
      "<lang>\n"
      "  <app>\n"
      "    <!-- core -->\n"
      "    <MSG_ERROR_TIMEOUT>No answer</MSG_ERROR_TIMEOUT>\n"
      "    <MSG_EMPTY></MSG_EMPTY>\n"
      "    <MSG_BLANK>   </MSG_BLANK>\n"
      "    <MSG_EMPTY_TAG/>\n"
      "    <MSG_LATIN>Configuraci\xF3n a\xF1o</MSG_LATIN>\n"
      "    <logged>Logged in as</logged>\n"
      "  </app>\n"
      "  <model>\n"
      "    <MSG_AREAS>Areas</MSG_AREAS>\n"
      "    <MSG_ZONES></MSG_ZONES>\n"
      "  </model>\n"
      "</lang>\n"));
  struct Case {
    const char* key;
    const char *app, *appW, *modelW, *model;
  };
  const Case cases[] = {
      {"MSG_ERROR_TIMEOUT", "No answer", "No answer", "MSG_ERROR_TIMEOUT", ""},
      {"MSG_AREAS", "MSG_AREAS", "MSG_AREAS", "Areas", "Areas"},
      // present but empty: the key itself, except the model lookup by plain string
      {"MSG_EMPTY", "MSG_EMPTY", "MSG_EMPTY", "MSG_EMPTY", ""},
      {"MSG_BLANK", "MSG_BLANK", "MSG_BLANK", "MSG_BLANK", ""},
      {"MSG_EMPTY_TAG", "MSG_EMPTY_TAG", "MSG_EMPTY_TAG", "MSG_EMPTY_TAG", ""},
      {"MSG_ZONES", "MSG_ZONES", "MSG_ZONES", "MSG_ZONES", ""},
      {"MSG_LATIN", "Configuraci\xF3n a\xF1o", "Configuraci\xF3n a\xF1o", "MSG_LATIN", ""},
      // keys differ by case
      {"msg_error_timeout", "msg_error_timeout", "msg_error_timeout", "msg_error_timeout", ""},
      {"MSG_UNKNOWN", "MSG_UNKNOWN", "MSG_UNKNOWN", "MSG_UNKNOWN", ""},
      // no element name holds a blank: a key with trailing blanks is the bare key's text
      // followed by the same blanks, and shows itself when the bare key has no text
      {"logged ", "Logged in as ", "Logged in as ", "logged ", ""},
      {"MSG_ERROR_TIMEOUT  ", "No answer  ", "No answer  ", "MSG_ERROR_TIMEOUT  ", ""},
      {"MSG_AREAS ", "MSG_AREAS ", "MSG_AREAS ", "Areas ", "Areas "},
      {"codeError ", "codeError ", "codeError ", "codeError ", ""},
      {"MSG_EMPTY ", "MSG_EMPTY ", "MSG_EMPTY ", "MSG_EMPTY ", ""},
      {" logged", " logged", " logged", " logged", ""},
      {" ", " ", " ", " ", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(App(c.key), c.app);
    EXPECT_EQ(AppW(c.key), c.appW);
    EXPECT_EQ(ModelW(c.key), c.modelW);
    EXPECT_EQ(Model(c.key), c.model);
  }
  // A lookup never adds the key.
  EXPECT_EQ(Model("MSG_UNKNOWN"), "");
}

TEST_F(LanguageTest, SectionsFollowTheWalkOrder) {
  ASSERT_TRUE(LoadDoc(
      "<root>\n"
      "  <BEFORE>ignored, no section yet</BEFORE>\n"
      "  <app>\n"
      "    <A1>one</A1>\n"
      "    <group><sub><A2>nested</A2></sub></group>\n"
      "    <DUP>first</DUP>\n"
      "    <DUP>second</DUP>\n"
      "  </app>\n"
      "  <AFTER_APP>still app</AFTER_APP>\n"
      "  <model>\n"
      "    <M1>m-one</M1>\n"
      "  </model>\n"
      "  <other><app>x<OWN_TEXT>stays in model</OWN_TEXT></app></other>\n"
      "  <app><![CDATA[cdata text]]><CD>stays in model too</CD></app>\n"
      "  <M2>still model</M2>\n"
      "  <app><text>t</text><K>leaf</K></app>\n"
      "</root>\n"));
  struct Case {
    const char* key;
    const char *app, *model;
  };
  const Case cases[] = {
      {"BEFORE", "BEFORE", "BEFORE"},
      {"A1", "one", "A1"},
      {"A2", "nested", "A2"},
      {"DUP", "second", "DUP"},           // the later text wins
      {"AFTER_APP", "still app", "AFTER_APP"},  // a section lasts until the next section node
      {"M1", "M1", "m-one"},
      // a section element with text of its own opens nothing; its key elements are not walked
      // either (text first makes it a leaf), but with an element first they go to the current one
      {"OWN_TEXT", "OWN_TEXT", "OWN_TEXT"},
      {"CD", "CD", "stays in model too"},
      {"M2", "M2", "still model"},
      // an "app" whose first child is an element named "text" is a leaf: K is never reported
      {"K", "K", "K"},
      {"text", "text", "text"},
      {"group", "group", "group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(App(c.key), c.app);
    EXPECT_EQ(ModelW(c.key), c.model);
  }
}

TEST_F(LanguageTest, StrayTextLeavesAndKeyNamedTextAreNeverDefined) {
  // Stray text inside a grouping element comes as a leaf "text"; an element named "text" is
  // taken for the same and ignored.
  ASSERT_TRUE(LoadDoc("<l><app><A>1</A><g><X>0</X>stray</g><text>x</text><B>2</B></app></l>"));
  EXPECT_EQ(App("A"), "1");
  EXPECT_EQ(App("X"), "0");
  EXPECT_EQ(App("B"), "2");
  EXPECT_EQ(App("text"), "text");
}

TEST_F(LanguageTest, KeysBeyondTheSixthLevelAreLost) {
  ASSERT_TRUE(LoadDoc(
      "<l><app><g2><g3><g4><g5><L6>six</L6><g6><L7>seven</L7></g6></g5></g4></g3></g2></app></l>"));
  EXPECT_EQ(App("L6"), "six");
  EXPECT_EQ(App("L7"), "L7");
  EXPECT_EQ(App("g6"), "g6");  // reported as a leaf without text of its own
}

TEST_F(LanguageTest, FailedLoadKeepsTheTablesAndSetsTheBadXmlText) {
  ASSERT_TRUE(LoadDoc("<l><app><MSG_ERROR_BAD_XML>Bad file</MSG_ERROR_BAD_XML><K>v</K></app></l>"));
  EXPECT_TRUE(lang.GetLastError().empty());
  EXPECT_FALSE(LoadDoc("<l><app><K>changed</K>"));  // malformed
  EXPECT_EQ(Bytes(lang.GetLastError()), "Bad file");
  EXPECT_EQ(App("K"), "v");
  EXPECT_FALSE(lang.Load(wxString::FromUTF8(dir_path() + "/absent.xml")));
  EXPECT_EQ(App("K"), "v");
}

TEST_F(LanguageTest, FailedLoadOnEmptyTableGivesTheKeyAsError) {
  EXPECT_FALSE(LoadDoc(""));
  EXPECT_EQ(Bytes(lang.GetLastError()), "MSG_ERROR_BAD_XML");
}

TEST_F(LanguageTest, LoadAddsWithoutClearing) {
  ASSERT_TRUE(LoadDoc("<l><app><A>1</A><B>2</B></app></l>"));
  ASSERT_TRUE(LoadDoc("<l><model><M>m</M></model><app><B>3</B></app></l>"));
  EXPECT_EQ(App("A"), "1");
  EXPECT_EQ(App("B"), "3");
  EXPECT_EQ(ModelW("M"), "m");
}

TEST_F(LanguageTest, SecondLoadStartsInTheSectionTheFirstEndedIn) {
  // The current section is not reset between loads: keys before the first section of the second
  // file go to the section the first file ended in.
  ASSERT_TRUE(LoadDoc("<l><model><M>m</M></model></l>"));
  ASSERT_TRUE(LoadDoc("<l><EARLY>e</EARLY></l>"));
  EXPECT_EQ(ModelW("EARLY"), "e");
}

TEST_F(LanguageTest, LanguageCodeChangesNoLookup) {
  ASSERT_TRUE(LoadDoc("<l><app><A>text</A></app></l>"));
  wxString code("en");
  lang.SetDefLang(code);
  EXPECT_EQ(lang.GetDefLang(), "en");
  EXPECT_EQ(App("A"), "text");
  EXPECT_EQ(App("B"), "B");
}

TEST(LanguageLoad, PlainLoadReadsLangXmlFromTheWorkingFolder) {
  TempDir dir;
  ASSERT_TRUE(TempDir::Write(dir.file("lang.xml"), std::string(kDecl) + "<l><app><K>here</K></app></l>"));
  wxString old = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(dir.path())));
  CLanguage lang;
  bool ok = lang.Load();
  wxSetWorkingDirectory(old);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Bytes(lang.GetAppMiss("K")), "here");
}

TEST(LanguageLoad, TheShippedFileLoadsAndHoldsTheCoreTexts) {
  // The working folder of the tests is the executables' folder, where the build copies lang.xml.
  CLanguage lang;
  ASSERT_TRUE(lang.Load());
  EXPECT_NE(lang.GetAppMiss("MSG_ERROR_BAD_XML"), "MSG_ERROR_BAD_XML");
  EXPECT_NE(lang.GetAppMiss("MSG_DLG_TIT_ERROR"), "MSG_DLG_TIT_ERROR");
}

}  // namespace
