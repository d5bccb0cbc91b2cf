// The G500 label printer, reached over the network: one call opens a TCP connection to the
// printer, sends one label job (copies, six text lines, the customer's logo and the marks the
// texts call for) and closes the connection.
//
// The printer is outside our control, so every step is bounded: the name is looked up and the
// job sent on a thread of its own while the GUI thread waits under a progress dialog (GUI seam);
// the connect, every write and the close have a time limit. The close is graceful: our side is
// shut down first and the printer's close is awaited, so the tail of the job is not lost to a
// reset and a printer that never took the job does not pass for one that printed it. The call
// reports false when the connection or any write fails, when the printer resets the connection,
// or when it does not end the job in time.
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
  static constexpr int kWriteMs = 5000;    // each write the socket cannot take at once
  static constexpr int kCloseMs = 3000;    // the printer's close after the job's end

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

 private:
  std::string host_;
  std::string service_;
  wxString lastError_;
};
