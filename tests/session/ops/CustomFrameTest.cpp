// Custom frame texts sent to the simulated device: hex texts arrive as frames with the typed flags
// byte and payload, texts beginning with a letter arrive as text lines outside any frame, a frame
// that asks for no acknowledgement goes out once, and what cannot be sent sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OpsFixture.h"
#include "session/CustomPackets.h"
#include "tools/simdevice/SimTextLines.h"

namespace cp = custompackets;

namespace {

std::string Hex(const sim::Bytes& b) { return DeviceLink::Hex(b); }

class CustomFrames : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override { ASSERT_TRUE(o.Open(GetParam().type)); }

  // Waits (bounded) until the device has seen `n` lines outside frames.
  std::vector<std::string> Lines(size_t n) {
    for (int i = 0; i < 300 && lines.Lines().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lines.Lines();
  }
  size_t Frames() const { return o.dev.device.Received().size(); }
  // Waits (bounded) until the device has received `n` frames: one sent without an acknowledgement
  // is not waited for by the sender.
  size_t FramesAtLeast(size_t n) const {
    for (int i = 0; i < 300 && Frames() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Frames();
  }

  OpsSession o;
  sim::SimTextLines lines{o.dev.device};
};

struct SendCase {
  const char* name;
  const char* text;  // Latin-1
  int flags;         // the frame's flags byte; -1: a text line
  const char* seen;  // payload in hex, or the text line
};

const SendCase kSendCases[] = {
    {"Ping", "6301FF", 0x63, "01 FF"},
    {"BlanksCountAsZero", "63 01 02", 0x63, "00 10 02"},
    {"LastOddDigitIgnored", "6301A", 0x63, "01"},
    {"FlagsByteOnlyWithoutAck", "62", 0x62, ""},
    {"HexLetterFirstIsAText", "A201FF", -1, "A201FF"},
    {"At", "AT", -1, "AT"},
    {"Latin1Text", "AT+NAME=Caf\xE9", -1, "AT+NAME=Caf\xE9"},
};

TEST_P(CustomFrames, EachTextReachesTheDeviceInItsForm) {
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(c.name);
    const size_t framesBefore = Frames();
    const size_t linesBefore = lines.Lines().size();
    const cp::SendOutcome out = cp::Send(o.s, wxString(c.text, wxConvISO8859_1));
    ASSERT_EQ(out.result, cp::SendResult::SENT) << o.s.GetLastError();
    if (c.flags < 0) {
      const std::vector<std::string> seen = Lines(linesBefore + 1);
      ASSERT_EQ(seen.size(), linesBefore + 1);
      EXPECT_EQ(seen.back(), c.seen);
      EXPECT_EQ(Frames(), framesBefore) << "a text line is no frame";
    } else {
      ASSERT_EQ(FramesAtLeast(framesBefore + 1), framesBefore + 1);
      const sim::Frame f = o.dev.device.Received().back();
      EXPECT_EQ(f.head.flags, c.flags);
      EXPECT_EQ(Hex(f.payload), c.seen);
    }
  }
  // Text lines end with LF then CR.
  EXPECT_NE(lines.Raw().find("A201FF\n\rAT\n\r"), std::string::npos);
  EXPECT_EQ(lines.Partial(), "");
}

TEST_P(CustomFrames, AFrameAskingNoAcknowledgementGoesOutOnceWhateverTheDeviceDoes) {
  struct Case {
    const char* text;
    int naks;
    cp::SendResult result;
    size_t frames;
  };
  const Case cases[] = {
      {"62001B", 0, cp::SendResult::SENT, 1},
      {"62001B", 3, cp::SendResult::SENT, 1},    // nobody acknowledges it, nothing is retried
      {"63001B", 3, cp::SendResult::FAILED, 3},  // three refused tries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " naks " + std::to_string(c.naks));
    o.dev.device.NakNext(c.naks);
    const size_t before = Frames();
    EXPECT_EQ(cp::Send(o.s, c.text).result, c.result);
    EXPECT_EQ(FramesAtLeast(before + c.frames), before + c.frames);
    // Give a late duplicate the time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Frames(), before + c.frames);
    if (c.result == cp::SendResult::FAILED) {
      EXPECT_FALSE(o.s.GetLastError().empty());
    }
    o.dev.device.NakNext(0);
  }
  EXPECT_EQ(o.dev.device.Received().back().head.flags & sim::kNeedAck, sim::kNeedAck);
}

TEST_P(CustomFrames, WhatCannotBeSentSendsNothing) {
  struct Case {
    wxString text;
    cp::HexFault hex;
    cp::TextFault line;
  };
  const Case cases[] = {
      {wxS(""), cp::HexFault::TooShort, cp::TextFault::None},
      {wxS("6"), cp::HexFault::TooShort, cp::TextFault::None},
      {wxS("63") + wxString('0', 255), cp::HexFault::TooLong, cp::TextFault::None},
      {wxString::FromUTF8("63\xE2\x82\xAC"), cp::HexFault::NotLatin1, cp::TextFault::None},
      {wxString::FromUTF8("AT\xE2\x82\xAC"), cp::HexFault::None, cp::TextFault::NotLatin1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.ToUTF8().data());
    const cp::SendOutcome out = cp::Send(o.s, c.text);
    EXPECT_EQ(out.result, cp::SendResult::REFUSED);
    EXPECT_EQ(out.hexFault, c.hex);
    EXPECT_EQ(out.textFault, c.line);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Frames(), 0u);
  EXPECT_EQ(lines.Raw(), "");
}

TEST_P(CustomFrames, OfflineNothingGoesOutAndTheReasonIsNotConnected) {
  o.s.online = false;
  for (const char* text : {"6301FF", "AT"}) {
    SCOPED_TRACE(text);
    o.s.lastError.clear();
    EXPECT_EQ(cp::Send(o.s, text).result, cp::SendResult::FAILED);
    EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_CON_NOT");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Frames(), 0u);
  EXPECT_EQ(lines.Raw(), "");
}

INSTANTIATE_TEST_SUITE_P(Carriers, CustomFrames, ::testing::ValuesIn(kCarriers),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

}  // namespace
