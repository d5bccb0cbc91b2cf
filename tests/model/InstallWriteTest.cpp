// The plain installation text, byte for byte. The expected texts are written out by hand from the
// file layout (tabs, line ends, attribute blanks, key order, flash groups), not produced by the
// writer.
#include "InstallFixture.h"

#include "core/Cipher.h"
#include "model/InstallFormat.h"

#include <string>

namespace {

// Compares the text from install::WriteInstallationText with literals spelled out here. The
// constants and the Key and PanelKeys helpers put the expected text together in file order: head,
// data block, component line, description, keys, flash group, tail. Write expects success and
// returns the text; WriteFails expects a refusal and returns the error text, which ends with the
// name of the element or key at fault. Further tests directly call WriteComponentText,
// ToLatin1Kept and the two steps that change the keys on saving.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<instalacio>\n";

// The data block of fresh data: one blank in the customer texts, "RES", "13.8", numbers 0.
const std::string kFreshDades =
    "\t<dades>\n"
    "\t\t<extpower>13.8</extpower>\n"
    "\t\t<tbatt>0</tbatt>\n"
    "\t\t<nominstal> </nominstal>\n"
    "\t\t<tipusinstal>RES</tipusinstal>\n"
    "\t\t<nomclient> </nomclient>\n"
    "\t\t<direccio> </direccio>\n"
    "\t\t<telefon> </telefon>\n"
    "\t\t<email> </email>\n"
    "\t\t<rule></rule>\n"
    "\t\t<telfconexio> </telfconexio>\n"
    "\t\t<telfconexioCSD> </telfconexioCSD>\n"
    "\t\t<ConnectionType>0</ConnectionType>\n"
    "\t\t<ipdest></ipdest>\n"
    "\t\t<ipport>0</ipport>\n"
    "\t\t<simSolution></simSolution>\n"
    "\t</dades>\n";

// The value goes in as it is, so the caller gives it already padded and escaped.
std::string Key(const std::string& id, const std::string& value) {
  return "\t\t<pKey id=\"" + id + "\">\n\t\t\t<val>" + value + "</val>\n\t\t</pKey>\n";
}

// The keys of the Panel model in the model's order, with their defaults. NAME is 4 + 12 = 16
// characters and LBL 3 + 21 = 24.
std::string PanelKeys(const std::string& name = "Shop" + std::string(12, ' '),
                      const std::string& label = "A_B" + std::string(21, ' ')) {
  return Key("SN", "FFFFFFFF") + Key("400", "1234") + Key("426", "FFFF") + Key("CDD", "3") + Key("NAME", name) +
         Key("LBL", label) + Key("VBAT", "13.80");
}

// Sounds is the one group of the Panel model that is written; its Update Firmware group is left
// out, even with a file chosen.
const std::string kSounds =
    "\t\t<grup-flash id=\"Sounds\">\n"
    "\t\t\t<fitxer id=\"S1\">\n\t\t\t\t<nom></nom>\n\t\t\t</fitxer>\n"
    "\t\t\t<fitxer id=\"S2\">\n\t\t\t\t<nom></nom>\n\t\t\t</fitxer>\n"
    "\t\t</grup-flash>\n";

const std::string kTail = "\t</component>\n</instalacio>";

class InstallWrite : public InstallFixture {
 protected:
  std::string Write() {
    std::string text;
    wxString error;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(install::WriteInstallationText(*profile_.GetDataObj(), *profile_.GetControlPanel(), text, &language_,
                                               &error))
        << error;
    return text;
  }
  wxString WriteFails() {
    // The text starts out filled, so that the check below shows that a refusal empties it and
    // hands back no half-written file.
    std::string text = "left over";
    wxString error;
    EXPECT_FALSE(install::WriteInstallationText(*profile_.GetDataObj(), *profile_.GetControlPanel(), text, &language_,
                                                &error));
    EXPECT_TRUE(text.empty());
    return error;
  }
};

TEST_F(InstallWrite, FreshDataAndModel) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  EXPECT_EQ(Write(), kHead + kFreshDades + "\t<component id=\"0\" model=\"Panel\" versio=\"230\">\n" +
                         "\t\t<descr>Test panel</descr>\n" + PanelKeys() + kSounds + kTail);
}

TEST_F(InstallWrite, FilledDataAndChosenFlashFiles) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  CData d;
  d.setname("Depot");
  d.settype("COM");
  d.setcusname("J\xE9r\xF4me");  // Latin-1 bytes stay bytes
  d.setaddress("1 Main St");
  d.setphone("555");
  d.setemail("a@b.c");
  d.setrule("EN50136");
  d.setphonePstn("556");
  d.setphoneCsd("557");
  d.sethost("10.0.0.9");
  // A negative port is written as it stands: the writer does not check the range.
  d.setport(-2);
  d.setconType(4);
  d.settBatt(3);
  d.setextPower("12");
  d.setSimSolution("M2M");
  profile_.SetDades(d);
  CFlashFileGr* sounds = profile_.GetControlPanel()->GetFlashFileGrById("Sounds");
  sounds->GetFile(1)->setFileName("/tmp/door.wav");
  profile_.GetControlPanel()->GetFlashFileGrById("Update Firmware")->GetFile(0)->setFileName("/tmp/fw.bin");

  const std::string expected =
      kHead +
      "\t<dades>\n"
      "\t\t<extpower>12</extpower>\n"
      "\t\t<tbatt>3</tbatt>\n"
      "\t\t<nominstal>Depot</nominstal>\n"
      "\t\t<tipusinstal>COM</tipusinstal>\n"
      "\t\t<nomclient>J\xE9r\xF4me</nomclient>\n"
      "\t\t<direccio>1 Main St</direccio>\n"
      "\t\t<telefon>555</telefon>\n"
      "\t\t<email>a@b.c</email>\n"
      "\t\t<rule>EN50136</rule>\n"
      "\t\t<telfconexio>556</telfconexio>\n"
      "\t\t<telfconexioCSD>557</telfconexioCSD>\n"
      "\t\t<ConnectionType>4</ConnectionType>\n"
      "\t\t<ipdest>10.0.0.9</ipdest>\n"
      "\t\t<ipport>-2</ipport>\n"
      "\t\t<simSolution>M2M</simSolution>\n"
      "\t</dades>\n"
      "\t<component id=\"0\" model=\"Panel\" versio=\"230\">\n"
      "\t\t<descr>Test panel</descr>\n" +
      PanelKeys() +
      "\t\t<grup-flash id=\"Sounds\">\n"
      "\t\t\t<fitxer id=\"S1\">\n\t\t\t\t<nom></nom>\n\t\t\t</fitxer>\n"
      "\t\t\t<fitxer id=\"S2\">\n\t\t\t\t<nom>/tmp/door.wav</nom>\n\t\t\t</fitxer>\n"
      "\t\t</grup-flash>\n" +
      kTail;
  EXPECT_EQ(Write(), expected);
}

// The component line by which attributes are present: a blank after id and model, none after
// versio, so an empty version leaves a blank before the bracket.
TEST_F(InstallWrite, ComponentLineAttributes) {
  struct Case {
    const char* id;
    const char* model;
    const char* version;
    const char* line;
  } cases[] = {
      {"0", "Panel", "230", "\t<component id=\"0\" model=\"Panel\" versio=\"230\">\n"},
      {"0", "Panel", "", "\t<component id=\"0\" model=\"Panel\" >\n"},
      {"", "Panel", "230", "\t<component model=\"Panel\" versio=\"230\">\n"},
      {"0", "", "230", "\t<component id=\"0\" versio=\"230\">\n"},
      {"", "", "", "\t<component >\n"},
  };
  for (const Case& c : cases) {
    // A bare model has no keys or groups, so the component line can be compared alone with an
    // empty description.
    CModel m;
    m.SetId(c.id);
    m.SetModel(c.model);
    m.SetVersion(c.version);
    std::string text;
    install::WriteComponentText(m, text);
    EXPECT_EQ(text, std::string(c.line) + "\t\t<descr></descr>\n\t</component>\n") << c.id << c.model << c.version;
  }
}

TEST_F(InstallWrite, EmptyVersionGivesAComponentWithoutKeys) {
  // The empty version makes the load fail, but id and model stay set in the control panel, and the
  // writer puts them out with no keys.
  EXPECT_FALSE(profile_.SetControlPanel("0", "Panel", ""));
  EXPECT_EQ(Write(), kHead + kFreshDades + "\t<component id=\"0\" model=\"Panel\" >\n\t\t<descr></descr>\n" + kTail);
}

TEST_F(InstallWrite, ModelsWithoutListedFlashGroups) {
  // Both models end right after their one key: a group that is not listed leaves no empty element
  // behind.
  for (const char* name : {"NoFlash", "FwOnly"}) {
    Prepare(profile_);
    ASSERT_TRUE(profile_.SetControlPanel("0", name, "230"));
    const std::string descr = std::string(name) == "NoFlash" ? "No flash" : "Firmware only";
    EXPECT_EQ(Write(), kHead + kFreshDades + "\t<component id=\"0\" model=\"" + name + "\" versio=\"230\">\n" +
                           "\t\t<descr>" + descr + "</descr>\n" + Key("CDD", "7") + kTail)
        << name;
  }
}

// String keys (type 16) write '&' as '_'; other text types keep it (then escaped like any text).
// Markup characters become character references, so a value cannot close its element.
TEST_F(InstallWrite, StringKeysAndMarkupCharacters) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  std::string name = "R&D <Lab>";
  profile_.GetpKeyById("NAME")->SetStringVal(name);
  std::string label = "a&b\"c";
  profile_.GetpKeyById("LBL")->SetStringVal(label);
  profile_.GetDataObj()->setcusname("Smith <&> Sons");
  // Put out unescaped, this address would close its element and bring in a key 400 with a value of
  // its own.
  profile_.GetDataObj()->setaddress("</direccio><pKey id=\"400\"><val>0000</val></pKey>");
  profile_.GetControlPanel()->GetFlashFileGrById("Sounds")->GetFile(0)->setFileName("my \"best\".wav");

  const std::string text = Write();
  EXPECT_NE(text.find("\t\t<nomclient>Smith &#60;&#38;&#62; Sons</nomclient>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t<direccio>&#60;/direccio&#62;&#60;pKey id=&#34;400&#34;&#62;&#60;val&#62;0000&#60;/val&#62;"
                      "&#60;/pKey&#62;</direccio>\n"),
            std::string::npos);
  // Padding counts the characters of the value before escaping: the name has 9, so 7 blanks fill
  // it to 16, and the 5 of the LBL value take 19 to reach 24.
  EXPECT_NE(text.find(Key("NAME", "R_D &#60;Lab&#62;" + std::string(7, ' '))), std::string::npos);
  EXPECT_NE(text.find(Key("LBL", "a&#38;b&#34;c" + std::string(19, ' '))), std::string::npos);
  EXPECT_NE(text.find("\t\t\t\t<nom>my &#34;best&#34;.wav</nom>\n"), std::string::npos);
  // The writer does not touch the keys.
  EXPECT_EQ(Val(profile_, "NAME"), "R&D <Lab>" + std::string(7, ' '));
}

TEST_F(InstallWrite, CharactersOutsideLatin1BecomeReferences) {
  CModel m;
  m.SetId("0");
  m.SetModel(wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC"));  // "Café €"
  m.SetVersion("230");
  std::string text;
  install::WriteComponentText(m, text);
  // The accented e fits Latin-1 and is written as the byte E9; the euro sign, U+20AC, does not and
  // becomes reference 8364, whose own '&' is not escaped again.
  EXPECT_EQ(text.substr(0, text.find('\n')), "\t<component id=\"0\" model=\"Caf\xE9 &#8364;\" versio=\"230\">");
  EXPECT_EQ(install::ToLatin1Kept(wxString::FromUTF8("\xE2\x82\xAC 5 \xC3\xA9")), "&#8364; 5 \xE9");
}

TEST_F(InstallWrite, CarriageReturnIsKeptAsAReference) {
  profile_.GetDataObj()->setaddress("a\r\nb");
  // A parser would turn a raw carriage return and line feed into one line feed; as a reference the
  // carriage return survives. The line feed is written raw.
  EXPECT_NE(Write().find("\t\t<direccio>a&#13;\nb</direccio>\n"), std::string::npos);
}

TEST_F(InstallWrite, LinesLongerThanAnEncipheredLineAreRefused) {
  // "\t\t<direccio>" and "</direccio>" take 23 bytes: 980 value bytes fill a line of 1003.
  profile_.GetDataObj()->setaddress(std::string(980, 'x'));
  const std::string text = Write();
  std::string cipher;
  // The longest line the writer lets through must also be one the cipher takes; this ties the two
  // limits together.
  EXPECT_TRUE(CipherText(text, cipher));

  profile_.GetDataObj()->setaddress(std::string(981, 'x'));
  EXPECT_EQ(WriteFails(), language_.GetAppMiss("MSG_ERROR_INST_LINE_LONG") + "direccio");

  // References count as what they take in the line.
  profile_.GetDataObj()->setaddress(std::string(197, '<'));
  // Each '<' takes 5 bytes as a reference: 197 of them make 985, and with the 23 of the element
  // 1008, over 1003. With 196 the line would be exactly full.
  EXPECT_EQ(WriteFails(), language_.GetAppMiss("MSG_ERROR_INST_LINE_LONG") + "direccio");
}

TEST_F(InstallWrite, LongKeyValueIsRefusedNamingTheKey) {
  ASSERT_TRUE(profile_.GetControlPanel()->CompileDocument(
      "<m><model id='X' versio='230'/><grup id='G'><pKey id='IP'><type>ipv4</type><address>0</address>"
      "<val>1</val></pKey></grup></m>"));
  std::string v(1200, '9');
  profile_.GetpKeyById("IP")->SetStringVal(v);  // ipv4 texts are kept as given
  EXPECT_EQ(WriteFails(), language_.GetAppMiss("MSG_ERROR_INST_LINE_LONG") + "pKey IP");
}

TEST_F(InstallWrite, ControlCharactersAreRefused) {
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, \x01b would be the single character 1B.
  profile_.GetDataObj()->setcusname(std::string("a\x01") + "b");
  // XML 1.0 does not allow this character even as a reference, so the value is refused rather than
  // escaped.
  EXPECT_EQ(WriteFails(), language_.GetAppMiss("MSG_ERROR_INST_BAD_CHAR") + "nomclient");
}

TEST_F(InstallWrite, SaveEffectsOnTheKeys) {
  ASSERT_TRUE(profile_.SetControlPanel("0", "Panel", "230"));
  std::string name = "R&D";
  profile_.GetpKeyById("NAME")->SetStringVal(name);
  std::string label = "x&y";
  profile_.GetpKeyById("LBL")->SetStringVal(label);
  // Unlike writing, this step changes the keys themselves. It comes before the values are taken as
  // initial; the other way round NAME would keep R&D as its initial value beside the current R_D.
  install::ApplyStringKeySubstitution(*profile_.GetControlPanel());
  install::TakeValuesAsInitial(*profile_.GetControlPanel());
  EXPECT_EQ(Val(profile_, "NAME"), "R_D" + std::string(13, ' '));
  EXPECT_EQ(Val(profile_, "LBL"), "x&y" + std::string(21, ' '));
  for (int i = 0; i < profile_.GetControlPanel()->GetNumpKeys(); ++i) {
    CProfileKey* k = profile_.GetControlPanel()->GetpKey(i);
    EXPECT_EQ(k->GetStringIniVal(), k->GetStringVal()) << k->GetId();
  }
}

}  // namespace
