// The work panel host stacks profile-key editor rows and fans its apply and update out to them.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

#include "app/WorkPanel.h"
#include "model/ProfileKey.h"
#include "panels/PanelpKey.h"
#include "support/gui/GuiTest.h"

namespace {

// Builds a key whose initial value equals its current one. The initial value is read back through
// GetStringVal, so the two match even if the setter changes the form of the text.
std::unique_ptr<CProfileKey> Key(int type, int wizz, const std::string& list, const std::string& value) {
  auto k = std::make_unique<CProfileKey>();
  k->SetTypeData(type);
  k->SetWizz(wizz);
  k->SetWizzh(list);
  k->SetAddress("0010");
  std::string v = value;
  k->SetStringVal(v);
  k->SetStringIniVal(k->GetStringVal());
  return k;
}

TEST(WorkPanelKeyRows, RowsAreBuiltAppliedAndUpdatedByTheHost) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("host"), wxPoint(0, 0), wxSize(600, 400));
  auto* host = new CWorkPanel(frame, nullptr);
  frame->Show();
  // The test owns both keys and the rows only refer to them, so they must outlive the host.
  auto list = Key(CProfileKey::TYPE_UINT8, 1, "a;b;c", "001");
  auto text = Key(CProfileKey::TYPE_UINT16, 0, "", "300");
  // The returned number is the row's index, which GetpKey takes below.
  EXPECT_EQ(host->GenPanelpKey(list.get(), nullptr, 0, 1), 0);
  EXPECT_EQ(host->GenPanelpKey(text.get(), nullptr, 0, 1), 1);
  EXPECT_EQ(host->GetpKey(0), list.get());
  EXPECT_EQ(host->GetpKey(1), text.get());
  // Positions are compared next, so the pending layout has to be carried out first.
  host->FlushLayout();

  auto* listRow = dynamic_cast<CPanelpKey*>(host->GetChildren()[0]);
  auto* textRow = dynamic_cast<CPanelpKey*>(host->GetChildren()[1]);
  ASSERT_NE(listRow, nullptr);
  ASSERT_NE(textRow, nullptr);
  EXPECT_GT(textRow->GetPosition().y, listRow->GetPosition().y);

  // Index 2 of "a;b;c" is applied as "002", keeping the three-digit form of the initial "001".
  listRow->GetFirstList()->SetSelection(2);
  textRow->GetTextField()->ChangeValue(wxS("301"));
  host->ApplyValues();
  EXPECT_EQ(list->GetStringVal(), "002");
  EXPECT_EQ(text->GetStringVal(), "301");

  // The opposite direction: the key changes first, and UpdateValues brings the row to item 0.
  std::string v = "000";
  list->SetStringVal(v);
  host->UpdateValues();
  EXPECT_EQ(listRow->GetFirstList()->GetSelection(), 0);

  host->Clear();
  EXPECT_EQ(host->GetpKey(0), nullptr);
  frame->Destroy();
  guitest::Pump(20);
}

}  // namespace
