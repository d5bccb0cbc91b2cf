// The simulated device against the tool's own codec and frame assembly, over a real loopback
// TCP socket and a real pseudo-terminal: memory reads and writes, the ACK forms and every fault
// it can inject. The last tests run the standalone program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Helpers.h"
#include "link/FrameAssembler.h"
#include "link/QLAP.h"
#include "tools/simdevice/SimBridge.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"
#include "tools/simdevice/SimFaults.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Connects while the socket still blocks, so the result is known on return, and makes it
// non-blocking afterwards for the poll loops. Gives -1 on failure; otherwise the caller owns the
// descriptor.
int ConnectTcp(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Opens the client end of the pseudo-terminal in raw mode. Without that the terminal layer could
// echo bytes, translate line ends or act on control characters, and binary frames would arrive
// changed. O_NOCTTY keeps it from becoming the controlling terminal of the test.
int OpenPtyClient(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// One item reported by the frame assembly, in order of arrival. For pieces that are not frames
// payloadLen is -1 too, so kind must be looked at to tell them from refused frames.
struct Piece {
  CFrameAssembler::Piece kind;
  Bytes bytes;
  int payloadLen;  // codec result for frames (-1 refused)
};

// The tool's side of a link: its codec and frame assembly over a raw file descriptor.
class ToolSide {
 public:
  // Takes over the descriptor and closes it in the destructor. The serial flag matters for text:
  // the assembly reports text lines on a serial link and drops them on a network link.
  ToolSide(int fd, bool serial) : fd_(fd), asm_(serial) {}
  ~ToolSide() {
    if (fd_ >= 0) close(fd_);
  }

  // The descriptor does not block, so a write could take part of the bytes; that fails the test
  // instead of leaving half a frame on the link.
  void Send(const Bytes& b) { ASSERT_EQ(write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }

  // A request built by the tool's codec.
  Bytes Request(unsigned char flags, const Bytes& payload, int tryNo = 0, unsigned char hops = 0) {
    // The empty serial-number argument leaves the choice to the number the codec holds, which a
    // test sets with SetSN or the codec learns from the device.
    codec.FormatHeader(flags, hops, 0, "");
    if (!payload.empty()) codec.AddBlock(0xFF, payload.data(), static_cast<int>(payload.size()));
    unsigned char out[qlap::kMaxFrame];
    const int n = codec.CloseFr(out);
    // The try number is put in after CloseFr, because UpdateTry works on the finished frame and
    // redoes its CRC. For try 0 it writes the same frame again.
    codec.UpdateTry(tryNo, n, out);
    return Bytes(out, out + n);
  }

  // Reads until `done` says so or 3 s pass; returns the raw bytes read in this call.
  Bytes ReadUntil(const std::function<bool()>& done, int ms = 3000) {
    Bytes raw;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before each wait, so pieces already at hand end the call without
    // reading. The 20 ms poll bounds how late the deadline is noticed. A condition that stays
    // false makes the call listen for the full time, which tests use to show that nothing more
    // comes.
    while (!done() && Clock::now() < deadline) {
      pollfd pf{fd_, POLLIN, 0};
      if (poll(&pf, 1, 20) <= 0) continue;
      unsigned char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      // End of file and read errors are passed over as well, so a closed connection does not end
      // the call before its deadline.
      if (n <= 0) continue;
      raw.insert(raw.end(), buf, buf + n);
      // One read may complete several pieces or none. Frames go through the codec in order of
      // arrival, so NeedAck and the acknowledgement buffer refer to the last one accepted. The
      // codec runs before the bytes are stored, so an enciphered frame is kept in its deciphered
      // form.
      asm_.Feed(buf, static_cast<int>(n), [this](CFrameAssembler::Piece k, unsigned char* d, int len) {
        int r = -1;
        if (k == CFrameAssembler::Piece::Frame) r = codec.ProcessQLAPRx(d, len);
        pieces.push_back({k, Bytes(d, d + len), r});
      });
    }
    return raw;
  }
  // The count is of all pieces held, not of new ones. A test either clears pieces first or asks
  // for a higher total, and may find more than it asked for when one read brings several.
  Bytes ReadPieces(size_t count, int ms = 3000) {
    return ReadUntil([&] { return pieces.size() >= count; }, ms);
  }

  int fd() const { return fd_; }
  CQLAP codec;
  std::vector<Piece> pieces;

 private:
  int fd_;
  CFrameAssembler asm_;
};

// Low byte first, as addresses go on the wire: 0x0200 becomes 00 02 00 00.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A read request is a 4-byte address and a 2-byte length, low byte first: 0x1000 and 300 give 00
// 10 00 00 2C 01.
Bytes ReadReq(uint32_t addr, uint16_t len) {
  Bytes p = U32(addr);
  p.push_back(uint8_t(len));
  p.push_back(uint8_t(len >> 8));
  return p;
}
// Data frames begin their payload with the address, at bytes 16 to 19, so the frame must have at
// least 20 bytes. The top byte is made unsigned before the shift, since shifting an int by 24
// could reach its sign bit.
uint32_t AddrOf(const Bytes& frame) {
  return frame[16] | (frame[17] << 8) | (frame[18] << 16) | (uint32_t(frame[19]) << 24);
}

class SimDeviceTest : public ::testing::TestWithParam<bool> {  // true: pty, false: TCP
 protected:
  void SetUp() override {
    // The RAM image ends at 0x4000 and the flash image at 0x10000; the tests of refused requests
    // build on the RAM limit.
    sim::Bytes ram(0x4000), flash(0x10000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i * 7 + 1);
    // Mixing in the high address byte makes the 256-byte pages differ: address 0x0000 holds 00,
    // address 0xC000 holds C0. A read from the wrong page therefore shows in the data.
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<uint8_t>(i ^ (i >> 8));
    dev.SetRam(0, ram);
    dev.SetFlash(0, flash);
    ASSERT_TRUE(dev.SetSerial("0012A3F4"));
    port = dev.ListenTcp();
    ASSERT_GT(port, 0);
    pty = dev.OpenPty();
    ASSERT_FALSE(pty.empty());
    ASSERT_TRUE(dev.Start());
    // The device listens on both links in either case; the parameter picks the one the tool
    // connects to.
    const int fd = GetParam() ? OpenPtyClient(pty) : ConnectTcp(port);
    ASSERT_GE(fd, 0);
    tool = std::make_unique<ToolSide>(fd, GetParam());
  }

  // Refused frames count as well, as only the kind of the piece is looked at. Text lines and
  // overlong headers do not.
  size_t Frames() const {
    size_t n = 0;
    for (const auto& p : tool->pieces) n += p.kind == CFrameAssembler::Piece::Frame;
    return n;
  }

  sim::SimDevice dev;
  int port = -1;
  std::string pty;
  // Declared after dev and so destroyed before it: the tool closes its end while the device still
  // exists.
  std::unique_ptr<ToolSide> tool;
};

TEST_P(SimDeviceTest, MemoryReadIsAckedAndAnsweredInChunks) {
  struct Case {
    unsigned char flags;
    unsigned char answerType;
    uint32_t addr;
    uint16_t len;
  } cases[] = {{0x43, FT_RAM_DATA, 0x1000, 300}, {0x33, FT_FLASH_DATA, 0xC000, 16}};
  for (const auto& c : cases) {
    tool->pieces.clear();
    // The first request goes out under FFFFFFFF, the number a new codec holds, which the device
    // answers as a broadcast. The hop count 3 is sent to see it returned.
    tool->Send(tool->Request(c.flags, ReadReq(c.addr, c.len), 0, 3));
    // A data frame carries at most 128 bytes, so this rounds up: 300 bytes need 3 frames of 128,
    // 128 and 44, and 16 bytes need one.
    const size_t answers = (c.len + 127) / 128;
    const Bytes raw = tool->ReadPieces(1 + answers);
    ASSERT_EQ(tool->pieces.size(), 1 + answers);

    // The ACK in the 18-byte form: the request's header, flags F1, len 0, then its CRC.
    ASSERT_GE(raw.size(), 18u);
    EXPECT_EQ(raw[1], 0xF1);
    EXPECT_EQ(raw[4], 0);
    // The trailer is sent high byte first and covers just the 16 header bytes. The raw bytes are
    // used because they show where the ACK ends and the next frame begins.
    EXPECT_EQ(raw[16] << 8 | raw[17], Crc16Xmodem(raw.data(), 16));
    EXPECT_EQ(raw[18], 0x01);  // the first data frame follows at once

    Bytes data;
    for (size_t i = 1; i < tool->pieces.size(); ++i) {
      const Piece& p = tool->pieces[i];
      ASSERT_GE(p.payloadLen, 4) << i;
      EXPECT_EQ(CQLAP::GetTQLAPFr(p.bytes.data()), c.answerType);
      EXPECT_EQ(p.bytes[12] >> 4, 3);  // the request's hop count comes back
      // Each frame names the address of its own part: 0x1000, 0x1080 and 0x1100 in the first case.
      EXPECT_EQ(AddrOf(p.bytes), c.addr + 128 * (i - 1));
      // Data begins at byte 20, after the 4 address bytes. The end comes from the payload length
      // and so leaves out the CRC.
      data.insert(data.end(), p.bytes.begin() + 20, p.bytes.begin() + 16 + p.payloadLen);
    }
    EXPECT_EQ(data, c.answerType == FT_RAM_DATA ? dev.ReadRam(c.addr, c.len) : dev.ReadFlash(c.addr, c.len));
  }
  EXPECT_EQ(tool->codec.GetSN(), "0012A3F4");  // learnt from the device's first frame
}

TEST_P(SimDeviceTest, AnswersThatAskForAnAckCountTheToolsAcks) {
  dev.SetAnswersNeedAck(true);
  // 200 bytes come as 128 and 72, so with the ACK there are three pieces.
  tool->Send(tool->Request(0x33, ReadReq(0, 200)));
  tool->ReadPieces(3);
  ASSERT_EQ(tool->pieces.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_GE(tool->pieces[i].payloadLen, 0);
    EXPECT_EQ(tool->pieces[i].bytes[1], 0x13);
    // Acknowledge each as the tool does, from the frame it accepted last.
    Bytes f = tool->pieces[i].bytes;
    // A new codec for each frame: the tool's own has already taken in both and could build an
    // acknowledgement for the last one alone. The frames are plain, so they can be processed a
    // second time.
    CQLAP c;
    ASSERT_GE(c.ProcessQLAPRx(f.data(), static_cast<int>(f.size())), 0);
    ASSERT_TRUE(c.NeedAck());
    c.QLAPAck(6);
    tool->Send(Bytes(c.GetAckBuff(), c.GetAckBuff() + 18));
  }
  // Sending returns before the device has handled the bytes, so its counter is polled for up to 3
  // s instead of being read once.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (dev.GetStats().acksReceived < 2 && Clock::now() < deadline) usleep(5000);
  EXPECT_EQ(dev.GetStats().acksReceived, 2u);
}

TEST_P(SimDeviceTest, MemoryWritesLandInTheImages) {
  // A write carries the address and then the data. Flags 0x23 write to RAM, 0x13 below to flash,
  // and the answer is an ACK without a data frame.
  Bytes payload = U32(0x0200);
  payload.insert(payload.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  tool->Send(tool->Request(0x23, payload));
  tool->ReadPieces(1);
  ASSERT_EQ(tool->pieces.size(), 1u);
  EXPECT_EQ(tool->pieces[0].bytes[1], 0xF1);
  EXPECT_EQ(dev.ReadRam(0x200, 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

  payload = U32(0x8000);
  payload.insert(payload.end(), {1, 2, 3});
  tool->Send(tool->Request(0x13, payload));
  // The ACK of the RAM write is still held, so the total to wait for is two.
  tool->ReadPieces(2);
  EXPECT_EQ(dev.ReadFlash(0x8000, 3), (Bytes{1, 2, 3}));
  // 0x8000 lies past the end of the 0x4000-byte RAM image, and ReadRam gives an empty result for
  // such a range.
  EXPECT_EQ(dev.ReadRam(0x8000, 3), Bytes());  // RAM untouched (and smaller)
}

TEST_P(SimDeviceTest, RefusedRequestsGetANak) {
  // Frames are made by functions so that each is built when its turn comes, with the codec's state
  // at that time. The read ends at 0x3FF0 + 0x20 = 0x4010, the write at 0x3FFE + 3 = 0x4001, one
  // byte too far.
  struct Case {
    const char* what;
    std::function<Bytes()> frame;
  } cases[] = {
      {"read beyond the image", [&] { return tool->Request(0x43, ReadReq(0x3FF0, 0x20)); }},
      {"write beyond the image", [&] {
         Bytes p = U32(0x3FFE);
         p.insert(p.end(), {1, 2, 3});
         return tool->Request(0x23, p);
       }},
      {"damaged request", [&] {
         Bytes f = tool->Request(0x43, ReadReq(0, 4));
         // Changed after the frame was closed, so its CRC no longer fits.
         f[17] ^= 0x40;
         return f;
       }},
  };
  for (const auto& c : cases) {
    tool->pieces.clear();
    tool->Send(c.frame());
    tool->ReadPieces(1);
    // Listening on for 100 ms shows that no data frame follows the NAK.
    tool->ReadUntil([] { return false; }, 100);
    ASSERT_EQ(tool->pieces.size(), 1u) << c.what;
    EXPECT_EQ(tool->pieces[0].bytes[1], 0xF0) << c.what;
  }
}

TEST_P(SimDeviceTest, OnlyItsOwnOrBroadcastSerialNumberIsAnswered) {
  // This number is neither the device's own nor the broadcast number. The device counts the frame
  // as foreign and sends nothing, not even a NAK.
  tool->codec.SetSN("11111111");
  tool->Send(tool->Request(0x43, ReadReq(0, 4)));
  tool->ReadUntil([] { return false; }, 200);
  EXPECT_TRUE(tool->pieces.empty());
  EXPECT_EQ(dev.GetStats().foreignFrames, 1u);

  tool->codec.SetSN("FFFFFFFF");
  tool->Send(tool->Request(0x43, ReadReq(0, 4)));
  tool->ReadPieces(2);
  EXPECT_EQ(Frames(), 2u);
}

TEST_P(SimDeviceTest, InjectedFaults) {
  // NAK: the first try is refused, the next try is answered.
  dev.NakNext(1);
  // The NAK stands in place of the answer, so one piece is expected and 100 ms of quiet after it.
  tool->Send(tool->Request(0x43, ReadReq(0x10, 8)));
  tool->ReadPieces(1);
  tool->ReadUntil([] { return false; }, 100);
  ASSERT_EQ(tool->pieces.size(), 1u);
  EXPECT_EQ(tool->pieces[0].bytes[1], 0xF0);
  tool->Send(tool->Request(0x43, ReadReq(0x10, 8), 1));
  // The NAK is still held, so the ACK and the data frame bring the total to three.
  tool->ReadPieces(3);
  ASSERT_EQ(tool->pieces.size(), 3u);
  EXPECT_EQ(tool->pieces[1].bytes[1], 0xF1);
  EXPECT_EQ(dev.Received().back().head.tryNo, 1);

  // CRC flip: the tool's codec refuses exactly the damaged frame.
  tool->pieces.clear();
  // The flip hits the first data frame and passes over the ACK before it. 256 bytes give two data
  // frames, and the second arrives whole with 4 address bytes and 128 data bytes, 132 in all.
  dev.FlipCrcNext(1);
  tool->Send(tool->Request(0x43, ReadReq(0, 256)));
  tool->ReadPieces(3);
  ASSERT_EQ(tool->pieces.size(), 3u);
  EXPECT_EQ(tool->pieces[1].payloadLen, -1);
  EXPECT_EQ(tool->pieces[2].payloadLen, 132);

  // Split frames with gaps still assemble.
  tool->pieces.clear();
  dev.SetSplit(5, 2);
  tool->Send(tool->Request(0x43, ReadReq(0, 200)));
  tool->ReadPieces(3);
  ASSERT_EQ(tool->pieces.size(), 3u);
  // The second frame holds the remaining 200 - 128 = 72 bytes behind its address.
  EXPECT_EQ(tool->pieces[2].payloadLen, 4 + 72);
  // The cases share one device, so a setting that lasts must be put back before the next case.
  dev.SetSplit(0, 0);

  // The 16-byte ACK form: the data frame starts right after the header.
  tool->pieces.clear();
  dev.SetAckTrailer(false);
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  Bytes raw = tool->ReadPieces(2);
  ASSERT_EQ(tool->pieces.size(), 2u);
  ASSERT_GT(raw.size(), 16u);
  // With no trailer the ACK ends at byte 15, and byte 16 is already the 0x01 that starts the data
  // frame. The assembly must find the border in both forms.
  EXPECT_EQ(raw[16], 0x01);
  dev.SetAckTrailer(true);

  // Silence: nothing comes back.
  tool->pieces.clear();
  dev.SetSilent(true);
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  tool->ReadUntil([] { return false; }, 250);
  EXPECT_TRUE(tool->pieces.empty());
  dev.SetSilent(false);

  // Delay: the answer is held back at least that long.
  dev.SetDelay(150);
  // Taken before sending, so the measured time includes the whole wait. There is no upper bound,
  // so a slow machine does not fail the test.
  const auto start = Clock::now();
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  tool->ReadPieces(2);
  EXPECT_EQ(tool->pieces.size(), 2u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  dev.SetDelay(0);
}

TEST_P(SimDeviceTest, UnsolicitedFramesTextLinesAndOverlongHeaders) {
  // One exchange first, so the device has taken the connection before it sends on its own.
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  tool->ReadPieces(2);
  ASSERT_EQ(Frames(), 2u);
  tool->pieces.clear();

  // The type is given without the ACK bit, yet the frame arrives asking for an ACK, as NeedAck
  // below shows. The reply is built from this frame, since it was the last one accepted.
  dev.SendUnsolicited(0x60, {0x21, 0x01});
  tool->ReadPieces(1);
  ASSERT_EQ(tool->pieces.size(), 1u);
  ASSERT_EQ(tool->pieces[0].payloadLen, 2);
  EXPECT_TRUE(tool->codec.NeedAck());
  tool->codec.QLAPAck(6);
  tool->Send(Bytes(tool->codec.GetAckBuff(), tool->codec.GetAckBuff() + 18));
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (dev.GetStats().acksReceived == 0 && Clock::now() < deadline) usleep(5000);
  EXPECT_EQ(dev.GetStats().acksReceived, 1u);

  tool->pieces.clear();
  // The header announces 65535 payload bytes, far beyond what the codec takes, so the assembly
  // reports the header as a piece of its own kind.
  dev.SendOverlong(0xFFFF);
  tool->ReadPieces(1);
  ASSERT_EQ(tool->pieces.size(), 1u);
  EXPECT_EQ(tool->pieces[0].kind, CFrameAssembler::Piece::OverlongFrame);
  // Waiting here also drains what is left of that frame before pieces is cleared, so it cannot mix
  // with the text line that follows.
  tool->ReadUntil([] { return false; }, 100);  // the bytes after the header are dropped

  tool->pieces.clear();
  dev.SendTextLine("HELLO");
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  if (GetParam()) {
    tool->ReadPieces(3);
    ASSERT_EQ(tool->pieces.size(), 3u);
    EXPECT_EQ(tool->pieces[0].kind, CFrameAssembler::Piece::TextLine);
    // The line is reported with its closing carriage return. It comes before the ACK and the data
    // frame of the request sent after it.
    EXPECT_EQ(tool->pieces[0].bytes, (Bytes{'H', 'E', 'L', 'L', 'O', 0x0D}));
  } else {
    tool->ReadPieces(2);  // text is dropped on network links; the answer still comes
    EXPECT_EQ(Frames(), 2u);
  }
}

TEST_P(SimDeviceTest, EncipheredAnswersNeedTheSessionKey) {
  // Enciphering affects the data frames. The request here is plain, and the ACK can be read
  // without the key.
  dev.SetSessionKey("K3y-0f-d3v1c3!!!");
  dev.SetEncryptAnswers(true);
  tool->codec.SetAesKey("K3y-0f-d3v1c3!!!");
  tool->Send(tool->Request(0x43, ReadReq(0x100, 5)));
  tool->ReadPieces(2);
  ASSERT_EQ(tool->pieces.size(), 2u);
  const Piece& answer = tool->pieces[1];
  // The payload is 4 address bytes and 5 data bytes. 8 + 9 + 2 is 19, so 13 pad bytes fill it up
  // to 32, and the frame has 16 + 9 + 13 + 2 = 40 bytes.
  EXPECT_EQ(answer.bytes.size(), 16u + 9 + qlap::PadCount(9) + 2);
  ASSERT_EQ(answer.payloadLen, 9);
  EXPECT_EQ(Bytes(answer.bytes.begin() + 20, answer.bytes.begin() + 25), dev.ReadRam(0x100, 5));

  tool->pieces.clear();
  // The tool now deciphers with a key that does not match, so the CRC check refuses the data
  // frame, while the ACK still arrives as the first piece.
  tool->codec.SetAesKey("another key");
  tool->Send(tool->Request(0x43, ReadReq(0x100, 5)));
  tool->ReadPieces(2);
  ASSERT_EQ(tool->pieces.size(), 2u);
  EXPECT_EQ(tool->pieces[1].payloadLen, -1);

  // An enciphered request is understood as well.
  tool->pieces.clear();
  tool->codec.SetAesKey("K3y-0f-d3v1c3!!!");
  // 0x4D asks for AES and an ACK but no CRC; the codec adds the CRC bit, as an enciphered frame
  // needs one.
  tool->Send(tool->Request(0x4D, ReadReq(0x100, 5)));
  tool->ReadPieces(2);
  ASSERT_EQ(tool->pieces.size(), 2u);
  EXPECT_EQ(tool->pieces[1].payloadLen, 9);
}

TEST_P(SimDeviceTest, FaultOptionsShapeTheAnswers) {
  sim::SimFaults faults(dev);
  // A RAM read of 384 bytes at 0x400 is answered by an ACK and three data frames.
  auto read = [&](int tryNo = 0) { tool->Send(tool->Request(0x43, ReadReq(0x400, 384), tryNo)); };
  // Lists the addresses of the RAM data frames in order of arrival, which shows both their order
  // and which one was added. ACKs have another type and are left out.
  auto addresses = [&] {
    std::vector<uint32_t> a;
    for (const Piece& p : tool->pieces)
      if (CQLAP::GetTQLAPFr(p.bytes.data()) == FT_RAM_DATA) a.push_back(AddrOf(p.bytes));
    return a;
  };
  // arm sets up the fault, pieces is the number of pieces the faulty answer must have, and check
  // looks at their contents. A plain answer has four: the ACK and the parts at 0x400, 0x480 and
  // 0x500.
  struct Case {
    const char* name;
    std::function<void()> arm;
    size_t pieces;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"bad CRC on the second answer frame", [&] { faults.BadCrcAnswer(1); }, 4,
       [&] {
         // Piece 0 is the ACK, so piece 1 is the first data frame. BadCrcAnswer counts from 0, and
         // its argument 1 therefore means the frame in piece 2.
         EXPECT_GE(tool->pieces[1].payloadLen, 0);
         EXPECT_EQ(tool->pieces[2].payloadLen, -1);
         EXPECT_GE(tool->pieces[3].payloadLen, 0);
       }},
      {"answers reversed", [&] { faults.ReverseAnswers(1); }, 4,
       [&] { EXPECT_EQ(addresses(), (std::vector<uint32_t>{0x500, 0x480, 0x400})); }},
      {"a foreign answer first", [&] { faults.ForeignAnswerFirst(1); }, 5,
       [&] {
         // The foreign frame covers the 128 bytes right behind the range asked for, 0x400 + 384 =
         // 0x580, and holds the true contents of that place.
         EXPECT_EQ(addresses(), (std::vector<uint32_t>{0x580, 0x400, 0x480, 0x500}));
         EXPECT_EQ(Bytes(tool->pieces[1].bytes.begin() + 20, tool->pieces[1].bytes.begin() + 148), dev.ReadRam(0x580, 128));
       }},
      {"a late duplicate ACK", [&] { faults.DuplicateAck(1, 150); }, 5,
       [&] {
         EXPECT_EQ(tool->pieces[0].bytes[1], 0xF1);
         EXPECT_EQ(tool->pieces[4].bytes[1], 0xF1);
         // The 16 header bytes are compared, which makes the last piece a repeat of the first ACK
         // and not an ACK of something else.
         EXPECT_EQ(Bytes(tool->pieces[4].bytes.begin(), tool->pieces[4].bytes.begin() + 16),
                   Bytes(tool->pieces[0].bytes.begin(), tool->pieces[0].bytes.begin() + 16));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tool->pieces.clear();
    // The fault must be set before the request goes out, because the device answers as soon as it
    // has the frame.
    c.arm();
    read();
    tool->ReadPieces(c.pieces);
    // 250 ms is longer than the 150 ms by which the duplicate ACK is late, so a further piece
    // would still be caught.
    tool->ReadUntil([] { return false; }, 250);  // nothing more comes
    ASSERT_EQ(tool->pieces.size(), c.pieces);
    c.check();
    // Each fault was used up: the next read is answered plainly.
    tool->pieces.clear();
    read();
    tool->ReadPieces(4);
    tool->ReadUntil([] { return false; }, 200);
    ASSERT_EQ(tool->pieces.size(), 4u);
    EXPECT_EQ(addresses(), (std::vector<uint32_t>{0x400, 0x480, 0x500}));
  }
  // ACKs, the duplicate included, are not counted: 24 data frames and the foreign one make 25.
  EXPECT_EQ(faults.AnswerFramesSent(), 4u * 2 * 3 + 1);  // four cases, two reads each, one foreign frame
}

TEST_P(SimDeviceTest, ASlowDeviceAnswersEveryTryLateAndKeepsListening) {
  sim::SimFaults faults(dev);
  faults.SetLatency(300);
  const auto start = Clock::now();
  tool->Send(tool->Request(0x43, ReadReq(0x10, 4), 0));
  // Short against the latency of 300 ms, so the second try reaches the device while the first
  // answer is still waiting.
  usleep(50 * 1000);
  tool->Send(tool->Request(0x43, ReadReq(0x10, 4), 1));
  // Stops at the first piece so that the time and the number of received requests are read then,
  // before waiting for the rest.
  tool->ReadPieces(1);
  ASSERT_GE(tool->pieces.size(), 1u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  // The second try was taken in while the first one's answer was still held back.
  EXPECT_EQ(dev.Received().size(), 2u);
  tool->ReadPieces(4);
  // An ACK and a data frame for each try, in the order of the tries. Byte 3 of an ACK repeats the
  // try number of its request.
  ASSERT_EQ(tool->pieces.size(), 4u);
  EXPECT_EQ(tool->pieces[0].bytes[3], 0) << "ACK of try 0";
  EXPECT_EQ(tool->pieces[2].bytes[3], 1) << "ACK of try 1";
}

TEST_P(SimDeviceTest, CloseAfterEndsTheConnectionInsteadOfAnswering) {
  sim::SimFaults faults(dev);
  // One request is still answered in full; the next one makes the device close the connection.
  faults.CloseAfter(1);
  tool->Send(tool->Request(0x43, ReadReq(0x10, 4)));
  tool->ReadPieces(2);
  ASSERT_EQ(tool->pieces.size(), 2u);
  tool->pieces.clear();
  tool->Send(tool->Request(0x43, ReadReq(0x10, 4)));
  tool->ReadUntil([] { return false; }, 300);
  EXPECT_TRUE(tool->pieces.empty());
  if (!GetParam()) {
    // The TCP peer sees the connection closed: a read gives end of file.
    unsigned char b;
    // Zero means end of file. On this non-blocking socket an open connection without data would
    // give -1 instead.
    EXPECT_EQ(read(tool->fd(), &b, 1), 0);
  }
}

TEST_P(SimDeviceTest, ALateAnswerDoesNotHoldBackWhatTheDeviceSendsOnItsOwn) {
  // The delay holds back the ACK as well as the data, so a frame the device sends of its own
  // accord in the meantime must arrive before both.
  dev.SetDelay(400);
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  // The request has arrived (the device counts it) before the device speaks on its own.
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (dev.GetStats().framesReceived == 0 && Clock::now() < deadline) usleep(2000);
  dev.SendUnsolicited(0x60, {0x00, 0x0F});
  tool->ReadPieces(3);
  ASSERT_EQ(tool->pieces.size(), 3u);
  EXPECT_EQ(CQLAP::GetTQLAPFr(tool->pieces[0].bytes.data()), FT_COMMAND) << "the line event comes first";
  EXPECT_EQ(CQLAP::GetTQLAPFr(tool->pieces[1].bytes.data()), FT_ACKNAK);
  EXPECT_EQ(CQLAP::GetTQLAPFr(tool->pieces[2].bytes.data()), FT_RAM_DATA);
  dev.SetDelay(0);
}

TEST_P(SimDeviceTest, BridgeSideSendsBurstsAndEchoesStreams) {
  sim::SimCommands commands(dev);
  // The bridge refers to commands and is declared after it, so it is destroyed first.
  sim::SimBridge bridge(dev, commands);
  // Pairs the type of each piece with its payload, without header, pad and CRC. A refused frame
  // fails the test and is left out, since its length of -1 would give a range with the end before
  // the start.
  auto payloads = [&] {
    std::vector<std::pair<unsigned char, Bytes>> out;
    for (const Piece& p : tool->pieces) {
      EXPECT_GE(p.payloadLen, 0);
      if (p.payloadLen >= 0)
        out.push_back({static_cast<unsigned char>(CQLAP::GetTQLAPFr(p.bytes.data())),
                       Bytes(p.bytes.begin() + 16, p.bytes.begin() + 16 + p.payloadLen)});
    }
    return out;
  };
  using Got = std::vector<std::pair<unsigned char, Bytes>>;
  // One exchange first, so the device has taken the connection before it sends on its own.
  tool->Send(tool->Request(0x43, ReadReq(0, 1)));
  tool->ReadPieces(2);
  tool->pieces.clear();

  // Ring, ring, line up: three command frames asking for an ACK, in one write.
  EXPECT_EQ(dev.Command("lines 15 15 1"), "OK");
  tool->ReadPieces(3);
  // Each number becomes a frame of its own with a zero byte in front: 15 is sent as 00 0F.
  EXPECT_EQ(payloads(), (Got{{FT_COMMAND, {0, 15}}, {FT_COMMAND, {0, 15}}, {FT_COMMAND, {0, 1}}}));
  EXPECT_TRUE(tool->codec.NeedAck());

  // Two stream frames of each type.
  tool->pieces.clear();
  EXPECT_EQ(dev.Command("streams 70 4142 43"), "OK");
  // Each group of hex digits becomes one frame: 4142 gives 41 42 and 43 the second. The frames of
  // the next command are added to these, so the wait after it is for four.
  tool->ReadPieces(2);
  EXPECT_EQ(dev.Command("streams A0 44 4546"), "OK");
  tool->ReadPieces(4);
  EXPECT_EQ(payloads(), (Got{{FT_COM_STREAM, {0x41, 0x42}},
                             {FT_COM_STREAM, {0x43}},
                             {FT_STREAM, {0x44}},
                             {FT_STREAM, {0x45, 0x46}}}));

  // The echo: off by default, then as two device stream frames sharing the bytes out in order.
  struct Case {
    // The settings carry over from case to case, so the order counts: the plain echo is tried
    // while the bridge echo is off, and is switched off again before the bridge echo is switched
    // on.
    const char* command;
    Got want;
  } cases[] = {
      {"bridgeecho off", {}},
      {"echo on", {{FT_STREAM, {1, 2, 3, 4, 5}}}},  // the plain echo, under the bridge's far end
      {"echo off", {}},
      {"bridgeecho on 70 2", {{FT_COM_STREAM, {1, 2, 3}}, {FT_COM_STREAM, {4, 5}}}},
      {"bridgeecho on", {{FT_STREAM, {1, 2, 3, 4, 5}}}},
  };
  for (const Case& c : cases) {
    tool->pieces.clear();
    EXPECT_EQ(dev.Command(c.command), "OK");
    // 0xA2 asks for a CRC but not for an ACK, so whatever comes back is echo.
    tool->Send(tool->Request(0xA2, {1, 2, 3, 4, 5}));
    // With an echo due, the wait ends as soon as it is complete. With none due, the full 300 ms
    // must pass to show that nothing comes. Two frames share 5 bytes as 3 and 2.
    tool->ReadUntil([&] { return tool->pieces.size() >= c.want.size() && !c.want.empty(); }, c.want.empty() ? 300 : 3000);
    EXPECT_EQ(payloads(), c.want) << c.command;
  }
  sim::Bytes all;
  // The device takes in the stream bytes whether or not it echoes them, so the five cases leave 25
  // bytes.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) all.insert(all.end(), {1, 2, 3, 4, 5});
  EXPECT_EQ(commands.StreamIn(), all);
  // Each must be refused with a reply that begins with ERR: missing arguments, the line code 300
  // that does not fit in a byte, a type that is no stream, and an echo in zero frames.
  for (const char* bad : {"lines", "lines 300", "streams 60 41", "streams 70", "bridgeecho on 70 0"})
    EXPECT_EQ(dev.Command(bad).rfind("ERR", 0), 0u) << bad;
}

// Runs each test of the suite over both links and ends its name in Tcp or Pty.
INSTANTIATE_TEST_SUITE_P(Links, SimDeviceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pty" : "Tcp"; });

// Sends one command and reads until the reply has a line end. After 3 s it returns what has come
// so far, possibly nothing, and the comparison in the caller then fails.
std::string Exchange(int fd, const std::string& line) {
  std::string out = line + "\n";
  EXPECT_EQ(write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
  std::string reply;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (reply.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 20) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) reply.append(buf, static_cast<size_t>(n));
  }
  return reply;
}

TEST(SimDeviceCommands, ControlPortChangesTheDevice) {
  sim::SimDevice dev;
  const int ctl = dev.ListenControl();
  ASSERT_GT(ctl, 0);
  ASSERT_TRUE(dev.Start());
  const int fd = ConnectTcp(ctl);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(fd, "sn 0A0B0C0D"), "OK\n");
  EXPECT_EQ(dev.GetSerial(), "0A0B0C0D");
  EXPECT_EQ(Exchange(fd, "ram 10 A1A2"), "OK\n");
  EXPECT_EQ(dev.ReadRam(0x10, 2), (Bytes{0xA1, 0xA2}));
  // The address lies outside the RAM image, so the write is refused. The serial number below is
  // refused because the device wants it in full, while the codec's SetSN would fill up a short
  // one.
  EXPECT_EQ(Exchange(fd, "ram FFFFFF 00").substr(0, 3), "ERR");
  EXPECT_EQ(Exchange(fd, "sn 12").substr(0, 3), "ERR");
  EXPECT_EQ(Exchange(fd, "nak").substr(0, 3), "ERR");
  EXPECT_EQ(Exchange(fd, "bogus").substr(0, 3), "ERR");
  // Compares the first 11 characters, because the counts after them may vary.
  EXPECT_EQ(Exchange(fd, "stats").substr(0, 11), "OK received");
  close(fd);
}

// Whether a memory read sent under `serial` (wire order) gets any answer.
bool AnsweredUnder(ToolSide& tool, const char* serial) {
  // Leaves the codec set to the number tried, so a caller that wants another one must set it
  // again. A missing answer costs the full 300 ms.
  tool.pieces.clear();
  tool.codec.SetSN(serial);
  tool.Send(tool.Request(0x43, ReadReq(0, 4)));
  tool.ReadPieces(1, 300);
  return !tool.pieces.empty();
}

// A board answers under the serial number its saved parameters hold: a write to its serial number
// key changes nothing until it applies or saves its parameters.
TEST(SimDeviceSerialKey, TheWrittenSerialNumberCountsOnceTheParametersAreAppliedOrSaved) {
  constexpr uint32_t kKey = 0x0010;
  // written is in wire order, the same order as the text form of the number. After the order the
  // device must answer under answeredAfter and stay silent under ignoredAfter.
  struct Case {
    const char* what;
    unsigned char order;
    Bytes written;
    const char* answeredAfter;
    const char* ignoredAfter;  // null: none to try
  } cases[] = {
      {"apply", 9, {0x0A, 0x0B, 0x0C, 0x0D}, "0A0B0C0D", "0012A3F4"},
      {"save to flash", 27, {0x0A, 0x0B, 0x0C, 0x0D}, "0A0B0C0D", "0012A3F4"},
      {"the clock order saves nothing", 18, {0x0A, 0x0B, 0x0C, 0x0D}, "0012A3F4", "0A0B0C0D"},
      {"an erased key is no serial number", 9, {0xFF, 0xFF, 0xFF, 0xFF}, "0012A3F4", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device for each case, since the case before may have changed the serial number.
    sim::SimDevice dev;
    sim::SimCommands commands(dev);
    ASSERT_TRUE(dev.SetSerial("0012A3F4"));
    // Tells the device at which RAM address its serial number is kept, the place the write below
    // goes to.
    dev.SetSerialKey(kKey);
    const int port = dev.ListenTcp();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(dev.Start());
    ToolSide tool(ConnectTcp(port), false);

    tool.codec.SetSN("0012A3F4");
    Bytes write = U32(kKey);
    write.insert(write.end(), c.written.begin(), c.written.end());
    tool.Send(tool.Request(0x23, write));
    tool.ReadPieces(1);
    // The new bytes are already in RAM at this point, yet the checks that follow show the device
    // still going by its old number.
    ASSERT_EQ(dev.ReadRam(kKey, 4), c.written);
    EXPECT_TRUE(AnsweredUnder(tool, "0012A3F4")) << "before the order the old number holds";
    if (c.ignoredAfter) {
      EXPECT_FALSE(AnsweredUnder(tool, "0A0B0C0D")) << "before the order";
    }

    tool.pieces.clear();
    // The checks above may have left the codec on the new number, under which the device would not
    // yet take the order.
    tool.codec.SetSN("0012A3F4");
    // The order number is the second payload byte. Nothing but an ACK comes back, and its serial
    // number is the old one even though the order changes it.
    tool.Send(tool.Request(0x63, {0x00, c.order}));
    tool.ReadPieces(1);
    ASSERT_EQ(tool.pieces.size(), 1u);
    const Bytes& ack = tool.pieces[0].bytes;
    ASSERT_GE(ack.size(), 12u);
    EXPECT_EQ(ack[1], 0xF1);
    EXPECT_EQ(Bytes(ack.begin() + 8, ack.begin() + 12), (Bytes{0x00, 0x12, 0xA3, 0xF4}))
        << "the order is acknowledged under the number it was sent to";

    EXPECT_TRUE(AnsweredUnder(tool, c.answeredAfter));
    if (c.ignoredAfter) {
      EXPECT_FALSE(AnsweredUnder(tool, c.ignoredAfter));
    }
    EXPECT_EQ(dev.GetSerial(), c.answeredAfter);
  }
}

// The standalone program: --help, then a memory read over the TCP port it prints.
TEST(SimDeviceProgram, HelpAndAMemoryReadOverTcp) {
  ASSERT_EQ(access("./simdevice", X_OK), 0) << "run from the folder of the executables";
  ASSERT_EQ(system("./simdevice --help > /dev/null"), 0);

  // The program's output is read through out. Nothing is written to in, but its write end stays
  // open in the test until the program has ended, so the program does not meet an end of input.
  int out[2], in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl("./simdevice", "simdevice", "--no-pty", "--sn", "01020304", static_cast<char*>(nullptr));
    // Reached when execl fails. _exit ends the child at once, which keeps it from carrying on with
    // the rest of the tests as a second test process.
    _exit(127);
  }
  close(in[0]);
  // If the test kept its own copy of the write end open, read would not report end of file after
  // an early end of the program.
  close(out[1]);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // Output may arrive in several parts, so it is gathered until the word about the control port
  // appears, the program ends its output or 5 s pass.
  while (text.find("control") == std::string::npos && Clock::now() < deadline) {
    pollfd pf{out[0], POLLIN, 0};
    if (poll(&pf, 1, 50) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  int port = 0;
  const size_t at = text.find("tcp 127.0.0.1 ");
  // 14 is the length of the text searched for, so atoi starts at the first digit of the port.
  if (at != std::string::npos) port = std::atoi(text.c_str() + at + 14);
  EXPECT_GT(port, 0) << text;
  if (port > 0) {
    const int fd = ConnectTcp(port);
    ASSERT_GE(fd, 0);
    ToolSide t(fd, false);
    t.Send(t.Request(0x43, ReadReq(0x20, 4)));
    t.ReadPieces(2);
    ASSERT_EQ(t.pieces.size(), 2u);
    // 4 address bytes and the 4 bytes asked for.
    EXPECT_EQ(t.pieces[1].payloadLen, 8);
    EXPECT_EQ(t.codec.GetSN(), "01020304");
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // True when the program ends by itself after SIGTERM; if the signal had killed it, WIFEXITED
  // would be false. waitpid also clears away the child process.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  close(in[1]);
  close(out[0]);
}

}  // namespace
