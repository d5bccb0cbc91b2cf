// Frame codec. Expected bytes were worked out apart from the code, with a few lines of Python:
//   crc16 xmodem: c ^= b << 8; 8 times: c = (c << 1) ^ 0x1021 if c & 0x8000 else c << 1 (16 bits)
//   AES-128-CBC, zero IV: cryptography.hazmat Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
//   over bytes 8..end of the plain frame (header, payload, pad 00 01 .., crc high byte first).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/QLAP.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits at a time and steps over spaces between pairs: "01 63" gives 0x01 at index 0,
// skips index 2 and gives 0x63 at index 3. A single digit left at the end is dropped, because the
// loop needs two characters.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Runs the codec's building steps in the order it needs: header, payload, close. Tag 0xFF puts the
// payload in as it is, without tag and length bytes. EXPECT is used because ASSERT cannot stand in
// a function that returns a value.
Bytes Build(CQLAP& codec, unsigned char flags, const Bytes& payload, unsigned char hops = 0) {
  codec.FormatHeader(flags, hops, 0, "");
  if (!payload.empty()) {
    EXPECT_TRUE(codec.AddBlock(0xFF, payload.data(), static_cast<int>(payload.size())));
  }
  unsigned char out[qlap::kMaxFrame];
  const int n = codec.CloseFr(out);
  return Bytes(out, out + n);
}

// A frame as the device would send it: plain, with a CRC when asked.
Bytes DeviceFrame(unsigned char flags, const Bytes& sn, const Bytes& payload, bool crc) {
  Bytes f;
  f.push_back(0x01);
  f.push_back(flags);
  // Byte 3 is the try number and bytes 4 and 5 the length, low byte first. The high length byte is
  // fixed at 0, so the payload may have at most 255 bytes. The serial number must be 4 bytes to
  // keep the payload at offset 16.
  f.insert(f.end(), {0x02, 0x00, static_cast<unsigned char>(payload.size()), 0x00, 0x00, 0x00});
  f.insert(f.end(), sn.begin(), sn.end());
  f.insert(f.end(), {0x00, 0x00, 0x00, 0x00});
  f.insert(f.end(), payload.begin(), payload.end());
  if (crc) {
    // The CRC is worked out here and not by the codec, so a codec error cannot cancel itself out.
    // It starts at 0, covers header and payload, and is masked to 16 bits after each shift because
    // unsigned is wider.
    unsigned c = 0;
    for (unsigned char b : f) {
      c ^= static_cast<unsigned>(b) << 8;
      for (int i = 0; i < 8; ++i) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xFFFF : (c << 1) & 0xFFFF;
    }
    f.push_back(static_cast<unsigned char>(c >> 8));
    f.push_back(static_cast<unsigned char>(c & 0xFF));
  }
  return f;
}

class QLAPTest : public ::testing::Test {
 protected:
  // Frames built by this codec carry 00 12 A3 F4 in bytes 8 to 11, which the expected bytes of the
  // tests rely on.
  void SetUp() override { codec.SetSN("0012A3F4"); }
  CQLAP codec;
};

TEST_F(QLAPTest, OrderFrameAndItsCrcOnTryTwo) {
  // In the flags 0x63 the high digit is the frame type, 0x02 asks for a CRC and 0x01 for an ACK.
  // The frame has 16 header bytes, 2 payload bytes and 2 CRC bytes, 20 in all.
  Bytes f = Build(codec, 0x63, {0x00, 0x1B});
  EXPECT_EQ(f, Hex("01 63 02 00 02 00 00 00 00 12 A3 F4 00 00 00 00 00 1B A5 BB"));

  unsigned char out[qlap::kMaxFrame];
  // UpdateTry writes the whole frame to out from the codec's own copy. Byte 3 is under the CRC, so
  // try 2 also changes the trailer, from A5 BB to E8 62.
  codec.UpdateTry(2, static_cast<int>(f.size()), out);
  Bytes retry(out, out + f.size());
  Bytes expected = Hex("01 63 02 02 02 00 00 00 00 12 A3 F4 00 00 00 00 00 1B E8 62");
  EXPECT_EQ(retry, expected);
}

TEST_F(QLAPTest, SerialNumberTextForms) {
  struct Case {
    std::string sn;
    Bytes bytes;
  } cases[] = {
      {"12AB", {0x00, 0x00, 0x12, 0xAB}},
      {"0012a3f4", {0x00, 0x12, 0xA3, 0xF4}},
      {"0012A3F4FF", {0x00, 0x12, 0xA3, 0xF4}},  // only the first 8 characters count
      {"FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"00G2A3F4", {0x00, 0x02, 0xA3, 0xF4}},  // a non-hex character counts 0
  };
  for (const auto& c : cases) {
    CQLAP k;
    k.SetSN(c.sn);
    // Without a payload the serial number still sits at bytes 8 to 11. Short text is filled with
    // zeros on the left, so "12AB" ends up in the last two of them.
    Bytes f = Build(k, 0x62, {});
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 12), c.bytes) << c.sn;
  }
  // The argument serves only while the codec has no serial-number text.
  CQLAP k;
  k.SetSN("");
  k.FormatHeader(0x62, 0, 0, "A1B2C3D4");
  unsigned char out[qlap::kMaxFrame];
  ASSERT_EQ(k.CloseFr(out), 18);
  EXPECT_EQ(Bytes(out + 8, out + 12), Hex("A1 B2 C3 D4"));
}

TEST_F(QLAPTest, HopsSubtypeAndTagBlocks) {
  codec.FormatHeader(0x62, 3, 7, "");
  const unsigned char tagged[] = {0xAA, 0xBB};
  // A tagged block takes its tag, a length byte and the data, here 05 02 AA BB. The 0xFF block
  // adds just AA, so the payload is 5 bytes.
  ASSERT_TRUE(codec.AddBlock(0x05, tagged, 2));
  ASSERT_TRUE(codec.AddBlock(0xFF, tagged, 1));
  unsigned char out[qlap::kMaxFrame];
  const int n = codec.CloseFr(out);
  ASSERT_EQ(n, 16 + 5 + 2);
  // The hop count 3 goes into the high half of byte 12, the subtype into byte 13.
  EXPECT_EQ(out[12], 0x30);
  EXPECT_EQ(out[13], 7);
  EXPECT_EQ(Bytes(out + 16, out + 21), Hex("05 02 AA BB AA"));
}

// Enciphered frames: padding for 0, 5, 6 and 20 payload bytes, bytes 0..7 in the clear.
TEST_F(QLAPTest, EncipheredFramePaddingAndBytes) {
  // From byte 8 on, a frame must be a multiple of 16 bytes long: 8 header bytes, payload, pad and
  // 2 CRC bytes. With 5 payload bytes that is 15 plus 1 pad byte, with 6 it is 16 and no pad, with
  // 20 it is 30 plus 2, giving 8 + 32 = 40 in total.
  struct Case {
    int len;
    int total;
    Bytes wire;
  } cases[] = {
      {0, 24, Hex("01 6E 02 00 00 00 00 00 8E F2 1B 88 5B DA 17 6B E4 5D 56 8E A2 AE 6B 08")},
      {5, 24, Hex("01 6E 02 00 05 00 00 00 09 AC 07 57 98 5F EF 4F CD A4 28 BA 50 2C B9 6B")},
      {6, 24, Hex("01 6E 02 00 06 00 00 00 89 15 FA 30 72 96 AF 07 18 07 F2 88 C6 87 63 8D")},
      {20, 40, Hex("01 6E 02 00 14 00 00 00 C4 A2 9F 4F 10 14 9E 11 83 59 2C A4 0C 89 EF D8 "
                   "DE DA 86 DE A6 E4 8E CA 4F 00 30 41 49 19 7C 5F")},
  };
  codec.SetAesKey("0123456789ABCDEF");
  for (const auto& c : cases) {
    Bytes payload;
    for (int i = 1; i <= c.len; ++i) payload.push_back(static_cast<unsigned char>(i));
    Bytes f = Build(codec, 0x6E, payload);
    ASSERT_EQ(static_cast<int>(f.size()), c.total) << c.len;
    EXPECT_EQ(f, c.wire) << c.len;

    // A receiver with the same key gets the payload, the pad and the CRC back.
    CQLAP rx;
    rx.SetAesKey("0123456789ABCDEF");
    // ProcessQLAPRx deciphers in the buffer it is given, so the plain payload is read back from
    // this copy. It returns the payload length without the pad.
    Bytes copy = f;
    ASSERT_EQ(rx.ProcessQLAPRx(copy.data(), static_cast<int>(copy.size())), c.len);
    EXPECT_EQ(Bytes(copy.begin() + 16, copy.begin() + 16 + c.len), payload);
    // 18 stands for the header and the CRC. For an empty payload 24 - 18 - 0 leaves 6 pad bytes,
    // 00 to 05; for 6 payload bytes nothing is left and the loop does not run.
    const int pad = c.total - 18 - c.len;
    for (int i = 0; i < pad; ++i) EXPECT_EQ(copy[16 + c.len + i], i);
  }
}

TEST_F(QLAPTest, AesFrameAlwaysGetsCrcAndShortKeyIsZeroPadded) {
  codec.SetAesKey("abc");  // "abc" and 13 zero bytes
  Bytes f = Build(codec, 0x6C, {1, 2, 3, 4, 5});  // AES asked, CRC not: the CRC flag is added
  EXPECT_EQ(f, Hex("01 6E 02 00 05 00 00 00 14 11 5A E2 55 38 BF 68 2E EF 5E 8E 0D 29 7A 56"));

  CQLAP rx;
  Bytes copy = f;
  // The length 16 must be given, since a string made from the literal alone would end at its first
  // NUL and not hold the padded key.
  rx.SetAesKey(std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(rx.ProcessQLAPRx(copy.data(), 24), 5);
  // The call before deciphered copy in place, so the enciphered bytes are needed again.
  copy = f;
  rx.SetAesKey("abd");  // a wrong key shows as a CRC mismatch
  EXPECT_EQ(rx.ProcessQLAPRx(copy.data(), 24), -1);
}

TEST_F(QLAPTest, UpdateTryOfEncipheredFrameKeepsItValid) {
  codec.SetAesKey("0123456789ABCDEF");
  Bytes f = Build(codec, 0x6E, {9, 8, 7});
  unsigned char out[qlap::kMaxFrame];
  for (int tryNo : {1, 2}) {
    // The try byte is in the clear but the CRC over it is enciphered, so a new try means a new CRC
    // and enciphering again. With 3 payload bytes and 3 pad bytes, bytes 8 to 23 are a single AES
    // block, and the whole block may change.
    codec.UpdateTry(tryNo, static_cast<int>(f.size()), out);
    EXPECT_EQ(out[3], tryNo);
    EXPECT_EQ(Bytes(out, out + 3), Bytes(f.begin(), f.begin() + 3));
    EXPECT_NE(Bytes(out + 8, out + f.size()), Bytes(f.begin() + 8, f.end()));  // the CRC moved
    CQLAP rx;
    rx.SetAesKey("0123456789ABCDEF");
    // This deciphers out in place. The next pass is not harmed, because UpdateTry starts from the
    // codec's own frame and not from out.
    EXPECT_EQ(rx.ProcessQLAPRx(out, static_cast<int>(f.size())), 3) << tryNo;
  }
}

TEST_F(QLAPTest, AckAndNakLayout) {
  Bytes rx = Hex("01 23 02 01 04 00 00 00 00 12 A3 F4 30 00 07 00 A0 01 00 00 05 5F");
  ASSERT_EQ(codec.ProcessQLAPRx(rx.data(), static_cast<int>(rx.size())), 4);
  EXPECT_TRUE(codec.NeedAck());
  EXPECT_EQ(codec.GetHops(), 3);
  // The acknowledgement reuses the header of the frame accepted last: try number, serial number,
  // hops and bytes 14 and 15 come back, the length becomes 0 and the flags F1. Code 6 gives an
  // ACK, code 21 below a NAK with flags F0.
  ASSERT_EQ(codec.QLAPAck(6), 18);
  EXPECT_EQ(Bytes(codec.GetAckBuff(), codec.GetAckBuff() + 18),
            Hex("01 F1 02 01 00 00 00 00 00 12 A3 F4 30 00 07 00 63 82"));
  ASSERT_EQ(codec.QLAPAck(21), 18);
  EXPECT_EQ(codec.GetAckBuff()[1], 0xF0);
  EXPECT_EQ(codec.GetAckBuff()[16], 0xCD);
  EXPECT_EQ(codec.GetAckBuff()[17], 0x7E);

  // The 18-byte form is accepted on receipt, and so is the 16-byte form; a bad trailer is not.
  CQLAP other;
  // The buffer was overwritten by the second QLAPAck, so this is the NAK. Its flags have no CRC
  // bit, yet the 18-byte form has its trailer checked; with a length of 16 the trailer plays no
  // part.
  Bytes ack(codec.GetAckBuff(), codec.GetAckBuff() + 18);
  EXPECT_EQ(other.ProcessQLAPRx(ack.data(), 18), 0);
  EXPECT_EQ(other.ProcessQLAPRx(ack.data(), 16), 0);
  ack[17] ^= 1;
  EXPECT_EQ(other.ProcessQLAPRx(ack.data(), 18), -1);
}

TEST_F(QLAPTest, FlippedBitIsRefusedOnlyWithCrc) {
  const Bytes sn = Hex("00 12 A3 F4");
  for (bool crc : {true, false}) {
    Bytes f = DeviceFrame(crc ? 0x22 : 0x20, sn, Hex("A0 01 00 00 11 22"), crc);
    // The bit is flipped after the CRC was added, in the second payload byte, turning 01 into 11.
    // Without a CRC the codec cannot notice and accepts all 6 bytes.
    f[17] ^= 0x10;
    CQLAP rx;
    EXPECT_EQ(rx.ProcessQLAPRx(f.data(), static_cast<int>(f.size())), crc ? -1 : 6) << crc;
    EXPECT_EQ(rx.GetAcceptCount(), crc ? 0u : 1u);
  }
}

TEST_F(QLAPTest, RefusedFramesLeaveTheStateAlone) {
  const Bytes good = DeviceFrame(0x23, Hex("00 12 A3 F4"), Hex("A0 01 00 00"), true);
  // The codec is told total, not the size of the vector, so the cases that are too short can pass
  // the good 22-byte frame with a smaller number.
  struct Case {
    const char* what;
    Bytes frame;
    int total;
  } cases[] = {
      {"no SOH", [&] { Bytes f = good; f[0] = 0x02; return f; }(), 22},
      {"shorter than announced", good, 21},
      {"longer than announced", [&] { Bytes f = good; f.push_back(0); return f; }(), 23},
      {"shorter than a header", good, 10},
      {"AES without CRC", [&] { Bytes f = good; f[1] = 0x24; return f; }(), 22},
      {"length beyond the buffers", [&] {
         // 530 payload bytes exceed the limit of 520. The announced length, 12 02, agrees with the
         // total and no CRC is asked for, so the size alone is the reason for refusal.
         Bytes f(16 + 530, 0);
         std::memcpy(f.data(), good.data(), 16);
         f[1] = 0x20;
         f[4] = 530 & 0xFF;
         f[5] = 530 >> 8;
         return f;
       }(), 16 + 530},
  };
  for (auto& c : cases) {
    CQLAP rx;
    EXPECT_EQ(rx.ProcessQLAPRx(c.frame.data(), c.total), -1) << c.what;
    EXPECT_EQ(rx.GetAcceptCount(), 0u) << c.what;
    EXPECT_EQ(rx.GetSN(), "FFFFFFFF") << c.what;
  }
}

TEST_F(QLAPTest, SerialNumberIsAdoptedOnlyFromAGoodDataFrame) {
  CQLAP rx;  // "FFFFFFFF"
  const Bytes sn = Hex("00 12 A3 F4");

  Bytes corrupted = DeviceFrame(0x22, Hex("00 12 A3 F5"), Hex("01"), true);
  // The damage comes after the CRC, so the frame names a new serial number but must not pass it
  // on.
  corrupted[16] ^= 0xFF;
  EXPECT_EQ(rx.ProcessQLAPRx(corrupted.data(), static_cast<int>(corrupted.size())), -1);
  EXPECT_EQ(rx.GetSN(), "FFFFFFFF");

  // Acknowledgements and frames of type C0 are accepted here, but their serial numbers are not
  // learnt.
  Bytes ack = DeviceFrame(0xF1, Hex("00 00 00 01"), {}, false);
  EXPECT_EQ(rx.ProcessQLAPRx(ack.data(), 16), 0);
  Bytes relay = DeviceFrame(0xC2, Hex("00 00 00 02"), Hex("00"), true);
  EXPECT_EQ(rx.ProcessQLAPRx(relay.data(), static_cast<int>(relay.size())), 1);
  EXPECT_EQ(rx.GetSN(), "FFFFFFFF");

  Bytes data = DeviceFrame(0x22, sn, Hex("01 02"), true);
  EXPECT_EQ(rx.ProcessQLAPRx(data.data(), static_cast<int>(data.size())), 2);
  EXPECT_EQ(rx.GetSN(), "0012A3F4");

  Bytes later = DeviceFrame(0x22, Hex("11 11 11 11"), Hex("01"), true);
  EXPECT_EQ(rx.ProcessQLAPRx(later.data(), static_cast<int>(later.size())), 1);
  EXPECT_EQ(rx.GetSN(), "0012A3F4");  // learnt once; a session sets it with SetSN

  // Requests now carry the learnt number.
  Bytes req = Build(rx, 0x43, Hex("00 00 00 00 10 00"));
  EXPECT_EQ(Bytes(req.begin() + 8, req.begin() + 12), sn);
}

TEST_F(QLAPTest, SeqCountsAcceptedFramesAcrossSessions) {
  const Bytes frame = DeviceFrame(0x22, Hex("00 12 A3 F4"), Hex("01"), true);
  // Each pass hands over a fresh copy, as the codec may write to the buffer. A failed ASSERT
  // leaves just this lambda, not the test.
  auto accept = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Bytes f = frame;
      ASSERT_EQ(codec.ProcessQLAPRx(f.data(), static_cast<int>(f.size())), 1);
    }
  };
  EXPECT_EQ(Build(codec, 0x63, {0})[14], 0);
  accept(3);
  // Bytes 14 and 15 carry the number of accepted frames, low byte first. Building frames does not
  // move the count.
  Bytes f = Build(codec, 0x63, {0});
  EXPECT_EQ(f[14], 3);
  EXPECT_EQ(f[15], 0);
  Bytes bad = frame;
  bad[16] ^= 1;
  EXPECT_EQ(codec.ProcessQLAPRx(bad.data(), static_cast<int>(bad.size())), -1);  // not counted
  // A new session (new serial number and key) does not reset the count.
  codec.SetSN("0012A3F4");
  codec.SetAesKey("0123456789ABCDEF");
  accept(256);
  f = Build(codec, 0x63, {0});
  EXPECT_EQ(f[14], 3);  // 259 = 0x0103
  EXPECT_EQ(f[15], 1);
}

TEST_F(QLAPTest, PayloadIsBoundedByTheBuffer) {
  std::vector<unsigned char> big(520, 0xAB);
  codec.FormatHeader(0x13, 0, 0, "");
  EXPECT_TRUE(codec.AddBlock(0xFF, big.data(), 516));
  // The tag and length bytes count towards the limit too: 516 + 1 + 1 + 2 = 520.
  EXPECT_TRUE(codec.AddBlock(0x01, big.data(), 2));  // exactly 520
  unsigned char out[qlap::kMaxFrame];
  EXPECT_EQ(codec.CloseFr(out), 16 + 520 + 2);

  codec.FormatHeader(0x13, 0, 0, "");
  EXPECT_TRUE(codec.AddBlock(0xFF, big.data(), 520));
  EXPECT_FALSE(codec.AddBlock(0xFF, big.data(), 1));  // 521: refused, the frame is not built
  // After a refused block CloseFr returns 0 rather than a shortened frame. FormatHeader then
  // starts a new frame and clears that state.
  EXPECT_EQ(codec.CloseFr(out), 0);

  // The largest enciphered frame fits the buffer and reads back.
  codec.SetAesKey("0123456789ABCDEF");
  codec.FormatHeader(0x1E, 0, 0, "");
  EXPECT_TRUE(codec.AddBlock(0xFF, big.data(), 520));
  const int n = codec.CloseFr(out);
  // 8 + 520 + 2 is 530, and the next multiple of 16 is 544, so the pad is 14 bytes and the frame
  // 552. kMaxFrame may not be less than that.
  EXPECT_EQ(n, 16 + 520 + qlap::PadCount(520) + 2);
  EXPECT_LE(n, qlap::kMaxFrame);
  CQLAP rx;
  rx.SetAesKey("0123456789ABCDEF");
  EXPECT_EQ(rx.ProcessQLAPRx(out, n), 520);
}

TEST(QLAPAccessors, ReadTheHeaderOfAnyFrame) {
  // The array ends after the header although it announces 0x1234 payload bytes, so these functions
  // may read nothing past byte 15. The length is stored as 34 12, low byte first.
  const Bytes f = Hex("01 F1 02 00 34 12 00 00 FF FF FF FF 20 09 00 00");
  EXPECT_EQ(CQLAP::GetTQLAPFr(f.data()), 0xF0);
  EXPECT_EQ(CQLAP::GetTQLAPAck(f.data()), 1);
  EXPECT_EQ(CQLAP::GetLenQLAPFr(f.data()), 0x1234);
  EXPECT_EQ(CQLAP::GetSubType(f.data()), 9);
  EXPECT_TRUE(CQLAP::IsBroadCast(f.data()));
  EXPECT_EQ(qlap::FrameLength(f.data()), 16 + 0x1234);
}

}  // namespace
