// The main window on the demo installation, online with the simulated device (memory mapped),
// with helpers to reach parameter groups in the tree, their key rows, and the device's writes.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <string>

#include "DevCmdsFixture.h"
#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "model/Group.h"
#include "model/ProfileKey.h"
#include "panels/PanelpKey.h"
#include "session/TreeCtrl.h"

class KeyRowsTest : public DevCmdsTest {
 protected:
  void SetUp() override {
    DevCmdsTest::SetUp();
    device_.SetRam(0, sim::Bytes(0x10000, 0x00));
    device_.SetFlash(0, sim::Bytes(0x100000, 0xFF));
  }
  void TearDown() override {
    MyFrame::SetLoginFunction(nullptr);
    DevCmdsTest::TearDown();
  }

  // The tree item of the parameter group with this id (invalid when the tree does not show it).
  wxTreeItemId GroupNode(const std::string& id) {
    return FindNode(frame_->GetTree(), [&](const wxTreeItemId& item) {
      const TreeItemId node = CTreeView::Wrap(item);
      if (session_->treeReg.GetTypeCon(node) != NK_GROUP) return false;
      CGroup* g = session_->treeReg.GetGroup(node);
      return g && g->GetId() == id;
    });
  }
  // Any item of a node kind (invalid when there is none).
  wxTreeItemId NodeOfKind(int kind) {
    return FindNode(frame_->GetTree(), [&](const wxTreeItemId& item) {
      return session_->treeReg.GetTypeCon(CTreeView::Wrap(item)) == kind;
    });
  }
  bool ShowGroup(const std::string& id) {
    const wxTreeItemId item = GroupNode(id);
    if (!item.IsOk()) return false;
    frame_->GetTree()->SelectItem(item);
    return frame_->GetTree()->GetSelection() == item;
  }
  // The shown row of the key with this id, or null.
  CPanelpKey* Row(const std::string& keyId) {
    for (wxWindow* w : frame_->GetWorkPanel()->GetChildren()) {
      auto* row = dynamic_cast<CPanelpKey*>(w);
      if (row && row->GetpKey() && row->GetpKey()->GetId() == keyId) return row;
    }
    return nullptr;
  }

 public:
  // Presses a row's button as the toolkit does.
  static void Press(wxWindow* button) {
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->ProcessWindowEvent(ev);
  }

 protected:
  // The Login command with a login that gives `level`.
  void LoginAs(int level) {
    MyFrame::SetLoginFunction([level](MyFrame*) { return LoginOutcome{level, false}; });
    Command(idMenuLogin);
  }
  // Memory writes (RAM or flash) to `address` that the device received after the first `from`.
  int WritesTo(uint32_t address, size_t from = 0) const {
    std::vector<sim::Frame> frames = device_.Received();
    int n = 0;
    for (size_t i = from; i < frames.size(); ++i) {
      const uint8_t type = frames[i].head.Type();
      const sim::Bytes& p = frames[i].payload;
      if ((type == 0x10 || type == 0x20) && p.size() >= 4 &&
          (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) == address)
        ++n;
    }
    return n;
  }
};
