#include "link/Logger.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include <wx/strconv.h>

#include "link/QLAP.h"

namespace {

const LogRgb kTimeBg{214, 218, 234};
const LogRgb kBlue{0, 0, 255};
const LogRgb kGreen{0, 255, 0};
const LogRgb kRed{255, 0, 0};
const LogRgb kCyan{0, 255, 255};
const LogRgb kAsciiFg{204, 204, 255};

LogStyle NormalStyle() { return LogStyle{}; }

LogStyle TimeStyle() {
  LogStyle s;
  s.teletype = true;
  s.bg = kTimeBg;
  return s;
}

LogStyle BoldStyle(LogRgb fg) {
  LogStyle s;
  s.bold = true;
  s.fg = fg;
  return s;
}

struct Label {
  unsigned char first;
  LogRgb colour;
  const char* low;   // level 3 and below
  const char* high;  // above level 3
};

const Label kLabels[] = {
    {0x01, kBlue, "qlapFr", "<SOH>"},  {0x02, kCyan, "Info fr", "<STX>"},
    {0x06, kGreen, "ACK fr", "<ACK>"}, {0x07, kGreen, "ACKW fr", "<ACKW>"},
    {0x12, kBlue, "DC2 fr", "<DC2>"},  {0x13, kRed, "NAKW fr", "<NAKW>"},
    {0x14, kBlue, "Video fr", "<DC4>"}, {0x15, kRed, "NAK fr", "<NAK>"},
    {0x16, kBlue, "Info fr", "<SYN>"},
};

const char kHex[] = "0123456789ABCDEF";

// The establish request carries the installer code in payload bytes 2..4; its CRC gives the
// code away as well (16 unknown bits, 16 CRC bits). Those bytes never reach the log.
bool IsMasked(const unsigned char* data, int len, int i) {
  if (len < qlap::kHeaderLen + 5 || data[0] != 0x01) return false;
  if ((data[1] & 0xF0) != FT_COMMAND || (data[1] & FF_AES)) return false;
  if (CQLAP::GetLenQLAPFr(data) != 5 || data[16] != 0x08) return false;
  if (i >= 18 && i <= 20) return true;
  return (data[1] & FF_CRC) && (i == 21 || i == 22);
}

}  // namespace

wxString LogLatin1(const unsigned char* data, size_t len) {
  std::wstring out(len, L' ');
  for (size_t i = 0; i < len; ++i) out[i] = data[i] == 0 ? static_cast<wchar_t>(0x2400) : static_cast<wchar_t>(data[i]);
  return wxString(out);
}

wxString LogLine::Text() const {
  wxString t;
  for (const auto& s : spans) t += s.text;
  return t;
}

size_t LogLine::Length() const {
  size_t n = 0;
  for (const auto& s : spans) n += s.text.length();
  return n;
}

CLogger::CLogger() : clock_([] { return std::chrono::system_clock::now(); }) {}

void CLogger::SetLevel(int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

int CLogger::GetLevel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return level_;
}

void CLogger::SetSink(ILogSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

void CLogger::SetNotifier(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_ = std::move(notify);
}

void CLogger::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

size_t CLogger::PaneLength() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paneLength_;
}

wxString CLogger::TimeColumn(std::chrono::system_clock::time_point when) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(when);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, "%X", &tm);
  // The locale's own time text, in the locale's encoding; the digits we add are locale-free.
  wxString text(buf, wxConvLibc, n);
  text += ',';
  text += wxUniChar('0' + static_cast<int>(ms / 100));
  text += wxUniChar('0' + static_cast<int>(ms / 10 % 10));
  text += wxUniChar('0' + static_cast<int>(ms % 10));
  text += "ms";
  if (text.length() < 14) text.append(14 - text.length(), ' ');
  text += " |";
  return text;
}

void CLogger::Append(const wxString& piece, const LogStyle& style) {
  if (!partial_.spans.empty() && partial_.spans.back().style == style) {
    partial_.spans.back().text += piece;
  } else {
    partial_.spans.push_back(LogSpan{piece, style});
  }
  partialLength_ += piece.length();
  paneLength_ += piece.length();
}

void CLogger::Write(const wxString& text, const LogStyle& style, bool bounded) {
  const size_t n = text.length();
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    const size_t end = (nl == wxString::npos) ? n : nl;
    if (!bounded) {
      if (end > start) Append(text.substr(start, end - start), style);
    } else {
      while (start < end) {
        if (partialLength_ >= kLineChars) EndLine();
        const size_t take = std::min(end - start, kLineChars - partialLength_);
        Append(text.substr(start, take), style);
        start += take;
      }
    }
    if (nl == wxString::npos) break;
    EndLine();
    start = nl + 1;
  }
}

void CLogger::WriteWhole(const wxString& text, const LogStyle& style) {
  if (partialLength_ > 0 && partialLength_ + text.length() > kLineChars) EndLine();
  Write(text, style);
}

void CLogger::EndLine() {
  Item item;
  item.line = std::move(partial_);
  partial_ = LogLine();
  partialLength_ = 0;
  queue_.push_back(std::move(item));
  paneLength_ += 1;
}

void CLogger::PutTimeColumn(std::chrono::system_clock::time_point when) {
  WriteWhole(TimeColumn(when), TimeStyle());
  current_ = NormalStyle();
}

void CLogger::AfterCall(size_t calls) {
  // A call adds a character or two, far less than a trim takes: once below the cap the pane
  // passes it again only after kTrim more, so the trims of many calls depend only on their sum.
  for (size_t i = 0; i < calls && paneLength_ > kCap; ++i) {
    Item item;
    item.trim = true;
    queue_.push_back(std::move(item));
    paneLength_ -= kTrim;
  }
}

void CLogger::MostraMsg(const std::string& text) {
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = queue_.empty();
    if (atLineStart_) PutTimeColumn(clock_());
    // A message is the program's own short text: it stays one line, whatever its length.
    Write(LogLatin1(reinterpret_cast<const unsigned char*>(text.data()), text.size()), current_, false);
    Write("\n", current_);
    atLineStart_ = true;
    AfterCall();
    if (wasEmpty && !queue_.empty()) notify = notify_;
  }
  if (notify) notify();
}

void CLogger::MostraChar(char ch) { MostraChars(std::string(1, ch)); }

void CLogger::MostraChars(const std::string& run) {
  if (run.empty()) return;
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = queue_.empty();
    if (atLineStart_) PutTimeColumn(clock_());
    Write(LogLatin1(reinterpret_cast<const unsigned char*>(run.data()), run.size()), current_);
    atLineStart_ = false;
    AfterCall(run.size());
    if (wasEmpty && !queue_.empty()) notify = notify_;
  }
  if (notify) notify();
}

void CLogger::FormatBytes(const unsigned char* data, int len) {
  if (len < 2) return;
  // One unit per byte: its two digits and, but for the last byte, the ", " after them. A line
  // that has no room for the next unit ends before it.
  std::wstring chunk;
  chunk.reserve(std::min<size_t>(static_cast<size_t>(len) * 4, kLineChars));
  size_t column = partialLength_;
  for (int i = 1; i < len; ++i) {
    const size_t unit = i + 1 < len ? 4 : 2;
    if (column > 0 && column + unit > kLineChars) {
      Write(wxString(chunk), current_);
      chunk.clear();
      EndLine();
      column = 0;
    }
    if (IsMasked(data, len, i)) {
      chunk += L"**";
    } else {
      chunk += static_cast<wchar_t>(kHex[data[i] >> 4]);
      chunk += static_cast<wchar_t>(kHex[data[i] & 0x0F]);
    }
    if (unit == 4) chunk += L", ";
    column += unit;
  }
  Write(wxString(chunk), current_);
}

void CLogger::MostraTrama(const unsigned char* data, int len) {
  if (data == nullptr || len < 1) return;
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = queue_.empty();
    PutTimeColumn(clock_());
    const unsigned char first = data[0];
    const Label* label = nullptr;
    for (const auto& l : kLabels) {
      if (l.first == first) label = &l;
    }
    if (first >= 0x20 && first <= 0x80) {
      current_ = BoldStyle(kAsciiFg);
      Write("ascii: " + LogLatin1(data, static_cast<size_t>(len)), current_);
      Write("\n", current_);
    } else {
      if (label) {
        LogRgb colour = label->colour;
        if (first == 0x01 && len >= 2 && (data[1] & 0xF0) == FT_ACKNAK) colour = kGreen;
        WriteWhole(level_ > 3 ? label->high : label->low, BoldStyle(colour));
      } else {
        wxString hex;
        hex += wxUniChar(kHex[first >> 4]);
        hex += wxUniChar(kHex[first & 0x0F]);
        hex += ' ';
        WriteWhole(hex, current_);
      }
      current_ = NormalStyle();
      if (level_ > 3) FormatBytes(data, len);
      Write("\n", current_);
    }
    AfterCall();
    if (wasEmpty && !queue_.empty()) notify = notify_;
  }
  if (notify) notify();
}

void CLogger::Flush() {
  // A sink that lets the GUI run (and so a nested Flush) must not reorder lines: the outer call
  // keeps draining until the queue is empty, a nested one returns at once.
  if (flushing_) return;
  flushing_ = true;
  for (;;) {
    std::deque<Item> items;
    ILogSink* sink;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sink = sink_;
      if (sink == nullptr || queue_.empty()) break;  // without a pane the lines wait for one
      items.swap(queue_);
    }
    // Trims only ever take text from the front and lines only go to the end, so the lines of a
    // batch followed by the sum of its trims leave the pane as the calls one by one would; a trim
    // falls only when the pane holds far more than it takes, so none of them comes up short.
    std::vector<LogLine> batch;
    batch.reserve(items.size());
    size_t trim = 0;
    for (auto& item : items) {
      if (item.trim)
        trim += kTrim;
      else
        batch.push_back(std::move(item.line));
    }
    if (!batch.empty()) sink->TakeLines(std::move(batch));
    if (trim) sink->RemoveFront(trim);
  }
  flushing_ = false;
}
