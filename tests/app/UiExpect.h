// Expectations for modal dialogs of the application tests (see <wx/testing.h>).
#pragma once

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

// A message box whose text and caption are checked, answered with `id`.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
 public:
  ExpectMessage(const wxString& text, const wxString& caption, int id) : text_(text), caption_(caption), id_(id) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    EXPECT_EQ(dlg->GetMessage(), text_);
    EXPECT_EQ(dlg->GetTitle(), caption_);
    return id_;
  }

 private:
  wxString text_, caption_;
  int id_;
};

// A message box answered with OK whose title and text are kept for the test to look at ("title\n
// text" when `withTitle`, else the text alone).
class CaptureMessage : public wxExpectModalBase<wxMessageDialog, CaptureMessage> {
 public:
  explicit CaptureMessage(wxString* out, bool withTitle = false) : out_(out), withTitle_(withTitle) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    *out_ = withTitle_ ? dlg->GetTitle() + "\n" + dlg->GetMessage() : dlg->GetMessage();
    return wxID_OK;
  }

 private:
  wxString* out_;
  bool withTitle_;
};

// A text prompt answered with `value` and OK, or cancelled.
class ExpectTextEntry : public wxExpectModalBase<wxTextEntryDialog, ExpectTextEntry> {
 public:
  ExpectTextEntry(const wxString& value, bool ok = true, bool password = false)
      : value_(value), ok_(ok), password_(password) {}

 protected:
  int OnInvoked(wxTextEntryDialog* dlg) const override {
    EXPECT_EQ(dynamic_cast<wxPasswordEntryDialog*>(dlg) != nullptr, password_);
    if (!ok_) return wxID_CANCEL;
    dlg->SetValue(value_);
    return wxID_OK;
  }

 private:
  wxString value_;
  bool ok_, password_;
};
