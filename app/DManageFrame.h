// The custom packet dialog: named raw frames kept in "tramas.sav" (session/CustomPackets.h), edited,
// added, modified, deleted and sent to the connected device, as a hex frame without its CRC or as
// a text line.
//
// The user types or picks a designator in the combo box and edits the frame text. Picking a
// designator shows its frame and makes it the entry that Modify and Delete act on; a typed
// designator leaves both alone (the Close button then reads "Cancel"). Every Add, Modify and
// Delete rewrites the file at once (atomically: a failed write leaves the previous file and says
// why). A designator or frame that the file could not give back as it was (a designator holding
// " <=> ", a line break, a character outside Latin-1) is refused before anything changes.
//
// Send takes the frame field as it stands. It is refused while another exchange runs; a hex
// frame shorter than its flags byte or longer than a frame holds is refused with a message and
// nothing is sent; a failed send shows the controller's error.
//
// The controls stand at fixed positions; their texts are fixed, not translated. The command ids
// are taken afresh for every dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/windowid.h>

#include <string>
#include <vector>

#include "session/CustomPackets.h"

class Cpelmora;
class wxButton;
class wxComboBox;
class wxTextCtrl;

class DManageFrame : public wxDialog {
 public:
  // Reads the custom packet file (by default "tramas.sav" in the working folder).
  DManageFrame(wxWindow* parent, wxWindowID id, const wxString& title, Cpelmora* controller,
               const std::string& fileName = custompackets::kFileName);
  ~DManageFrame() override;

  // The dialog's own id, taken once at start-up; the main window creates it with this id.
  static const wxWindowID idDMngFrame;

  void OnButtAddFrame(wxCommandEvent& event);
  void OnButtModifyFrame(wxCommandEvent& event);
  void OnButtDeleteFrame(wxCommandEvent& event);
  void OnButtSendFrame(wxCommandEvent& event);
  // Text changed in the designator box, by typing or by picking a list item.
  void OnKeyComboboxChanged(wxCommandEvent& event);

  // ---- state and parts (tests, screenshots) ----
  const std::vector<custompackets::Entry>& GetEntries() const { return entries_; }
  int GetSelectedIndex() const { return selected_; }
  wxComboBox* GetDesignatorBox() const { return designator_; }
  wxTextCtrl* GetFrameField() const { return frame_; }
  wxButton* GetSendButton() const { return send_; }
  wxButton* GetAddButton() const { return add_; }
  wxButton* GetModifyButton() const { return modify_; }
  wxButton* GetDeleteButton() const { return delete_; }
  wxButton* GetCloseButton() const { return close_; }

 private:
  void BuildContent();
  // Shows entry i in both fields (or empties them when there is none).
  void ShowEntry(int i);
  // Whether the typed designator and frame may be stored; tells the user when not.
  bool MayStore(const wxString& name, const wxString& frame);
  // Rewrites the file from the list; tells the user when that failed.
  void Rewrite();
  void Tell(const wxString& text, const wxString& caption);

  Cpelmora* pelmora_;
  std::string fileName_;
  std::vector<custompackets::Entry> entries_;
  int selected_ = 0;

  // Command ids of this dialog's controls.
  wxWindowIDRef idMDesignator, idMFrame, idBotoSendFrame, idBotoAddFrame, idBotoModifyFrame, idBotoDeleteFrame,
      idStaticDesignator, idStaticFrame;

  wxComboBox* designator_ = nullptr;
  wxTextCtrl* frame_ = nullptr;
  wxButton* send_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* modify_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* close_ = nullptr;
};
