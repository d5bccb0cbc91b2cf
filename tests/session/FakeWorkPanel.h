// A recording work panel host: the controller's calls in order, with their arguments, and the
// answers the test wants (UpdateValues' result, GetData's data).
#pragma once

#include <string>
#include <vector>

#include "session/WorkPanel.h"

// Stands in for the real work panel in controller tests: each overridden call appends one line to
// a shared log, so a test can check both the order of calls and their arguments. Answers come from
// public fields the test sets beforehand, and the panel builders report success. State carries
// over between calls: the data given to GenPanelDades is what GetData returns until Clear drops
// it. Clear also restarts the row numbering, but leaves the log and the other recorded pointers as
// they were.
class FakeWorkPanel : public IWorkPanel {
 public:
  std::vector<std::string> calls;  // "ApplyValues", "GenPanelDades model=M version=V", ...
  bool updateResult = false;
  CData* data = nullptr;
  // Both pointers are kept exactly as GenPanelDades received them, so a test can check which
  // strings the controller handed over. They may be read only while the caller's strings are
  // alive.
  wxString* lastModel = nullptr;
  wxString* lastVersion = nullptr;
  int rows = 0;
  CData* agroData = nullptr;  // what the last agro panel was given

  void ApplyValues() override { calls.push_back("ApplyValues"); }
  bool UpdateValues() override {
    calls.push_back("UpdateValues");
    return updateResult;
  }
  CData* GetData() override {
    calls.push_back("GetData");
    return data;
  }
  void Clear() override {
    calls.push_back("Clear");
    rows = 0;
    data = nullptr;
  }
  void SetTitle(const std::string& title) override { calls.push_back("SetTitle " + title); }
  int GenPanelpKey(CProfileKey*, Cpelmora*, unsigned flags, int level) override {
    calls.push_back("GenPanelpKey flags=" + std::to_string(flags) + " level=" + std::to_string(level));
    // Returns the row's index before counting it: the first key after a Clear gets 0, the next 1.
    return rows++;
  }
  bool GenPanelFlashFileGr(CFlashFileGr*) override { return Add("GenPanelFlashFileGr"); }
  bool GenPanelDades(CData* d, wxString* model, wxString* version) override {
    lastModel = model;
    lastVersion = version;
    data = d;
    // The log line holds the text of both strings at the time of the call, so later changes to
    // them don't alter it. Neither pointer may be null here.
    return Add("GenPanelDades model=" + model->ToStdString() + " version=" + version->ToStdString());
  }
  bool GenPanelEvents(Cpelmora*, CEventList*, CGroup*, CGroup*, CGroup*, CGroup*, std::string version,
                      std::string model) override {
    return Add("GenPanelEvents version=" + version + " model=" + model);
  }
  bool GenPanelStatus(CStatus*, Cpelmora*, CGroup*, CGroup*, CGroup*, std::string version,
                      std::string model) override {
    return Add("GenPanelStatus version=" + version + " model=" + model);
  }
  bool GenPanelBeacons(CStatus*, Cpelmora*, std::string, std::string, CGroup*) override {
    return Add("GenPanelBeacons");
  }
  bool GenPanelMem(CStatus*, Cpelmora*, std::string, std::string, CGroup*) override { return Add("GenPanelMem"); }
  bool GenPanelAgro(CData* d, Cpelmora*, std::string, std::string, CGroup*) override {
    agroData = d;
    return Add("GenPanelAgro");
  }
  bool GenPanelVerify(Cpelmora*, CModel*, std::string, std::string) override { return Add("GenPanelVerify"); }
  bool GenPanelVModem(CProtocolQLAP*, CConfig*, CModel*, std::string, std::string) override {
    return Add("GenPanelVModem");
  }
  bool GenPanelVCOM(Cpelmora*, CProtocolQLAP*, CConfig*, CModel*, std::string, std::string) override {
    return Add("GenPanelVCOM");
  }

 private:
  bool Add(const std::string& call) {
    calls.push_back(call);
    return true;
  }
};
