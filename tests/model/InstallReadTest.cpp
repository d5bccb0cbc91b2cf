// Reading the plain installation text into the profile: what is taken, what is skipped, and the
// stop at the first failure. The texts are written by hand.
#include "InstallFixture.h"

#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "model/InstallFormat.h"

#include <wx/log.h>

#include <string>

namespace {

// Feeds hand-written installation texts to CDevProfile::ReadText and checks what the profile then
// holds: customer data, the control panel's keys, flash files, status and event pointer. Read
// prepares the profile afresh, wraps the given body in kHead and the closing tag, and returns
// ReadText's result. That result tells whether the text parsed as a document; GettotOk and
// GetLastError tell whether its contents could be applied, so the two are checked separately. Two
// tests near the end write the text with install::WriteInstallationText first and read it into a
// second profile.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<instalacio>\n";

std::string Component(const std::string& attributes, const std::string& body) {
  return "\t<component " + attributes + ">\n" + body + "\t</component>\n";
}

class InstallRead : public InstallFixture {
 protected:
  bool Read(const std::string& body) { return Read(profile_, body); }
  // Prepare runs before each read, so a test that reads several texts in a row starts each one
  // from a cleared profile that still has its language and the temporary data folder the models
  // are found in.
  bool Read(CDevProfile& profile, const std::string& body) {
    Prepare(profile);
    return profile.ReadText(kHead + body + "</instalacio>");
  }
};

TEST_F(InstallRead, DataKeysDescriptionAndFlashFiles) {
  const std::string text =
      "\t<dades>\n\t\t<extpower>12</extpower>\n\t\t<tbatt> 3x</tbatt>\n\t\t<nominstal>Depot</nominstal>\n"
      "\t\t<tipusinstal>COM</tipusinstal>\n\t\t<nomclient>J\xE9r\xF4me &#60;&#38;&#62;</nomclient>\n"
      "\t\t<direccio>St</direccio>\n\t\t<telefon>555</telefon>\n\t\t<email>e</email>\n\t\t<rule>EN</rule>\n"
      "\t\t<telfconexio>556</telfconexio>\n\t\t<telfconexioCSD>557</telfconexioCSD>\n"
      "\t\t<ConnectionType>-2</ConnectionType>\n\t\t<ipdest>h</ipdest>\n\t\t<ipport>port</ipport>\n"
      "\t\t<simSolution>M2M</simSolution>\n\t\t<other>x</other>\n\t</dades>\n" +
      Component("id=\"0\" model=\"Panel\" versio=\"230\"",
                "\t\t<descr>Mine</descr>\n"
                "\t\t<pKey id=\"400\">\n\t\t\t<val>4321</val>\n\t\t</pKey>\n"
                "\t\t<codi id=\"CDD\">\n\t\t\t<val>9</val>\n\t\t</codi>\n"
                "\t\t<pKey id=\"NAME\">\n\t\t\t<val>R_D</val>\n\t\t</pKey>\n"
                "\t\t<pKey id=\"LBL\">\n\t\t\t<val>R_D</val>\n\t\t</pKey>\n"
                "\t\t<grup-flash id=\"Sounds\">\n\t\t\t<fitxer id=\"S2\">\n\t\t\t\t<nom>/x/door.wav</nom>\n"
                "\t\t\t</fitxer>\n\t\t</grup-flash>\n");
  ASSERT_TRUE(Read(text));
  ASSERT_TRUE(profile_.GettotOk()) << profile_.GetLastError();
  CData* d = profile_.GetDataObj();
  EXPECT_EQ(d->getextPower(), "12");
  // The number is read after leading blanks and up to the first character that is not a digit, so
  // " 3x" gives 3; the port below holds no digit at all and gives 0.
  EXPECT_EQ(d->gettBatt(), 3);
  EXPECT_EQ(d->getname(), "Depot");
  EXPECT_EQ(d->gettype(), "COM");
  // The references 60, 38 and 62 in the text come back as the characters they name, while the
  // Latin-1 letters stay one byte each.
  EXPECT_EQ(d->getcusname(), "J\xE9r\xF4me <&>");
  EXPECT_EQ(d->getaddress(), "St");
  EXPECT_EQ(d->getphone(), "555");
  EXPECT_EQ(d->getemail(), "e");
  EXPECT_EQ(d->getrule(), "EN");
  EXPECT_EQ(d->getphonePstn(), "556");
  EXPECT_EQ(d->getphoneCsd(), "557");
  EXPECT_EQ(d->getconType(), -2);
  EXPECT_EQ(profile_.GetConnectionType(), -2);
  EXPECT_EQ(d->gethost(), "h");
  EXPECT_EQ(d->getport(), 0);
  EXPECT_EQ(d->getSimSolution(), "M2M");

  CModel* m = profile_.GetControlPanel();
  EXPECT_EQ(m->GetId(), "0");
  EXPECT_EQ(m->GetDescr(), "Mine");
  EXPECT_EQ(Val(profile_, "400"), "4321");
  // This lookup answers with key 400 when the model has it; LookupsOfAnEmptyProfile below shows
  // what it gives without the key.
  EXPECT_EQ(profile_.GetpKeyInstalador(), "4321");
  EXPECT_EQ(Val(profile_, "CDD"), "9");
  // A value read from the file replaces the initial value as well as the current one.
  EXPECT_EQ(profile_.GetpKeyById("CDD")->GetStringIniVal(), "9");
  // Text values are filled with blanks to the key's length: 3 + 13 = 16 for NAME and 3 + 21 = 24
  // for LBL.
  EXPECT_EQ(Val(profile_, "NAME"), "R&D" + std::string(13, ' '));  // type 16 takes '_' as '&'
  EXPECT_EQ(Val(profile_, "LBL"), "R_D" + std::string(21, ' '));   // other text types do not
  EXPECT_EQ(Val(profile_, "SN"), "FFFFFFFF");                      // not in the file: the model's
  // The file is matched by id, not by its place in the text: S2 is the group's second file, and
  // S1, which the text leaves out, keeps an empty name.
  EXPECT_EQ(m->GetFlashFileGrById("Sounds")->GetFile(1)->GetFileName(), "/x/door.wav");
  EXPECT_EQ(m->GetFlashFileGrById("Sounds")->GetFile(0)->GetFileName(), "");
  EXPECT_TRUE(profile_.GetChanges());
}

// Values whose target cannot be found must be dropped, not given to whichever key or file was
// found last.
TEST_F(InstallRead, UnknownIdsAndMisplacedValuesAreSkipped) {
  const std::string text = Component(
      "id=\"0\" model=\"Panel\" versio=\"230\"",
      "\t\t<val>7777</val>\n"  // before any key
      "\t\t<pKey id=\"NOPE\">\n\t\t\t<val>7777</val>\n\t\t</pKey>\n"
      "\t\t<pKey id=\"426\">\n\t\t\t<val>AB12</val>\n\t\t\t<other>1</other>\n\t\t</pKey>\n"
      "\t\t<pKey>\n\t\t\t<val>7777</val>\n\t\t</pKey>\n"
      "\t\t<grup-flash id=\"Nope\">\n\t\t\t<fitxer id=\"S1\">\n\t\t\t\t<nom>lost.wav</nom>\n\t\t\t</fitxer>\n"
      "\t\t</grup-flash>\n"
      "\t\t<grup-flash id=\"Sounds\">\n\t\t\t<fitxer id=\"S9\">\n\t\t\t\t<nom>lost.wav</nom>\n\t\t\t</fitxer>\n"
      "\t\t\t<fitxer id=\"S1\">\n\t\t\t\t<nom>bell.wav</nom>\n\t\t\t</fitxer>\n\t\t</grup-flash>\n"
      "\t\t<unknown a=\"b\">\n\t\t\t<val>7777</val>\n\t\t</unknown>\n");
  ASSERT_TRUE(Read(text));
  EXPECT_TRUE(profile_.GettotOk());
  CModel* m = profile_.GetControlPanel();
  // 7777 stands in four places: before any key, under the unknown id NOPE, under a pKey without id
  // and inside an unknown element. Finding it in a key would mean that one of them was applied.
  for (int i = 0; i < m->GetNumpKeys(); ++i) EXPECT_NE(m->GetpKey(i)->GetStringVal(), "7777");
  EXPECT_EQ(Val(profile_, "426"), "AB12");
  EXPECT_EQ(profile_.GetMainpKeyAbonat(), "AB12");
  EXPECT_EQ(m->GetFlashFileGrById("Sounds")->GetFile(0)->GetFileName(), "bell.wav");
  EXPECT_EQ(m->GetFlashFileGrById("Sounds")->GetFile(1)->GetFileName(), "");
  // The unknown group also held a file S1; its name must not slip into another group.
  EXPECT_EQ(m->GetFlashFileGrById("Update Firmware")->GetFile(0)->GetFileName(), "");
}

// A component without its version or model fails with the text naming what the file gave; the
// rest of the file is not read.
TEST_F(InstallRead, ComponentWithoutVersionOrModelStops) {
  const std::string key = "\t\t<pKey id=\"CDD\">\n\t\t\t<val>9</val>\n\t\t</pKey>\n";
  const std::string late = "\t<dades>\n\t\t<nominstal>Late</nominstal>\n\t</dades>\n";
  struct Case {
    const char* attributes;
    // The end of the expected error text: model, hyphen and version as the file gave them, with an
    // absent attribute leaving its side empty.
    const char* named;
  } cases[] = {
      {"id=\"0\" model=\"Panel\"", "Panel-"},
      {"id=\"0\" versio=\"230\"", "-230"},
      {"id=\"0\" model=\"Panel\" versio=\"999\"", "Panel-999"},
      {"id=\"0\" model=\"../Panel\" versio=\"230\"", "../Panel-230"},
  };
  for (const Case& c : cases) {
    // The text is a well-formed document, so ReadText succeeds; the failure shows in GettotOk.
    ASSERT_TRUE(Read(Component(c.attributes, key) + late));
    EXPECT_FALSE(profile_.GettotOk()) << c.attributes;
    EXPECT_EQ(std::string(profile_.GetLastError().mb_str(wxConvISO8859_1)),
              App("MSG_ERROR_INST_CREATEMODEL") + c.named);
    EXPECT_EQ(Val(profile_, "CDD"), "<none>");
    // One blank is the name in fresh data, so the later data block was not reached.
    EXPECT_EQ(profile_.GetDataObj()->getname(), " ");
  }
}

// Only the first component with id "0" is read: another must not reload the model over the values
// already read, and keys inside it are not taken.
TEST_F(InstallRead, OnlyTheControlPanelComponentIsRead) {
  // The CDD values 1, 5 and 8 tell which of the three components was applied.
  const std::string text =
      Component("id=\"1\" model=\"NoFlash\" versio=\"230\"",
                "\t\t<descr>Other</descr>\n\t\t<pKey id=\"CDD\">\n\t\t\t<val>1</val>\n\t\t</pKey>\n") +
      Component("id=\"0\" model=\"Panel\" versio=\"230\"",
                "\t\t<pKey id=\"CDD\">\n\t\t\t<val>5</val>\n\t\t</pKey>\n") +
      Component("id=\"0\" model=\"NoFlash\" versio=\"230\"",
                "\t\t<descr>Second</descr>\n\t\t<pKey id=\"CDD\">\n\t\t\t<val>8</val>\n\t\t</pKey>\n"
                "\t\t<grup-flash id=\"Sounds\">\n\t\t\t<fitxer id=\"S1\">\n\t\t\t\t<nom>no.wav</nom>\n"
                "\t\t\t</fitxer>\n\t\t</grup-flash>\n") +
      "\t<dades>\n\t\t<nominstal>After</nominstal>\n\t</dades>\n";
  ASSERT_TRUE(Read(text));
  EXPECT_TRUE(profile_.GettotOk());
  CModel* m = profile_.GetControlPanel();
  EXPECT_EQ(m->GetModel(), "Panel");
  EXPECT_EQ(m->GetDescr(), "Test panel");
  EXPECT_EQ(Val(profile_, "CDD"), "5");
  // NoFlash has no NAME key, so its default surviving shows that the model was not reloaded.
  EXPECT_EQ(Val(profile_, "NAME"), "Shop" + std::string(12, ' '));
  EXPECT_EQ(m->GetFlashFileGrById("Sounds")->GetFile(0)->GetFileName(), "");
  EXPECT_EQ(profile_.GetDataObj()->getname(), "After");
}

TEST_F(InstallRead, StatusAndEventSettingsFromOlderFiles) {
  // (a component without children would be a leaf: the writer always gives it its description)
  const std::string text = Component("id=\"0\" model=\"Panel\" versio=\"230\"", "\t\t<descr>d</descr>\n") +
                           "\t<estat>\n\t\t<detectz>0101</detectz>\n\t\t<alarmz>001</alarmz>\n"
                           "\t\t<omitz>1</omitz>\n\t\t<averiaz>0000000001</averiaz>\n"
                           "\t\t<stpanel>101</stpanel>\n\t\t<ppe>12</ppe>\n\t</estat>\n"
                           "\t<events>\n\t\t<myppe>70</myppe>\n\t</events>\n";
  ASSERT_TRUE(Read(text));
  CStatus* s = profile_.GetControlPanel()->GetStatus();
  // Each character stands for one zone, counted from 0: 0101 marks zones 1 and 3, and 001 in
  // alarmz marks zone 2.
  EXPECT_FALSE(s->IsDetecting(0));
  EXPECT_TRUE(s->IsDetecting(1));
  EXPECT_TRUE(s->IsDetecting(3));
  EXPECT_TRUE(s->IsAlarm(2));
  EXPECT_TRUE(s->IsOmiting(0));
  EXPECT_FALSE(s->IsAvery(8));  // beyond the model's 8 zones: refused, no harm
  // The text is taken as binary digits: 101 is 4 + 1 = 5.
  EXPECT_EQ(s->GetStPanel(), 0x05);
  EXPECT_EQ(s->GetPunterEvents(), 12);
  // The event pointer wraps at 64 here: 70 becomes 6.
  EXPECT_EQ(profile_.GetControlPanel()->GetEventList()->GetPunter(), 70 % 64);
}

TEST_F(InstallRead, LookupsOfAnEmptyProfile) {
  // A key that is not there gives FFFF rather than an empty text; a loaded Panel would give its
  // own FFFFFFFF for SN.
  EXPECT_EQ(profile_.GetpKeyVal("SN"), "FFFF");
  EXPECT_EQ(profile_.GetMainpKeyAbonat(), "FFFF");
  EXPECT_EQ(profile_.GetConnectionType(), 0);
  EXPECT_EQ(profile_.GetpKeyInstalador(), GetSiteSettings().installerCode);
  EXPECT_EQ(SiteSettings::Defaults().installerCode, "8642");

  // The site settings are shared by the whole program, so the saved ones are put back at the end;
  // otherwise tests that run later would see 1357.
  const SiteSettings saved = GetSiteSettings();
  SiteSettings other = saved;
  other.installerCode = "1357";
  SetSiteSettings(other);
  EXPECT_EQ(profile_.GetpKeyInstalador(), "1357");
  SetSiteSettings(saved);
}

TEST_F(InstallRead, ClearEmptiesEverything) {
  ASSERT_TRUE(Read(Component("id=\"0\" model=\"Panel\" versio=\"230\"", "\t\t<descr>d</descr>\n")));
  ASSERT_GT(profile_.GetControlPanel()->GetNumpKeys(), 0);
  profile_.SetFileName("a.qvi");
  profile_.Clear();
  EXPECT_TRUE(profile_.GettotOk());
  EXPECT_TRUE(profile_.GetLastError().empty());
  EXPECT_FALSE(profile_.GetChanges());
  EXPECT_TRUE(profile_.GetFileName().empty());
  EXPECT_EQ(profile_.GetControlPanel()->GetNumpKeys(), 0);
  EXPECT_TRUE(profile_.GetControlPanel()->GetModel().empty());
}

TEST_F(InstallRead, NotADocument) {
  wxLogNull quiet;
  EXPECT_FALSE(Read("<dades>"));
  Prepare(profile_);
  EXPECT_FALSE(profile_.ReadText("garbage"));
  // A text that does not parse is reported by the return value alone; GettotOk stays true.
  EXPECT_TRUE(profile_.GettotOk());
}

// Write, encipher, decipher, read: everything the file holds comes back, including texts with
// markup characters, references of characters outside Latin-1 and a value made of a line end.
TEST_F(InstallRead, RoundTripThroughTheEncipheredFile) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  CData d;
  d.setname("Depot \"7\"");
  d.settype("RES");
  d.setcusname("Smith <&> Sons \xE9");
  d.setaddress("</direccio><nominstal>x</nominstal>");
  // An XML parser turns a bare carriage return and line feed into one line feed, so this text
  // survives only because the writer puts the carriage return out as a reference.
  d.setphone("a\r\nb");
  d.setemail("&#8364;");  // a reference's text, kept as text
  d.setrule("EN");
  d.setphonePstn("1");
  d.setphoneCsd("2");
  d.sethost("h.example");
  d.setport(4001);
  d.setconType(3);
  d.settBatt(5);
  d.setextPower("12.5");
  d.setSimSolution("S");
  profile_.SetDades(d);
  CModel* m = profile_.GetControlPanel();
  std::string v = "R&D <x>";
  // NAME is a string key: its '&' is written as '_' and turned back on reading. A '_' typed into
  // such a key would come back as '&', so the value here has none.
  m->GetpKeyById("NAME")->SetStringVal(v);
  v = "l&<>\"";
  m->GetpKeyById("LBL")->SetStringVal(v);
  v = "9";
  m->GetpKeyById("CDD")->SetStringVal(v);
  m->GetFlashFileGrById("Sounds")->GetFile(0)->setFileName("/m\xFCsic/\"a\".wav");

  std::string plain, cipher, back;
  wxString error;
  ASSERT_TRUE(install::WriteInstallationText(*profile_.GetDataObj(), *m, plain, &language_, &error)) << error;
  const std::string path = dir_.file("site.qvi");
  ASSERT_TRUE(CipherTextToFile(plain, path));
  ASSERT_TRUE(UnCipherFileToText(path, back, false));

  CDevProfile read;
  Prepare(read);
  ASSERT_TRUE(read.ReadText(back));
  ASSERT_TRUE(read.GettotOk()) << read.GetLastError();
  const CData& r = *read.GetDataObj();
  EXPECT_EQ(r.getname(), d.getname());
  EXPECT_EQ(r.getcusname(), d.getcusname());
  EXPECT_EQ(r.getaddress(), d.getaddress());
  EXPECT_EQ(r.getphone(), d.getphone());
  EXPECT_EQ(r.getemail(), d.getemail());
  EXPECT_EQ(r.gethost(), d.gethost());
  EXPECT_EQ(r.getport(), 4001);
  EXPECT_EQ(r.getconType(), 3);
  EXPECT_EQ(r.gettBatt(), 5);
  EXPECT_EQ(r.getextPower(), "12.5");
  EXPECT_EQ(r.getSimSolution(), "S");
  for (int i = 0; i < m->GetNumpKeys(); ++i) {
    CProfileKey* k = m->GetpKey(i);
    EXPECT_EQ(Val(read, k->GetId().c_str()), k->GetStringVal()) << k->GetId();
  }
  EXPECT_EQ(read.GetControlPanel()->GetFlashFileGrById("Sounds")->GetFile(0)->GetFileName(), "/m\xFCsic/\"a\".wav");

  // Written again, the text is the same.
  std::string again;
  ASSERT_TRUE(install::WriteInstallationText(*read.GetDataObj(), *read.GetControlPanel(), again, &language_, &error));
  EXPECT_EQ(again, plain);
}

// A fresh customer text is one blank, and a value of blanks alone reads back as empty, so a fresh
// profile does not come back with the same names it was written with.
TEST_F(InstallRead, FreshDataBlanksReadBackEmpty) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  std::string plain;
  ASSERT_TRUE(install::WriteInstallationText(*profile_.GetDataObj(), *profile_.GetControlPanel(), plain, &language_,
                                             nullptr));
  CDevProfile read;
  Prepare(read);
  ASSERT_TRUE(read.ReadText(plain));
  EXPECT_EQ(read.GetDataObj()->getname(), "");
  EXPECT_EQ(read.GetDataObj()->getcusname(), "");
  EXPECT_EQ(read.GetDataObj()->gettype(), "RES");
}

}  // namespace
