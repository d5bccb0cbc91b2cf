// The installation-data panel: the customer and connection data of one installation (a CData)
// and, while a new installation is being made, the choice of device family, model and firmware
// version among the model definition files ("<model>-<version>.xml" in models/<family>/).
//
// Two places use it: the work panel (installation-data node; family, model and version are shown
// read-only) and the new-model dialog (app/ModelDlg.h). It calls no device operation: it reads and
// writes only the CData and the creator's two texts, model first, version second. The mode is fixed
// at construction: an empty model text means a new installation.
//
// Choice lists and stored values: the connection list shows the transport's own codes (USB 0,
// RS485 1, TCP-IP 2, CLOUD 3; CSD is kept as 4, a code the transport refuses with a message), so an
// installation file means the same link whoever wrote it. A stored connection code, battery code or
// installation type that no list item stands for is shown as no selection and kept as it is when
// the panel's values are applied, until the user picks an item.
#pragma once

#include <wx/arrstr.h>
#include <wx/panel.h>

class CData;
class CLanguage;
class wxChoice;
class wxTextCtrl;

class DadesPanel : public wxPanel {
 public:
  DadesPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, wxString* model,
             wxString* version, CLanguage* language, CData* data);
  ~DadesPanel() override;

  // The CData into the controls; false (nothing changes) without a CData.
  bool UpdateValues();
  // The controls into the CData and the two texts; false (nothing changes) without a CData.
  bool ApplyValues();
  CData* GetData() const { return data_; }
  // Forgets the CData: nothing is shown or applied from then on.
  void UnSetDades() { data_ = nullptr; }
  // Whether the user typed or chose something since the panel was last filled or asked; asking
  // clears it. (Filling the panel from the data is no edit.)
  bool TakeEdited() {
    const bool edited = edited_;
    edited_ = false;
    return edited;
  }

  // Lists the models of a family folder (file names sorted by name). A folder that is missing or
  // holds no model file leaves the lists as they were.
  void UpdateModels(const wxString& family);
  // Lists the versions of a model; the last one listed is selected.
  void UpdateModelVer(const wxString& model);
  bool ModelExist(const wxString& model) const;

  void OnChoiceFamilySelect(wxCommandEvent& event);
  void OnChoiceModelSelect(wxCommandEvent& event);
  void OnChoiceVerSelect(wxCommandEvent& event);

  // The folder that holds the family folders; empty (the default) is "models" in the working
  // folder, which the start-up makes the program's folder.
  static void SetModelsFolder(const wxString& folder);
  static wxString GetModelsFolder();

  // The code each Connection item stores, in list order ("USB", "RS485", "CSD", "TCP-IP",
  // "CLOUD"), and the item of a stored code (-1 when none stands for it).
  static int ConnectionCode(int item);
  static int ConnectionItem(int code);

  // ---- controls (tests, screenshots) ----
  wxChoice* GetFamilyChoice() const { return family_; }
  wxChoice* GetModelChoice() const { return model_; }
  wxChoice* GetVersionChoice() const { return version_; }
  wxChoice* GetConnectionChoice() const { return connection_; }
  wxChoice* GetBatteryChoice() const { return battery_; }
  wxChoice* GetTypeChoice() const { return type_; }
  wxTextCtrl* GetExtPower() const { return extPower_; }
  wxTextCtrl* GetRule() const { return rule_; }
  wxTextCtrl* GetInstalName() const { return name_; }
  wxTextCtrl* GetCustomerName() const { return cusName_; }
  wxTextCtrl* GetAddress() const { return address_; }
  wxTextCtrl* GetPhone() const { return phone_; }
  wxTextCtrl* GetEmail() const { return email_; }
  wxTextCtrl* GetSimPlan() const { return sim_; }
  wxTextCtrl* GetPstnPhone() const { return pstn_; }
  wxTextCtrl* GetCsdPhone() const { return csd_; }
  wxTextCtrl* GetHost() const { return host_; }
  wxTextCtrl* GetPort() const { return port_; }
  // The model definition files of the family listed last, in the order they are used.
  const wxArrayString& GetFileList() const { return files_; }
  const wxArrayString& GetModelList() const { return models_; }

 private:
  void BuildContent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

  CLanguage* lang_;
  CData* data_;
  wxString* modelOut_;
  wxString* versionOut_;
  wxArrayString files_;
  wxArrayString models_;
  bool edited_ = false;

  wxChoice* family_ = nullptr;
  wxChoice* model_ = nullptr;
  wxChoice* version_ = nullptr;
  wxChoice* connection_ = nullptr;
  wxChoice* battery_ = nullptr;
  wxChoice* type_ = nullptr;
  wxTextCtrl* extPower_ = nullptr;
  wxTextCtrl* rule_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* cusName_ = nullptr;
  wxTextCtrl* address_ = nullptr;
  wxTextCtrl* phone_ = nullptr;
  wxTextCtrl* email_ = nullptr;
  wxTextCtrl* sim_ = nullptr;
  wxTextCtrl* pstn_ = nullptr;
  wxTextCtrl* csd_ = nullptr;
  wxTextCtrl* host_ = nullptr;
  wxTextCtrl* port_ = nullptr;
};
