// The virtual modem's command interpreter alone: chunks of PC bytes in, result codes, orders,
// stream frames and log entries out, through a recording port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/Hayes.h"

namespace {

// Runs the modem interpreter against a port that only records, so a test feeds byte chunks in and
// compares what came out. Results and result log are joined into single strings, while orders,
// stream frames, command lines and forwarded chunks stay separate entries, which keeps their
// boundaries checkable. The table cases cover single command lines and the modem state they leave;
// the separate tests cover long input, line events, rings and logging. The interpreter keeps its
// state between chunks, so the order of feeding matters in each test.
class RecordingPort : public CHayes::Port {
 public:
  void SendResult(const unsigned char* bytes, int len) override { results.append(reinterpret_cast<const char*>(bytes), len); }
  void SendOrder(unsigned char order, const unsigned char* data, int len) override {
    // The code byte and its data share one string, so an order without data, passed as null, is
    // recorded as a single character.
    std::string o(1, static_cast<char>(order));
    if (data) o.append(reinterpret_cast<const char*>(data), len);
    orders.push_back(o);
  }
  void SendStream(const unsigned char* data, int len) override {
    streams.emplace_back(reinterpret_cast<const char*>(data), len);
  }
  void LogCommand(const std::string& line) override { commandLog.push_back(line); }
  void LogResult(const std::string& text) override { resultLog += text; }
  void LogForwarded(const unsigned char*, int len, bool direction) override {
    // The flag is stored as a colour word with the byte count; the bytes themselves can be checked
    // through streams.
    forwardLog.push_back((direction ? "blue " : "red ") + std::to_string(len));
  }

  std::string results;
  std::vector<std::string> orders;  // order code, then its data
  std::vector<std::string> streams;
  std::vector<std::string> commandLog;
  std::string resultLog;
  std::vector<std::string> forwardLog;
};

const std::string kOk = "\r\nOK\r\n";
// The two parts are joined at run time because a hex escape takes every hex digit after it:
// "\x014" would be the one byte 0x14, not 0x01 followed by '4'.
const std::string kCall4 = std::string("\x01") + "4";  // ORDER_MODEM_CALL, mode '4'
const std::string kHangUp = "\x0B";

// Makes exactly one call per chunk. Where a chunk ends matters to the interpreter, so splitting a
// text differently can change the outcome.
void Feed(CHayes& h, const std::string& chunk) {
  h.ProcessFrameFromPC(reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int>(chunk.size()));
}

struct Case {
  const char* name;
  bool dataMode;
  std::vector<std::string> before;  // chunks whose output is not looked at
  std::vector<std::string> chunks;
  std::string results;              // bytes sent to the PC for `chunks`
  std::vector<std::string> orders;
  std::vector<std::string> streams;
  // Modem mode expected after the last chunk, as a digit character; a fresh interpreter starts at
  // '4'.
  char mode;
  bool verbose;
  bool q6;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HayesTable : public ::testing::TestWithParam<Case> {};

TEST_P(HayesTable, AnswersOrdersAndForwards) {
  const Case& c = GetParam();
  RecordingPort port;
  CHayes h(port);
  h.SetDataMode(c.dataMode);
  for (const std::string& chunk : c.before) Feed(h, chunk);
  // Assigning a fresh recorder empties the records in place. The interpreter was built on this
  // same object, so it goes on writing here and only the output of `chunks` is compared.
  port = RecordingPort();
  for (const std::string& chunk : c.chunks) Feed(h, chunk);
  EXPECT_EQ(port.results, c.results);
  EXPECT_EQ(port.orders, c.orders);
  EXPECT_EQ(port.streams, c.streams);
  EXPECT_EQ(h.ModemMode(), c.mode);
  EXPECT_EQ(h.Verbose(), c.verbose);
  EXPECT_EQ(h.Q6(), c.q6);
  EXPECT_EQ(h.DataMode(), c.dataMode) << "no AT command changes data mode";
  // A line that ended in CR must leave nothing collected. Cases whose last chunk ends otherwise,
  // such as "ATD;", pass without this check.
  EXPECT_TRUE(h.Line().empty() || c.chunks.empty() || c.chunks.back().back() != '\r');
}

// Fields run: name, data mode, earlier chunks, chunks, results, orders, streams, mode, verbose,
// q6. Two cases show the timing. With mode '2', "ATD;" sends a call carrying '2' and only then
// moves the mode to '3'. In data mode "at" is forwarded at once, since the line isn't finished;
// "z\r" completes "atz", which runs as a command, so only "at" appears as a stream and OK is
// answered.
const Case kCases[] = {
    {"At", false, {}, {"AT\r"}, kOk, {}, {}, '4', true, false},
    {"LowerCaseAtAndLfEndTheLine", false, {}, {"at\n"}, kOk, {}, {}, '4', true, false},
    {"V0AnswersInDigitsAlready", false, {}, {"ATV0\r"}, "\r0\r", {}, {}, '4', false, false},
    {"DialWithoutQ6SendsTheCallAndNoOk", false, {}, {"ATDT5551234\r"}, "", {kCall4}, {}, '4', true, false},
    {"AnswerWithoutRingSendsNothingButOk", false, {}, {"ATA\r"}, kOk, {}, {}, '4', true, false},
    {"Q6ThenDialAnswersOk", false, {"ATQ6\r"}, {"ATD\r"}, kOk, {kCall4}, {}, '4', true, true},
    {"Q6ThenAnswerIsSilent", false, {"ATQ6\r"}, {"ATA\r"}, "", {}, {}, '4', true, true},
    {"Q0LeavesQ6", false, {"ATQ6\r"}, {"ATQ0\r"}, kOk, {}, {}, '4', true, true},
    {"ZClearsQ6AndRestoresTheMode", false, {"ATQ6B3V0\r"}, {"ATZ\r"}, kOk, {}, {}, '4', true, false},
    {"VTakesTheQ", false, {}, {"ATVQ6\r"}, kOk, {}, {}, '4', true, false},
    {"BWithADigitSetsTheMode", false, {}, {"ATB3\r"}, kOk, {}, {}, '3', true, false},
    {"BAloneLeavesTheMode", false, {"ATB2\r"}, {"ATB\r"}, kOk, {}, {}, '2', true, false},
    {"RTurnsOriginateIntoAnswer", false, {}, {"ATR\r"}, kOk, {}, {}, '5', true, false},
    {"SemicolonEndsALineThatChangesTheModeAfterTheCall", false, {"ATB2\r"}, {"ATD;"}, "",
     {std::string("\x01") + "2"}, {}, '3', true, false},
    {"SRegisterChangesNothing", false, {}, {"ATS0=1\r"}, kOk, {}, {}, '4', true, false},
    {"HangUpSendsComClose", false, {}, {"ATH\r"}, kOk, {kHangUp}, {}, '4', true, false},
    {"TwoLinesInOneChunkAreOneLine", false, {}, {"AT\rAT\r"}, kOk, {}, {}, '4', true, false},
    {"AByteAbove127EndsTheCommands", false, {}, {"ATB3\xE9Q6\r"}, kOk, {}, {}, '3', true, false},
    {"PlusPlusPlusAnswersOk", true, {}, {"+++\r"}, kOk, {}, {}, '4', true, false},
    {"PlusPlusPlusBeforeAtRunsNoCommand", false, {}, {"+++ATB3\r"}, kOk, {}, {}, '4', true, false},
    {"SemicolonAloneDoesNothing", false, {}, {";"}, "", {}, {}, '4', true, false},
    {"ALineCollectedOverChunks", false, {}, {"A", "T", "B", "1\r"}, kOk, {}, {}, '1', true, false},
    {"DataModeForwardsChunksAndTheLineEnd", true, {}, {"hello", "world\r"}, "", {}, {"hello", "world\r"}, '4', true,
     false},
    {"DataModeRunsALineThatTurnsOutToBeACommand", true, {}, {"at", "z\r"}, kOk, {}, {"at"}, '4', true, false},
    {"DataModeForwardsALineThatIsNoCommand", true, {}, {"ok then\r"}, "", {}, {"ok then\r"}, '4', true, false},
    {"OutsideDataModeOtherLinesAreDropped", false, {}, {"hello\r"}, "", {}, {}, '4', true, false},
};
// The case name becomes part of the test's name, so it has to be unique within the table.
INSTANTIATE_TEST_SUITE_P(Lines, HayesTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Hayes, HelloAndWorldAreStreamFramesOfFiveAndSixLoggedRedThenBlue) {
  RecordingPort port;
  CHayes h(port);
  // Puts the modem in data mode as a real connection does, instead of through SetDataMode.
  h.LineUp();
  Feed(h, "hello");
  Feed(h, "world\r");
  ASSERT_EQ(port.streams.size(), 2u);
  EXPECT_EQ(port.streams[0].size(), 5u);
  // The CR that ends the line is forwarded too, which makes the second frame six bytes.
  EXPECT_EQ(port.streams[1].size(), 6u);
  EXPECT_EQ(port.forwardLog, (std::vector<std::string>{"red 5", "blue 6"}));
  EXPECT_TRUE(port.commandLog.empty());
}

TEST(Hayes, ABinaryBurstInDataModeArrivesWholeWhateverTheLineLength) {
  RecordingPort port;
  CHayes h(port);
  h.SetDataMode(true);
  // 2000 bytes in reads of at most 512, with line ends (CR, LF, ';') inside and at chunk ends,
  // and the whole burst far beyond the longest command line.
  std::string burst;
  // 37 is odd, so the pattern runs through all 256 byte values in every 256 bytes, including zero,
  // bytes above 127 and the line end characters.
  for (int i = 0; i < 2000; ++i) burst += static_cast<char>((i * 37 + 11) & 0xFF);
  burst[511] = '\r';
  burst[1023] = ';';
  burst[1500] = '\n';  // inside a chunk: no line end
  burst[1723] = '\n';  // ends a line of 700 bytes
  burst[1999] = '\r';
  size_t off = 0;
  // The reads end after bytes 511, 1023, 1323, 1723 and 1999. The bytes placed above therefore
  // close the first, second, fourth and fifth reads, while the LF at 1500 lies within the fourth.
  // The lines start with byte 11 three times and then 55, so none begins like a command.
  for (size_t n : {512u, 512u, 300u, 400u, 276u}) {
    Feed(h, burst.substr(off, n));
    off += n;
  }
  ASSERT_EQ(off, burst.size());
  std::string arrived;
  for (const std::string& s : port.streams) {
    EXPECT_LE(s.size(), 512u);
    arrived += s;
  }
  EXPECT_EQ(arrived, burst);
  EXPECT_TRUE(port.orders.empty());
  EXPECT_EQ(port.results, "");
  EXPECT_LE(h.Line().size(), static_cast<size_t>(CHayes::kLineCap));
}

TEST(Hayes, ALineOverTheLimitIsNoCommandButTheCollectedLineStaysBounded) {
  RecordingPort port;
  CHayes h(port);
  // 603 characters: two for AT, 600 B's and the final 3. Had the whole line been run, the mode
  // would have become '3'.
  const std::string longLine = "AT" + std::string(600, 'B') + "3";
  Feed(h, longLine.substr(0, 300));
  Feed(h, longLine.substr(300));
  EXPECT_EQ(h.Line().size(), static_cast<size_t>(CHayes::kLineCap));
  // The length goes on counting past the cap, so it still shows that the line was too long after
  // the stored text stopped growing.
  EXPECT_EQ(h.LineLength(), longLine.size());
  const unsigned char cr = '\r';
  h.ProcessFrameFromPC(&cr, 1);
  EXPECT_EQ(port.results, "") << "the line is dropped, not run";
  EXPECT_EQ(h.ModemMode(), '4');
  EXPECT_TRUE(port.streams.empty());
  EXPECT_TRUE(h.Line().empty());
  // Exactly 512 characters are still a command line.
  const std::string atLimit = "AT" + std::string(508, 'X') + "B1\r";
  ASSERT_EQ(atLimit.size(), 513u);
  Feed(h, atLimit.substr(0, 512));
  Feed(h, atLimit.substr(512));
  EXPECT_EQ(port.results, "") << "513 characters with the CR";
  // 2 + 507 + 3 = 512 characters, CR included. It also shows that the two dropped lines left no
  // length behind, and that the unknown X's don't keep B1 from being run.
  const std::string fits = "AT" + std::string(507, 'X') + "B1\r";
  Feed(h, fits);
  EXPECT_EQ(port.results, kOk);
  EXPECT_EQ(h.ModemMode(), '1');
}

TEST(Hayes, LineEventsGiveConnectRingAndNoCarrierInTheChosenForm) {
  RecordingPort port;
  CHayes h(port);
  Feed(h, "ATDT5551234\r");
  h.LineUp();
  EXPECT_EQ(port.results, "\r\nCONNECT\r\n");
  EXPECT_TRUE(h.DataMode());
  h.LineDown();
  EXPECT_FALSE(h.DataMode());
  Feed(h, "ATV0\r");
  // Drops the "\r0\r" that answered ATV0. The result log isn't cleared, so the last check sees all
  // six results since the start.
  port.results.clear();
  h.LineUp();
  h.Ring();  // ring and no carrier are words whatever the form
  h.LineDown();
  // In digit form the connect result is "1\r" with no leading CR, unlike the "\r0\r" for OK. The
  // second CR in the expected text belongs to RING.
  EXPECT_EQ(port.results, "1\r\r\nRING\r\n\r\nNO CARRIER\r\n");
  EXPECT_EQ(port.resultLog, "\r\nCONNECT\r\n\r\nNO CARRIER\r\n\r\nOK\r\n\r\nCONNECT\r\n\r\nRING\r\n\r\nNO CARRIER\r\n")
      << "the log holds the words in either form";
}

TEST(Hayes, ARingIsAnsweredByACallUntilADialClearsIt) {
  RecordingPort port;
  CHayes h(port);
  h.Ring();
  EXPECT_TRUE(h.RingPending());
  Feed(h, "ATA\r");
  Feed(h, "ATA\r");  // the ring stays pending
  EXPECT_EQ(port.orders, (std::vector<std::string>{kCall4, kCall4}));
  Feed(h, "ATD\r");
  EXPECT_FALSE(h.RingPending());
  // Removes the two answer calls and the dial's own call, so an order found below could only come
  // from the last ATA.
  port.orders.clear();
  Feed(h, "ATA\r");
  EXPECT_TRUE(port.orders.empty());
}

TEST(Hayes, CommandLinesAreLoggedAsReceivedAndForwardedBytesNever) {
  RecordingPort port;
  CHayes h(port);
  Feed(h, "AT");
  Feed(h, "DT1\r");
  Feed(h, "+++\r");
  // The two chunks are logged as one entry once the CR arrives, with the letters in lower case and
  // the CR kept.
  EXPECT_EQ(port.commandLog, (std::vector<std::string>{"atdt1\r", "+++\r"}));
  EXPECT_TRUE(port.forwardLog.empty());
}

}  // namespace
