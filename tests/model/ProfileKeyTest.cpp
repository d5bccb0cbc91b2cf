// Profile keys beyond the codec tables: change tracking by text, the type-first rule, defaults,
// bounded reads of short device answers, verification and the attribute setters.
#include "model/ProfileKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// EXPECT is used because a gtest ASSERT needs a function returning void, so a refused code is
// reported while the key is still returned.
CProfileKey Typed(int code) {
  CProfileKey key;
  EXPECT_TRUE(key.SetTypeData(code));
  return key;
}

// The key goes through text, then device bytes, then text again, with ClrChanges between the
// stages so that each assertion sees only what the stage before it did.
TEST(ProfileKey, ChangeFlagFollowsTextComparison) {
  CProfileKey key = Typed(CProfileKey::TYPE_UINT16);
  EXPECT_FALSE(key.GetChanges()) << "an empty value stays empty when the type is set";

  std::string text = "300";
  key.SetStringVal(text);
  EXPECT_EQ(key.GetStringVal(), "300");
  EXPECT_TRUE(key.GetChanges());
  key.ClrChanges();

  // The device reads 300 as "00300": a different text, so a change.
  const unsigned char dev[2] = {0x2C, 0x01};
  // The low byte comes first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
  ASSERT_TRUE(key.SetVal(dev, sizeof dev));
  EXPECT_EQ(key.GetStringVal(), "00300");
  // The number is 300 before and after, yet the flag rises: comparing numbers instead of texts
  // would miss this change.
  EXPECT_EQ(key.GetIntVal(), 300);
  EXPECT_TRUE(key.GetChanges());
  key.ClrChanges();

  // The same bytes again, or the same text again: no change.
  ASSERT_TRUE(key.SetVal(dev, sizeof dev));
  EXPECT_FALSE(key.GetChanges());
  text = "00300";
  key.SetStringVal(text);
  EXPECT_FALSE(key.GetChanges());

  // The flag stays set until ClrChanges, even when the value returns to the old text.
  text = "1";
  key.SetStringVal(text);
  text = "00300";
  // Each call compares with the text just before it, not with the text at the last ClrChanges, so
  // going back to 00300 does not undo the flag.
  key.SetStringVal(text);
  EXPECT_TRUE(key.GetChanges());
}

TEST(ProfileKey, ResetCopiesDefaultWithoutTouchingTheFlag) {
  CProfileKey key = Typed(CProfileKey::TYPE_UINT8);
  // A uint8 text is cut to three characters, neither refused nor clamped to 255, so 1234 becomes
  // 123. SetDefVal writes the cut text back into its argument, which is why a named string is
  // passed.
  std::string def = "1234";
  EXPECT_TRUE(key.SetDefVal(def));
  EXPECT_EQ(def, "123") << "the caller's text is normalised too";
  EXPECT_EQ(key.GetDefVal(), "123");
  key.ClrChanges();

  std::string text = "7";
  key.SetStringVal(text);
  // Cleared after 7 was stored, so if the flag were up after Reset, Reset itself would have raised
  // it, although the text goes from 7 to 123.
  key.ClrChanges();
  EXPECT_TRUE(key.Reset());
  EXPECT_EQ(key.GetStringVal(), "123");
  EXPECT_FALSE(key.GetChanges());

  // The other direction: the flag is already up when Reset runs, and Reset must not clear it
  // either.
  key.SetStringVal(text);
  EXPECT_TRUE(key.GetChanges());
  EXPECT_TRUE(key.Reset());
  EXPECT_TRUE(key.GetChanges());
}

TEST(ProfileKey, DefaultFromDeviceBytes) {
  CProfileKey key = Typed(CProfileKey::TYPE_INT8);
  // 0xFB is 251, which as a signed byte is 251 - 256 = -5.
  const unsigned char b = 0xFB;
  EXPECT_TRUE(key.SetDefVal(&b));
  EXPECT_EQ(key.GetDefVal(), "-5");

  // Without a type the byte cannot be decoded, so the call fails and the default stays empty.
  CProfileKey untyped;
  EXPECT_FALSE(untyped.SetDefVal(&b));
  EXPECT_EQ(untyped.GetDefVal(), "");
}

TEST(ProfileKey, SetValRefusedWithoutType) {
  CProfileKey key;
  std::string text = "10100000";
  key.SetStringVal(text);
  key.ClrChanges();
  const unsigned char b = 0xFF;
  // A false return does not mean that nothing changed: the text and the flag are kept, but the
  // integer value is updated.
  EXPECT_FALSE(key.SetVal(&b));
  EXPECT_FALSE(key.SetVal(&b, 1));
  EXPECT_EQ(key.GetStringVal(), "10100000");
  EXPECT_FALSE(key.GetChanges());
  EXPECT_EQ(key.GetIntVal(), 0xFF) << "the integer value still takes the first byte";
}

TEST(ProfileKey, SetTypeDataRefusesReservedAndOutOfRangeCodes) {
  for (int code : {14, 29, -1, 1000}) {
    SCOPED_TRACE(code);
    CProfileKey key;
    EXPECT_FALSE(key.SetTypeData(code));
    EXPECT_FALSE(key.IsTyped());
    EXPECT_EQ(key.GetTypeConData(), 0);
  }
  // A refused code must also leave an earlier, valid type in place.
  CProfileKey key = Typed(CProfileKey::TYPE_INT32);
  EXPECT_FALSE(key.SetTypeData(14));
  EXPECT_EQ(key.GetTypeConData(), CProfileKey::TYPE_INT32);
}

// The order of calls matters: a text given before the type is normalised at once, so the 300 is
// already lost when uint16 is set and cannot be recovered. Callers have to set the type first.
TEST(ProfileKey, ValueBeforeTypeIsNormalisedAsBitmaskFirst) {
  CProfileKey key;
  std::string text = "300";
  key.SetStringVal(text);
  EXPECT_EQ(key.GetStringVal(), "00000000");
  ASSERT_TRUE(key.SetTypeData(CProfileKey::TYPE_UINT16));
  EXPECT_EQ(key.GetStringVal(), "00000000");
  EXPECT_EQ(key.GetStringIniVal(), "00000000");
}

TEST(ProfileKey, SetTypeDataNormalisesTheValueAndTakesItAsInitial) {
  CProfileKey key;
  std::string text = "A5";
  key.SetStringVal(text);  // bitmask: 10100101
  key.ClrChanges();
  ASSERT_TRUE(key.SetTypeData(CProfileKey::TYPE_NIBBLE4));
  // The type change works on the characters, not on the bits behind them: the first four of
  // 10100101 stay and now count as hex digits.
  EXPECT_EQ(key.GetStringVal(), "1010") << "10100101 cut to four hex digits";
  EXPECT_EQ(key.GetStringIniVal(), key.GetStringVal());
  // The flag is up although value and initial value are equal, so comparing those two cannot
  // replace it.
  EXPECT_TRUE(key.GetChanges());
}

// A short device answer must never make the decode read past it.
TEST(ProfileKey, SetValWithAvailableBytesNeverReadsPastThem) {
  for (int code : {CProfileKey::TYPE_UINT16, CProfileKey::TYPE_INT32, CProfileKey::TYPE_STRING64,
                   CProfileKey::TYPE_NIBBLE32, CProfileKey::TYPE_FLOAT}) {
    SCOPED_TRACE(code);
    CProfileKey key = Typed(code);
    // Kept to show that a refused answer leaves the text as it was, with no partly decoded value.
    std::string before = key.GetStringVal();
    const size_t len = static_cast<size_t>(key.GetValLength());
    // Exactly len - 1 bytes on the heap: one more read shows under AddressSanitizer.
    auto shortAnswer = std::make_unique<unsigned char[]>(len - 1);
    // For uint16 the length is 2, so the block holds a single byte. 0x31 is the character 1, so
    // the refusal has to come from the count and not from unprintable content.
    for (size_t i = 0; i + 1 < len; ++i) shortAnswer[i] = 0x31;
    EXPECT_FALSE(key.SetVal(shortAnswer.get(), len - 1));
    EXPECT_EQ(key.GetStringVal(), before);
    // A null pointer with no bytes must be refused before anything is read through it.
    EXPECT_FALSE(key.SetVal(nullptr, 0));
  }
  // A one-byte editor write into a one-byte key is fine with the bounded form.
  CProfileKey key = Typed(CProfileKey::TYPE_BITMASK);
  const unsigned char b = 0x05;
  // 0x05 has bits 0 and 2 set, and the text lists bit 0 first, which gives 10100000.
  EXPECT_TRUE(key.SetVal(&b, 1));
  EXPECT_EQ(key.GetStringVal(), "10100000");
}

TEST(ProfileKey, VerifyValComparesTheTypeLengthOnly) {
  CProfileKey key = Typed(CProfileKey::TYPE_UINT16);
  std::string text = "300";
  key.SetStringVal(text);
  const unsigned char same[4] = {0x2C, 0x01, 0xAA, 0xBB};  // bytes after the value do not count
  // Differs from the value in the second byte alone, so a comparison that stopped after the first
  // would pass it.
  const unsigned char other[2] = {0x2C, 0x02};
  EXPECT_TRUE(key.VerifyVal(same));
  EXPECT_FALSE(key.VerifyVal(other));
  EXPECT_TRUE(key.VerifyVal(same, 2));
  EXPECT_FALSE(key.VerifyVal(same, 1)) << "a short answer never verifies";

  const unsigned char* raw = key.GetVal();
  // GetVal returns a pointer into storage that later encodes write to, so the bytes are copied out
  // before the key is asked to verify them.
  std::vector<unsigned char> copy(raw, raw + key.GetValLength());
  EXPECT_TRUE(key.VerifyVal(copy.data()));
}

TEST(ProfileKey, GetValCutsLongTextsAndKeepsBytesPastTheLength) {
  CProfileKey key = Typed(CProfileKey::TYPE_IPV4);  // ipv4 keeps the text as given
  std::string text(70, '9');
  key.SetStringVal(text);
  EXPECT_EQ(key.GetStringVal().size(), 70u);
  // GetVal is not a plain read: encoding cuts the stored text itself, here from 70 to 62
  // characters, so GetStringVal answers differently before and after it.
  key.GetVal();
  EXPECT_EQ(key.GetStringVal(), std::string(62, '9'));

  // Bytes past the type's length keep what an earlier, longer encode left there.
  CProfileKey k2 = Typed(CProfileKey::TYPE_STRING);
  std::string s = "ABCDEFGHIJKLMNOP";
  k2.SetStringVal(s);
  // This encode fills the buffer with the long text and is what leaves the B that is found in
  // raw[1] below.
  k2.GetVal();
  ASSERT_TRUE(k2.SetTypeData(CProfileKey::TYPE_NIBBLE2));  // value becomes "AB"
  // Two hex digits fill one byte, 0xAB, and the rest of the buffer is not cleared. A caller may
  // therefore use only the first GetValLength bytes.
  const unsigned char* raw = k2.GetVal();
  EXPECT_EQ(raw[0], 0xAB);
  EXPECT_EQ(raw[1], 'B');
}

TEST(ProfileKey, HoraquartFourCharacterTextGetsItsColon) {
  CProfileKey key = Typed(CProfileKey::TYPE_HORAQUART);
  std::string text = "7:30";
  key.SetStringVal(text);
  // The byte counts quarters of an hour: 7 hours give 28 and 30 minutes give 2, so 7:30 is stored
  // as 30.
  EXPECT_EQ(key.GetVal()[0], 7 * 4 + 2);
  EXPECT_EQ(key.GetStringVal(), "7:30");
}

TEST(ProfileKey, AttributeSetters) {
  CProfileKey key;
  // Hex digits of either case are accepted and kept as typed. A refused text leaves the earlier
  // address, while an empty one is valid and clears it.
  EXPECT_TRUE(key.SetAddress("1A2b"));
  EXPECT_FALSE(key.SetAddress("12G4"));
  EXPECT_EQ(key.GetAddress(), "1A2b");
  EXPECT_TRUE(key.SetAddress(""));
  EXPECT_EQ(key.GetAddress(), "");

  EXPECT_TRUE(key.SetOffset(8));
  EXPECT_FALSE(key.SetOffset(-1));
  EXPECT_EQ(key.GetOffset(), 8);

  EXPECT_TRUE(key.SetBitDescr(2, wxString("Armed")));
  // The text is prefixed with the bit number counted from 1, so index 2 reads back as 3.
  EXPECT_EQ(key.GetBitDescr(2), wxString("3.-Armed"));
  EXPECT_TRUE(key.SetBitDescr(0, wxString("Fire")));
  EXPECT_FALSE(key.SetBitDescr(8, wxString("x")));
  EXPECT_FALSE(key.SetBitDescr(-1, wxString("x")));
  // Setter and getter treat a bad index differently: the setter refuses it, the getter falls back
  // to bit 0. Bit 0 therefore needs its own text first, or the fallback could not be told apart.
  EXPECT_EQ(key.GetBitDescr(9), wxString("1.-Fire"));
  EXPECT_EQ(key.GetBitDescr(-4), wxString("1.-Fire"));

  EXPECT_TRUE(key.IsEditable());
  EXPECT_FALSE(key.IsNotSend());
  // Setting an address text does not choose an address type.
  EXPECT_EQ(key.GetTypeConDir(), CProfileKey::ADDR_NONE);
}

}  // namespace
