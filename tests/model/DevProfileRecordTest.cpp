// Device records from the cloud read into the profile, and the save request built for the cloud.
// Records are written by hand as JSON texts.
#include "CommaLocale.h"
#include "InstallFixture.h"

#include "model/InstallFormat.h"

#include <wx/log.h>

#include <string>
#include <utility>
#include <vector>

namespace {

wxJSONValue Json(const char* text) {
  wxJSONValue v;
  wxJSONReader reader;
  EXPECT_EQ(reader.Parse(std::string(text), &v), 0) << text;
  return v;
}

std::string Latin1(const wxString& s) { return std::string(s.mb_str(wxConvISO8859_1)); }

class DevProfileRecord : public InstallFixture {};

TEST_F(DevProfileRecord, WholeRecord) {
  const wxJSONValue record = Json(R"({
    "tdevice": 320,
    "status": {"techSt0": {"fwvh": 2, "fwvl": 48}},
    "codis": {"400": "4321", "CDD": 9, "NAME": "R_D", "LBL": "a&b", "UNKNOWN": "1"},
    "dades": {"name": "Depot", "type": "COM", "cusname": "Caf\u00e9 \u20ac", "address": "St", "phone": "555",
              "email": "e", "rule": "EN", "phonePstn": "556", "phoneCsd": "557", "conType": "3", "host": "h",
              "port": 4001, "extPower": "12", "tBatt": "2", "simSolution": "M2M", "hostCloud": "c", "portCloud": 9},
    "SN": "12345678"})");
  ASSERT_TRUE(profile_.ParseJSON(record, ""));
  EXPECT_TRUE(profile_.GettotOk());
  CModel* m = profile_.GetControlPanel();
  EXPECT_EQ(m->GetModel(), "Alder4");  // 320 = 0x140: the low byte 0x40 names the model
  EXPECT_EQ(m->GetVersio(), "230");
  EXPECT_EQ(m->GetId(), "0");
  EXPECT_EQ(Val(profile_, "400"), "4321");
  EXPECT_EQ(Val(profile_, "CDD"), "9");
  EXPECT_EQ(Val(profile_, "NAME"), "R_D" + std::string(13, ' '));  // no '_' rule in records
  EXPECT_EQ(Val(profile_, "LBL"), "a&b" + std::string(21, ' '));
  EXPECT_NE(profile_.GetpKeyById("400")->GetStringIniVal(), "4321");  // initial values untouched
  const CData& d = *profile_.GetDataObj();
  EXPECT_EQ(d.getname(), "Depot");
  EXPECT_EQ(d.gettype(), "COM");
  EXPECT_EQ(d.getcusname(), "Caf\xE9 &#8364;");
  EXPECT_EQ(d.getaddress(), "St");
  EXPECT_EQ(d.getphone(), "555");
  EXPECT_EQ(d.getemail(), "e");
  EXPECT_EQ(d.getrule(), "EN");
  EXPECT_EQ(d.getphonePstn(), "556");
  EXPECT_EQ(d.getphoneCsd(), "557");
  EXPECT_EQ(d.getconType(), 3);
  EXPECT_EQ(d.gethost(), "h");
  EXPECT_EQ(d.getport(), 4001);
  EXPECT_EQ(d.getextPower(), "12");
  EXPECT_EQ(d.gettBatt(), 2);
  EXPECT_EQ(d.getSimSolution(), "M2M");
  EXPECT_EQ(d.gethostCloud(), "");  // sent, never read back
  EXPECT_EQ(d.getportCloud(), 0);
  EXPECT_TRUE(profile_.GetFileName().empty());
}

// The version from the record's two parts (a single hex digit of the low part gets a leading 0),
// or from the caller; outside 206..240 it becomes 240.
TEST_F(DevProfileRecord, Versions) {
  struct Case {
    const char* status;
    const char* argument;
    const char* version;
  } cases[] = {
      {R"({"techSt0": {"fwvh": 2, "fwvl": 48}})", "", "230"},
      {R"({"techSt0": {"fwvh": 2, "fwvl": 21}})", "", "215"},
      {R"({"techSt0": {"fwvh": 2, "fwvl": 5}})", "", "240"},    // "205"
      {R"({"techSt0": {"fwvh": 2, "fwvl": 65}})", "", "240"},   // "241"
      {R"({"techSt0": {"fwvh": 2, "fwvl": 0}})", "", "240"},    // "200"
      {R"({"techSt0": {"fwvh": 1, "fwvl": 153}})", "", "240"},  // "199"
      {R"({"techSt0": {"fwvh": 2, "fwvl": 64}})", "", "240"},   // "240"
      {R"({"techSt0": {"fwvh": 2, "fwvl": 6}})", "", "206"},    // in range, but no such model file
      {R"({"techSt0": {"fwvh": "2", "fwvl": "48"}})", "", "230"},
      {R"({})", "215", "215"},
      {R"({})", "999", "240"},
      {R"({})", "abc", "240"},
      {R"({"techSt0": {"fwvh": 2, "fwvl": 21}})", "230", "230"},
  };
  for (const Case& c : cases) {
    Prepare(profile_);
    const wxJSONValue record = Json((std::string(R"({"tdevice": 64, "status": )") + c.status + "}").c_str());
    const bool ok = profile_.ParseJSON(record, c.argument);
    EXPECT_EQ(profile_.GetControlPanel()->GetVersio(), c.version) << c.status << " " << c.argument;
    EXPECT_EQ(ok, std::string(c.version) != "206") << c.status;
  }
  // "206" stays "206" and fails for want of its model file.
  Prepare(profile_);
  EXPECT_FALSE(profile_.ParseJSON(Json(R"({"tdevice": 64, "status": {"techSt0": {"fwvh": 2, "fwvl": 6}}})"), ""));
  EXPECT_EQ(Latin1(profile_.GetLastError()), App("MSG_ERROR_INST_CREATEMODEL") + "Alder4-206");
  EXPECT_FALSE(profile_.GettotOk());
}

TEST_F(DevProfileRecord, WithoutAVersion) {
  for (const char* text : {R"({"tdevice": 64})", R"({"tdevice": 64, "status": {"techSt0": {"fwvh": 2}}})",
                           R"({"tdevice": 64, "status": {"techSt0": {"fwvl": 48}}})", R"([1, 2])"}) {
    Prepare(profile_);
    EXPECT_FALSE(profile_.ParseJSON(Json(text), "")) << text;
    EXPECT_EQ(Latin1(profile_.GetLastError()), App("MSG_ERROR_INST_VERSION"));
    EXPECT_EQ(profile_.GetControlPanel()->GetNumpKeys(), 0);
  }
}

TEST_F(DevProfileRecord, ModelWithoutDefinition) {
  EXPECT_FALSE(profile_.ParseJSON(Json(R"({"tdevice": 48, "codis": {"CDD": "1"}})"), "230"));
  EXPECT_FALSE(profile_.GettotOk());
  EXPECT_EQ(Latin1(profile_.GetLastError()), App("MSG_ERROR_INST_CREATEMODEL") + "Cedar-230");
}

// What a record leaves out (or holds as null, an array or an object) leaves its key or field as
// it was: not the text "null", which the key types would turn into a value ("0", "FFFF") that the
// next send writes to the device.
TEST_F(DevProfileRecord, MissingMembersChangeNothing) {
  const wxJSONValue record = Json(R"({"tdevice": 64,
      "codis": {"400": null, "426": [1], "NAME": "Mine"},
      "dades": {"name": "Depot", "phone": null, "port": {"a": 1}}})");
  ASSERT_TRUE(profile_.ParseJSON(record, "230"));
  CModel* m = profile_.GetControlPanel();
  for (int i = 0; i < m->GetNumpKeys(); ++i) {
    CProfileKey* k = m->GetpKey(i);
    if (k->GetId() == "NAME")
      EXPECT_EQ(k->GetStringVal(), "Mine" + std::string(12, ' '));
    else
      EXPECT_EQ(k->GetStringVal(), k->GetDefVal()) << k->GetId();
  }
  EXPECT_EQ(Val(profile_, "CDD"), "3");
  const CData fresh;
  const CData& d = *profile_.GetDataObj();
  EXPECT_EQ(d.getname(), "Depot");
  EXPECT_EQ(d.getphone(), fresh.getphone());
  EXPECT_EQ(d.getcusname(), fresh.getcusname());
  EXPECT_EQ(d.gettype(), "RES");
  EXPECT_EQ(d.getextPower(), "13.8");
  EXPECT_EQ(d.getport(), 0);

  // Without "codis" and "dades" at all.
  Prepare(profile_);
  ASSERT_TRUE(profile_.ParseJSON(Json(R"({"tdevice": 64})"), "230"));
  EXPECT_EQ(Val(profile_, "400"), "1234");
  EXPECT_EQ(Val(profile_, "CDD"), "3");
  EXPECT_EQ(profile_.GetDataObj()->getname(), " ");
}

// Under a decimal-comma locale numbers still read and write with a point: a record's numeric
// member becomes the same text, and the request carries the same texts.
TEST_F(DevProfileRecord, NumbersIgnoreTheLocale) {
  CommaLocale comma;
  std::string why;
  if (!comma.Activate(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(profile_.ParseJSON(
      Json(R"({"tdevice": 64, "codis": {"VBAT": 12.5}, "dades": {"extPower": 13.8, "port": 4001.0}})"), "230"));
  EXPECT_EQ(Val(profile_, "VBAT"), "12.5");
  EXPECT_EQ(profile_.GetDataObj()->getextPower(), "13.8");
  EXPECT_EQ(profile_.GetDataObj()->getport(), 4001);
  std::string plain;
  ASSERT_TRUE(install::WriteInstallationText(*profile_.GetDataObj(), *profile_.GetControlPanel(), plain, &language_,
                                             nullptr));
  EXPECT_NE(plain.find("\t\t<extpower>13.8</extpower>\n"), std::string::npos);
  EXPECT_NE(plain.find("\t\t\t<val>12.5</val>\n"), std::string::npos);
  const std::string text = install::CloudSaveRequestText(
      install::BuildCloudSaveRequest(*profile_.GetDataObj(), *profile_.GetControlPanel(), "", "", ""));
  EXPECT_NE(text.find(R"("extPower" : "13.8")"), std::string::npos);
  EXPECT_NE(text.find(R"("VBAT" : "12.5")"), std::string::npos);
}

TEST_F(DevProfileRecord, SerialNumber) {
  struct Case {
    const char* record;
    const char* serial;
  } cases[] = {
      {R"({"SN": "1234ABCD", "sn": "x"})", "1234ABCD"},
      {R"({"SN": "", "sn": "x"})", "x"},
      {R"({"SN": "null", "sn": "y"})", "y"},
      {R"({"SN": null, "sn": "z"})", "z"},
      {R"({"sn": "w"})", "w"},
      {R"({"SN": 12345678})", "12345678"},
      {R"({"SN": ""})", "null"},
      {R"({})", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(install::RecordSerialNumber(Json(c.record)), c.serial) << c.record;
}

// The save request: every data member and key value as a string, no '_' substitution, the login,
// one unformatted line ended by CR LF; nothing of it reaches the log.
TEST_F(DevProfileRecord, SaveRequest) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  std::string v = "R&D";
  profile_.GetpKeyById("NAME")->SetStringVal(v);
  CData* d = profile_.GetDataObj();
  d->setcusname("Caf\xE9");
  d->setport(4001);
  d->setconType(3);

  struct Capture : wxLog {
    std::vector<wxString> lines;
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { lines.push_back(msg); }
  };
  auto* capture = new Capture;
  wxLog* old = wxLog::SetActiveTarget(capture);
  wxLog::SetVerbose(true);
  const wxJSONValue request =
      install::BuildCloudSaveRequest(*d, *profile_.GetControlPanel(), "inst", "s3cr3t-pass", "78563412");
  const std::string text = install::CloudSaveRequestText(request);
  wxLog::FlushActive();
  for (const wxString& line : capture->lines) EXPECT_EQ(line.Find("s3cr3t"), wxNOT_FOUND) << line;
  wxLog::SetActiveTarget(old);
  delete capture;

  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_NE(text.find(R"("Op" : "save")"), std::string::npos);

  const wxJSONValue back = Json(text.c_str());
  const wxJSONValue& dades = back["dades"];
  const char* members[] = {"name", "type", "cusname", "address", "phone", "email", "rule", "phonePstn", "phoneCsd",
                           "conType", "host", "port", "extPower", "tBatt", "simSolution", "hostCloud", "portCloud"};
  EXPECT_EQ(dades.Size(), 17);
  for (const char* name : members) EXPECT_TRUE(dades[name].IsString()) << name;
  EXPECT_EQ(dades["cusname"].AsString(), wxString::FromUTF8("Caf\xC3\xA9"));
  EXPECT_EQ(dades["port"].AsString(), "4001");
  EXPECT_EQ(dades["conType"].AsString(), "3");
  EXPECT_EQ(dades["portCloud"].AsString(), "0");
  const wxJSONValue& codis = back["codis"];
  EXPECT_EQ(codis.Size(), profile_.GetControlPanel()->GetNumpKeys());
  EXPECT_EQ(codis["NAME"].AsString(), "R&D" + wxString(13, ' '));
  EXPECT_EQ(codis["400"].AsString(), "1234");
  EXPECT_EQ(back["Login"].AsString(), "inst");
  EXPECT_EQ(back["pass"].AsString(), "s3cr3t-pass");
  EXPECT_EQ(back["SN"].AsString(), "78563412");
  EXPECT_EQ(back["Op"].AsString(), "save");
}

// A model with two keys of one id gives one member: the later key's value.
TEST_F(DevProfileRecord, SaveRequestWithARepeatedKeyId) {
  CModel* m = profile_.GetControlPanel();
  for (auto [id, value] : {std::pair<const char*, const char*>{"A", "1"}, {"B", "2"}, {"A", "3"}}) {
    auto* key = new CProfileKey;
    key->SetId(id);
    key->SetTypeData(CProfileKey::TYPE_UINT8);
    std::string v = value;
    key->SetStringVal(v);
    m->AddpKey(key);
  }
  const wxJSONValue r = install::BuildCloudSaveRequest(*profile_.GetDataObj(), *profile_.GetControlPanel(), "", "", "");
  EXPECT_EQ(r["codis"].Size(), 2);
  EXPECT_EQ(r["codis"].GetMemberNameAt(0), "A");
  EXPECT_EQ(r["codis"]["A"].AsString(), "3");
}

}  // namespace
