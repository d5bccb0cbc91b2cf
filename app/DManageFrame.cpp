/*
 * Edits a list of named frames, keeps it in a file and sends the shown frame through the
 * controller. The entry vector and the combo box items are parallel lists: index i means the same
 * entry in both, and `selected_` points into both, so every change has to be made to the two
 * together. The constructor loads the file; Add, Modify and Delete check the input, change both
 * lists and then have Rewrite save the whole vector. Send stands apart from this: it takes the
 * text of the frame field, whether that is stored or not.
 */
#include "app/DManageFrame.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/UiServices.h"
#include "model/Latin1.h"
#include "session/Pelmora.h"

namespace cp = custompackets;

namespace {

const wxString kErrorCaption = wxS("Error");
const wxString kTwiceText = wxS("Sorry this Designator already exist!\nYou can not use twice the same name.");

// Why a designator or frame (`what`) cannot be stored.
wxString StoreFaultText(cp::TextFault fault, const wxString& what) {
  switch (fault) {
    case cp::TextFault::Separator:
      return wxS("Sorry a Designator can not hold \" <=> \":\nit separates the designator from its frame in the file.");
    case cp::TextFault::LineBreak:
      return wxS("Sorry a ") + what + wxS(" can not hold a line break.");
    case cp::TextFault::NotLatin1:
      return wxS("Sorry this ") + what + wxS(" holds characters the file can not keep\n(only Latin-1 characters).");
    case cp::TextFault::None:
      break;
  }
  return wxString();
}

// The outcome carries a hex fault and a text fault. The hex fault is looked at first, then the
// text fault, and the plain "Nothing sent." covers a refusal that names neither.
wxString SendRefusalText(const cp::SendOutcome& out, const wxString& frame) {
  switch (out.hexFault) {
    case cp::HexFault::TooShort:
      return wxS("Nothing sent: a frame needs at least 2 hex digits (its flags byte).");
    case cp::HexFault::TooLong:
      // Two hex digits make one byte, so the byte limit is half the digit limit. The last number
      // is the length of the text as typed.
      return wxString::Format("Nothing sent: a frame holds at most %d hex digits (%d bytes); this one has %zu.",
                              cp::kMaxHexDigits, cp::kMaxHexDigits / 2, frame.length());
    case cp::HexFault::NotLatin1:
      return wxS("Nothing sent: the frame holds characters that are not Latin-1.");
    case cp::HexFault::None:
      break;
  }
  if (out.textFault == cp::TextFault::NotLatin1) return wxS("Nothing sent: the text holds characters that are not Latin-1.");
  return wxS("Nothing sent.");
}

}  // namespace

const wxWindowID DManageFrame::idDMngFrame = wxWindow::NewControlId();

// Each control id is held by a wxWindowIDRef member, which keeps the id reserved while the dialog
// lives and gives it back afterwards.
DManageFrame::DManageFrame(wxWindow* parent, wxWindowID id, const wxString& title, Cpelmora* controller,
                           const std::string& fileName)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      pelmora_(controller),
      fileName_(fileName),
      idMDesignator(NewControlId()),
      idMFrame(NewControlId()),
      idBotoSendFrame(NewControlId()),
      idBotoAddFrame(NewControlId()),
      idBotoModifyFrame(NewControlId()),
      idBotoDeleteFrame(NewControlId()),
      idStaticDesignator(NewControlId()),
      idStaticFrame(NewControlId()) {
  // No readable file: the lists start empty and the first Add creates it.
  entries_ = cp::Load(fileName_);
  SetSize(250, 180);
  selected_ = 0;
  // Comes last, because it fills the combo box from the loaded entries and shows the first of
  // them.
  BuildContent();
}

DManageFrame::~DManageFrame() = default;

void DManageFrame::BuildContent() {
  new wxStaticText(this, idStaticDesignator, wxS("Designator"), wxPoint(4, 4));
  designator_ = new wxComboBox(this, idMDesignator, wxEmptyString, wxPoint(4, 20), wxSize(220, 20), 0, nullptr,
                               wxCB_DROPDOWN);
  for (const cp::Entry& e : entries_) designator_->Append(e.name);
  new wxStaticText(this, idStaticFrame, wxS("Frame (in hex. without CRC)"), wxPoint(4, 54));
  frame_ = new wxTextCtrl(this, idMFrame, wxEmptyString, wxPoint(4, 70), wxSize(220, 20));
  send_ = new wxButton(this, idBotoSendFrame, wxS("Send"), wxPoint(5, 100), wxSize(50, 20));
  add_ = new wxButton(this, idBotoAddFrame, wxS("Add"), wxPoint(65, 100), wxSize(50, 20));
  modify_ = new wxButton(this, idBotoModifyFrame, wxS("Modify"), wxPoint(125, 100), wxSize(50, 20));
  delete_ = new wxButton(this, idBotoDeleteFrame, wxS("Delete"), wxPoint(185, 100), wxSize(50, 20));
  // With the standard cancel id the toolkit ends the dialog by itself, on a click and on Esc, so
  // no handler is bound below.
  close_ = new wxButton(this, wxID_CANCEL, wxS("Close"), wxPoint(65, 130), wxSize(120, 20));
  // When the list is empty, index 0 is out of range and both fields are simply cleared.
  ShowEntry(0);

  Bind(wxEVT_BUTTON, &DManageFrame::OnButtAddFrame, this, idBotoAddFrame);
  Bind(wxEVT_BUTTON, &DManageFrame::OnButtModifyFrame, this, idBotoModifyFrame);
  Bind(wxEVT_BUTTON, &DManageFrame::OnButtDeleteFrame, this, idBotoDeleteFrame);
  Bind(wxEVT_BUTTON, &DManageFrame::OnButtSendFrame, this, idBotoSendFrame);
  // Typing sends the text event; picking a list item sends the combo box's own event as well.
  Bind(wxEVT_TEXT, &DManageFrame::OnKeyComboboxChanged, this, idMDesignator);
  Bind(wxEVT_COMBOBOX, &DManageFrame::OnKeyComboboxChanged, this, idMDesignator);
}

// ChangeValue is used instead of SetValue because it sends no text event; otherwise
// OnKeyComboboxChanged would run for changes the user did not make. `selected_` is not touched, so
// callers keep it in step themselves.
void DManageFrame::ShowEntry(int i) {
  if (i >= 0 && i < static_cast<int>(entries_.size())) {
    designator_->SetSelection(i);
    designator_->ChangeValue(entries_[i].name);
    frame_->ChangeValue(entries_[i].frame);
  } else {
    designator_->SetSelection(wxNOT_FOUND);
    designator_->ChangeValue(wxString());
    frame_->ChangeValue(wxString());
  }
}

void DManageFrame::Tell(const wxString& text, const wxString& caption) { Ui().Inform(text, caption, UiServices::KIND_ERROR); }

void DManageFrame::OnKeyComboboxChanged(wxCommandEvent& event) {
  // A pick: the combo box's own event names the item; a text event counts as one when the box's
  // selected item is what it shows (the toolkit drops the selection as soon as the user types).
  int picked = wxNOT_FOUND;
  if (event.GetEventType() == wxEVT_COMBOBOX) {
    picked = event.GetSelection();
  } else {
    const int sel = designator_->GetSelection();
    if (sel != wxNOT_FOUND && designator_->GetString(sel) == designator_->GetValue()) picked = sel;
  }
  // One pick can bring both events and so run this twice, with the same result. The bound check
  // keeps an item index from reaching past the vector.
  if (picked != wxNOT_FOUND && picked < static_cast<int>(entries_.size())) {
    frame_->ChangeValue(entries_[picked].frame);
    selected_ = picked;
    close_->SetLabel(wxS("Close"));
  } else {
    // Only the label changes; the button does the same under either name.
    close_->SetLabel(wxS("Cancel"));
  }
}

// The designator is checked before the frame, so when both are at fault the user is told about the
// designator only. Callers ask before they touch either list, and a refusal leaves everything as
// it was.
bool DManageFrame::MayStore(const wxString& name, const wxString& frame) {
  const cp::TextFault nameFault = cp::CheckName(name);
  if (nameFault != cp::TextFault::None) {
    Tell(StoreFaultText(nameFault, wxS("Designator")), kErrorCaption);
    return false;
  }
  const cp::TextFault frameFault = cp::CheckFrame(frame);
  if (frameFault != cp::TextFault::None) {
    Tell(StoreFaultText(frameFault, wxS("frame")), kErrorCaption);
    return false;
  }
  return true;
}

void DManageFrame::Rewrite() {
  std::string why;
  if (!cp::Save(fileName_, entries_, &why)) {
    // The previous file is kept as it was; the lists keep the change for a later rewrite.
    Tell(wxS("Impossible to save frame\nCheck if tramas.sav file is present\n") + wxString::FromUTF8(why),
         kErrorCaption);
    return;
  }
  // Reached only after a successful save, so after a failed one the button keeps the label it had.
  close_->SetLabel(wxS("Close"));
}

void DManageFrame::OnButtAddFrame(wxCommandEvent&) {
  const wxString name = designator_->GetValue();
  const wxString frame = frame_->GetValue();
  // Names are compared exactly, with case: "Test" and "test" can both be stored.
  for (const cp::Entry& e : entries_) {
    if (e.name == name) {
      Tell(kTwiceText, kErrorCaption);
      return;
    }
  }
  if (!MayStore(name, frame)) return;
  entries_.push_back({name, frame});
  designator_->Append(name);
  Rewrite();
}

void DManageFrame::OnButtModifyFrame(wxCommandEvent&) {
  const wxString name = designator_->GetValue();
  const wxString frame = frame_->GetValue();
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The selected entry is left out of the comparison, so changing only its frame and keeping its
    // name is not taken for a duplicate.
    if (static_cast<int>(i) != selected_ && entries_[i].name == name) {
      Tell(kTwiceText + wxS("\nEdit the frame '") + entries_[i].name + wxS("' that already exist."), kErrorCaption);
      return;
    }
  }
  if (!MayStore(name, frame)) return;
  if (entries_.empty()) {
    // No entry to replace: the typed one becomes the first.
    entries_.push_back({name, frame});
    designator_->Append(name);
    selected_ = 0;
  } else {
    // The index is valid here: it starts at 0, picks are bounded by the list size, and Delete
    // pulls it back when the last entry goes.
    entries_[selected_] = {name, frame};
    designator_->SetString(selected_, name);
  }
  designator_->ChangeValue(name);
  Rewrite();
}

void DManageFrame::OnButtDeleteFrame(wxCommandEvent&) {
  if (selected_ >= 0 && selected_ < static_cast<int>(entries_.size())) {
    entries_.erase(entries_.begin() + selected_);
    designator_->Delete(static_cast<unsigned>(selected_));
    // Deleting entry 2 of three leaves two, so the selection moves to 1. Deleting entry 0 keeps 0,
    // which is now the entry that followed. When the list becomes empty the index stays 0.
    if (selected_ >= static_cast<int>(entries_.size()) && selected_ > 0) --selected_;
  }
  ShowEntry(entries_.empty() ? -1 : selected_);
  Rewrite();
}

void DManageFrame::OnButtSendFrame(wxCommandEvent&) {
  if (pelmora_ == nullptr || pelmora_->RefuseWhileExchange()) return;
  const wxString frame = frame_->GetValue();
  cp::SendOutcome out;
  {
    // The send lets the GUI run while it waits for the device.
    Cpelmora::ExchangeMark mark(*pelmora_);
    // The block ends right after the send, so the mark is destroyed before a message below is
    // shown and the user can act again.
    out = cp::Send(*pelmora_, frame);
  }
  // Refused means nothing went out and the reason is in the outcome; for a failure the reason
  // comes from the controller as Latin-1 text. Other results show no message.
  if (out.result == cp::SendResult::REFUSED) {
    Tell(SendRefusalText(out, frame), kErrorCaption);
  } else if (out.result == cp::SendResult::FAILED) {
    Tell(model::FromLatin1(pelmora_->GetLastError()), pelmora_->GetAppMiss("MSG_DLG_TIT_ERROR"));
  }
}
