// Frame logger: line forms per level, shared time columns, the size cap, masking, Latin-1 text
// and the hand-over of lines from a worker thread to the GUI thread in call order.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <clocale>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "link/Logger.h"

namespace {

using Bytes = std::vector<unsigned char>;

const LogRgb kBlue{0, 0, 255};
const LogRgb kGreen{0, 255, 0};
const LogRgb kViolet{204, 204, 255};
const LogRgb kTimeBg{214, 218, 234};

class RecordingSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& batch) override {
    ++batches;
    threads.push_back(std::this_thread::get_id());
    for (const auto& l : batch) {
      if (keepLines) lines.push_back(l);
      length += l.Length() + 1;
    }
  }
  void RemoveFront(size_t chars) override {
    removed.push_back(chars);
    length -= chars;
  }
  std::vector<LogLine> lines;
  std::vector<size_t> removed;
  std::vector<std::thread::id> threads;
  size_t length = 0;
  int batches = 0;
  bool keepLines = true;
};

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// The time column in the C locale: "HH:MM:SS,mmmms" is exactly 14 characters, so no padding.
const std::regex kTimeColumn(R"(\d\d:\d\d:\d\d,\d\d\dms \|)");

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C");
    // 12:34:56.789 local time, whatever the time zone.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    tm.tm_sec = 56;
    tm.tm_isdst = -1;
    when = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(789);
    log.SetClock([this] { return when; });
    log.SetSink(&sink);
  }

  // Text of line i with the fixed time column written as "T".
  std::string Line(size_t i) {
    std::string t = Utf8(sink.lines.at(i).Text());
    const std::string col = "12:34:56,789ms |";
    for (size_t p; (p = t.find(col)) != std::string::npos;) t.replace(p, col.size(), "T");
    return t;
  }

  std::chrono::system_clock::time_point when;
  CLogger log;
  RecordingSink sink;
};

const Bytes kRequest = {0x01, 0x63, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x12,
                        0xA3, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0xA5, 0xBB};

TEST_F(LoggerTest, TimeColumnText) {
  EXPECT_EQ(Utf8(CLogger::TimeColumn(when)), "12:34:56,789ms |");
  const std::string early = Utf8(CLogger::TimeColumn(when - std::chrono::milliseconds(780)));
  EXPECT_EQ(early, "12:34:56,009ms |");
  EXPECT_TRUE(std::regex_match(early, kTimeColumn));
}

TEST_F(LoggerTest, LevelThreeFrameLines) {
  log.SetLevel(3);
  log.MostraChar('>');
  log.MostraTrama(kRequest.data(), static_cast<int>(kRequest.size()));
  log.MostraChar('<');
  log.MostraTrama(kRequest.data(), static_cast<int>(kRequest.size()));
  log.Flush();
  ASSERT_EQ(sink.lines.size(), 2u);
  // Only the first frame line after a message line has a time column before its mark.
  EXPECT_EQ(Line(0), "T>TqlapFr");
  EXPECT_EQ(Line(1), "<TqlapFr");

  const auto& spans = sink.lines[1].spans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_TRUE(spans[1].style.teletype);
  EXPECT_EQ(spans[1].style.bg, kTimeBg);
  EXPECT_TRUE(spans[2].style.bold);
  EXPECT_EQ(spans[2].style.fg, kBlue);
}

TEST_F(LoggerTest, LevelFourFrameLinesShowTheBytes) {
  log.SetLevel(4);
  log.MostraChar('>');
  log.MostraTrama(kRequest.data(), static_cast<int>(kRequest.size()));
  const Bytes ack = {0x01, 0xF1, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xA3, 0xF4, 0x00, 0x00, 0x01, 0x00};
  log.MostraTrama(ack.data(), static_cast<int>(ack.size()));
  const Bytes one = {0x06};
  log.MostraTrama(one.data(), 1);
  const Bytes other = {0x85, 0x01, 0xAB};
  log.MostraTrama(other.data(), 3);
  log.Flush();
  ASSERT_EQ(sink.lines.size(), 4u);
  EXPECT_EQ(Line(0), "T>T<SOH>63, 02, 00, 02, 00, 00, 00, 00, 12, A3, F4, 00, 00, 00, 00, 00, 1B, A5, BB");
  EXPECT_EQ(Line(1), "T<SOH>F1, 02, 00, 00, 00, 00, 00, 00, 12, A3, F4, 00, 00, 01, 00");
  EXPECT_EQ(sink.lines[1].spans[1].style.fg, kGreen);  // an acknowledgement is green
  EXPECT_EQ(Line(2), "T<ACK>");
  EXPECT_EQ(Line(3), "T85 01, AB");

  log.SetLevel(3);
  log.MostraTrama(other.data(), 3);
  log.MostraTrama(one.data(), 1);
  log.Flush();
  EXPECT_EQ(Line(4), "T85 ");
  EXPECT_EQ(Line(5), "TACK fr");
}

TEST_F(LoggerTest, TextLinesAreLatin1WithNulReplaced) {
  log.SetLevel(1);
  const Bytes text = {'C', 'a', 'f', 0xE9, 0x00, 'x', 0x0D};
  log.MostraTrama(text.data(), static_cast<int>(text.size()));
  log.MostraMsg(std::string("a\xF1o"));
  log.Flush();
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(Line(0), "Tascii: Caf\xC3\xA9\xE2\x90\x80x\r");
  EXPECT_EQ(sink.lines[0].spans[1].style.fg, kViolet);
  EXPECT_TRUE(sink.lines[0].spans[1].style.bold);
  EXPECT_EQ(Line(1), "Ta\xC3\xB1o");
}

TEST_F(LoggerTest, SharedTimeColumnsAndLineState) {
  log.MostraChar('a');
  log.MostraChar('b');  // same line, one time column
  log.MostraMsg("end");
  log.MostraMsg("next");
  log.MostraMsg("two\nlines");
  log.Flush();
  ASSERT_EQ(sink.lines.size(), 4u);
  EXPECT_EQ(Line(0), "Tabend");
  EXPECT_EQ(Line(1), "Tnext");
  EXPECT_EQ(Line(2), "Ttwo");
  EXPECT_EQ(Line(3), "lines");
}

TEST_F(LoggerTest, EstablishCodeIsMaskedAtEveryLevel) {
  // Establish request: 08, access byte 40, code bytes 12 34 00, then the CRC (which would give
  // the code away too).
  const Bytes establish = {0x01, 0x63, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                           0xFF, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40, 0x12, 0x34, 0x00, 0x9C, 0x5D};
  for (int level : {1, 3, 4, 5, 10}) {
    log.SetLevel(level);
    log.MostraChar('>');
    log.MostraTrama(establish.data(), static_cast<int>(establish.size()));
    log.MostraMsg("");
  }
  log.Flush();
  for (size_t i = 0; i < sink.lines.size(); ++i) {
    EXPECT_EQ(Line(i).find("12, 34"), std::string::npos) << Line(i);
    EXPECT_EQ(Line(i).find("9C"), std::string::npos) << Line(i);
  }
  EXPECT_EQ(Line(4), "T>T<SOH>63, 02, 00, 05, 00, 00, 00, FF, FF, FF, FF, 00, 00, 00, 00, 08, 40, **, **, **, **, **");
}

// The bytes a frame line shows above level 3, in order, read back from the lines of the pane
// (continuation lines carry the rest of the dump).
std::vector<unsigned char> HexPairs(const std::string& text) {
  std::vector<unsigned char> out;
  static const std::regex pair(R"((?:^|, )([0-9A-F]{2})(?=,|$))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it)
    out.push_back(static_cast<unsigned char>(std::stoi((*it)[1].str(), nullptr, 16)));
  return out;
}

// Long dumps go to the pane as lines of a bounded length, split between two bytes; read
// together, the lines hold exactly the text of one unbroken line, so no byte is lost or moved.
TEST_F(LoggerTest, LongDumpsAreSplitIntoBoundedLinesWithoutLosingAByte) {
  struct Case {
    const char* what;
    size_t bytes;
    bool marked;  // a '>' mark (and its time column) in front, as the engine logs a sent frame
  };
  const Case cases[] = {
      {"short frame, one line", 20, true},
      {"fills the first line exactly", 23, true},
      {"one byte beyond the first line", 24, true},
      {"a flash block frame", 16 + 1024 + 2, true},
      {"a block without a mark", 16 + 1024 + 2, false},
      {"a large raw block", 5000, false},
  };
  log.SetLevel(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.lines.clear();
    Bytes frame(c.bytes);
    frame[0] = 0x01;
    frame[1] = 0x13;
    for (size_t i = 2; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 37 + 11);
    if (c.marked) log.MostraChar('>');
    log.MostraTrama(frame.data(), static_cast<int>(frame.size()));
    log.MostraMsg("after");
    log.Flush();
    ASSERT_GE(sink.lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i + 1 < sink.lines.size(); ++i) {
      EXPECT_LE(sink.lines[i].Length(), CLogger::kLineChars) << "line " << i;
      joined += Line(i);
    }
    // A frame line leaves the line state as it was: after a mark, the message has no time column.
    EXPECT_EQ(Line(sink.lines.size() - 1), c.marked ? "after" : "Tafter");
    std::string expect = c.marked ? "T>T<SOH>" : "T<SOH>";
    for (size_t i = 1; i < frame.size(); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, i + 1 < frame.size() ? "%02X, " : "%02X", frame[i]);
      expect += hex;
    }
    EXPECT_EQ(joined, expect);
    const std::vector<unsigned char> shown = HexPairs(joined.substr(joined.find("<SOH>") + 5));
    EXPECT_EQ(shown, Bytes(frame.begin() + 1, frame.end()));
    // Continuation lines start with a byte, never inside one.
    for (size_t i = 1; i + 1 < sink.lines.size(); ++i) EXPECT_TRUE(std::isxdigit(Line(i)[0])) << Line(i);
  }
}

// A run of single characters (an image logged digit by digit) is bounded the same way, and the
// time column of a frame that follows is never cut.
TEST_F(LoggerTest, CharacterRunsAreBoundedAndTimeColumnsStayWhole) {
  std::string digits;
  for (int i = 0; i < 1000; ++i) digits += "0123456789ABCDEF"[(i * 7) % 16];
  for (char ch : digits) log.MostraChar(ch);
  const Bytes one = {0x06};
  log.MostraTrama(one.data(), 1);
  log.Flush();
  std::string joined;
  for (size_t i = 0; i < sink.lines.size(); ++i) {
    EXPECT_LE(sink.lines[i].Length(), CLogger::kLineChars) << "line " << i;
    joined += Line(i);
  }
  EXPECT_EQ(joined, "T" + digits + "TACK fr");
  EXPECT_EQ(Line(sink.lines.size() - 1).substr(Line(sink.lines.size() - 1).size() - 7), "TACK fr");
  EXPECT_TRUE(std::regex_search(Utf8(sink.lines.back().Text()), kTimeColumn));
  // A message is the program's own text and stays one line.
  sink.lines.clear();
  log.MostraMsg("");
  log.MostraMsg(std::string(300, 'm'));
  log.Flush();
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(Line(1), "T" + std::string(300, 'm'));
}

// A run logged in one call leaves the pane exactly as its characters logged one by one: the same
// lines in the same styles, the same time columns, and the same trims once the pane is full.
TEST_F(LoggerTest, ARunInOneCallLogsAsItsCharactersOneByOne) {
  struct Pane {
    CLogger log;
    RecordingSink sink;
    std::string text;  // every line, spans with their styles
    void Take() {
      log.Flush();
      for (const LogLine& l : sink.lines) {
        for (const LogSpan& s : l.spans)
          text += std::to_string(s.style.teletype) + std::to_string(s.style.bold) + std::to_string(s.style.fg.r) +
                  std::to_string(s.style.fg.b) + std::to_string(s.style.bg.g) + "[" + Utf8(s.text) + "]";
        text += "\n";
      }
      sink.lines.clear();
    }
  };
  std::string image;
  for (int i = 0; i < 10000; ++i) image += "0123456789ABCDEF"[(i * 7 + i / 16) % 16];
  const Bytes ack = {0x06};
  struct Case {
    const char* what;
    std::function<void(CLogger&)> before;  // the same on both panes
    std::string run;
    bool trims;
  };
  const std::string big(999000, 'x');
  const Case cases[] = {
      {"an image at line start", [](CLogger&) {}, image, false},
      {"after a mark, in the middle of a line", [](CLogger& l) { l.MostraChar('>'); }, image, false},
      {"after a frame line", [&](CLogger& l) { l.MostraTrama(ack.data(), 1); }, image, false},
      {"line ends and NUL in the run", [](CLogger& l) { l.MostraChar('a'); },
       std::string("ab\ncd\n\n\0e", 9) + image, false},
      {"a run that passes the cap",
       [&](CLogger& l) {
         while (l.PaneLength() + big.size() + 17 <= CLogger::kCap) l.MostraMsg(big);
         l.MostraMsg(std::string(CLogger::kCap - l.PaneLength() - 20, 'y'));
       },
       image + image + image, true},
      {"a run far above the cap, after a message that passed it",
       [&](CLogger& l) {
         while (l.PaneLength() <= CLogger::kCap + 100000) l.MostraMsg(big);
       },
       image.substr(0, 50), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pane whole, single;
    for (Pane* p : {&whole, &single}) {
      p->log.SetClock([this] { return when; });
      p->log.SetLevel(4);
      p->log.SetSink(&p->sink);
      p->sink.keepLines = false;
      c.before(p->log);
      p->log.Flush();
      p->sink.keepLines = true;
      p->sink.removed.clear();
    }
    whole.log.MostraChars(c.run);
    for (char ch : c.run) single.log.MostraChar(ch);
    const Bytes frame = {0x01, 0x40, 0, 0};
    for (Pane* p : {&whole, &single}) {
      p->log.MostraTrama(frame.data(), static_cast<int>(frame.size()));
      p->Take();
    }
    EXPECT_FALSE(whole.text.empty());
    EXPECT_EQ(whole.text, single.text);
    EXPECT_EQ(whole.sink.removed, single.sink.removed);
    EXPECT_EQ(!whole.sink.removed.empty(), c.trims);
    EXPECT_EQ(whole.log.PaneLength(), single.log.PaneLength());
  }
}

// Trims owed by a batch reach the pane as one removal after its lines: the pane ends as it would
// have after every call one by one.
TEST_F(LoggerTest, TrimsOfOneBatchAreOneRemoval) {
  sink.keepLines = false;
  const std::string big(999000, 'x');
  while (log.PaneLength() + big.size() + 17 <= CLogger::kCap) log.MostraMsg(big);
  log.Flush();
  ASSERT_TRUE(sink.removed.empty());
  sink.batches = 0;
  for (int i = 0; i < 5; ++i) log.MostraMsg(big);  // each passes the cap: five trims owed
  log.Flush();
  EXPECT_EQ(sink.batches, 1);
  ASSERT_EQ(sink.removed.size(), 1u);
  EXPECT_EQ(sink.removed[0], 5 * CLogger::kTrim);
  EXPECT_EQ(log.PaneLength(), sink.length);
}

TEST_F(LoggerTest, TrimAtTheCapRemovesExactlyTenThousand) {
  sink.keepLines = false;
  const std::string big(999000, 'x');
  size_t written = 0;
  int calls = 0;
  while (written + big.size() + 17 <= CLogger::kCap) {
    log.MostraMsg(big);
    written += 16 + big.size() + 1;
    ++calls;
  }
  log.Flush();
  EXPECT_EQ(log.PaneLength(), written);
  EXPECT_TRUE(sink.removed.empty());  // below the cap nothing is trimmed

  log.MostraMsg(big);  // passes the cap
  log.Flush();
  ASSERT_EQ(sink.removed.size(), 1u);
  EXPECT_EQ(sink.removed[0], CLogger::kTrim);
  EXPECT_EQ(sink.length, written + 16 + big.size() + 1 - CLogger::kTrim);
  EXPECT_EQ(log.PaneLength(), sink.length);
  log.MostraMsg("small");  // still above the cap: another 10,000
  log.Flush();
  EXPECT_EQ(sink.removed.size(), 2u);
  EXPECT_GT(calls, 5);
}

TEST_F(LoggerTest, LinesWaitForAPaneAndComeInBatches) {
  CLogger quiet;
  int notified = 0;
  quiet.SetNotifier([&] { ++notified; });
  for (int i = 0; i < 100; ++i) quiet.MostraMsg("line");
  EXPECT_EQ(notified, 1);  // one request to drain per batch
  quiet.Flush();           // no pane yet: nothing is lost
  quiet.SetSink(&sink);
  quiet.Flush();
  EXPECT_EQ(sink.lines.size(), 100u);
  EXPECT_EQ(sink.batches, 1);
  quiet.MostraMsg("again");
  EXPECT_EQ(notified, 2);
}

// The worker logs frames while the GUI thread logs messages and drains the queue. The clock is
// read once per call under the logger's lock, so it records the order of the calls; the pane
// must show the lines in exactly that order, delivered on the GUI thread only.
TEST_F(LoggerTest, TwoThreadsKeepCallOrder) {
  const auto gui = std::this_thread::get_id();
  std::mutex orderLock;
  std::vector<bool> callFromGui;
  log.SetClock([&] {
    std::lock_guard<std::mutex> g(orderLock);
    callFromGui.push_back(std::this_thread::get_id() == gui);
    return when;
  });
  log.SetLevel(4);
  std::atomic<bool> wake{false};
  log.SetNotifier([&] { wake = true; });

  const int kEach = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kEach; ++i) {
      Bytes frame = kRequest;
      frame[14] = static_cast<unsigned char>(i);
      frame[15] = static_cast<unsigned char>(i >> 8);
      log.MostraTrama(frame.data(), static_cast<int>(frame.size()));
    }
  });
  for (int i = 0; i < kEach; ++i) {
    log.MostraMsg("msg" + std::to_string(i));
    if (wake.exchange(false)) log.Flush();
  }
  worker.join();
  log.Flush();

  ASSERT_EQ(sink.lines.size(), static_cast<size_t>(2 * kEach));
  ASSERT_EQ(callFromGui.size(), sink.lines.size());
  int frames = 0, messages = 0;
  for (size_t i = 0; i < sink.lines.size(); ++i) {
    const std::string text = Line(i);
    if (!callFromGui[i]) {
      const std::string seq = text.substr(text.size() - 22, 6);
      char expect[8];
      std::snprintf(expect, sizeof expect, "%02X, %02X", frames & 0xFF, (frames >> 8) & 0xFF);
      ASSERT_EQ(seq, expect) << i;
      ++frames;
    } else {
      ASSERT_EQ(text, "Tmsg" + std::to_string(messages++)) << i;
    }
  }
  for (const auto& id : sink.threads) EXPECT_EQ(id, gui);
}

}  // namespace
