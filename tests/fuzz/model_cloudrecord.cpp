// Cloud device records of any shape: the text read by the JSON reader as the program reads it,
// then taken into an installation profile whose model comes from a scratch data folder (device
// type 0x40 names the model "Alder4"). The first byte picks the version: the record's own, or the
// one the browser passes.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/DevProfile.h"
#include "model/InstallFormat.h"
#include "platform/Json.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  static const std::string dir = fuzz::ModelDataDir();
  static CDevProfile profile;
  if (size < 1) return 0;
  const wxString version = (data[0] & 1) ? wxString("230") : wxString();
  const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data + 1), size - 1);
  wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
  wxJSONValue record;
  if (reader.Parse(text, &record) > 0) return 0;
  profile.Clear();
  profile.GetControlPanel()->SetDataDir(dir);
  if (!profile.ParseJSON(record, version) || !profile.GettotOk()) return 0;
  install::RecordSerialNumber(record);
  profile.GetpKeyVal("SN");
  // What was taken goes out again as the save request does.
  const wxJSONValue request = install::BuildCloudSaveRequest(*profile.GetDataObj(), *profile.GetControlPanel(),
                                                             "user@example.com", "secret", "0012A3F4");
  install::CloudSaveRequestText(request);
  return 0;
}
