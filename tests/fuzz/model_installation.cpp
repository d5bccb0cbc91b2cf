// Installation texts of any shape read into a profile whose control panel model loads from a
// temporary data folder: the reader must survive every element order, repeated or foreign
// components, odd ids, numbers and texts. What was read is written back, and a text that the
// writer accepts must read again.
#include "model/DevProfile.h"
#include "model/InstallFormat.h"

#include <wx/log.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kModel[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m>\n"
    "<model id=\"Panel\" versio=\"230\"><descr>Test</descr><zones>8</zones><arees>2</arees></model>\n"
    "<grup id=\"G\"><descr>G</descr>\n"
    "<pKey id=\"SN\"><type>nibble8</type><address>0000</address><val>FFFFFFFF</val></pKey>\n"
    "<pKey id=\"400\"><type>nibble4</type><address>0400</address><val>1234</val></pKey>\n"
    "<pKey id=\"N\"><type>string</type><address>0500</address><val>x</val></pKey>\n"
    "<pKey id=\"IP\"><type>ipv4</type><address>0600</address><val>1.2.3.4</val></pKey>\n"
    "<pKey id=\"B\"><type>bitmask</type><address>0700</address><val>00</val></pKey>\n"
    "</grup>\n"
    "<grup-flash id=\"Update Firmware\"><fitxer id=\"FW\"><long>1</long></fitxer></grup-flash>\n"
    "<grup-flash id=\"S\"><fitxer id=\"S1\"><long>1</long></fitxer><fitxer id=\"S2\"><long>1</long></fitxer></grup-flash>\n"
    "<events><address>1F000</address><maxevents>64</maxevents><bytesevent>16</bytesevent></events>\n"
    "</m>\n";

std::string MakeDataDir() {
  char tmpl[] = "/tmp/fuzz_installation_XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (root == nullptr) std::abort();
  const std::string dir = root;
  ::mkdir((dir + "/models").c_str(), 0700);
  const std::string folder = dir + CModel::ModelFolders[0].folder;
  ::mkdir(folder.c_str(), 0700);
  FILE* f = std::fopen((folder + "Panel-230.xml").c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(kModel, 1, sizeof kModel - 1, f);
  std::fclose(f);
  static std::string path = folder + "Panel-230.xml";
  static std::string top = dir;
  std::atexit([] {
    std::remove(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
    ::rmdir((top + "/models").c_str());
    ::rmdir(top.c_str());
  });
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;  // parse errors go to the toolkit's log
  static const std::string dir = MakeDataDir();
  static CDevProfile profile;
  static CDevProfile again;

  profile.Clear();
  profile.GetControlPanel()->SetDataDir(dir);
  profile.ReadText(std::string(reinterpret_cast<const char*>(data), size));
  profile.GetChanges();
  profile.GetpKeyVal("SN");
  profile.GetpKeyInstalador();

  std::string text;
  if (install::WriteInstallationText(*profile.GetDataObj(), *profile.GetControlPanel(), text, nullptr, nullptr) &&
      profile.GettotOk() && !profile.GetControlPanel()->GetModel().empty()) {
    again.Clear();
    again.GetControlPanel()->SetDataDir(dir);
    if (!again.ReadText(text)) std::abort();  // what the writer accepts must be a document
  }
  return 0;
}
