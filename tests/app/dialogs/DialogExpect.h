// What the dialogs' message boxes showed, and a log target that keeps every message.
#pragma once

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <memory>
#include <string>
#include <vector>

struct BoxSeen {
  wxString message;
  wxString caption;
  wxWindow* parent = nullptr;
  long style = 0;
};

// A message box, answered with OK; what it showed is appended to `seen`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
 public:
  explicit ExpectBox(std::vector<BoxSeen>* seen) : seen_(seen) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    seen_->push_back({dlg->GetMessage(), dlg->GetTitle(), dlg->GetParent(), dlg->GetMessageDialogStyle()});
    return wxID_OK;
  }

 private:
  std::vector<BoxSeen>* seen_;
};

// Collects every wx log message while it is the active target (restores the previous one).
class LogCapture : public wxLog {
 public:
  LogCapture() { previous_ = wxLog::SetActiveTarget(this); }
  ~LogCapture() override { wxLog::SetActiveTarget(previous_); }
  const std::string& Text() const { return text_; }

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text_ += msg.utf8_string() + "\n"; }

 private:
  wxLog* previous_ = nullptr;
  std::string text_;
};
