// The GUI test main and its helpers, checked where the window tests rely on them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "panels/FlashChecksumDlg.h"
#include "support/gui/GuiTest.h"

namespace {

TEST(GuiHarness, TestsRunInsideTheMainLoop) {
  ASSERT_NE(wxTheApp, nullptr);
  EXPECT_TRUE(wxTheApp->IsMainLoopRunning());
  bool called = false;
  wxTheApp->CallAfter([&] { called = true; });
  EXPECT_TRUE(guitest::PumpUntil([&] { return called; }));
}

TEST(GuiHarness, FailedWxAssertionFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate"), "deliberate");
}

// The caller's side of the flash compare: the dialog's answer is taken from the test hook
// without showing it, and an expected dialog that never comes fails the test.
TEST(GuiHarness, ModalDialogsAreAnsweredByTheTestHook) {
  auto confirm = [] {
    FlashChecksumDlg dlg(nullptr);
    unsigned short sums[1] = {0};
    dlg.ShowData(0, sums, sums, 1);
    return dlg.ShowModal() == wxID_OK;
  };
  bool confirmed = false;
  wxTEST_DIALOG(confirmed = confirm(), wxExpectDismissableModal<FlashChecksumDlg>(wxID_OK));
  EXPECT_TRUE(confirmed);
  wxTEST_DIALOG(confirmed = confirm(), wxExpectDismissableModal<FlashChecksumDlg>(wxID_CANCEL));
  EXPECT_FALSE(confirmed);
  int answer = 0;
  wxTEST_DIALOG(answer = wxMessageBox(wxS("Save?"), wxS("Message"), wxYES_NO),
                wxExpectModal<wxMessageDialog>(wxNO));
  EXPECT_EQ(answer, wxNO);
  EXPECT_NONFATAL_FAILURE(wxTEST_DIALOG((void)0, wxExpectModal<wxMessageDialog>(wxYES)),
                          "wxMessageDialog");
}

}  // namespace
