// Frame assembly from a byte stream: frames back to back or in pieces, text lines on serial
// links, the ACK/NAK trailer and over-long headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/FrameAssembler.h"
#include "link/QLAP.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Piece = CFrameAssembler::Piece;

struct Got {
  Piece kind;
  Bytes bytes;
};

// Feeds the input in chunks of step bytes, the last one possibly shorter (20 bytes in steps of 7
// go in as 7, 7 and 6), and records each piece handed to the sink in order. Step 0 means
// everything in one call.
std::vector<Got> FeedAll(CFrameAssembler& a, const Bytes& in, size_t step = 0) {
  std::vector<Got> got;
  auto sink = [&](Piece p, unsigned char* d, int n) { got.push_back({p, Bytes(d, d + n)}); };
  if (step == 0) step = in.size();
  for (size_t off = 0; off < in.size(); off += step) {
    const size_t n = std::min(step, in.size() - off);
    a.Feed(in.data() + off, static_cast<int>(n), sink);
  }
  return got;
}

// Builds the frame with the protocol class itself, so its length and checksum are right for any
// payload that fits.
Bytes DataFrame(const Bytes& payload) {
  CQLAP c;
  c.SetSN("0012A3F4");
  c.FormatHeader(0x23, 0, 0, "");
  c.AddBlock(0xFF, payload.data(), static_cast<int>(payload.size()));
  unsigned char out[qlap::kMaxFrame];
  const int n = c.CloseFr(out);
  return Bytes(out, out + n);
}

// The acknowledgement answers a received frame, so that frame has to be processed first; a copy is
// used because the parser takes a writable buffer. With the trailer it is 18 bytes long, without
// it 16.
Bytes AckFor(const Bytes& frame, bool trailer) {
  CQLAP c;
  Bytes f = frame;
  EXPECT_GE(c.ProcessQLAPRx(f.data(), static_cast<int>(f.size())), 0);
  c.QLAPAck(6);
  return Bytes(c.GetAckBuff(), c.GetAckBuff() + (trailer ? 18 : 16));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FrameAssembler, FramesBackToBackOrInPieces) {
  const Bytes a = DataFrame({1, 2, 3});
  const Bytes b = DataFrame(Bytes(128, 0x5A));
  const Bytes stream = Cat({a, b, a});
  // One call for the whole stream, single bytes, and chunks that cut across headers and frame ends
  // must all give the same three frames.
  for (size_t step : {size_t(0), size_t(1), size_t(7), size_t(16)}) {
    CFrameAssembler asm_(false);
    auto got = FeedAll(asm_, stream, step);
    ASSERT_EQ(got.size(), 3u) << step;
    EXPECT_EQ(got[0].bytes, a);
    EXPECT_EQ(got[1].bytes, b);
    EXPECT_EQ(got[2].bytes, a);
    EXPECT_FALSE(asm_.InFrame());
  }
}

TEST(FrameAssembler, EncipheredFramesAreReadToTheirFullLength) {
  // Payloads of 5 and 6 bytes are padded to the same 24-byte frame. If the padding were not read
  // as part of it, the frame after it would be lost or cut.
  for (int len : {5, 6}) {
    CQLAP c;
    c.SetAesKey("0123456789ABCDEF");
    c.FormatHeader(0x2E, 0, 0, "");
    Bytes payload(static_cast<size_t>(len), 0x11);
    c.AddBlock(0xFF, payload.data(), len);
    unsigned char out[qlap::kMaxFrame];
    const int n = c.CloseFr(out);
    ASSERT_EQ(n, 24);
    CFrameAssembler asm_(true);
    auto got = FeedAll(asm_, Cat({Bytes(out, out + n), DataFrame({9})}), 1);
    ASSERT_EQ(got.size(), 2u) << len;
    EXPECT_EQ(got[0].bytes.size(), 24u);
  }
}

TEST(FrameAssembler, AckTrailerIsSwallowedInBothForms) {
  const Bytes data = DataFrame({1, 2, 3, 4});
  for (bool trailer : {true, false}) {
    const Bytes ack = AckFor(data, trailer);
    // On a serial link the trailer bytes must not start a text line that eats the next frame.
    CFrameAssembler asm_(true);
    auto got = FeedAll(asm_, Cat({ack, data, ack, Bytes{'O', 'K', 0x0D}}));
    // Two acknowledgements, the data frame between them and the text line: the trailer never
    // becomes a piece of its own.
    ASSERT_EQ(got.size(), 4u) << trailer;
    EXPECT_EQ(got[0].kind, Piece::Frame);
    // 16 bytes are delivered in both forms, so a trailer is not passed on with the frame either.
    EXPECT_EQ(got[0].bytes, Bytes(ack.begin(), ack.begin() + 16));
    EXPECT_EQ(got[1].bytes, data);
    EXPECT_EQ(got[3].kind, Piece::TextLine);
    EXPECT_EQ(got[3].bytes, (Bytes{'O', 'K', 0x0D}));
  }
}

// A 16-byte ACK whose CRC begins with 01 (worked out in Python: header 01 F1 02 00 00 00 00 00
// 00 12 A3 F4 00 00 67 00 has CRC 01 22), followed at once by a frame: the SOH taken for the
// first trailer byte must still start the frame.
TEST(FrameAssembler, AckWithoutTrailerFollowedByAFrameWhoseSohLooksLikeOne) {
  const Bytes ack = {0x01, 0xF1, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xA3, 0xF4, 0x00, 0x00, 0x67, 0x00};
  const Bytes data = DataFrame({5, 6});
  ASSERT_EQ(data[1], 0x23);  // not the second trailer byte (22)
  CFrameAssembler asm_(true);
  // Fed byte by byte, the 01 has to be held undecided until the 23 after it shows that it was no
  // trailer.
  auto got = FeedAll(asm_, Cat({ack, data}), 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, ack);
  EXPECT_EQ(got[1].bytes, data);
}

TEST(FrameAssembler, TextLinesOnSerialLinksOnly) {
  Bytes longLine(250, 'x');
  const Bytes stream = Cat({Bytes{'h', 'i', 0x0D}, Bytes{0x00, 0xFE}, longLine});
  CFrameAssembler serial(true);
  auto got = FeedAll(serial, stream);
  // The bytes 00 and FE start no piece. The 250 letters without a line end are cut once at the
  // limit, and the rest waits without making a third piece.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Piece::TextLine);
  EXPECT_EQ(got[1].kind, Piece::LongTextLine);
  EXPECT_EQ(got[1].bytes.size(), static_cast<size_t>(CFrameAssembler::kTextLimit));

  CFrameAssembler network(false);
  EXPECT_TRUE(FeedAll(network, stream).empty());
  // 3 + 2 + 250 = 255 bytes, all counted as dropped because none of them starts a frame.
  EXPECT_EQ(network.Dropped(), stream.size());
}

TEST(FrameAssembler, OverlongHeaderNeverOverrunsAndReceptionRecovers) {
  // The FF FF in bytes 4 and 5 announces far more than a frame may hold. The 55 bytes that follow
  // hold no 01, so the next frame start found is that of the good frame.
  Bytes header = {0x01, 0x62, 0x02, 0x00, 0xFF, 0xFF, 0, 0, 0x00, 0x12, 0xA3, 0xF4, 0, 0, 0, 0};
  const Bytes good = DataFrame({7, 7});
  CFrameAssembler asm_(false);
  auto got = FeedAll(asm_, Cat({header, Bytes(64, 0x55), good}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Piece::OverlongFrame);
  EXPECT_EQ(got[1].bytes, good);
}

TEST(FrameAssembler, ResetDropsAPartialFrame) {
  const Bytes good = DataFrame({1});
  CFrameAssembler asm_(false);
  EXPECT_TRUE(FeedAll(asm_, Bytes(good.begin(), good.begin() + 10)).empty());
  EXPECT_TRUE(asm_.InFrame());
  // Without the reset, the start of the next frame would be taken as the missing rest of this one.
  asm_.Reset();
  auto got = FeedAll(asm_, good);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, good);
}

}  // namespace
