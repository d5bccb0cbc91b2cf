// The main window's rules as plain data: command enabling, title texts, recent-file labels.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/MainIds.h"
#include "app/MainRules.h"

namespace {

// The enabled tools and menu items of a state, from the table.
std::set<int> Enabled(bool open, bool online, int level, bool tools) {
  std::set<int> on;
  // Counts the rows for each id. The first row makes the count 1; a second would make it 2 and
  // fail.
  std::map<int, int> seen;
  for (const EnableRow& r : EnablingTable(open, online, level)) {
    // Tools and menu items share one table, so the other kind is skipped before counting.
    if (r.tool != tools) continue;
    EXPECT_EQ(++seen[r.id], 1) << "id " << r.id << " set twice: the later setting would win";
    // Rows that disable a command are counted above but not returned.
    if (r.enabled) on.insert(r.id);
  }
  return on;
}

// The sets are complete, so a command enabled by mistake fails just as a missing one does. Only
// the online state differs between the levels: level 2 adds idMenuTxFlash and idMenuMngPacket.
TEST(EnablingTable, StatesAtLevelsOneAndTwo) {
  // Written from the three window states by hand: what a user may do in each.
  struct Case {
    const char* name;
    bool open, online;
    int level;
    std::set<int> tools, menus;
  } cases[] = {
      {"no installation, offline, level 1", false, false, 1, {idToolNew, idToolOpen, idToolConfig}, {}},
      {"no installation, offline, level 2", false, false, 2, {idToolNew, idToolOpen, idToolConfig}, {}},
      {"open, offline, level 1", true, false, 1,
       {idToolSave, idToolSaveAs, idToolClose, idToolConfig, idToolConnectar, idToolReset},
       {idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuConnect}},
      {"open, offline, level 2", true, false, 2,
       {idToolSave, idToolSaveAs, idToolClose, idToolConfig, idToolConnectar, idToolReset},
       {idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuConnect}},
      {"open, online, level 1", true, true, 1,
       {idToolSave, idToolSaveAs, idToolClose, idToolDisconnect, idToolRebre, idToolEnviar, idToolAplicar,
        idToolVerificar, idToolReset, idToolFlash, idToolEepReset},
       {idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuRxFlash}},
      {"open, online, level 2", true, true, 2,
       {idToolSave, idToolSaveAs, idToolClose, idToolDisconnect, idToolRebre, idToolEnviar, idToolAplicar,
        idToolVerificar, idToolReset, idToolFlash, idToolEepReset},
       {idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuRxFlash, idMenuTxFlash, idMenuMngPacket}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Enabled(c.open, c.online, c.level, true), c.tools);
    EXPECT_EQ(Enabled(c.open, c.online, c.level, false), c.menus);
  }
}

// These commands stay enabled because the table has no row for them. Even a row that enables one
// would fail here, since whoever applies the table would then be setting it.
TEST(EnablingTable, NeverTouchesTheAlwaysEnabledCommands) {
  for (bool open : {false, true})
    for (bool online : {false, true})
      for (const EnableRow& r : EnablingTable(open, online, 5)) {
        for (int id : {idToolLog, idToolQuit, idMenuLogin, idMenuNew, idMenuOpen, idMenuQuit, idMenuLog, idMenuAbout})
          EXPECT_NE(r.id, id);
      }
}

// The type picks the link label only while online: type 2 gives "TCP/IP : " online but plain
// "Disconnected" offline. Type 3 has no colon, and type -1 drops the separator before the label as
// well.
TEST(WindowTitle, ComposesFileNameLinkAndProgram) {
  struct Case {
    const char* file;
    const char* name;
    bool online;
    int type;
    const char* expected;
  } cases[] = {
      {"site", "Plant 2", true, 1, "site - Plant 2 - RS485 : ConnectedPelmora"},
      {"site", "Plant 2", true, 0, "site - Plant 2 - USB : ConnectedPelmora"},
      {"a", "b", true, 2, "a - b - TCP/IP : ConnectedPelmora"},
      {"a", "b", true, 3, "a - b - CLOUD ConnectedPelmora"},
      {"a", "b", false, 2, "a - b - DisconnectedPelmora"},
      // Offline with nothing open: blank, dash, two blanks, dash, blank.
      {"", "", false, 0, " -  - DisconnectedPelmora"},
      // A refused link type has no label of its own.
      {"a", "b", true, -1, "a - bConnectedPelmora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The words for the link state are passed in, so the result does not depend on a language
    // file.
    EXPECT_EQ(ComposeTitle(wxString::FromUTF8(c.file), wxString::FromUTF8(c.name), c.online, c.type, "Connected",
                           "Disconnected"),
              wxString::FromUTF8(c.expected));
  }
}

// The index counts from 0 and the label from 1, so index 3 gives "&4.". The single ampersand makes
// the digit the mnemonic; those in the path are doubled, "a&b" becoming "a&&b", so that a menu
// shows them as they are.
TEST(RecentFiles, LabelsNumberTheEntriesAndShowAmpersandsLiterally) {
  EXPECT_EQ(RecentFileLabel(0, "/home/u/plant.qvi"), "&1. /home/u/plant.qvi");
  EXPECT_EQ(RecentFileLabel(3, "/x/y.qvi"), "&4. /x/y.qvi");
  EXPECT_EQ(RecentFileLabel(1, "/srv/R&D/a&b.qvi"), "&2. /srv/R&&D/a&&b.qvi");
}

// The list is cut at the first empty entry, not filtered: "d" is lost although it has a name.
TEST(RecentFiles, AnEmptyEntryHidesEveryEntryAfterIt) {
  EXPECT_EQ(RecentFilesShown({}), std::vector<wxString>());
  EXPECT_EQ(RecentFilesShown({"a", "b", "", "d"}), (std::vector<wxString>{"a", "b"}));
  EXPECT_EQ(RecentFilesShown({"", "b"}), std::vector<wxString>());
  // At most four entries are shown, so the fifth is dropped even with no empty one before it.
  EXPECT_EQ(RecentFilesShown({"a", "b", "c", "d", "e"}), (std::vector<wxString>{"a", "b", "c", "d"}));
}

}  // namespace
