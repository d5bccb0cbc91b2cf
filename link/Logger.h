// Frame logger: formats the device link's traffic and short messages into styled lines for the
// log pane.
//
// Formatting is separate from the window. Every call (from the GUI thread or the protocol
// worker) is formatted at once, under the logger's lock, with the time of the call, and queued;
// the GUI thread drains the queue with Flush(), which hands whole lines in batches to the sink
// (the pane) in call order. The logger asks for a drain through the notifier, once per batch.
//
// Line forms: a message line starts with the time column; a frame line is a mark ('>' sent, '<'
// good received, 'c' bad received, '?' a long text line) written with MostraChar, then the time
// column that MostraTrama always writes, the label and, above level 3, the bytes in hex.
//
// Frames, byte blocks and runs of MostraChar never make a pane line longer than kLineChars: the
// text goes on in the next line (a hex dump breaks between two bytes, after the ", " that follows
// a byte), so the lines read together hold exactly the text one long line would. A text view lays
// out a line of many thousand characters again at every change; lines of a bounded length cost
// what their text costs.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

struct LogRgb {
  unsigned char r, g, b;
  bool operator==(const LogRgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const LogRgb& o) const { return !(*this == o); }
};

// One run of text in one style. Fonts are 8 points; `teletype` is the time column's family.
struct LogStyle {
  bool teletype = false;
  bool bold = false;
  LogRgb fg{0, 0, 0};
  LogRgb bg{255, 255, 255};
  bool operator==(const LogStyle& o) const {
    return teletype == o.teletype && bold == o.bold && fg == o.fg && bg == o.bg;
  }
};

struct LogSpan {
  wxString text;
  LogStyle style;
};

// One whole line of the pane, without its line end.
struct LogLine {
  std::vector<LogSpan> spans;
  wxString Text() const;    // the plain text of the spans
  size_t Length() const;    // characters, without the line end
};

// The log pane, as the logger sees it. Called on the GUI thread only (from Flush).
class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // Appends whole lines; each one ends with a line end in the pane.
  virtual void AppendLines(const std::vector<LogLine>& lines) = 0;
  // The same for lines the sink may keep: the logger hands each batch over this way, and a sink
  // that stores lines takes them without a copy.
  virtual void TakeLines(std::vector<LogLine>&& lines) { AppendLines(lines); }
  // Removes the first `chars` characters of the pane (line ends count one each).
  virtual void RemoveFront(size_t chars) = 0;
};

class CLogger {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The pane holds at most about this many characters: a write that leaves more cuts kTrim from
  // its front.
  static constexpr size_t kCap = 10000000;
  static constexpr size_t kTrim = 10000;
  // The longest line that frames and MostraChar runs make (characters, without the line end).
  static constexpr size_t kLineChars = 128;

  CLogger();

  // The message text and "\n"; a time column first when at line start. Bytes are Latin-1.
  void MostraMsg(const std::string& text);
  // One character (a frame mark); a time column first when at line start.
  void MostraChar(char ch);
  // A run of characters, logged exactly as MostraChar would log them one by one (line bounds,
  // line ends, trims at the cap), but in one call: for long runs such as an image in hex.
  void MostraChars(const std::string& run);
  // A frame or any byte block: time column, label and, above level 3, the bytes; then "\n".
  void MostraTrama(const unsigned char* data, int len);

  void SetLevel(int level);
  int GetLevel() const;

  // The pane. Set before anything is logged (lines queued before are delivered on Flush).
  void SetSink(ILogSink* sink);
  // Called (on any thread) when the queue becomes non-empty; the application has it run Flush
  // on the GUI thread (e.g. through CallAfter).
  void SetNotifier(std::function<void()> notify);
  // Time source (tests); the system clock by default.
  void SetClock(Clock clock);

  // GUI thread: hands every queued line to the sink in one batch, in call order, and then the
  // trims owed meanwhile as one removal from the pane's front.
  void Flush();

  // Characters the pane holds once everything queued is delivered (the partial line included).
  size_t PaneLength() const;

  // The time column text for a time point: the locale's time ("%X"), ",", milliseconds as three
  // digits and "ms", padded with blanks to 14 characters, then " |".
  static wxString TimeColumn(std::chrono::system_clock::time_point when);

 private:
  struct Item {
    bool trim = false;
    LogLine line;
  };

  // All below run with mutex_ held.
  void PutTimeColumn(std::chrono::system_clock::time_point when);
  // Appends to the partial line; "\n" ends it. `bounded`: a line that has reached kLineChars
  // goes on in the next one.
  void Write(const wxString& text, const LogStyle& style, bool bounded = true);
  // As Write, but the text starts a new line when it does not fit in what is left of this one.
  void WriteWhole(const wxString& text, const LogStyle& style);
  void Append(const wxString& piece, const LogStyle& style);
  void EndLine();
  // The trims owed after `calls` calls (at most one per call while the pane is above the cap).
  void AfterCall(size_t calls = 1);
  void FormatBytes(const unsigned char* data, int len);

  mutable std::mutex mutex_;
  bool atLineStart_ = true;
  int level_ = 1;
  LogStyle current_;
  LogLine partial_;
  size_t partialLength_ = 0;  // characters in partial_
  size_t paneLength_ = 0;
  std::deque<Item> queue_;
  ILogSink* sink_ = nullptr;
  std::function<void()> notify_;
  Clock clock_;
  bool flushing_ = false;  // GUI thread only
};

// The bytes as Latin-1 text, NUL shown as U+2400 (a NUL would end the text in the pane).
wxString LogLatin1(const unsigned char* data, size_t len);
