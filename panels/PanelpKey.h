// The editor row of one profile key: its address and description, its value in a control chosen
// by the key's data type and editor kind (one choice list, two nibble lists, a text field, or
// eight check boxes for a bit mask), and the Rx and Tx buttons that read or write this one key
// now through the session controller.
//
// The work panel host stacks one row per key of the shown group and drives them all:
// UpdateValues (key to controls) after the values changed, ApplyValues (controls to key) before
// they are used. List and bit rows edit the first value byte; the other bytes of a longer key
// are kept. A change to a key whose level (`upl`) is above the lower of the row's level and the
// session's level is refused with a message, unless it leaves the key at its initial value or the
// key's default equals its initial value. A text the key's type cannot hold (no number for a
// number, a character outside Latin-1) is refused with a message, the key keeps its value and the
// field shows that value again. Tx
// and Rx are refused while another device exchange runs and mark their own exchange. No row's
// button is a default button: Enter in a field never writes to the device.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

class CLanguage;
class CProfileKey;
class Cpelmora;
class wxBitmapButton;
class wxBoxSizer;
class wxCheckBox;
class wxChoice;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

class CPanelpKey : public wxPanel {
 public:
  // Without a position and size the row is 300 x 25 at (0, 0); without a size, 300 x 25 at pos.
  CPanelpKey(wxWindow* parent, wxWindowID id, Cpelmora* controller, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
             const wxString& name = wxASCII_STR("CPanelpKey"), CLanguage* language = nullptr);
  ~CPanelpKey() override;

  // Attaches the key and builds the controls; `privLevel` is the user's level for this row. The
  // two texts and the flags word are kept for the host; nothing here reads them.
  bool SetpKey(CProfileKey* key, const std::string& context1, const std::string& context2, int privLevel,
               unsigned flags);
  CProfileKey* GetpKey() { return key_; }

  // Key to controls; false without a key or without the row's controls.
  bool UpdateValues();
  // Controls to key; false without a key, without the row's controls, or when refused.
  bool ApplyValues();

  void OnButtTx(wxCommandEvent& event);
  void OnButtRx(wxCommandEvent& event);
  void ChangeText(wxCommandEvent& event);

  static const wxWindowID idBotoTx;
  static const wxWindowID idBotoRx;

  // ---- controls (tests) ----
  wxChoice* GetFirstList() const { return choice1_; }
  wxChoice* GetSecondList() const { return choice2_; }
  wxTextCtrl* GetTextField() const { return text_; }
  wxStaticText* GetLabelText() const { return label_; }
  const std::vector<wxCheckBox*>& GetBitBoxes() const { return bits_; }
  wxBitmapButton* GetTxButton() const { return tx_; }
  wxBitmapButton* GetRxButton() const { return rx_; }
  wxStaticBoxSizer* GetFrameSizer() const { return frame_; }

 private:
  enum Kind { KindNone, KindBits, KindList, KindNibbles, KindText };

  bool GenComponents();
  void Clear();
  wxChoice* MakeList(const std::string& entries);
  static void Select(wxChoice* list, int index);
  // Writes `byte` as the key's first value byte, keeping the others; privilege rule first.
  bool StoreFirstByte(unsigned char byte, bool* stored);
  // The privilege rule for a change to `text`; shows the refusal.
  bool Allowed(const std::string& text);
  int EffectiveLevel() const;
  bool Busy() const;
  wxString Text(const char* key) const;

  Cpelmora* pelmora_;
  CLanguage* lang_;
  CProfileKey* key_ = nullptr;
  std::string context1_, context2_;
  int privLevel_ = 1;
  unsigned flags_ = 0;
  Kind kind_ = KindNone;
  wxString labelText_;
  // The last ApplyValues refused the typed text: the key's type cannot hold it.
  bool refusedInput_ = false;

  wxChoice* choice1_ = nullptr;
  wxChoice* choice2_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxStaticText* label_ = nullptr;
  std::vector<wxCheckBox*> bits_;
  wxBoxSizer* panelSizer_ = nullptr;
  wxBoxSizer* bitColumn_ = nullptr;
  wxStaticBoxSizer* frame_ = nullptr;
  wxBitmapButton* tx_ = nullptr;
  wxBitmapButton* rx_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
