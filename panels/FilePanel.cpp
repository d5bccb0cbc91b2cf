#include "panels/FilePanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>

#include "core/Language.h"
#include "core/UiServices.h"
#include "model/FlashFile.h"
#include "model/Latin1.h"
#include "panels/FormPlace.h"
#include "session/Pelmora.h"

namespace {

// The file-system bytes of a typed or chosen name; empty when the name cannot be written in the
// file system's encoding.
std::string FileSystemName(const wxString& text) {
  if (text.empty()) return std::string();
  const auto bytes = text.fn_str();
  return bytes.data() ? std::string(bytes.data()) : std::string();
}

}  // namespace

const wxWindowID FilePanel::idBotoExaminar = wxWindow::NewControlId();

wxBEGIN_EVENT_TABLE(FilePanel, wxPanel)
  EVT_BUTTON(FilePanel::idBotoExaminar, FilePanel::OnButtExaminar)
wxEND_EVENT_TABLE()

FilePanel::FilePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxString& name, CLanguage* language)
    : lang_(language) {
  wxPoint at = pos;
  wxSize sz = size;
  FormPlace(&at, &sz, wxSize(300, 25));
  Create(parent, id, at, sz, style, name);
  // The row's controls on one line, and the note about its image on a line below when needed.
  auto* column = new wxBoxSizer(wxVERTICAL);
  rowSizer_ = new wxBoxSizer(wxHORIZONTAL);
  column->Add(rowSizer_, 0, wxEXPAND, 0);
  SetSizer(column);
}

wxString FilePanel::GetAppMiss(const char* key) const {
  return lang_ ? lang_->GetAppMiss(key) : wxString::FromAscii(key);
}

void FilePanel::Clear() {
  GetSizer()->Clear(true);  // the row sizer, every control in it, and the note
  rowSizer_ = new wxBoxSizer(wxHORIZONTAL);
  GetSizer()->Add(rowSizer_, 0, wxEXPAND, 0);
  select_ = nullptr;
  label_ = nullptr;
  path_ = nullptr;
  browse_ = nullptr;
  note_ = nullptr;
}

bool FilePanel::SetFile(CFlashFile* slot) {
  slot_ = slot;
  if (slot_ == nullptr) return true;
  if (select_ != nullptr) Clear();
  SetBackgroundColour(wxColour(221, 221, 221));
  select_ = new wxCheckBox(this, wxID_ANY, wxEmptyString);
  label_ = new wxStaticText(this, wxID_ANY, wxS(" ") + wxString::Format("%d", slot_->GetIndex()) + wxS(" - ") +
                                                slot_->GetDescr(),
                            wxDefaultPosition, wxSize(1, -1), wxBORDER_NONE | wxST_NO_AUTORESIZE);
  path_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1, -1), wxBORDER_SUNKEN);
  slot_->GetFile();
  browse_ = new wxButton(this, idBotoExaminar, GetAppMiss("MSG_PANEL_BROWSE"));
  rowSizer_->Add(select_, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  rowSizer_->Add(label_, 3, wxALIGN_CENTER_VERTICAL, 0);
  rowSizer_->Add(path_, 2, wxLEFT | wxALIGN_CENTER_VERTICAL, 2);
  rowSizer_->Add(browse_, 1, wxLEFT | wxALIGN_CENTER_VERTICAL, 2);
  note_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
  note_->SetForegroundColour(wxColour(176, 0, 0));
  note_->Hide();
  GetSizer()->Add(note_, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 3);
  rowSizer_->Layout();
  UpdateValues();
  return true;
}

bool FilePanel::UpdateValues() {
  if (slot_ == nullptr || path_ == nullptr) return false;
  shownName_ = slot_->ShownFileName();
  path_->ChangeValue(shownName_);
  select_->SetValue(slot_->IsSelec());
  Report();
  return true;
}

bool FilePanel::ApplyValues() {
  if (slot_ == nullptr || path_ == nullptr) return false;
  const wxString text = path_->GetValue();
  // The field shows the slot's name as the user reads it; unchanged, the slot keeps its exact
  // bytes and its loaded image.
  if (text != shownName_) {
    const std::string name = FileSystemName(text);
    if (name.empty() && !text.empty()) {
      // Neither the name nor a selection of the old file may be taken for what was typed.
      note_->SetLabel(GetAppMiss("MSG_ERROR_FLASH_NAME"));
      note_->Show();
      Layout();
      return false;
    }
    slot_->setFileName(name);
    shownName_ = text;
  }
  slot_->SetSelec(select_->IsChecked());
  Report();
  return true;
}

wxString FilePanel::Wildcard(const std::string& extension) {
  if (extension.empty()) return wxString(wxFileSelectorDefaultWildcardStr);
  // File choosers match patterns case-sensitively: each letter becomes a class of both cases.
  wxString pattern = wxS("*.");
  for (const char ch : extension) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      pattern << '[' << static_cast<char>(c | 0x20) << static_cast<char>(c & ~0x20) << ']';
    } else {
      pattern << wxUniChar(c);
    }
  }
  return wxS("*.") + model::FromLatin1(extension) + wxS("|") + pattern;
}

void FilePanel::Report() {
  if (note_ == nullptr) return;
  const wxString problem = slot_ ? slot_->FileProblem(lang_) : wxString();
  if (problem == note_->GetLabel() && note_->IsShown() == !problem.empty()) return;
  note_->SetLabel(problem);
  note_->Show(!problem.empty());
  // The row grows or shrinks by the note's line: the panel above lays its rows out again.
  SetMinSize(GetSizer()->GetMinSize());
  Layout();
  if (GetParent()) GetParent()->Layout();
}

void FilePanel::OnButtExaminar(wxCommandEvent&) {
  if (slot_ == nullptr) return;
  if (pelmora_ != nullptr && pelmora_->RefuseWhileExchange()) return;
  // While the chooser is up nothing may replace this row (its handler is on the stack).
  std::optional<Cpelmora::ExchangeMark> mark;
  if (pelmora_ != nullptr) mark.emplace(*pelmora_);
  wxString path;
  if (!Ui().ChooseFile(_("Flash file"), Wildcard(slot_->GetFileExt()), false, path)) return;
  const std::string name = FileSystemName(path);
  if (name.empty()) return;
  slot_->setFileName(name);
  slot_->SetSelec(true);
  UpdateValues();
}
