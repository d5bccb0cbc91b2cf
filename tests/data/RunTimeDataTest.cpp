// Checks the run-time data folder against what the sources name: every icon path written as a
// string literal exists (committed under data/ and copied next to the executables) and is an
// image of its format and size; every key passed literally to GetAppMiss / GetModelMiss has a
// text in its section of lang.xml. The sources are scanned at run time, so code that lands later
// is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/xml/xml.h>

#include "core/Language.h"
#include "core/XmlParser.h"
#include "platform/ExeDir.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Expected pixel size of an icon: the toolbar, the tree and the status lists use 32 x 32; the
// files listed here are drawn at another size on purpose.
const std::map<std::string, int>& SizeExceptions() {
  static const std::map<std::string, int> sizes = {{"icons/search64.png", 64}};
  return sizes;
}
int ExpectedSize(const std::string& path) {
  auto it = SizeExceptions().find(path);
  return it == SizeExceptions().end() ? 32 : it->second;
}

const char* const kSourceFolders[] = {"core", "model", "link", "session", "app", "panels", "gateways", "platform"};

// ---------------------------------------------------------------------------------------------
// Source scanning.

// The text of a C++ source with comments replaced by blanks (string and character literals kept,
// so that "//" inside a literal is no comment).
std::string StripComments(const std::string& src) {
  std::string out = src;
  size_t i = 0, n = src.size();
  while (i < n) {
    char c = src[i];
    if (c == '"' || c == '\'') {
      // raw strings are not used for paths or keys; a plain scan to the closing quote suffices
      for (++i; i < n && src[i] != c && src[i] != '\n'; ++i)
        if (src[i] == '\\') ++i;
      ++i;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t end = src.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
    } else {
      ++i;
    }
  }
  return out;
}

// The value of a literal's body (between the quotes): simple escapes resolved.
std::string Unescape(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\' && i + 1 < body.size()) {
      char e = body[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
    } else {
      out += body[i];
    }
  }
  return out;
}

struct Found {
  std::string value;  // icon path from "icons/" on, or the key
  std::string where;  // file:line
};

struct SourceFile {
  std::string name;  // relative to the scanned root
  std::string text;  // comments blanked
};

std::vector<SourceFile> ReadSources(const std::string& root) {
  std::vector<SourceFile> files;
  for (const char* folder : kSourceFolders) {
    fs::path dir = fs::path(root) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
      std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc")) continue;
      files.push_back({fs::relative(e.path(), root).string(), StripComments(TempDir::Read(e.path().string()))});
    }
  }
  return files;
}

std::string Where(const SourceFile& f, std::string::const_iterator begin, std::string::const_iterator at) {
  return f.name + ":" + std::to_string(1 + std::count(begin, at, '\n'));
}

// Every string literal naming an icon file, as the path below the working folder ("icons/...").
// Forward or backward slashes, with or without "./" or a leading folder separator.
std::vector<Found> IconPaths(const std::vector<SourceFile>& files) {
  static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  static const std::regex icon(R"((?:^|[/])(icons/[A-Za-z0-9_./-]+\.(?:png|gif|ico|bmp))$)", std::regex::icase);
  std::vector<Found> found;
  for (const SourceFile& f : files) {
    for (auto it = std::sregex_iterator(f.text.begin(), f.text.end(), literal); it != std::sregex_iterator(); ++it) {
      std::string value = Unescape((*it)[1].str());
      for (char& c : value)
        if (c == '\\') c = '/';
      std::smatch m;
      if (std::regex_search(value, m, icon))
        found.push_back({m[1].str(), Where(f, f.text.begin(), (*it)[0].first)});
    }
  }
  return found;
}

// The functions that look a key up in the application section: the table's own and the small
// wrappers around it. A wrapper name that other code uses for something else counts only in the
// folder where it looks up (the protocol engine's SetError takes fixed texts).
struct LookupFunction {
  const char* name;
  const char* onlyIn;  // folder prefix, or "" for everywhere
};
const LookupFunction kAppLookups[] = {{"GetAppMiss", ""},   {"Text", ""},  {"AppText", ""},
                                      {"LanguageText", ""}, {"text", ""}, {"SetError", "session/"}};

// Every key passed as a whole literal to the lookup named (GetAppMiss, GetModelMiss or a wrapper),
// also when wrapped in wxT(), _T(), wxS() or wxString(), and also after a first argument (the
// table, for the free wrappers).
std::vector<Found> LookupKeys(const std::vector<SourceFile>& files, const std::string& function,
                              const std::string& onlyIn = "") {
  const std::regex call("\\b" + function +
                        R"re(\s*\(\s*(?:[A-Za-z_][A-Za-z0-9_]*(?:(?:->|\.)[A-Za-z_][A-Za-z0-9_]*)*\s*,\s*)?)re"
                        R"re((?:(?:wxT|_T|wxS|wxString)\s*\(\s*)?"((?:[^"\\\n]|\\.)*)"\s*\))re");
  std::vector<Found> found;
  for (const SourceFile& f : files) {
    if (f.name.rfind(onlyIn, 0) != 0) continue;
    for (auto it = std::sregex_iterator(f.text.begin(), f.text.end(), call); it != std::sregex_iterator(); ++it)
      found.push_back({Unescape((*it)[1].str()), Where(f, f.text.begin(), (*it)[0].first)});
  }
  return found;
}

std::vector<Found> AppLookupKeys(const std::vector<SourceFile>& files) {
  std::vector<Found> found;
  for (const LookupFunction& l : kAppLookups) {
    std::vector<Found> some = LookupKeys(files, l.name, l.onlyIn);
    found.insert(found.end(), some.begin(), some.end());
  }
  return found;
}

// Every literal that has the form of a language key ("MSG_..." or "MDL_..."), wherever it stands
// (tables of keys, keys handed on before they are looked up). A literal joined to another text is
// part of a composed key and cannot be checked here.
std::vector<Found> KeyFormLiterals(const std::vector<SourceFile>& files) {
  static const std::regex literal(R"re((\+\s*)?"((?:MSG|MDL)_[A-Za-z0-9_]+)"(\s*\+)?)re");
  std::vector<Found> found;
  for (const SourceFile& f : files)
    for (auto it = std::sregex_iterator(f.text.begin(), f.text.end(), literal); it != std::sregex_iterator(); ++it)
      if (!(*it)[1].matched && !(*it)[3].matched)
        found.push_back({(*it)[2].str(), Where(f, f.text.begin(), (*it)[0].first)});
  return found;
}

// The key an element of the language file can hold: trailing blanks belong to the text that
// follows ("logged " and a user name), not to the element's name.
std::string BareKey(const std::string& key) {
  const size_t end = key.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : key.substr(0, end + 1);
}

// A key that no XML element can be named (a blank inside, a leading digit...) can never be in the
// file; its lookup shows the key itself by design.
bool IsXmlName(const std::string& key) {
  static const std::regex name(R"([A-Za-z_][A-Za-z0-9_.-]*)");
  return std::regex_match(BareKey(key), name);
}

// ---------------------------------------------------------------------------------------------
// Image headers (the windows load them through the toolkit's image handlers; these tests have no
// GUI library, so the headers are read here).

uint32_t Be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
uint32_t Le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
         (uint32_t(uint8_t(b[at + 3])) << 24);
}
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }

struct ImageInfo {
  std::string error;  // empty when the file is a well-formed image of its format
  std::vector<std::pair<int, int>> sizes;
};

ImageInfo ReadPng(const std::string& b) {
  ImageInfo info;
  if (b.size() < 8 + 25 + 12 || b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return {"no PNG signature", {}};
  if (Be32(b, 8) != 13 || b.compare(12, 4, "IHDR") != 0) return {"first chunk is not IHDR", {}};
  uint8_t depth = uint8_t(b[24]), type = uint8_t(b[25]);
  if (!(depth == 8 || depth == 16 || (depth <= 8 && (type == 0 || type == 3))) || type == 1 || type == 5 || type > 6)
    return {"bad bit depth or colour type", {}};
  // walk the chunks to IEND, each inside the file
  size_t at = 8;
  bool idat = false, end = false;
  while (at + 12 <= b.size()) {
    uint32_t len = Be32(b, at);
    std::string kind = b.substr(at + 4, 4);
    if (len > b.size() - at - 12) return {"chunk " + kind + " runs past the end", {}};
    idat |= kind == "IDAT";
    at += 12 + len;
    if (kind == "IEND") {
      end = true;
      break;
    }
  }
  if (!idat || !end) return {"no IDAT or no IEND", {}};
  info.sizes.push_back({int(Be32(b, 16)), int(Be32(b, 20))});
  return info;
}

ImageInfo ReadIco(const std::string& b) {
  ImageInfo info;
  if (b.size() < 6 || Le16(b, 0) != 0 || Le16(b, 2) != 1 || Le16(b, 4) == 0) return {"no ICO header", {}};
  size_t count = Le16(b, 4);
  if (b.size() < 6 + 16 * count) return {"directory runs past the end", {}};
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * i;
    int w = uint8_t(b[e]) ? uint8_t(b[e]) : 256, h = uint8_t(b[e + 1]) ? uint8_t(b[e + 1]) : 256;
    uint32_t size = Le32(b, e + 8), offset = Le32(b, e + 12);
    if (offset > b.size() || size > b.size() - offset || size < 40) return {"image data outside the file", {}};
    std::string data = b.substr(offset, size);
    if (data.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
      ImageInfo png = ReadPng(data);
      if (!png.error.empty()) return png;
    } else if (Le32(data, 0) != 40 || int(Le32(data, 4)) != w || int(Le32(data, 8)) != 2 * h) {
      return {"entry is neither PNG nor a BMP of the listed size", {}};
    }
    info.sizes.push_back({w, h});
  }
  return info;
}

ImageInfo ReadGif(const std::string& b) {
  if (b.size() < 13 || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) return {"no GIF header", {}};
  return {"", {{Le16(b, 6), Le16(b, 8)}}};
}

ImageInfo ReadBmp(const std::string& b) {
  if (b.size() < 26 || b.compare(0, 2, "BM") != 0 || Le32(b, 10) >= b.size()) return {"no BMP header", {}};
  return {"", {{int(Le32(b, 18)), std::abs(int(Le32(b, 22)))}}};
}

ImageInfo ReadImage(const std::string& path) {
  std::string bytes = TempDir::Read(path);
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = char(tolower(uint8_t(c)));
  if (ext == ".png") return ReadPng(bytes);
  if (ext == ".ico") return ReadIco(bytes);
  if (ext == ".gif") return ReadGif(bytes);
  if (ext == ".bmp") return ReadBmp(bytes);
  return {"unknown image type", {}};
}

// Checks one image file against the size its path calls for; empty when good.
std::string CheckIcon(const std::string& file, const std::string& iconPath) {
  ImageInfo info = ReadImage(file);
  if (!info.error.empty()) return info.error;
  int want = ExpectedSize(iconPath);
  for (auto [w, h] : info.sizes)
    if (w == want && h == want) return "";
  std::string got;
  for (auto [w, h] : info.sizes) got += " " + std::to_string(w) + "x" + std::to_string(h);
  return "no " + std::to_string(want) + "x" + std::to_string(want) + " image (has" + got + ")";
}

std::string SourceDir() { return PELMORA_SOURCE_DIR; }
std::string BinDir() { return platform::ExecutableDir(); }

// ---------------------------------------------------------------------------------------------

TEST(RunTimeIcons, EveryIconTheSourcesNameIsCommittedCopiedAndOfItsFormatAndSize) {
  std::vector<Found> icons = IconPaths(ReadSources(SourceDir()));
  for (const Found& f : icons) {
    SCOPED_TRACE(f.value + " named at " + f.where);
    std::string committed = SourceDir() + "/data/" + f.value, copied = BinDir() + "/" + f.value;
    if (!TempDir::Exists(committed) || !TempDir::Exists(copied)) {
      ADD_FAILURE() << (TempDir::Exists(committed) ? "not copied next to the executables" : "missing in data/");
      continue;
    }
    EXPECT_EQ(CheckIcon(copied, f.value), "");
    EXPECT_EQ(TempDir::Read(committed), TempDir::Read(copied)) << "stale copy";
  }
  RecordProperty("icon_references", int(icons.size()));
}

TEST(RunTimeIcons, EveryCommittedIconIsAWellFormedImageOfItsSize) {
  fs::path dir = fs::path(SourceDir()) / "data" / "icons";
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = "icons/" + fs::relative(e.path(), dir).generic_string();
    SCOPED_TRACE(rel);
    EXPECT_EQ(CheckIcon(e.path().string(), rel), "");
    ++count;
  }
  EXPECT_GT(count, 0);
}

TEST(RunTimeIcons, WindowIconHoldsTheUsualSizes) {
  ImageInfo info = ReadIco(TempDir::Read(BinDir() + "/icons/talvanelogo.ico"));
  ASSERT_EQ(info.error, "");
  std::set<int> sizes;
  for (auto [w, h] : info.sizes) sizes.insert(w == h ? w : -1);
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

TEST(RunTimeSounds, BothSoundsArePcmWaveFiles) {
  for (const char* name : {"tada.wav", "chord.wav"}) {
    SCOPED_TRACE(name);
    std::string b = TempDir::Read(BinDir() + "/" + name);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(b, 20), 1);  // PCM
    uint32_t rate = Le32(b, 24), dataLen = Le32(b, 40);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(dataLen, b.size() - 44);
    double seconds = double(dataLen) / (rate * Le16(b, 32));
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 3.0);
  }
}

// Records each (section, key) of the language file as the language table walks it, to find keys
// defined twice with different texts (a merge slip: one of the texts silently loses).
class SectionRecorder : public XmlNotify {
 public:
  void foundNode(wxString& name, wxXmlNode* node) override {
    if (!node->GetNodeContent().empty()) return;
    if (name == "app" || name == "model") section_ = name;
  }
  void foundElement(wxString& name, wxString& content, wxXmlNode*) override {
    if (name == "text" || section_.empty()) return;
    auto key = std::make_pair(std::string(section_.utf8_str()), std::string(name.utf8_str()));
    std::string text(content.utf8_str());
    auto [it, added] = texts.emplace(key, text);
    if (!added && it->second != text) conflicts.push_back(key.first + "/" + key.second);
  }
  std::map<std::pair<std::string, std::string>, std::string> texts;
  std::vector<std::string> conflicts;

 private:
  wxString section_;
};

TEST(RunTimeLanguage, EveryKeyTheSourcesLookUpHasATextInItsSection) {
  CLanguage lang;
  ASSERT_TRUE(lang.Load(wxString::FromUTF8(BinDir() + "/lang.xml"))) << "lang.xml does not load";
  std::vector<SourceFile> files = ReadSources(SourceDir());
  int checked = 0;
  for (const Found& f : AppLookupKeys(files)) {
    if (!IsXmlName(f.value)) continue;
    wxString text = lang.GetAppMiss(f.value.c_str());
    EXPECT_TRUE(!BareKey(std::string(text.utf8_str())).empty() && text != wxString::FromUTF8(f.value))
        << "app key \"" << f.value << "\" (" << f.where << ") has no text in the app section of data/lang.xml";
    ++checked;
  }
  for (const Found& f : LookupKeys(files, "GetModelMiss")) {
    if (!IsXmlName(f.value)) continue;
    EXPECT_FALSE(lang.GetModelMiss(f.value.c_str()).empty())
        << "model key \"" << f.value << "\" (" << f.where << ") has no text in the model section of data/lang.xml";
    ++checked;
  }
  for (const Found& f : KeyFormLiterals(files)) {
    const wxString key = wxString::FromUTF8(f.value);
    EXPECT_TRUE(lang.GetAppMiss(key) != key || lang.GetModelMiss(key) != key)
        << "\"" << f.value << "\" (" << f.where << ") has the form of a language key but no text in data/lang.xml";
  }
  RecordProperty("keys_checked", checked);
}

TEST(RunTimeLanguage, NoKeyIsDefinedTwiceWithDifferentTexts) {
  SectionRecorder rec;
  myXmlParser parser(rec);
  ASSERT_TRUE(parser.parse(wxString::FromUTF8(BinDir() + "/lang.xml")));
  EXPECT_TRUE(rec.conflicts.empty()) << "conflicting texts for: " << ::testing::PrintToString(rec.conflicts);
  EXPECT_FALSE(rec.texts.empty());
}

TEST(RunTimeLanguage, FileDeclaresLatin1) {
  std::string head = TempDir::Read(SourceDir() + "/data/lang.xml").substr(0, 64);
  EXPECT_EQ(head.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u) << head;
}

// The scanner itself, on a made-up source tree: it must find every way a path or key is written
// and nothing in comments.
TEST(SourceScanner, FindsIconPathsAndKeysInEveryFormAndIgnoresComments) {
  TempDir dir;
  fs::create_directories(dir.path() + "/app/sub");
  fs::create_directories(dir.path() + "/tests");
  fs::create_directories(dir.path() + "/session");
  ASSERT_TRUE(TempDir::Write(dir.file("app/sub/a.cpp"),
                             "auto a = wxBitmap(\"./icons/toolbar/ok.png\", wxBITMAP_TYPE_PNG);\n"
                             "auto b = wxString(\".\\\\icons\\\\estat\\\\ok.png\");\n"
                             "auto c = dataDir + wxT(\"/icons/toolbar/filenew.png\");\n"
                             "auto d = \"icons/talvanelogo.ico\"; auto e = \"not/an/icon.txt\";\n"
                             "// \"icons/commented.png\"\n"
                             "/* GetAppMiss(\"MSG_IN_COMMENT\") \"icons/block.png\" */\n"
                             "auto s = \"// not a comment\"; auto t = \"icons/after.png\";\n"
                             "lang->GetAppMiss(\"MSG_ONE\"); lang.GetAppMiss( wxT(\"MSG_TWO\") );\n"
                             "GetAppMiss(\"MSG_PREFIX_\" + code); GetModelMiss(\"MSG_AREAS\");\n"
                             "GetAppMiss(\"codeError \"); box(Text(\"logged \") + user);\n"
                             "AppText(lang_, \"MSG_THREE\"); LanguageText(s->lang, \"MSG_FOUR\"); text(\"VERIFY\");\n"
                             "SetError(\"TIMEOUT\"); const char* k[] = {\"MSG_IN_TABLE\", \"MDL_X\"};\n"));
  ASSERT_TRUE(TempDir::Write(dir.file("session/s.cpp"), "SetError(\"MSG_ERROR_CON_NOT\");\n"));
  ASSERT_TRUE(TempDir::Write(dir.file("tests/t.cpp"), "auto x = \"icons/in_tests.png\";\n"));
  ASSERT_TRUE(TempDir::Write(dir.file("app/notes.txt"), "\"icons/in_text.png\"\n"));
  std::vector<SourceFile> files = ReadSources(dir.path());
  std::vector<std::string> icons, app, model;
  for (const Found& f : IconPaths(files)) icons.push_back(f.value);
  for (const Found& f : AppLookupKeys(files)) app.push_back(f.value);
  for (const Found& f : LookupKeys(files, "GetModelMiss")) model.push_back(f.value);
  std::vector<std::string> keyForm;
  for (const Found& f : KeyFormLiterals(files)) keyForm.push_back(f.value);
  EXPECT_EQ(icons, (std::vector<std::string>{"icons/toolbar/ok.png", "icons/estat/ok.png", "icons/toolbar/filenew.png",
                                             "icons/talvanelogo.ico", "icons/after.png"}));
  // In the order of the lookup functions, each in file order; the engine's SetError outside
  // session/ is no lookup.
  EXPECT_EQ(app, (std::vector<std::string>{"MSG_ONE", "MSG_TWO", "codeError ", "logged ", "MSG_THREE", "MSG_FOUR",
                                           "VERIFY", "MSG_ERROR_CON_NOT"}));
  EXPECT_EQ(model, (std::vector<std::string>{"MSG_AREAS"}));
  std::sort(keyForm.begin(), keyForm.end());  // files come in directory order
  EXPECT_EQ(keyForm, (std::vector<std::string>{"MDL_X", "MSG_AREAS", "MSG_ERROR_CON_NOT", "MSG_FOUR", "MSG_IN_TABLE",
                                               "MSG_ONE", "MSG_THREE", "MSG_TWO"}));
  EXPECT_TRUE(IsXmlName("codeError "));
  EXPECT_EQ(BareKey("logged  "), "logged");
  EXPECT_FALSE(IsXmlName("BAD JSON"));
  EXPECT_FALSE(IsXmlName(" "));
  EXPECT_TRUE(IsXmlName("MSG_ERROR_TIMEOUT"));
  EXPECT_EQ(IconPaths(files)[0].where, "app/sub/a.cpp:1");
}

TEST(ImageChecks, RejectBrokenFiles) {
  TempDir dir;
  std::string good = TempDir::Read(SourceDir() + "/data/icons/toolbar/ok.png");
  ASSERT_EQ(ReadPng(good).error, "");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string wrongSize = good;
  wrongSize[19] = 16;  // width 16 in IHDR
  const Case bad[] = {{"empty", ""},
                      {"truncated", good.substr(0, good.size() / 2)},
                      {"not a PNG", "GIF89a" + good.substr(6)},
                      {"no IEND", good.substr(0, good.size() - 12)}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(TempDir::Write(dir.file("x.png"), c.bytes));
    EXPECT_NE(CheckIcon(dir.file("x.png"), "icons/x.png"), "");
  }
  ASSERT_TRUE(TempDir::Write(dir.file("w.png"), wrongSize));
  EXPECT_EQ(CheckIcon(dir.file("w.png"), "icons/x.png"), "no 32x32 image (has 16x32)");
  EXPECT_EQ(CheckIcon(SourceDir() + "/data/icons/toolbar/ok.png", "icons/search64.png"), "no 64x64 image (has 32x32)");
}

}  // namespace
