// Model documents of any shape, walked from memory: the loader must survive every element order,
// missing parents, odd numbers and texts without crashing or touching freed objects.
#include "model/Model.h"

#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;  // parse errors go to the toolkit's log
  CModel model;
  model.CompileDocument(std::string(reinterpret_cast<const char*>(data), size));
  // Walk what was built, then clear and load again into the same model.
  model.GetChanges();
  model.GetFatherGroup()->Reset();
  model.GetStatusGroup()->ClrChanges();
  for (int i = 0; i < model.GetNumpKeys(); ++i) model.GetpKey(i)->GetVal();
  for (int i = 0; i < model.GetNumGrFlashFile(); ++i) model.GetFlashFileGr(i)->GetNumFiles();
  model.Clear();
  model.CompileDocument(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
