// Command ids of the main window, in the order in which the program takes them.
#pragma once

#include <wx/defs.h>

enum MainId {
  // Starting 100 above wxID_HIGHEST keeps these ids clear of the toolkit's own; each later name
  // takes the next value, so an insertion shifts those after it.
  idMenuLogin = wxID_HIGHEST + 100,
  idMenuQuit,
  idMenuAbout,
  idMenuNew,
  idMenuOpen,
  idMenuSave,
  idMenuSaveAs,
  idMenuClose,
  idMenuConConfig,
  idMenuConnect,
  idMenuRxFlash,
  idMenuTxFlash,
  idMenuMngPacket,
  idMenuLog,
  idMenuChangeModelName,
  idTree,
  idTimerHello,
  idToolRebre,
  idToolEnviar,
  idToolEnviarCh,
  idToolAplicar,
  idToolConnectar,
  idToolDisconnect,
  idToolNew,
  idToolOpen,
  idToolSave,
  idToolSaveAs,
  idToolConfig,
  idToolClose,
  idToolQuit,
  idToolVerificar,
  idToolLog,
  idToolReset,
  idToolEepReset,
  idToolFlash,
  idMenuUltims1,
  idMenuUltims2,
  idMenuUltims3,
  idMenuUltims4,
};

inline constexpr int kRecentFiles = 4;
// Maps a zero-based recent-file index to its command id: index 2 gives idMenuUltims3. Raising
// kRecentFiles alone would leave zero ids at the end.
inline constexpr int idMenuUltims[kRecentFiles] = {idMenuUltims1, idMenuUltims2, idMenuUltims3, idMenuUltims4};
