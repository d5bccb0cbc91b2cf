// One row of the flash group panel: one flash image slot with its selection box, its index and
// description, the path of the chosen image (typed, or picked with Browse, whose chooser offers
// the slot's extension in either case), and a note under the row when that image cannot be
// written: the file is missing, unreadable, empty or larger than the slot.
//
// The row moves the file name and the selection between the screen and the slot: UpdateValues
// (slot to row) and ApplyValues (row to slot; an unchanged path keeps the slot's loaded image, a
// changed one drops it). Browse changes the slot at once. Paths are file-system names, shown and
// taken through the file system's encoding, never Latin-1.
#pragma once

#include <wx/panel.h>

#include <string>

class CFlashFile;
class CLanguage;
class Cpelmora;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class FilePanel : public wxPanel {
 public:
  // Without a position and size the row is 300 x 25 at (0, 0); without a size, 300 x 25 at pos.
  FilePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
            const wxString& name = wxASCII_STR("FilePanel"), CLanguage* language = nullptr);

  // Attaches the slot, builds the controls, has the slot load its image and shows the slot.
  bool SetFile(CFlashFile* slot);
  CFlashFile* GetFile() const { return slot_; }
  // The session whose running exchanges Browse waits for (a write of this slot reads its image).
  void SetPelmora(Cpelmora* controller) { pelmora_ = controller; }

  // Slot to row; false without a slot.
  bool UpdateValues();
  // Row to slot; false without a slot, or when the typed path cannot be a file name here.
  bool ApplyValues();

  void OnButtExaminar(wxCommandEvent& event);
  static const wxWindowID idBotoExaminar;

  // The chooser's filter for a slot's extension: the extension in any mix of cases ("bin" also
  // offers "X.BIN"); every file for an empty extension.
  static wxString Wildcard(const std::string& extension);

  // ---- controls (tests) ----
  wxCheckBox* GetSelectBox() const { return select_; }
  wxStaticText* GetLabelText() const { return label_; }
  wxTextCtrl* GetPathField() const { return path_; }
  wxButton* GetBrowseButton() const { return browse_; }
  // The note under the row; empty text while the image is fine.
  wxStaticText* GetNote() const { return note_; }

 private:
  void Clear();
  // Re-checks the slot's file and shows or hides the note.
  void Report();
  wxString GetAppMiss(const char* key) const;

  CLanguage* lang_;
  Cpelmora* pelmora_ = nullptr;
  CFlashFile* slot_ = nullptr;
  wxString shownName_;  // what UpdateValues put in the path field, for the slot's exact name

  wxBoxSizer* rowSizer_ = nullptr;
  wxCheckBox* select_ = nullptr;
  wxStaticText* label_ = nullptr;
  wxTextCtrl* path_ = nullptr;
  wxButton* browse_ = nullptr;
  wxStaticText* note_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
