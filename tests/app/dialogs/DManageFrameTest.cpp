// The custom packet dialog under Xvfb: its fixed layout, the entries of a real custom packet file,
// picking and typing a designator, Add, Modify and Delete with their file rewrites (and what they
// refuse), a failed rewrite, and Send against the simulated device.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DManageFrame.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimTextLines.h"

namespace cp = custompackets;

namespace {

// Three entries and one line without the separator. The dialog skips that line on reading, so the
// entries have indexes 0 to 2, and the line disappears at the first rewrite.
const char* const kThree = "Ping <=> 6301FF\r\nnot an entry\r\nHello <=> AT\r\nOrder <=> 62001B\r\n";
// The full text of the refusal at Add; Modify puts one more line after it.
const wxString kTwice = wxS("Sorry this Designator already exist!\nYou can not use twice the same name.");

// Tests drive the dialog through its controls and check three places that must agree: the dialog's
// entries, the items of the box and the bytes of the file. Messages are collected by the scripted
// user interface in o.
class DManageFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The dialog goes before the pump, so events still queued are handled without it and while the
    // session it points to exists.
    dlg_.reset();
    guitest::Pump(10);
  }

  // The dialog on a custom packet file holding `content` (none when null), shown.
  DManageFrame* Open(const char* content) {
    // The file is written before the dialog is built, because the constructor reads it. EXPECT is
    // used since ASSERT cannot stand in a function that returns a value.
    path_ = dir_.file("tramas.sav");
    if (content) {
      EXPECT_TRUE(TempDir::Write(path_, content));
    }
    dlg_ = std::make_unique<DManageFrame>(nullptr, wxID_ANY, wxS("Custom Packets"), &o.s, path_);
    dlg_->Show();
    guitest::Pump(30);
    return dlg_.get();
  }
  // A designator picked from the list the way the toolkit does it when the user clicks an item.
  void Pick(int i) {
    using SetActive = void (*)(void*, int);
    // Looked up at run time in the GTK library already loaded, so the test needs no GTK headers.
    // The GTK call emits the "changed" signal from which the dialog gets its selection event;
    // wxComboBox::SetSelection would send none.
    auto setActive = reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "gtk_combo_box_set_active"));
    // A failed ASSERT leaves only Pick, not the test that called it.
    ASSERT_NE(setActive, nullptr);
    setActive(dlg_->GetDesignatorBox()->GetHandle(), i);
    guitest::Pump(10);
  }
  // Typed text: the box's text replaced as by the user (with its change event).
  void Type(const wxString& name) { dlg_->GetDesignatorBox()->SetValue(name); }
  // SetValue sends the text event, unlike ChangeValue, so the dialog sees an edit.
  void Frame(const wxString& text) { dlg_->GetFrameField()->SetValue(text); }
  // The handler runs inside ProcessEvent, so the list, the file and any message are up to date
  // when Click returns.
  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  // The names the dialog holds in its entries. Comparing them with Items() shows whether the box
  // was kept in step.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const cp::Entry& e : dlg_->GetEntries()) out.push_back(e.name.ToStdString());
    return out;
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < dlg_->GetDesignatorBox()->GetCount(); ++i)
      out.push_back(dlg_->GetDesignatorBox()->GetString(i).ToStdString());
    return out;
  }
  std::string File() const { return TempDir::Read(path_); }
  // Null until a message was shown, which is why tests assert on it before they read the text.
  const ScriptedUi::Call* LastMessage() const { return o.ui.Last("Inform"); }
  // The label tells whether a typed name is still unsaved: "Cancel" after typing, "Close" after a
  // pick or a successful rewrite.
  wxString CloseLabel() const { return dlg_->GetCloseButton()->GetLabel(); }

  // Declared first and so destroyed last: the dialog holds a pointer to o.s. The session is opened
  // only by the Send tests.
  OpsSession o;
  TempDir dir_;
  std::string path_;
  std::unique_ptr<DManageFrame> dlg_;
};

TEST_F(DManageFrameTest, OpensOnTheFilesEntriesWithItsControlsAtTheirPlaces) {
  DManageFrame* d = Open(kThree);
  EXPECT_EQ(d->GetTitle(), "Custom Packets");
  EXPECT_EQ(d->GetSize(), wxSize(250, 180));
  EXPECT_EQ(Items(), (std::vector<std::string>{"Ping", "Hello", "Order"}));
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Ping");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "6301FF");
  EXPECT_EQ(d->GetSelectedIndex(), 0);
  EXPECT_EQ(CloseLabel(), "Close");
  // With wxID_CANCEL the toolkit also lets Esc press this button.
  EXPECT_EQ(d->GetCloseButton()->GetId(), wxID_CANCEL);
  struct Place {
    wxWindow* win;
    wxPoint at;
    // Null for the two input controls, whose label is not checked.
    const char* label;
  };
  const Place places[] = {
      {d->GetDesignatorBox(), {4, 20}, nullptr}, {d->GetFrameField(), {4, 70}, nullptr},
      {d->GetSendButton(), {5, 100}, "Send"},    {d->GetAddButton(), {65, 100}, "Add"},
      {d->GetModifyButton(), {125, 100}, "Modify"}, {d->GetDeleteButton(), {185, 100}, "Delete"},
      {d->GetCloseButton(), {65, 130}, "Close"},
  };
  for (const Place& p : places) {
    EXPECT_EQ(p.win->GetPosition(), p.at) << p.win->GetName();
    if (p.label) {
      EXPECT_EQ(p.win->GetLabel(), p.label);
    }
  }
  // Counted because the loop alone would also pass with no labels at all.
  int labels = 0;
  for (wxWindow* child : d->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) {
      ++labels;
      const bool first = text->GetLabel() == "Designator";
      EXPECT_TRUE(first || text->GetLabel() == "Frame (in hex. without CRC)") << text->GetLabel();
      EXPECT_EQ(text->GetPosition(), first ? wxPoint(4, 4) : wxPoint(4, 54));
    }
  }
  EXPECT_EQ(labels, 2);
  EXPECT_EQ(o.ui.Count("Inform"), 0);
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(d, "custom_packets_dialog").empty());
}

TEST_F(DManageFrameTest, WithoutAFileItOpensEmptyAndTheFirstAddCreatesIt) {
  DManageFrame* d = Open(nullptr);
  EXPECT_EQ(d->GetDesignatorBox()->GetCount(), 0u);
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "");
  EXPECT_EQ(o.ui.Count("Inform"), 0) << "a missing file is no error";
  Type("Ping");
  Frame("6301FF");
  // With no entry loaded, Add still writes the whole list, which creates the file with its single
  // line.
  Click(d->GetAddButton());
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\n");
  EXPECT_EQ(CloseLabel(), "Close");
}

TEST_F(DManageFrameTest, IdsAreTakenAfreshForEveryDialog) {
  DManageFrame* first = Open(kThree);
  // A second dialog on the same file, alive together with the first, so that a shared id would
  // show up.
  DManageFrame second(nullptr, wxID_ANY, wxS("Custom Packets"), &o.s, path_);
  std::vector<int> ids;
  for (DManageFrame* d : {first, &second})
    for (wxWindow* w : {static_cast<wxWindow*>(d->GetDesignatorBox()), static_cast<wxWindow*>(d->GetFrameField()),
                        static_cast<wxWindow*>(d->GetSendButton()), static_cast<wxWindow*>(d->GetAddButton()),
                        static_cast<wxWindow*>(d->GetModifyButton()), static_cast<wxWindow*>(d->GetDeleteButton())})
      ids.push_back(w->GetId());
  std::vector<int> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts equal ids side by side, so finding no equal neighbours among the 12 proves them
  // all different.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id is shared";
  // Each dialog's buttons run its own handlers.
  second.GetDesignatorBox()->SetValue("Second's");
  Click(second.GetAddButton());
  // Both dialogs read the same three entries, but each keeps its own list: the second has four
  // after its Add and the first still three.
  EXPECT_EQ(second.GetEntries().size(), 4u);
  EXPECT_EQ(first->GetEntries().size(), 3u);
}

TEST_F(DManageFrameTest, APickShowsItsFrameATypedNameChangesNothingButTheCloseLabel) {
  DManageFrame* d = Open(kThree);
  Pick(1);
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Hello");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "AT");
  EXPECT_EQ(d->GetSelectedIndex(), 1);
  EXPECT_EQ(CloseLabel(), "Close");

  // Typing does not move the selection. Index 1 stays the entry that Modify and Delete would act
  // on, although the box shows another name.
  Type("Hello again");
  EXPECT_EQ(CloseLabel(), "Cancel");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "AT");
  EXPECT_EQ(d->GetSelectedIndex(), 1);
  // Typed as the user types: a click into the box, then a key.
  Pick(2);
  EXPECT_EQ(CloseLabel(), "Close");
  // The real click gives the box the focus; without it the key would not reach the text.
  guitest::ClickOn(d->GetDesignatorBox());
  guitest::PressKey('x');
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Orderx");
  EXPECT_EQ(CloseLabel(), "Cancel");
  EXPECT_EQ(d->GetSelectedIndex(), 2);
  EXPECT_EQ(d->GetFrameField()->GetValue(), "62001B");
  // Picking again after typing.
  Pick(0);
  EXPECT_EQ(d->GetFrameField()->GetValue(), "6301FF");
  EXPECT_EQ(d->GetSelectedIndex(), 0);
  EXPECT_EQ(CloseLabel(), "Close");
}

TEST_F(DManageFrameTest, AddAppendsAndKeepsTheSelectedEntryForDelete) {
  DManageFrame* d = Open(kThree);
  Pick(0);
  Type("Third");
  Frame("63 01 02");
  Click(d->GetAddButton());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ping", "Hello", "Order", "Third"}));
  EXPECT_EQ(Items(), Names());
  // The new entry has index 3, but the selection stays on "Ping" at index 0.
  EXPECT_EQ(d->GetSelectedIndex(), 0);
  EXPECT_EQ(CloseLabel(), "Close");
  // The line without a separator is gone from the rewritten file.
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\nHello <=> AT\r\nOrder <=> 62001B\r\nThird <=> 63 01 02\r\n");
  // Delete acts on the entry picked last, which Add left alone.
  Click(d->GetDeleteButton());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Hello", "Order", "Third"}));
  // After index 0 is removed the next entry moves into its place and is shown with its frame.
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Hello");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "AT");
  EXPECT_EQ(File(), "Hello <=> AT\r\nOrder <=> 62001B\r\nThird <=> 63 01 02\r\n");

  // The same name again is refused; another case is another name.
  Type("Hello");
  Click(d->GetAddButton());
  ASSERT_NE(LastMessage(), nullptr);
  EXPECT_EQ(LastMessage()->text, kTwice);
  EXPECT_EQ(LastMessage()->title, "Error");
  EXPECT_EQ(Names().size(), 3u);
  Type("HELLO");
  Click(d->GetAddButton());
  EXPECT_EQ(Names().back(), "HELLO");
  // Only the repeated "Hello" caused a message; names are compared with regard to case, so "HELLO"
  // passed.
  EXPECT_EQ(o.ui.Count("Inform"), 1);
}

TEST_F(DManageFrameTest, WhatTheFileCouldNotGiveBackIsRefusedAtAddAndModify) {
  struct Case {
    const char* name;
    wxString designator, frame;
    const char* says;  // part of the message
  };
  // A separator inside the name would make the line split in the wrong place, and a line break
  // would cut one entry into two lines. The euro sign has no Latin-1 code, and the file holds one
  // byte per character.
  const Case cases[] = {
      {"Separator", wxS("a <=> b"), wxS("6301"), "<=>"},
      {"LineFeed", wxS("a\nb"), wxS("6301"), "line break"},
      {"CarriageReturn", wxS("a\rb"), wxS("6301"), "line break"},
      {"NameNotLatin1", wxString::FromUTF8("Price \xE2\x82\xAC"), wxS("6301"), "Latin-1"},
      {"FrameLineBreak", wxS("ok"), wxS("63\r\n01"), "line break"},
      {"FrameNotLatin1", wxS("ok"), wxString::FromUTF8("AT \xE2\x82\xAC"), "Latin-1"},
  };
  DManageFrame* d = Open(kThree);
  // Still contains the line that is no entry, so even a rewrite with unchanged entries would show
  // as a difference.
  const std::string before = File();
  for (const Case& c : cases) {
    for (wxButton* button : {d->GetAddButton(), d->GetModifyButton()}) {
      SCOPED_TRACE(std::string(c.name) + " " + button->GetLabel().ToStdString());
      const int messages = o.ui.Count("Inform");
      Type(c.designator);
      // ChangeValue sends no text event, so the refusal has to come from the click on the button.
      dlg_->GetFrameField()->ChangeValue(c.frame);
      Click(button);
      // Exactly one message per click: six cases on two buttons make twelve refusals.
      ASSERT_EQ(o.ui.Count("Inform"), messages + 1);
      EXPECT_NE(LastMessage()->text.Find(c.says), wxNOT_FOUND) << LastMessage()->text;
      EXPECT_EQ(LastMessage()->title, "Error");
      EXPECT_EQ(Names(), (std::vector<std::string>{"Ping", "Hello", "Order"}));
      EXPECT_EQ(Items(), Names());
      EXPECT_EQ(File(), before);
    }
  }
  // Latin-1 beyond ASCII is stored as it stands.
  Type(wxString("Caf\xE9", wxConvISO8859_1));
  Frame(wxString("AT+N=\xB5", wxConvISO8859_1));
  Click(d->GetAddButton());
  // The accented letter and the micro sign are one byte each in the file (E9 and B5), not the two
  // bytes UTF-8 would take.
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\nHello <=> AT\r\nOrder <=> 62001B\r\nCaf\xE9 <=> AT+N=\xB5\r\n");
}

TEST_F(DManageFrameTest, ModifyReplacesThePickedEntryAndRefusesAnotherEntrysName) {
  DManageFrame* d = Open(kThree);
  Pick(1);
  Frame("ATZ");
  Click(d->GetModifyButton());  // its own name unchanged
  // The check for a name used twice leaves out the picked entry itself; otherwise changing only a
  // frame would be refused.
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\nHello <=> ATZ\r\nOrder <=> 62001B\r\n");
  Type("Reset");
  Click(d->GetModifyButton());
  // The entry is renamed in place and keeps its position at index 1.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ping", "Reset", "Order"}));
  EXPECT_EQ(Items(), Names());
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Reset");
  EXPECT_EQ(CloseLabel(), "Close");
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\nReset <=> ATZ\r\nOrder <=> 62001B\r\n");

  Type("Order");
  Click(d->GetModifyButton());
  ASSERT_NE(LastMessage(), nullptr);
  // "Order" belongs to index 2 while index 1 is picked, so the change is refused, and the added
  // line names the entry to edit instead.
  EXPECT_EQ(LastMessage()->text, kTwice + "\nEdit the frame 'Order' that already exist.");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ping", "Reset", "Order"}));
}

TEST_F(DManageFrameTest, DeleteShowsTheNeighbourAndAnEmptyListEmptiesTheFields) {
  DManageFrame* d = Open(kThree);
  Pick(2);
  Click(d->GetDeleteButton());  // the last of three: the second shows
  // There is no entry after the last one, so the selection falls back from 2 to 1 instead of
  // staying at its index.
  EXPECT_EQ(d->GetSelectedIndex(), 1);
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "Hello");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "AT");
  Click(d->GetDeleteButton());
  Click(d->GetDeleteButton());
  EXPECT_TRUE(d->GetEntries().empty());
  EXPECT_EQ(d->GetDesignatorBox()->GetCount(), 0u);
  EXPECT_EQ(d->GetDesignatorBox()->GetValue(), "");
  EXPECT_EQ(d->GetFrameField()->GetValue(), "");
  EXPECT_EQ(File(), "");
  Click(d->GetDeleteButton());  // nothing left: nothing removed
  EXPECT_EQ(File(), "");
  // Modify without any entry makes the typed one the first.
  Type("Only");
  Frame("6301");
  // With no entry picked there is nothing to replace, so Modify appends as Add would.
  Click(d->GetModifyButton());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Only"}));
  EXPECT_EQ(File(), "Only <=> 6301\r\n");
  EXPECT_EQ(o.ui.Count("Inform"), 0);
}

TEST_F(DManageFrameTest, AFailedRewriteKeepsThePreviousFileAndSaysWhy) {
  DManageFrame* d = Open(kThree);
  const std::string before = File();
  Type("A long designator that does not fit");
  Frame(wxString('6', 100));
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  // A limit of 16 bytes makes the rewrite fail, since the line for "Ping" alone takes 17 with its
  // line end. Only the soft limit is lowered, because a process without privileges may raise that
  // one again.
  small.rlim_cur = 16;
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
  // the write to fail with an error the dialog can report, so this must come before the limit is
  // lowered.
  auto* sig = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Click(d->GetAddButton());
  // Restored right after the click, because the limit holds for every file the test process
  // writes, and before the signal gets its old handling back.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, sig);

  ASSERT_NE(LastMessage(), nullptr);
  EXPECT_TRUE(LastMessage()->text.StartsWith("Impossible to save frame\nCheck if tramas.sav file is present\n"));
  EXPECT_NE(LastMessage()->text.Find(wxString::FromUTF8(path_)), wxNOT_FOUND) << "the reason names the file";
  EXPECT_EQ(LastMessage()->title, "Error");
  // The old contents survive byte for byte, so the failed attempt did not cut the existing file
  // short.
  EXPECT_EQ(File(), before);
  // The list keeps the change for the next rewrite; the label is not taken as saved.
  EXPECT_EQ(Names().size(), 4u);
  EXPECT_EQ(CloseLabel(), "Cancel");
  Pick(0);
  // Modify changes nothing here but writes the complete list, and so the entry left over from the
  // failed Add reaches the file.
  Click(d->GetModifyButton());
  EXPECT_EQ(File(), "Ping <=> 6301FF\r\nHello <=> AT\r\nOrder <=> 62001B\r\nA long designator that does not fit <=> " +
                        std::string(100, '6') + "\r\n");
}

// ---- Send ----

class DManageFrameSend : public DManageFrameTest {
 protected:
  // A failed ASSERT here keeps the test body from running, so the Send tests can count on an open
  // session.
  void SetUp() override { ASSERT_TRUE(o.Open(CON_TCPIP)); }
  // Waits at most 3 seconds (300 times 10 ms) for the device to receive n frames. It returns the
  // real count even on a timeout, so callers compare for equality and catch a missing frame as
  // well as one too many.
  size_t FramesAtLeast(size_t n) const {
    for (int i = 0; i < 300 && o.dev.device.Received().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return o.dev.device.Received().size();
  }
  // The same wait for text lines; after a timeout the caller gets the lines that did arrive.
  std::vector<std::string> LinesAtLeast(size_t n) {
    for (int i = 0; i < 300 && lines_.Lines().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lines_.Lines();
  }
  // Attached to the simulated device of the base class, which is built before this member and
  // destroyed after it.
  sim::SimTextLines lines_{o.dev.device};
};

TEST_F(DManageFrameSend, TheFrameFieldGoesToTheDeviceAsAFrameOrATextLine) {
  DManageFrame* d = Open(kThree);
  struct Case {
    const char* text;
    int flags;  // -1: a text line
    const char* seen;
  };
  // The first two digits become the flags and the rest the payload, read in pairs by position with
  // a blank counting as 0. "63 01 02" leaves " 01 02", whose pairs " 0", "1 " and "02" give 00 10
  // 02. A single digit at the end is dropped, so "6301A" carries only 01. "A201FF" goes out as
  // text although it is all hex digits.
  const Case cases[] = {
      {"6301FF", 0x63, "01 FF"}, {"63 01 02", 0x63, "00 10 02"}, {"6301A", 0x63, "01"},
      {"A201FF", -1, "A201FF"}, {"AT", -1, "AT"},               {"62001B", 0x62, "00 1B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Taken before the click, so that each case waits for exactly one more than was there.
    const size_t frames = o.dev.device.Received().size();
    const size_t lines = lines_.Lines().size();
    Frame(c.text);
    Click(d->GetSendButton());
    if (c.flags < 0) {
      const std::vector<std::string> seen = LinesAtLeast(lines + 1);
      ASSERT_EQ(seen.size(), lines + 1);
      EXPECT_EQ(seen.back(), c.seen);
      // A text line must not reach the device as a frame too.
      EXPECT_EQ(o.dev.device.Received().size(), frames);
    } else {
      ASSERT_EQ(FramesAtLeast(frames + 1), frames + 1);
      EXPECT_EQ(o.dev.device.Received().back().head.flags, c.flags);
      EXPECT_EQ(DeviceLink::Hex(o.dev.device.Received().back().payload), c.seen);
    }
  }
  EXPECT_EQ(o.ui.Count("Inform"), 0) << "a send that went out says nothing";
  // The field is sent, not the stored entry: the file is untouched.
  EXPECT_EQ(File(), kThree);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Four of the six cases are frames. The pause gives a repeated frame time to arrive, which would
  // raise the count above 4.
  EXPECT_EQ(o.dev.device.Received().size(), 4u) << "the frame without acknowledgement went out once";
}

TEST_F(DManageFrameSend, WhatCannotBeSentIsRefusedWithItsReasonAndNothingGoesOut) {
  DManageFrame* d = Open(kThree);
  struct Case {
    wxString text;
    const char* says;
  };
  // The long case is 2 digits plus 255 zeros, 257 in all and one over the limit. The euro sign is
  // refused both after hex digits and in a text line.
  const Case cases[] = {
      {wxS(""), "at least 2 hex digits"},
      {wxS("6"), "at least 2 hex digits"},
      {wxS("63") + wxString('0', 255), "at most 256 hex digits (128 bytes); this one has 257"},
      {wxString::FromUTF8("63\xE2\x82\xAC"), "not Latin-1"},
      {wxString::FromUTF8("AT\xE2\x82\xAC"), "not Latin-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.ToUTF8().data());
    const int messages = o.ui.Count("Inform");
    Frame(c.text);
    Click(d->GetSendButton());
    ASSERT_EQ(o.ui.Count("Inform"), messages + 1);
    EXPECT_TRUE(LastMessage()->text.StartsWith("Nothing sent")) << LastMessage()->text;
    EXPECT_NE(LastMessage()->text.Find(c.says), wxNOT_FOUND) << LastMessage()->text;
  }
  // A full frame (256 digits) does go out.
  Frame(wxS("63") + wxString('0', 254));
  Click(d->GetSendButton());
  // A count of exactly 1 also shows that none of the refused cases had sent a frame.
  ASSERT_EQ(FramesAtLeast(1), 1u) << LastMessage()->text;
  // 256 digits are 128 bytes: one for the flags and 127 of payload.
  EXPECT_EQ(o.dev.device.Received().back().payload.size(), 127u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lines_.Raw(), "");
}

TEST_F(DManageFrameSend, ARefusedOrFailedSendShowsTheControllersReasonAndABusySessionSendsNothing) {
  DManageFrame* d = Open(kThree);
  // The device refuses every try.
  o.dev.device.NakNext(3);
  Frame("6301FF");
  Click(d->GetSendButton());
  ASSERT_NE(LastMessage(), nullptr);
  EXPECT_EQ(LastMessage()->title, "MSG_DLG_TIT_ERROR");
  // The dialog passes on the session's own last error instead of wording one itself.
  EXPECT_EQ(LastMessage()->text, wxString::FromUTF8(o.s.GetLastError()));
  EXPECT_FALSE(LastMessage()->text.empty());
  // Counted after the refused tries, so that whatever they added is left out of the comparison at
  // the end.
  const size_t frames = o.dev.device.Received().size();

  // Offline: the reason, for frames and text lines alike.
  o.s.online = false;
  for (const char* text : {"6301FF", "AT"}) {
    Frame(text);
    Click(d->GetSendButton());
    EXPECT_EQ(LastMessage()->text, "MSG_ERROR_CON_NOT");
  }
  // Each block undoes its own condition, so that the next refusal can have only one cause.
  o.s.online = true;

  // At the installer's level neither goes out.
  o.s.privLevel = 1;
  for (const char* text : {"6301FF", "AT"}) {
    Frame(text);
    Click(d->GetSendButton());
    EXPECT_EQ(LastMessage()->text, "MSG_ERROR_LEVEL_OPERATION");
  }
  o.s.privLevel = 4;

  // While another exchange runs nothing is sent.
  {
    // Marks the session as busy for as long as this object lives; the inner braces end it before
    // the final checks.
    Cpelmora::ExchangeMark running(o.s);
    Frame("AT");
    Click(d->GetSendButton());
    EXPECT_EQ(LastMessage()->text, "MSG_ERROR_AUT_PROCES");
  }
  // Gives a frame or line sent in spite of the refusals time to arrive before the counts are
  // compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(o.dev.device.Received().size(), frames);
  EXPECT_EQ(lines_.Raw(), "");
}

}  // namespace
