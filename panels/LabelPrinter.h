// The G500 label printer, reached over the network: one call opens a TCP connection to the
// printer, sends one label job (copies, six text lines, the customer's logo and the marks the
// texts call for) and closes the connection.
//
// The printer is outside our control, so every step is bounded: the name is looked up and the
// job sent on a thread of its own while the GUI thread waits under a progress dialog (GUI seam);
// the connect has a time limit, and the job's writes and the wait for its end last as long as
// the printer makes progress (bytes taken, its end of the connection) and end once nothing moved
// for the idle limit. The close is graceful: our side is shut down first and the printer's close
// is awaited, so the tail of the job is not lost to a reset and a printer that never took the job
// does not pass for one that printed it. The job counts as printed only when the printer
// acknowledged every byte of it, ended the connection and did not reset it; the call reports
// false when the connection or any write fails, when the printer resets the connection or ends
// it before taking the whole job, or when it stops making progress.
//
// Texts go into command lines as their Latin-1 bytes with every control character removed: a CR
// or LF inside a text would end the line and start a printer command of the text's choosing.
#pragma once

#include <wx/string.h>

#include <ctime>
#include <string>
#include <vector>

// The texts of one label, as the lines of the job take them.
struct LabelTexts {
  wxString model;
  wxString serial;
  wxString firmware;
  wxString logo;
  wxString input;
  wxString battery;
  wxString rule;
};

// The bytes of one label job: one entry per write, in the order they go to the printer.
class LabelJob {
 public:
  static constexpr int kMinCopies = 1;
  static constexpr int kMaxCopies = 9;

  // The writes for `copies` (1..9) labels of the texts, with the year-week code of `local`.
  static std::vector<std::string> Lines(int copies, const LabelTexts& texts, const std::tm& local);
  // "-", the year minus 2000, then the week: day of the year (from 0) / 7 + 1; unpadded
  // (5 February 2024: "-246").
  static std::string YearWeek(const std::tm& local);
  // The text's Latin-1 bytes without control characters (C0, DEL and C1).
  static std::string CommandText(const wxString& text);
};

class G500 {
 public:
  // Time limits (milliseconds).
  static constexpr int kConnectMs = 5000;  // TCP connect
  static constexpr int kIdleMs = 5000;     // the job's writes and end: the longest time without progress

  G500();
  virtual ~G500();

  // Prints `copies` (1..9) labels on the printer at host:port (1..65535); others are refused
  // before anything is sent. True only when the whole job was written and the printer ended the
  // connection cleanly.
  bool G500LabelPrint(int copies, const wxString& host, int port, const wxString& model, const wxString& serial,
                      const wxString& firmware, const wxString& logo, const wxString& input, const wxString& battery,
                      const wxString& rule);

  // Why the last print failed (empty after a success).
  const wxString& GetLastError() const { return lastError_; }

  // The idle limit of the next prints (kIdleMs unless set; tests shorten it).
  void SetIdleMs(int ms) { idleMs_ = ms > 0 ? ms : kIdleMs; }

 private:
  std::string host_;
  std::string service_;
  wxString lastError_;
  int idleMs_ = kIdleMs;
};
