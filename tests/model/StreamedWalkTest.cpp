// The model loader reads its files streamed. Every model file of the project and every
// installation text made from them is walked both ways: the streamed walk must report exactly
// what the walk of the tree reports, callback for callback.
#include "core/Language.h"
#include "model/Data.h"
#include "model/InstallFormat.h"
#include "model/Model.h"
#include "support/TempDir.h"
#include "support/XmlTrace.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files directly in `folder` (or below it), sorted, that end in `suffix` (every file for "").
std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ModelFiles() {
  std::vector<std::string> files;
  for (const std::string& folder : {std::string(PELMORA_SOURCE_DIR) + "/data/models",
                                    std::string(PELMORA_FIXTURES_DIR) + "/model",
                                    std::string(PELMORA_FIXTURES_DIR) + "/install",
                                    std::string(PELMORA_SOURCE_DIR) + "/tests/fuzz/seeds/model_loader"}) {
    const std::vector<std::string> more = FilesIn(folder, "");
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

std::vector<std::string> InstallationFiles() {
  std::vector<std::string> files = FilesIn(std::string(PELMORA_SOURCE_DIR) + "/tests/fuzz/seeds/model_installation", "");
  files.push_back(std::string(PELMORA_SOURCE_DIR) + "/tests/fuzz/seeds/session_installfile/plain");
  return files;
}

void ExpectSameWalk(const std::string& what, const std::string& bytes) {
  SCOPED_TRACE(what);
  EXPECT_EQ(xmltrace::Walk(bytes, true), xmltrace::Walk(bytes, false));
}

TEST(StreamedWalk, EveryModelFileIsReportedAsTheTreeWalkReportsIt) {
  const std::vector<std::string> files = ModelFiles();
  // The real model and the installation test model are among them.
  ASSERT_NE(std::find(files.begin(), files.end(), std::string(PELMORA_SOURCE_DIR) + "/data/models/R4 DUAL/Alder4-230.xml"),
            files.end());
  ASSERT_NE(std::find(files.begin(), files.end(), std::string(PELMORA_FIXTURES_DIR) + "/install/Panel.xml"), files.end());
  for (const std::string& path : files) ExpectSameWalk(path, TempDir::Read(path));
}

TEST(StreamedWalk, EveryInstallationTextIsReportedAsTheTreeWalkReportsIt) {
  CLanguage language;
  ASSERT_TRUE(language.Load(wxString::FromUTF8(PELMORA_SOURCE_DIR "/data/lang.xml")));
  for (const std::string& path : InstallationFiles()) ExpectSameWalk(path, TempDir::Read(path));
  // And the installation text the program writes for each model that loads, values included.
  int written = 0;
  wxLogNull quiet;  // the malformed fixtures
  for (const std::string& path : ModelFiles()) {
    CModel model(&language);
    if (!model.CompileDocument(TempDir::Read(path)) || model.GetNumpKeys() == 0) continue;
    CData data;
    std::string text;
    wxString error;
    if (!install::WriteInstallationText(data, model, text, &language, &error)) continue;
    ExpectSameWalk("installation of " + path, text);
    ++written;
  }
  EXPECT_GE(written, 3);  // the real model and the installation test models
}

}  // namespace
