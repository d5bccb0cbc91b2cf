// Collects what is logged to the toolkit's log while it lives (errors and worse), so that a test
// sees a parse error and nothing is shown.
#pragma once

#include <string>
#include <vector>

#include <wx/log.h>

class LogCapture : public wxLog {
 public:
  LogCapture() { previous_ = wxLog::SetActiveTarget(this); }
  ~LogCapture() override { wxLog::SetActiveTarget(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> errors;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Error) errors.push_back(std::string(msg.utf8_str()));
  }

 private:
  wxLog* previous_;
};
