/*
 * Turns the main window's state into plain values: enable rows for commands, a title string and
 * the recent-file texts. The functions keep no state and touch no window, so each result depends
 * on the arguments alone and the call order is free. RecentFilesShown picks the paths to list, and
 * RecentFileLabel numbers a path by its position.
 */
#include "app/MainRules.h"

#include "app/MainIds.h"

std::vector<EnableRow> EnablingTable(bool instalOpen, bool online, int level) {
  std::vector<EnableRow> rows;
  // Both helpers append to the same vector, so the order of the calls below is the order of the
  // rows.
  auto tool = [&rows](int id, bool on) { rows.push_back({id, true, on}); };
  auto menu = [&rows](int id, bool on) { rows.push_back({id, false, on}); };

  // The installation part; the online part below overrides Config and Verify.
  tool(idToolNew, !instalOpen);
  tool(idToolOpen, !instalOpen);
  tool(idToolSave, instalOpen);
  tool(idToolSaveAs, instalOpen);
  tool(idToolClose, instalOpen);
  tool(idToolReset, instalOpen);
  menu(idMenuSave, instalOpen);
  menu(idMenuSaveAs, instalOpen);
  menu(idMenuClose, instalOpen);
  menu(idMenuConConfig, instalOpen);

  // The link part.
  tool(idToolRebre, online);
  tool(idToolEnviar, online);
  tool(idToolAplicar, online);
  tool(idToolDisconnect, online);
  tool(idToolVerificar, online);
  tool(idToolFlash, online);
  tool(idToolEepReset, online);
  // Connecting needs an open installation and no link: open and offline gives true, while online
  // gives false whatever is open.
  tool(idToolConnectar, !online && instalOpen);
  tool(idToolConfig, !online);
  menu(idMenuConnect, !online && instalOpen);
  menu(idMenuRxFlash, online);
  // Writing flash and custom packets need more than the installer's level; a level that drops
  // while online (a new login) takes them away again.
  menu(idMenuTxFlash, online && level > 1);
  menu(idMenuMngPacket, online && level > 1);
  return rows;
}

wxString ComposeTitle(const wxString& fileTitle, const wxString& instalName, bool online, int linkType,
                      const wxString& connected, const wxString& disconnected) {
  wxString title = fileTitle + " - " + instalName;
  if (online) {
    switch (linkType) {
      case 0:
        title += " - USB : ";
        break;
      case 1:
        title += " - RS485 : ";
        break;
      case 2:
        title += " - TCP/IP : ";
        break;
      case 3:
        title += " - CLOUD ";
        break;
      default:
        break;
    }
    title += connected;
  } else {
    title += " - " + disconnected;
  }
  return title + "Pelmora";
}

wxString RecentFileLabel(int index, const wxString& path) {
  wxString escaped = path;
  // The doubling comes before the prefix is added, or the prefix's own mnemonic mark would be
  // doubled too. Index 0 with "a&b.xml" gives "&1. a&&b.xml".
  escaped.Replace("&", "&&");
  return wxString::Format("&%d. ", index + 1) + escaped;
}

std::vector<wxString> RecentFilesShown(const std::vector<wxString>& entries) {
  std::vector<wxString> shown;
  for (const wxString& e : entries) {
    // An empty entry ends the list instead of being skipped: "a", "", "b" shows only "a".
    // Positions in the result therefore equal positions in `entries`.
    if (e.empty() || static_cast<int>(shown.size()) == 4) break;
    shown.push_back(e);
  }
  return shown;
}
