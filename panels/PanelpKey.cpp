#include "panels/PanelpKey.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/wupdlock.h>

#include <algorithm>

#include "core/Language.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "model/Latin1.h"
#include "model/ProfileKey.h"
#include "panels/FormPlace.h"
#include "platform/gui/SpeedButton.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.data(), s.size()); }

// The two button images, read once for all rows (a group may show hundreds). Kept until the
// process ends. GUI thread only.
const wxBitmap& TxImage() {
  static const wxBitmap* image = new wxBitmap(wxSpeedButton::LoadImage(wxS("icons/toolbar/uploadm.png")));
  return *image;
}
const wxBitmap& RxImage() {
  static const wxBitmap* image = new wxBitmap(wxSpeedButton::LoadImage(wxS("icons/toolbar/downloadm.png")));
  return *image;
}

// A button needs some image: a missing file gives a small blank one, and the row still works.
wxBitmap ButtonImage(const wxBitmap& image) { return image.IsOk() ? image : wxBitmap(16, 16); }

bool AllDigits(const wxString& t, size_t from = 0) {
  if (t.length() <= from) return false;
  for (size_t i = from; i < t.length(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// A whole number in [lo, hi], read without the locale.
bool WholeNumberIn(const wxString& t, long long lo, long long hi) {
  const size_t from = (!t.empty() && t[0] == '-') ? 1 : 0;
  if (!AllDigits(t, from) || t.length() - from > 11) return false;
  long long v = 0;
  for (size_t i = from; i < t.length(); ++i) v = v * 10 + (t[i].GetValue() - '0');
  if (from) v = -v;
  return v >= lo && v <= hi;
}

// A decimal number: an optional minus, digits, and at most one point with digits after it.
bool DecimalNumber(const wxString& t) {
  const size_t from = (!t.empty() && t[0] == '-') ? 1 : 0;
  const int point = t.Find('.');
  if (point == wxNOT_FOUND) return AllDigits(t, from);
  return static_cast<size_t>(point) > from && AllDigits(t.Left(static_cast<size_t>(point)), from) &&
         AllDigits(t.Mid(static_cast<size_t>(point) + 1));
}

// Which text a key of the data type can hold; the refusal's text key, or null when it can. The
// key would otherwise store "0" for a text that is no number, or "?" for a character it cannot
// hold, without a word.
const char* Refusal(int type, const wxString& text) {
  for (wxUniChar c : text)
    if (c.GetValue() > 0xFF) return "MSG_ERROR_VALUE_CHARS";
  switch (type) {
    case CProfileKey::TYPE_UINT8: return WholeNumberIn(text, 0, 255) ? nullptr : "MSG_ERROR_VALUE_UINT8";
    case CProfileKey::TYPE_UINT16:
    case CProfileKey::TYPE_MBAR: return WholeNumberIn(text, 0, 65535) ? nullptr : "MSG_ERROR_VALUE_UINT16";
    case CProfileKey::TYPE_INT8: return WholeNumberIn(text, -128, 127) ? nullptr : "MSG_ERROR_VALUE_INT8";
    case CProfileKey::TYPE_INT16: return WholeNumberIn(text, -32768, 32767) ? nullptr : "MSG_ERROR_VALUE_INT16";
    case CProfileKey::TYPE_INT32:
      return WholeNumberIn(text, -2147483648LL, 2147483647LL) ? nullptr : "MSG_ERROR_VALUE_INT32";
    case CProfileKey::TYPE_FLOAT16:
    case CProfileKey::TYPE_ALIM050:
    case CProfileKey::TYPE_ALIM018:
    case CProfileKey::TYPE_ALIM100:
    case CProfileKey::TYPE_ALIMMV:
    case CProfileKey::TYPE_CH32:
    case CProfileKey::TYPE_FLOAT: return DecimalNumber(text) ? nullptr : "MSG_ERROR_VALUE_DECIMAL";
    default: break;
  }
  if (type >= CProfileKey::TYPE_NIBBLE2 && type <= CProfileKey::TYPE_NIBBLE32) {
    // Nothing typed would be stored as erased bytes ("FFFF"), which nobody typed either.
    if (text.empty() || text.length() > static_cast<size_t>(2 * CProfileKey::TypeLength(type)))
      return "MSG_ERROR_VALUE_HEX";
    for (wxUniChar c : text)
      if (!wxIsxdigit(c)) return "MSG_ERROR_VALUE_HEX";
  }
  return nullptr;
}

// Number and hex types are typed without blanks around them.
bool TrimmedType(int type) {
  return (type >= CProfileKey::TYPE_UINT8 && type <= CProfileKey::TYPE_NIBBLE32) ||
         (type >= CProfileKey::TYPE_FLOAT16 && type <= CProfileKey::TYPE_INT32);
}

}  // namespace

const wxWindowID CPanelpKey::idBotoTx = wxWindow::NewControlId();
const wxWindowID CPanelpKey::idBotoRx = wxWindow::NewControlId();

wxBEGIN_EVENT_TABLE(CPanelpKey, wxPanel)
  EVT_BUTTON(CPanelpKey::idBotoTx, CPanelpKey::OnButtTx)
  EVT_BUTTON(CPanelpKey::idBotoRx, CPanelpKey::OnButtRx)
  EVT_TEXT_ENTER(wxID_ANY, CPanelpKey::ChangeText)
wxEND_EVENT_TABLE()

CPanelpKey::CPanelpKey(wxWindow* parent, wxWindowID id, Cpelmora* controller, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name, CLanguage* language)
    : pelmora_(controller), lang_(language) {
  wxPoint at = pos;
  wxSize sz = size;
  FormPlace(&at, &sz, wxSize(300, 25));
  Create(parent, id, at, sz, style, name);
  bitColumn_ = new wxBoxSizer(wxVERTICAL);
  panelSizer_ = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(panelSizer_);
}

CPanelpKey::~CPanelpKey() {
  // The bit column belongs to the frame sizer once a bit row was built; until then it is ours.
  if (kind_ != KindBits) delete bitColumn_;
}

wxString CPanelpKey::Text(const char* key) const { return lang_ ? lang_->GetAppMiss(key) : wxString::FromAscii(key); }

bool CPanelpKey::SetpKey(CProfileKey* key, const std::string& context1, const std::string& context2, int privLevel,
                         unsigned flags) {
  key_ = key;
  context1_ = context1;
  context2_ = context2;
  privLevel_ = privLevel;
  flags_ = flags;
  GenComponents();
  return true;
}

void CPanelpKey::Clear() {
  panelSizer_->Clear(true);  // the frame sizer, its box and every control in it
  if (kind_ == KindBits) bitColumn_ = new wxBoxSizer(wxVERTICAL);  // went with the frame sizer
  frame_ = nullptr;
  choice1_ = choice2_ = nullptr;
  text_ = nullptr;
  label_ = nullptr;
  bits_.clear();
  tx_ = rx_ = nullptr;
  kind_ = KindNone;
}

wxChoice* CPanelpKey::MakeList(const std::string& entries) {
  wxArrayString items;
  // "A;;C" holds an empty middle entry; a trailing ";" adds nothing.
  wxStringTokenizer tokens(FromLatin1(entries), wxS(";"), wxTOKEN_RET_EMPTY);
  while (tokens.HasMoreTokens()) {
    const wxString entry = tokens.GetNextToken();
    items.Add(lang_ ? lang_->GetModelMiss(entry) : entry);
  }
  return new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
}

void CPanelpKey::Select(wxChoice* list, int index) {
  // A value with no entry shows no selection (and ApplyValues then keeps the stored value).
  list->SetSelection(index >= 0 && index < static_cast<int>(list->GetCount()) ? index : wxNOT_FOUND);
}

bool CPanelpKey::GenComponents() {
  if (key_ == nullptr) return false;
  // Rows are built frozen: a group may stack hundreds of them.
  wxWindowUpdateLocker frozen(this);
  if (frame_ != nullptr) Clear();

  const std::string& address = key_->GetAddress();
  labelText_ = FromLatin1(address) + wxS(" - ") + key_->GetDescr();

  if (key_->GetTypeConData() == CProfileKey::TYPE_BITMASK) kind_ = KindBits;
  else if (key_->GetWizz() == CProfileKey::WizzList) kind_ = KindList;
  else if (key_->GetWizz() == CProfileKey::WizzNibbleLists) kind_ = KindNibbles;
  else kind_ = KindText;

  // Not a default button: Enter in a field must never write to the device.
  tx_ = new wxBitmapButton(this, idBotoTx, ButtonImage(TxImage()), wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
  tx_->SetToolTip(wxS("Tx"));
  rx_ = new wxBitmapButton(this, idBotoRx, ButtonImage(RxImage()), wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
  rx_->SetToolTip(wxS("Rx"));
  const int buttonFlags = wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED | wxFIXED_MINSIZE;
  const unsigned char byte0 = key_->GetVal()[0];

  if (kind_ == KindBits) {
    SetBackgroundColour(wxColour(200, 208, 218));
    const wxString title = address.empty() ? wxS(" ") + key_->GetDescr() : wxS(" ") + labelText_;
    frame_ = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, title), wxHORIZONTAL);
    frame_->Add(rx_, 0, buttonFlags, 5);
    frame_->Add(tx_, 0, buttonFlags, 5);
    for (int i = 0; i < 8; ++i) {
      auto* box = new wxCheckBox(this, wxID_ANY, key_->GetBitDescr(i), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
      box->SetValue((byte0 & (1u << i)) != 0);
      bits_.push_back(box);
      bitColumn_->Add(box, 0, 0, 0);
    }
    frame_->Add(bitColumn_, 0, 0, 0);
    bitColumn_->Layout();
  } else {
    SetBackgroundColour(wxColour(184, 192, 202));
    frame_ = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxHORIZONTAL);
    label_ = new wxStaticText(this, wxID_ANY, labelText_, wxDefaultPosition, wxSize(1, -1),
                              wxBORDER_NONE | wxST_NO_AUTORESIZE);
    frame_->Add(label_, 3, 0, 0);
    frame_->Add(rx_, 0, buttonFlags, 5);
    frame_->Add(tx_, 0, buttonFlags, 5);
    const int valueFlags = wxLEFT | wxTOP | wxBOTTOM;
    if (kind_ == KindList) {
      choice1_ = MakeList(key_->GetWizzh());
      Select(choice1_, byte0);
      frame_->Add(choice1_, 2, valueFlags, 3);
    } else if (kind_ == KindNibbles) {
      choice1_ = MakeList(key_->GetWizzh());
      choice2_ = MakeList(key_->GetWizzl());
      Select(choice1_, byte0 >> 4);
      Select(choice2_, byte0 & 0x0F);
      frame_->Add(choice1_, 2, valueFlags, 3);
      frame_->Add(choice2_, 2, valueFlags, 3);
    } else {
      long style = wxBORDER_SUNKEN | wxTE_PROCESS_ENTER;
      if (!key_->IsEditable()) style |= wxTE_READONLY;
      text_ = new wxTextCtrl(this, wxID_ANY, FromLatin1(key_->GetStringVal()), wxDefaultPosition, wxSize(1, -1), style);
      if (key_->GetValStringLength() > 0) text_->SetMaxLength(key_->GetValStringLength());
      frame_->Add(text_, 2, valueFlags, 3);
    }
  }
  frame_->Layout();
  panelSizer_->Add(frame_, 1, wxEXPAND, 0);
  // The row asks its host for the room its controls need (a bit row is eight boxes high), not
  // for the initial 300 x 25.
  SetMinSize(panelSizer_->GetMinSize());
  panelSizer_->Layout();
  return true;
}

bool CPanelpKey::UpdateValues() {
  if (key_ == nullptr) return false;
  const unsigned char byte0 = key_->GetVal()[0];
  switch (kind_) {
    case KindBits:
      if (bits_.size() != 8) return false;
      for (int i = 0; i < 8; ++i) bits_[i]->SetValue((byte0 & (1u << i)) != 0);
      return true;
    case KindList:
      Select(choice1_, byte0);
      return true;
    case KindNibbles:
      Select(choice2_, byte0 & 0x0F);
      Select(choice1_, byte0 >> 4);
      return true;
    case KindText:
      if (text_ == nullptr) return false;
      text_->ChangeValue(FromLatin1(key_->GetStringVal()));
      return true;
    default:
      return false;
  }
}

int CPanelpKey::EffectiveLevel() const {
  return pelmora_ ? std::min(privLevel_, pelmora_->privLevel) : privLevel_;
}

bool CPanelpKey::Allowed(const std::string& text) {
  if (key_->GetUpl() <= EffectiveLevel()) return true;
  // Leaving the value as it is changes nothing (the host applies every row, edited or not).
  if (text == key_->GetStringVal()) return true;
  if (text == key_->GetStringIniVal() || key_->GetDefVal() == key_->GetStringIniVal()) return true;
  wxMessageBox(Text("MSG_ERROR_NOTENOUGH_PRIVLEVEL") + labelText_, wxS("Message"), wxOK | wxCENTRE | wxICON_INFORMATION);
  return false;
}

bool CPanelpKey::StoreFirstByte(unsigned char byte, bool* stored) {
  // The whole value with only its first byte replaced: a longer key keeps its other bytes.
  const int length = std::max(1, std::min(key_->GetValLength(), CProfileKey::kRawSize));
  const unsigned char* current = key_->GetVal();
  std::vector<unsigned char> bytes(current, current + length);
  bytes[0] = byte;
  CProfileKey preview = *key_;
  preview.SetVal(bytes.data(), bytes.size());
  if (!Allowed(preview.GetStringVal())) return false;
  *stored = key_->SetVal(bytes.data(), bytes.size());
  return true;
}

bool CPanelpKey::ApplyValues() {
  refusedInput_ = false;
  if (key_ == nullptr) return false;
  const unsigned char byte0 = key_->GetVal()[0];
  bool stored = false;
  switch (kind_) {
    case KindBits: {
      if (bits_.size() != 8) return false;
      unsigned char byte = 0;
      for (int i = 0; i < 8; ++i)
        if (bits_[i]->IsChecked()) byte |= static_cast<unsigned char>(1u << i);
      if (!StoreFirstByte(byte, &stored)) return false;
      return stored;
    }
    case KindList: {
      // No selection (or one that no byte can hold) keeps the stored byte.
      const int sel = choice1_->GetSelection();
      if (sel == wxNOT_FOUND || sel > 0xFF) return true;
      return StoreFirstByte(static_cast<unsigned char>(sel), &stored);
    }
    case KindNibbles: {
      // Each list without a selection keeps its stored nibble.
      const int high = choice1_->GetSelection();
      const int low = choice2_->GetSelection();
      const unsigned h = (high == wxNOT_FOUND || high > 0x0F) ? (byte0 >> 4) : static_cast<unsigned>(high);
      const unsigned l = (low == wxNOT_FOUND || low > 0x0F) ? (byte0 & 0x0F) : static_cast<unsigned>(low);
      return StoreFirstByte(static_cast<unsigned char>((h << 4) | l), &stored);
    }
    case KindText: {
      if (text_ == nullptr) return false;
      if (!key_->IsEditable()) return true;
      wxString typed = text_->GetValue();
      const int type = key_->GetTypeConData();
      if (TrimmedType(type)) typed.Trim(true).Trim(false);
      // The key keeps its value, and the field shows it again once the message (which quotes
      // what was typed) said so: the row never shows a value the key does not hold.
      if (const char* refusal = Refusal(type, typed)) {
        refusedInput_ = true;
        Ui().Inform(Text(refusal) + "\n" + labelText_ + ": " + typed, Text("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
        text_->ChangeValue(FromLatin1(key_->GetStringVal()));
        return false;
      }
      std::string text = model::ToLatin1(typed);
      if (!Allowed(text)) return false;
      return key_->SetStringVal(text);
    }
    default:
      return false;
  }
}

bool CPanelpKey::Busy() const { return pelmora_ == nullptr || pelmora_->IsRxpKey() || pelmora_->IsTxOn(); }

void CPanelpKey::OnButtTx(wxCommandEvent&) {
  // A second command while another exchange runs is refused with a word; the row's own busy
  // checks stay quiet.
  if (key_ == nullptr || !pelmora_ || pelmora_->RefuseWhileExchange() || Busy()) return;
  ApplyValues();
  // A text the key cannot hold sends nothing. Otherwise the key is sent even when unchanged; an
  // edit refused for the level sends the key's unchanged value.
  if (refusedInput_) return;
  // Marked for the whole exchange: no tree click, Login or Quit destroys this row meanwhile.
  Cpelmora::ExchangeMark mark(*pelmora_);
  pelmora_->SendCodeValue(key_, false, true);
}

void CPanelpKey::OnButtRx(wxCommandEvent&) {
  if (key_ == nullptr || !pelmora_ || pelmora_->RefuseWhileExchange() || Busy()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  pelmora_->ReceivepKeyValue(key_, false);
  UpdateValues();
}

void CPanelpKey::ChangeText(wxCommandEvent& event) {
  // Enter keeps the focus in the field; nothing is written.
  if (auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl)) field->SetFocus();
}
