// Shared pieces of the fuzz targets: a scratch folder for file-reading targets and a model data
// folder with one small control-panel model ("Panel", version "230").
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/Model.h"

namespace fuzz {

// A fresh folder under /tmp for this process, removed with everything in it at exit.
inline const std::string& ScratchDir() {
  // Never destroyed: the clean-up at exit still reads it.
  static const std::string& dir = *new std::string([] {
    char tmpl[] = "/tmp/pelmora_fuzz_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    return std::string(made);
  }());
  static const bool cleaned = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDir(), ignored);
  }) == 0;
  (void)cleaned;
  return dir;
}

inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}

inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

inline const char kPanelModel[] =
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

// A data folder holding models/<first family>/Panel-230.xml and the same model as "Alder4"
// (the name cloud records give device type 0x40), made once in the scratch folder.
inline const std::string& ModelDataDir() {
  static const std::string dir = [] {
    const std::string root = ScratchDir() + "/data";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/models").c_str(), 0700);
    const std::string folder = root + CModel::ModelFolders[0].folder;
    ::mkdir(folder.c_str(), 0700);
    std::string model(kPanelModel, sizeof kPanelModel - 1);
    if (!WriteFile(folder + "Panel-230.xml", model)) std::abort();
    model.replace(model.find("id=\"Panel\""), 11, "id=\"Alder4\"");
    if (!WriteFile(folder + "Alder4-230.xml", model)) std::abort();
    return root;
  }();
  return dir;
}

}  // namespace fuzz
