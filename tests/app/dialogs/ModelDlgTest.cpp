// The new-model dialog shown modally: OK applies the panel (data, model and version), Exit and
// the close keys leave the caller's data as it was; its picture.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/DadesPanel.h"
#include "app/ModelDlg.h"
#include "model/Data.h"
#include "platform/gui/SpeedButton.h"
#include "support/gui/GuiTest.h"

namespace {

// Sends the click event with the button as its source, without moving the mouse. ProcessEvent is
// synchronous, so the handlers have run by the time this returns.
void Click(wxWindow* button) {
  wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

class ModelDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(300, 200));
    main_->Show();
  }
  void TearDown() override {
    // The dialogs are locals of the test bodies, so they are already destroyed when their parent
    // goes here.
    main_->Destroy();
    guitest::Pump(10);
  }
  wxFrame* main_ = nullptr;
};

TEST_F(ModelDlgTest, OkAppliesTheDataAndTheChosenModelAndVersion) {
  // The program's own models folder (build/bin/models): the demo model.
  wxString model, version;
  // Declared before the dialog, which receives pointers to these three, so they are destroyed
  // after it.
  CData data;
  ModelDlg dlg(main_, wxID_ANY, wxDefaultPosition, wxDefaultSize, &model, &version, nullptr, &data);
  EXPECT_EQ(dlg.GetTitle(), "");
  EXPECT_TRUE(dlg.HasFlag(wxCLOSE_BOX));
  EXPECT_TRUE(dlg.GetOkButton()->HasImage());
  EXPECT_TRUE(dlg.GetExitButton()->HasImage());
  EXPECT_EQ(dlg.GetOkButton()->GetSize(), wxSize(40, 40));
  // The panel is reachable only while the dialog runs, so the checks and edits of its fields
  // happen inside this callback.
  int result = guitest::RunModal(dlg, [&](wxDialog&) {
    DadesPanel* p = dlg.GetPanel();
    // A failed ASSERT here leaves the lambda only; the test body goes on after RunModal.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetModelChoice()->GetStringSelection(), "Alder4");
    EXPECT_EQ(p->GetVersionChoice()->GetStringSelection(), "230");
    // ChangeValue sends no text event, so the typed values must reach the data through OK reading
    // the fields.
    p->GetInstalName()->ChangeValue("Warehouse");
    p->GetConnectionChoice()->SetSelection(3);  // TCP-IP
    p->GetHost()->ChangeValue("192.168.1.20");
    p->GetPort()->ChangeValue("4001");
    EXPECT_FALSE(guitest::SaveScreenshot(&dlg, "new-model-dialog").empty());
    Click(dlg.GetOkButton());
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dlg.GetPanel(), nullptr);
  EXPECT_EQ(model, "Alder4");
  EXPECT_EQ(version, "230");
  EXPECT_EQ(data.getname(), "Warehouse");
  // The list position is not the stored code: selection 3 in the connection choice becomes type 2.
  EXPECT_EQ(data.getconType(), 2);
  EXPECT_EQ(data.gethost(), "192.168.1.20");
  EXPECT_EQ(data.getport(), 4001);
  EXPECT_EQ(data.getrule(), "-") << "a fresh data's empty rule";
}

TEST_F(ModelDlgTest, ExitCloseBoxAndEscapeLeaveTheDataAsItWas) {
  enum How { EXIT, CLOSE_BOX, ESCAPE };
  // Each way of leaving gets its own data and dialog, so an edit kept by one round cannot hide in
  // the next.
  for (How how : {EXIT, CLOSE_BOX, ESCAPE}) {
    wxString model, version;
    CData data;
    ModelDlg dlg(main_, wxID_ANY, wxDefaultPosition, wxDefaultSize, &model, &version, nullptr, &data);
    int result = guitest::RunModal(dlg, [&](wxDialog&) {
      dlg.GetPanel()->GetInstalName()->ChangeValue("edited");
      switch (how) {
        case EXIT:
          Click(dlg.GetExitButton());
          break;
        case CLOSE_BOX:
          dlg.Close();
          break;
        case ESCAPE:
          // The key press goes to whatever has the focus, so the field is focused and the events
          // pumped first. Escape must close the dialog even from inside a text field.
          dlg.GetPanel()->GetInstalName()->SetFocus();
          guitest::Pump(50);
          guitest::PressKey(WXK_ESCAPE);
          break;
      }
    });
    // The Exit button ends with -1, while the close box and Escape give wxID_CANCEL.
    EXPECT_EQ(result, how == EXIT ? -1 : wxID_CANCEL) << how;
    // A single space is the name a fresh CData starts with; "edited" here would mean the panel had
    // been applied.
    EXPECT_EQ(data.getname(), " ") << how;
  }
}

}  // namespace
