/*
 * Checks the plain value object behind a device profile: its starting values and their return
 * after a clear, the battery code's text, and the copy into a profile, which also raises the
 * profile's change flag.
 */
#include "model/Data.h"
#include "model/DevProfile.h"

#include <gtest/gtest.h>

namespace {

TEST(Data, FreshAndClearedValues) {
  CData d;
  // The first pass sees a new object, the second the same object after Clear(), so both must give
  // the same defaults; some texts default to a single space, others to empty.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(d.getname(), " ");
    EXPECT_EQ(d.gettype(), "RES");
    EXPECT_EQ(d.getcusname(), " ");
    EXPECT_EQ(d.getaddress(), " ");
    EXPECT_EQ(d.getphone(), " ");
    EXPECT_EQ(d.getemail(), " ");
    EXPECT_EQ(d.getphonePstn(), " ");
    EXPECT_EQ(d.getphoneCsd(), " ");
    EXPECT_EQ(d.gethost(), "");
    EXPECT_EQ(d.gethostCloud(), "");
    EXPECT_EQ(d.getrule(), "");
    EXPECT_EQ(d.getSimSolution(), "");
    EXPECT_EQ(d.getport(), 0);
    EXPECT_EQ(d.getportCloud(), 0);
    EXPECT_EQ(d.getextPower(), "13.8");
    EXPECT_EQ(d.gettBatt(), 0);
    EXPECT_EQ(d.getconType(), 0);
    // These values differ from the defaults, so a reset that misses one fails the second pass:
    // port 5 must read 0 again.
    d.setname("n");
    d.setrule("r");
    d.setport(5);
    d.setconType(2);
    d.settBatt(4);
    d.setextPower("12");
    d.Clear();
  }
}

TEST(Data, BatteryTexts) {
  const char* texts[] = {"-", "Lead 13.8V", "LiFePO4 7.4V", "LiFePO4 6.6V", "LiSOCl2", "Alkaline"};
  CData d;
  for (int code = 0; code < 6; ++code) {
    d.settBatt(code);
    EXPECT_EQ(d.sgettBatt(), texts[code]);
  }
  // Codes outside 0 to 5, negative ones included, take the text of code 1, not the "-" of code 0.
  for (int code : {6, 7, -1, 1000}) {
    d.settBatt(code);
    EXPECT_EQ(d.sgettBatt(), "Lead 13.8V") << code;
  }
}

TEST(Data, SetDadesCopiesEveryFieldAndMarksAChange) {
  CData d;
  // No value here equals a fresh object's default, so a field left out of the copy shows up below.
  d.setname("n");
  d.settype("t");
  d.setcusname("c");
  d.setaddress("a");
  d.setphone("p");
  d.setemail("e");
  d.setrule("EN50136");
  d.setphonePstn("1");
  d.setphoneCsd("2");
  d.sethost("h");
  d.setSimSolution("s");
  d.setextPower("9");
  d.setport(7);
  d.settBatt(2);
  d.setconType(4);
  CDevProfile profile;
  EXPECT_FALSE(profile.GetChanges());
  profile.SetDades(d);
  EXPECT_TRUE(profile.GetChanges());
  const CData& r = *profile.GetDataObj();
  EXPECT_EQ(r.getname(), "n");
  EXPECT_EQ(r.gettype(), "t");
  EXPECT_EQ(r.getcusname(), "c");
  EXPECT_EQ(r.getaddress(), "a");
  EXPECT_EQ(r.getphone(), "p");
  EXPECT_EQ(r.getemail(), "e");
  EXPECT_EQ(r.getrule(), "EN50136");
  EXPECT_EQ(r.getphonePstn(), "1");
  EXPECT_EQ(r.getphoneCsd(), "2");
  EXPECT_EQ(r.gethost(), "h");
  EXPECT_EQ(r.getSimSolution(), "s");
  EXPECT_EQ(r.getextPower(), "9");
  EXPECT_EQ(r.getport(), 7);
  EXPECT_EQ(r.gettBatt(), 2);
  EXPECT_EQ(profile.GetConnectionType(), 4);
  profile.ClrChanges();
  EXPECT_FALSE(profile.GetChanges());
}

}  // namespace
