// What the main window shows for its two states (an installation is open; the link is online)
// and the session's privilege level, as plain data: which commands are enabled, the title text
// and the recent-file items. The window applies these; tests check them without a window.
#pragma once

#include <wx/string.h>

#include <vector>

struct EnableRow {
  int id;        // MainId
  bool tool;     // a toolbar tool (else a menu item)
  bool enabled;
};

// Every tool and menu item whose state depends on the two flags and the level, in the order in
// which the window sets them. Tools Log and Quit and the menu items Login, New, Open, Quit,
// Logging and About are always enabled and not listed.
std::vector<EnableRow> EnablingTable(bool instalOpen, bool online, int level);

// The window title: file title, " - ", installation name, the link part and "Pelmora".
// `connected` / `disconnected` are the texts of "MSG_DLG_CON_CONNECTED" / "MSG_DLG_CON_DISCONNECTED";
// `linkType` 0 USB, 1 RS485, 2 TCP/IP, 3 cloud (any other type has no label).
wxString ComposeTitle(const wxString& fileTitle, const wxString& instalName, bool online, int linkType,
                      const wxString& connected, const wxString& disconnected);

// The label of recent-file item `index` (0 the most recent): "&1. " and the path, whose own '&'
// characters are doubled so that they are shown and never taken as a mnemonic.
wxString RecentFileLabel(int index, const wxString& path);

// The recent files to list: the entries up to the first empty one, at most four.
std::vector<wxString> RecentFilesShown(const std::vector<wxString>& entries);
