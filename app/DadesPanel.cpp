/*
 * Shows an installation's general data in four groups of controls and writes it back on request.
 * UpdateValues copies the data object into the controls and ApplyValues copies the controls back;
 * in between, handlers only note that the user edited something. The device lists are read from
 * disk: the family names a folder, its file names give the models, and the chosen model gives the
 * versions. Model and version do not go into the data object but into two strings owned by the
 * caller, which must live as long as the panel uses them.
 */
#include "app/DadesPanel.h"

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/Helpers.h"
#include "model/Data.h"
#include "model/InstallFormat.h"
#include "model/Latin1.h"

namespace {

// One setting shared by all panels, built on first use. The reference lets SetModelsFolder write
// through the same function that GetModelsFolder reads from.
wxString& ModelsFolderSetting() {
  static wxString folder;
  return folder;
}

// The Connection items and the transport codes they store.
struct ConnectionItemCode {
  const char* label;
  int code;
};
// List position and stored code differ: "CSD" is item 2 but code 4, and "TCP-IP" is item 3 but
// code 2. ConnectionCode and ConnectionItem translate between them, so items may be reordered as
// long as each keeps its code.
constexpr ConnectionItemCode kConnections[] = {
    {"USB", 0}, {"RS485", 1}, {"CSD", 4}, {"TCP-IP", 2}, {"CLOUD", 3},
};
constexpr int kConnectionCount = static_cast<int>(sizeof kConnections / sizeof kConnections[0]);

// The text of the chosen family is also the name of the subfolder that UpdateModels searches.
const char* const kFamilies[] = {"R4 DUAL", "R4 SENSE", "R5 DUAL", "RISER"};
// Unlike the connections, a battery is stored by its position, so "LiPo 7.4V" is 2. New kinds
// belong at the end, or stored numbers change their meaning.
const char* const kBatteries[] = {"-", "Lead 13.8V", "LiPo 7.4V", "LiFePO4 6.6V", "LiSoCl2", "Alkaline"};
// "GPS" twice: the list as the installation types were always offered.
const char* const kTypes[] = {"RES", "COM", "IND", "AGR", "GPS", "BEC", "GPS"};

// A model definition file name's model: the text before the first '-'.
wxString ModelOfFile(const wxString& file) { return file.BeforeFirst('-'); }
// Its version: the three characters after the first '-' (fewer when the name is shorter).
wxString VersionOfFile(const wxString& file) { return file.AfterFirst('-').Left(3); }

// The data object holds Latin-1 bytes and the controls hold wxString. Shown and Stored are the two
// directions across that border.
wxString Shown(const std::string& latin1) { return model::FromLatin1(latin1); }
std::string Stored(const wxString& text) { return install::ToLatin1Kept(text); }
// The texts that a fresh installation stores as "-" when left empty.
std::string StoredOrDash(const wxString& text) { return text.empty() ? std::string("-") : Stored(text); }

wxArrayString Items(const char* const* items, size_t n) {
  wxArrayString out;
  // The tables hold untranslated texts; they are looked up when a panel is built, so the language
  // in force at that moment counts.
  for (size_t i = 0; i < n; ++i) out.Add(wxGetTranslation(items[i]));
  return out;
}

}  // namespace

void DadesPanel::SetModelsFolder(const wxString& folder) { ModelsFolderSetting() = folder; }

wxString DadesPanel::GetModelsFolder() {
  const wxString& set = ModelsFolderSetting();
  if (!set.empty()) return set;
  // Worked out afresh on each call, so without a setting the result follows the working folder:
  // "/app" gives "/app/models".
  return wxFileName(wxGetCwd(), "models").GetFullPath();
}

int DadesPanel::ConnectionCode(int item) {
  return (item >= 0 && item < kConnectionCount) ? kConnections[item].code : -1;
}

int DadesPanel::ConnectionItem(int code) {
  for (int i = 0; i < kConnectionCount; ++i)
    if (kConnections[i].code == code) return i;
  // The same value as wxNOT_FOUND, so UpdateValues can pass it straight to SetSelection to show no
  // item.
  return -1;
}

DadesPanel::DadesPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, wxString* model,
                       wxString* version, CLanguage* language, CData* data)
    : lang_(language), data_(data), modelOut_(model), versionOut_(version) {
  BuildContent(parent, id, pos, size);
  // Needs the finished controls. Without a data object it returns at once, and the defaults given
  // while building, such as "13.8" and "EN50136", stay on show.
  UpdateValues();
}

DadesPanel::~DadesPanel() = default;

void DadesPanel::BuildContent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size, wxTAB_TRAVERSAL, "DadesPanel");
  auto* grid = new wxFlexGridSizer(0, 2, 0, 0);

  // One framed group: a two-column grid of labels and controls.
  auto group = [&](const wxString& title, int orient, wxStaticBoxSizer*& box) {
    // The box sizer goes back through the reference, because the helpers below need it to create
    // the labels and controls inside the frame.
    box = new wxStaticBoxSizer(orient, this, title);
    auto* rows = new wxFlexGridSizer(0, 2, 0, 0);
    box->Add(rows, 1, wxALL | wxEXPAND, 5);
    return rows;
  };
  auto label = [&](wxStaticBoxSizer* box, wxFlexGridSizer* rows, const char* text) {
    // The parent is the group's static box and not the panel, as wxWidgets expects for windows
    // placed in a static box sizer.
    rows->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, wxGetTranslation(text)), 1,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
  };
  auto choice = [&](wxStaticBoxSizer* box, wxFlexGridSizer* rows, const char* text, const wxSize& sz,
                    const wxArrayString& items) {
    label(box, rows, text);
    // The width as laid out; the height the theme needs to show an item whole.
    auto* c = new wxChoice(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(sz.x, -1), items);
    rows->Add(c, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    return c;
  };
  auto field = [&](wxStaticBoxSizer* box, wxFlexGridSizer* rows, const char* text, const wxSize& sz,
                   const wxString& value = wxString()) {
    label(box, rows, text);
    auto* t = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, value, wxDefaultPosition, sz);
    rows->Add(t, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    return t;
  };

  wxStaticBoxSizer* device;
  wxFlexGridSizer* rows = group(_("Device"), wxVERTICAL, device);
  family_ = choice(device, rows, "Family", wxSize(149, 21), Items(kFamilies, 4));
  family_->SetSelection(0);
  model_ = choice(device, rows, "Model", wxSize(149, 21), wxArrayString());
  version_ = choice(device, rows, "Version", wxSize(149, 21), wxArrayString());
  wxArrayString connections;
  for (const ConnectionItemCode& c : kConnections) connections.Add(wxGetTranslation(c.label));
  connection_ = choice(device, rows, "Connection", wxSize(149, 21), connections);
  connection_->SetSelection(0);
  extPower_ = field(device, rows, "Ext Power", wxSize(149, 21), "13.8");
  battery_ = choice(device, rows, "Battery", wxSize(149, 21), Items(kBatteries, 6));
  battery_->SetSelection(0);
  rule_ = field(device, rows, "Rule", wxSize(148, 21), "EN50136");
  grid->Add(device, 1, wxALL | wxEXPAND, 5);

  wxStaticBoxSizer* customer;
  rows = group(_("Customer"), wxHORIZONTAL, customer);
  name_ = field(customer, rows, "Name", wxSize(126, 21));
  type_ = choice(customer, rows, "Type", wxSize(124, 21), Items(kTypes, 7));
  type_->SetSelection(0);
  cusName_ = field(customer, rows, "Customer Name", wxSize(125, 21));
  address_ = field(customer, rows, "Customer Address", wxSize(125, 21));
  phone_ = field(customer, rows, "Customer Phone", wxSize(126, 21));
  email_ = field(customer, rows, "email", wxSize(126, 21));
  sim_ = field(customer, rows, "simCARD plan", wxSize(128, 21));
  grid->Add(customer, 1, wxALL | wxEXPAND, 5);

  wxStaticBoxSizer* phones;
  rows = group(_("Bidi Phones"), wxHORIZONTAL, phones);
  pstn_ = field(phones, rows, "Analog Bidi Phone", wxSize(93, 21));
  csd_ = field(phones, rows, "Device GSM-CSD number", wxDefaultSize);
  grid->Add(phones, 1, wxALL | wxEXPAND, 5);

  wxStaticBoxSizer* ip;
  rows = group(_("IP"), wxHORIZONTAL, ip);
  host_ = field(ip, rows, "Device IP               ", wxSize(125, 21));
  port_ = field(ip, rows, "Device Port", wxSize(124, 21));
  grid->Add(ip, 1, wxALL | wxEXPAND, 5);

  SetSizer(grid);
  grid->Fit(this);
  grid->SetSizeHints(this);

  // These handlers mark edits by the user only: the panel fills its controls with ChangeValue and
  // SetSelection, which send no such events. Skip lets handlers further up see the event too.
  for (wxTextCtrl* t : {extPower_, rule_, name_, cusName_, address_, phone_, email_, sim_, pstn_, csd_, host_, port_})
    t->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
      edited_ = true;
      e.Skip();
    });
  for (wxChoice* c : {connection_, battery_, type_})
    c->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
      edited_ = true;
      e.Skip();
    });
  family_->Bind(wxEVT_CHOICE, &DadesPanel::OnChoiceFamilySelect, this);
  model_->Bind(wxEVT_CHOICE, &DadesPanel::OnChoiceModelSelect, this);
  version_->Bind(wxEVT_CHOICE, &DadesPanel::OnChoiceVerSelect, this);

  // The caller's model string decides the mode, so it must be set before the panel is built: null
  // or empty means a new installation, any text an existing one.
  if (modelOut_ == nullptr || modelOut_->empty()) {
    // A new installation: the first family's models at once.
    UpdateModels(family_->GetStringSelection());
  } else {
    // An existing installation: its model and version, read-only.
    family_->Disable();
    // The lists get just this one item each, without looking at the models folder, so an
    // installation can be shown even when its definition file is absent.
    model_->Append(*modelOut_);
    model_->SetSelection(0);
    version_->Append(versionOut_ ? *versionOut_ : wxString());
    version_->SetSelection(0);
    model_->Disable();
    version_->Disable();
  }
}

void DadesPanel::UpdateModels(const wxString& family) {
  // GetPath drops a trailing separator, so a folder given as "models" or as "models/" leads to the
  // same path.
  const wxString folder = wxFileName(GetModelsFolder(), wxEmptyString).GetPath() + wxFILE_SEP_PATH + family;
  wxArrayString found;
  if (wxDir::Exists(folder)) {
    wxDir dir(folder);
    wxString name;
    // A folder that cannot be opened ends the loop before GetFirst is called. The pattern asks for
    // a '-' in the name, which the split into model and version relies on.
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*-*.xml", wxDIR_FILES); more; more = dir.GetNext(&name))
      found.Add(name);
  }
  // With nothing found, the lists and the caller's strings stay as they are. Past this point there
  // is at least one file, so item 0 exists below.
  if (found.empty()) return;
  // The folder's own order depends on the file system: the user gets the models by name.
  found.Sort();

  model_->Clear();
  files_ = found;
  models_.clear();
  for (const wxString& file : files_) {
    const wxString m = ModelOfFile(file);
    // A model has one file per version and is listed once: "M1-100.xml", "M1-204.xml" and
    // "M2-100.xml" give the items "M1" and "M2".
    if (!ModelExist(m)) {
      models_.Add(m);
      model_->Append(m);
    }
  }
  model_->SetSelection(0);
  // Selecting an item from code sends no event, so the versions have to be refreshed by hand.
  UpdateModelVer(model_->GetString(0));
}

void DadesPanel::UpdateModelVer(const wxString& model) {
  // Takes the model from the box and not from the parameter, so the box must already have its
  // selection when this is called.
  if (modelOut_) *modelOut_ = model_->GetStringSelection();
  version_->Clear();
  for (const wxString& file : files_) {
    if (ModelOfFile(file) != model) continue;
    // Every added version is selected in turn, so the last one stays selected. The files are
    // sorted by name, so with "100" and "204" that is "204".
    version_->SetSelection(version_->Append(VersionOfFile(file)));
  }
}

// Compares with case, like the test in UpdateModelVer, so that each listed model finds its own
// files again.
bool DadesPanel::ModelExist(const wxString& model) const { return models_.Index(model, true) != wxNOT_FOUND; }

void DadesPanel::OnChoiceFamilySelect(wxCommandEvent& event) { UpdateModels(event.GetString()); }

void DadesPanel::OnChoiceModelSelect(wxCommandEvent& event) {
  UpdateModelVer(event.GetString());
  if (modelOut_) *modelOut_ = event.GetString();
}

void DadesPanel::OnChoiceVerSelect(wxCommandEvent& event) {
  if (versionOut_) *versionOut_ = event.GetString();
}

bool DadesPanel::UpdateValues() {
  if (data_ == nullptr) return false;
  CData& d = *data_;
  name_->ChangeValue(Shown(d.getname()));
  cusName_->ChangeValue(Shown(d.getcusname()));
  // A type, connection or battery that no item stands for shows as no selection, so that the
  // stored value is kept when the panel is applied.
  const int type = type_->FindString(Shown(d.gettype()), true);
  // A stored "GPS" selects the first of the two equal items; since the text is what gets stored,
  // it makes no difference which one the user picks.
  type_->SetSelection(type);
  address_->ChangeValue(Shown(d.getaddress()));
  phone_->ChangeValue(Shown(d.getphone()));
  email_->ChangeValue(Shown(d.getemail()));
  rule_->ChangeValue(Shown(d.getrule()));
  pstn_->ChangeValue(Shown(d.getphonePstn()));
  csd_->ChangeValue(Shown(d.getphoneCsd()));
  sim_->ChangeValue(Shown(d.getSimSolution()));
  host_->ChangeValue(Shown(d.gethost()));
  port_->ChangeValue(wxString::FromAscii(iToS(d.getport()).c_str()));
  connection_->SetSelection(ConnectionItem(d.getconType()));
  const int batt = d.gettBatt();
  // With six items, 0 to 5 are selected and any other number shows as no selection.
  battery_->SetSelection(batt >= 0 && batt < static_cast<int>(battery_->GetCount()) ? batt : wxNOT_FOUND);
  extPower_->ChangeValue(Shown(d.getextPower()));
  // What the controls show now equals the data object, so earlier edits no longer count.
  edited_ = false;
  return true;
}

bool DadesPanel::ApplyValues() {
  if (data_ == nullptr) return false;
  // With no data object the function has already returned and both strings are untouched.
  // Otherwise a list without a selection empties its string.
  if (modelOut_) *modelOut_ = model_->GetSelection() == wxNOT_FOUND ? wxString() : model_->GetStringSelection();
  if (versionOut_)
    *versionOut_ = version_->GetSelection() == wxNOT_FOUND ? wxString() : version_->GetStringSelection();

  CData& d = *data_;
  // Fields that go through StoredOrDash come back as "-" after being cleared, while the Bidi
  // phones, host, SIM plan and external power are stored empty.
  d.setname(StoredOrDash(name_->GetValue()));
  if (type_->GetSelection() != wxNOT_FOUND) d.settype(Stored(type_->GetStringSelection()));
  d.setcusname(StoredOrDash(cusName_->GetValue()));
  d.setaddress(StoredOrDash(address_->GetValue()));
  d.setphone(StoredOrDash(phone_->GetValue()));
  d.setemail(StoredOrDash(email_->GetValue()));
  d.setrule(StoredOrDash(rule_->GetValue()));
  d.setphonePstn(Stored(pstn_->GetValue()));
  d.setphoneCsd(Stored(csd_->GetValue()));
  // Without this check a missing selection would be turned into -1 and replace a stored code that
  // the list has no item for.
  if (connection_->GetSelection() != wxNOT_FOUND) d.setconType(ConnectionCode(connection_->GetSelection()));
  d.sethost(Stored(host_->GetValue()));
  d.setport(sToI(Stored(port_->GetValue())));
  d.setSimSolution(Stored(sim_->GetValue()));
  if (battery_->GetSelection() != wxNOT_FOUND) d.settBatt(battery_->GetSelection());
  d.setextPower(Stored(extPower_->GetValue()));
  // The edit mark is left as it is; UpdateValues is what clears it.
  return true;
}
