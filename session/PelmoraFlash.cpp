// Flash images into the device: the compare with the device's sector signatures, the block writes
// that skip equal sectors and erased blocks and resume an interrupted transfer, and raw flash
// blocks.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Helpers.h"
#include "core/UiServices.h"
#include "session/DeviceOps.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Device.h"
#include "model/FlashFile.h"
#include "model/Latin1.h"
#include "model/Model.h"

namespace {

const char* const kFirmwareGroup = "Update Firmware";
const char* const kBleFirmwareGroup = "BLE Firmware";
constexpr int kRawFlashLevel = 2;  // above the installer's

// Whether the file's own name ends in "." and the slot's extension, in either case, as the file
// chooser of the slot picks it ("X.BIN" for "bin"); a folder of the path ("/opt/bin/x.hex") does
// not count. A slot without an extension takes any file.
bool HasSlotExtension(const std::string& path, const std::string& ext) {
  if (ext.empty()) return true;
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  if (path.size() - dot - 1 != ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), path.begin() + static_cast<std::ptrdiff_t>(dot) + 1, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

bool Cpelmora::WordWiseSignatures() {
  CModel* m = LookupControlPanel();
  return m && m->GetDevice().GetIntBootVersionFW() > 211;
}

std::string Cpelmora::DeviceKey() {
  std::string sn = engine->GetSN();
  for (char& c : sn) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (sn.size() != 8 || sn == "FFFFFFFF" || sn == "00000000") return std::string();
  return sn;
}

bool Cpelmora::DeviceHoldsSectors(uint32_t base, const unsigned char* image, int sectors, bool wordWise) {
  // The request carries the sector count in one byte.
  if (sectors < 1 || sectors > 255) return false;
  uint16_t want[devops::kMaxSectors];
  devops::ImageSignatures(image, static_cast<size_t>(sectors) * devops::kSectorBytes, wordWise, want, sectors,
                          nullptr);
  engine->GenPacketGetFlashSignatures(iToH(base), sectors);
  if (!engine->SendPacket(1, true)) return false;
  uint16_t have[devops::kMaxSectors];
  int got = 0;
  while (got < sectors && engine->RxPacket(0x60)) {
    unsigned short len = 0;
    const unsigned char* p = engine->GetData(&len);
    const int before = got;
    got = devops::TakeSignatures(p, len, have, got, sectors);
    for (int i = before; i < got; ++i)
      if (have[i] != want[i]) return false;
  }
  return got == sectors;
}

bool Cpelmora::CheckFlashFile(CFlashFileGr* group, CFlashFile* slot, bool showDialog, bool wordWise) {
  ExchangeMark busy(*this);
  flashCheckEndedByUser = false;
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!group || !slot || !LevelAllows(group->GetUpl())) return false;
  RestartHello();
  CModel* m = LookupControlPanel();
  const CDevice device = m ? m->GetDevice() : CDevice();
  const std::string info = device.GetDevInfo() + "\r\n";

  if (group->GetId() != kFirmwareGroup || firmwareMode) {
    flashAddr = slot->GetAddress();
    const unsigned char* data = slot->GetFile();
    const int n = slot->GetBytesFile();
    fileLen = static_cast<uint32_t>(n);
    // The image in hex, a sector's worth per call: one call per digit cost more than the write.
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (int at = 0; at < n; at += devops::kSectorBytes) {
      const int end = std::min(n, at + devops::kSectorBytes);
      hex.clear();
      for (int i = at; i < end; ++i) {
        hex += kHex[data[i] >> 4];
        hex += kHex[data[i] & 0x0F];
      }
      logger.MostraChars(hex);
    }
    return true;
  }

  flashAddr = iToH(static_cast<unsigned int>(device.GetUpdFwAddress()));
  // Ends the check false without a failure: the user's answer, or a box the user has just read.
  auto endedByUser = [this](const char* why) {
    flashCheckEndedByUser = true;
    lastError.clear();
    logger.MostraMsg(why);
    return false;
  };
  if (Ui().Ask(wxString::From8BitData(info.c_str()), "Confirm?", false) != UiServices::ANSWER_YES)
    return endedByUser("Firmware update not confirmed");
  const _TOrselHard& rec = device.GetRecord();
  if ((rec.fwDay == 29 && rec.fwMonth == 10 && rec.fwYear == 20) || (rec.fwDay == 9 && rec.fwMonth == 9 && rec.fwYear == 24)) {
    Ui().Inform("Cannot update 291020 or 090924", "Message");
    return endedByUser("Cannot update 291020 or 090924");
  }
  const unsigned char* data = slot->GetFile();
  const int n = slot->GetBytesFile();
  fileLen = static_cast<uint32_t>(n);
  // Nothing of an earlier check may pass for this one.
  std::fill(std::begin(sectorSig), std::end(sectorSig), 0);
  deviceSigCount = 0;
  flashSigHash.clear();
  flashSigDevice.clear();
  fileSum = 0;
  if (n < 0) return true;  // the write reports the missing image

  devops::ImageSignatures(data, static_cast<size_t>(n), wordWise, sectorSig + devops::kMaxSectors,
                          devops::kMaxSectors, &fileSum);
  flashSigHash = devops::ImageHash(data, static_cast<size_t>(n));
  flashSigDevice = DeviceKey();
  const uint32_t start = devops::HexAddress(flashAddr) + static_cast<uint32_t>(slot->GetSector()) * devops::kSectorBytes;
  const int whole = std::min(n / devops::kSectorBytes, devops::kMaxSectors);
  if (whole > 0) {
    engine->GenPacketGetFlashSignatures(iToH(start), whole);
    if (engine->SendPacket(1, true)) {
      while (deviceSigCount < whole && engine->RxPacket(0x60)) {
        unsigned short len = 0;
        const unsigned char* p = engine->GetData(&len);
        deviceSigCount = devops::TakeSignatures(p, len, sectorSig, deviceSigCount, whole);
      }
    }
  }
  txOn = false;
  if (!showDialog || firmwareMode) return true;
  // Whether the device gave its side of the compare (the dialog shows whatever arrived).
  const bool deviceAnswered = deviceSigCount >= whole;
  if (Ui().CompareFlash(start, sectorSig + devops::kMaxSectors, sectorSig, deviceSigCount)) return true;
  if (!deviceAnswered) {
    // Left a compare the device did not answer (no answer, a cancel, a lost link): that is what
    // the user is told.
    SetEngineError();
    if (lastError.empty()) SetError("MSG_ERROR_TIMEOUT");
    return false;
  }
  // Leaving the compare is the user's answer, not a failure: nothing to report but the fact.
  return endedByUser("Flash compare left without confirming");
}

bool Cpelmora::FlashRowProblem(const TreeItemId& item) {
  if (treeReg.GetTypeCon(item) != NK_FLASH_GROUP) return false;
  const CFlashFileGr* group = treeReg.GetFlashFileGr(item);
  for (int i = 0; group && i < group->GetNumFiles(); ++i) {
    const CFlashFile* slot = group->GetFile(i);
    if (!slot || !slot->IsSelec()) continue;
    const wxString problem = slot->FileProblem(lang);
    if (problem.empty()) continue;
    lastError = model::ToLatin1(problem + "\n" + slot->ShownFileName());
    return true;
  }
  return false;
}

bool Cpelmora::SendGroupValuesFlash(CFlashFileGr* group) {
  ExchangeMark busy(*this);
  flashReport.clear();
  flashReportWarn = false;
  if (!group || !LevelAllows(group->GetUpl())) return false;
  for (int i = 0; i < group->GetNumFiles(); ++i) {
    CFlashFile* slot = group->GetFile(i);
    if (slot && slot->IsSelec() && !SendFlashFile(group, slot)) return false;
  }
  return true;
}

bool Cpelmora::SendFlashBlock(std::string& address, const unsigned char* data, int len, int tries, bool longWait) {
  std::string a = address;
  return engine->GenTxFlashPacket(a, data, len) && engine->SendPacket(tries, longWait);
}

bool Cpelmora::SendFlashFile(CFlashFileGr* group, CFlashFile* slot) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!group || !slot || !LevelAllows(group->GetUpl())) return false;
  LookupControlPanel();
  if (!CheckFlashFile(group, slot, !firmwareMode, WordWiseSignatures())) return false;
  RestartHello();
  const unsigned char* data = slot->GetFile();
  const int loaded = slot->GetBytesFile();
  long long length = loaded;
  // A "wav" image ends in one 0 byte more; the loaded image keeps spare zero bytes behind it.
  if (slot->GetFileExt() == "wav" && loaded > 0) ++length;
  // The file's own size decides (the load is cut to the slot).
  if (loaded <= 0 || slot->IsTooLarge() || length > static_cast<long long>(slot->GetLon()) * CFlashFile::kUnit) {
    Ui().Inform("BAD FILE:No data or too large", GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    txOn = false;
    return true;
  }
  fileLen = static_cast<uint32_t>(length);
  const bool wordWise = WordWiseSignatures();
  // The sum the firmware action carries is always that of the bytes written now, whatever an
  // earlier check computed.
  devops::ImageSignatures(data, static_cast<size_t>(length), wordWise, nullptr, 0, &fileSum);
  const std::string hash = devops::ImageHash(data, static_cast<size_t>(length));
  const std::string& name = slot->GetFileName();
  if (name != lastFlashFile) resumeBlock = 0;
  lastFlashFile = name;
  const std::string& ext = slot->GetFileExt();
  if (!HasSlotExtension(name, ext)) {
    Ui().Inform("BAD FILE:File extension is not ." + wxString::From8BitData(ext.c_str()) + "\n" +
                    wxString::From8BitData(name.c_str()),
                GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    txOn = false;
    return true;
  }
  if (ext == "bin" && privLevel < 5) {
    CModel* m = LookupControlPanel();
    const CDevice device = m ? m->GetDevice() : CDevice();
    if (!device.CheckFirmwareFile(name, lastError)) {
      txOn = false;
      return false;
    }
  }

  if (!KnowWriteTarget()) {
    txOn = false;
    return false;
  }
  const std::string device = DeviceKey();
  const int B = link.GetMaxQLAPInfLen();
  const int perSector = devops::kSectorBytes / B;
  const uint32_t base = devops::HexAddress(flashAddr) + static_cast<uint32_t>(slot->GetSector()) * devops::kSectorBytes;
  const int count = static_cast<int>((length + B - 1) / B);
  if (resumeBlock < 0 || resumeBlock >= count || resumeBlock % perSector != 0) resumeBlock = 0;
  // An interrupted write is taken up only for the same image going to the same place of the
  // same device, and only while the device still holds the sectors written before: a changed
  // file or an erased or other device is written from the start.
  if (resumeBlock > 0 && (hash.empty() || hash != resumeHash || device.empty() || device != resumeDevice ||
                          base != resumeBase))
    resumeBlock = 0;
  if (resumeBlock > 0 && !DeviceHoldsSectors(base, data, resumeBlock / perSector, wordWise)) {
    logger.MostraMsg("The device does not hold the sectors written before: the image is written from the start");
    resumeBlock = 0;
  }
  resumeHash = hash;
  resumeDevice = device;
  resumeBase = base;
  const bool firmware = group->GetId() == kFirmwareGroup;
  // Sectors may be skipped only on the device's own signatures of this very image on this very
  // device, and only whole sectors (the device signs no partial one).
  const bool sigsValid = firmware && !hash.empty() && flashSigHash == hash && flashSigDevice == device;
  const int wholeSectors = std::min(loaded / devops::kSectorBytes, deviceSigCount);
  const bool cloud = link.GetTypeCon() == CON_CLOUD;
  if (!Progres(resumeBlock, SendText())) {
    txOn = false;
    return false;
  }
  for (int b = resumeBlock; b < count; ++b) {
    RestartHello();
    const uint32_t at = base + static_cast<uint32_t>(b) * static_cast<uint32_t>(B);
    flashAddr = iToH(at);
    const int len = static_cast<int>(std::min<long long>(B, length - static_cast<long long>(b) * B));
    const unsigned char* block = data + static_cast<size_t>(b) * static_cast<size_t>(B);
    const bool first = b % perSector == 0;
    const bool blank = len == B && std::all_of(block, block + len, [](unsigned char c) { return c == 0xFF; });
    const int sector = b * B / devops::kSectorBytes;
    int step = 1;
    if (blank && !first) {
      engine->txBytes += B;
    } else if (sigsValid && first && sector < wholeSectors &&
               sectorSig[devops::kMaxSectors + sector] == sectorSig[sector]) {
      engine->txBytes += devops::kSectorBytes;
      step = perSector;
      b += perSector - 1;
    } else {
      std::string address = flashAddr;
      if (!SendFlashBlock(address, block, len, 2, cloud) && !SendFlashBlock(address, block, len, 2, cloud)) {
        SetEngineError();
        TooMuchError(3);
        txOn = false;
        return false;
      }
      if (first) resumeBlock = b;
    }
    if (UserCancel()) return false;
    if (!Progres(step, SendText())) {
      txOn = false;
      return false;
    }
  }
  Ui().PlaySound("tada.wav");
  resumeBlock = 0;
  resumeHash.clear();
  if (firmware) {
    if (!firmwareMode && Ui().Ask(GetAppMiss("MSG_DLG_ASK_FWUPDATE"), GetAppMiss("MSG_DLG_TIT_CONFIRM"), false) !=
                             UiServices::ANSWER_YES) {
      txOn = false;
      return true;
    }
    engine->GenFwActionPacket(fileSum & 0xFFFF, 1);
    if (!engine->SendPacket(3, false)) logger.MostraMsg("Firmware action not acknowledged: " + engine->GetLastError());
    if (!firmwareMode) Ui().Inform(GetAppMiss("MSG_DLG_FIRMWAREACTION"), GetAppMiss("MSG_DLG_TIT_INFO"));
  } else {
    // Every other image is reported to the user at the end of the group's send: the slot, the file
    // and its size, and for the BLE module whether the device took the order to update it.
    wxString line = GetAppMiss("MSG_DLG_FLASH_WRITTEN") + wxString::Format(" %d - ", slot->GetIndex()) +
                    slot->GetDescr() + "\n" + slot->ShownFileName() +
                    wxString::Format(" (%lld ", length) + GetAppMiss("MSG_DLG_FLASH_BYTES") + ")";
    if (group->GetId() == kBleFirmwareGroup) {
      engine->GenFwActionPacket(fileLen & 0xFFFF, 2);
      if (engine->SendPacket(3, false)) {
        line += "\n" + GetAppMiss("MSG_DLG_BLE_UPDATE");
      } else {
        logger.MostraMsg("Firmware action not acknowledged: " + engine->GetLastError());
        line += "\n" + GetAppMiss("MSG_ERROR_FLASH_ACTION") + wxString::From8BitData(engine->GetLastError().c_str());
        flashReportWarn = true;
      }
    }
    if (!flashReport.empty()) flashReport += "\n\n";
    flashReport += line;
  }
  txOn = false;
  return true;
}

bool Cpelmora::TxFlashFile(int length, std::string address, const unsigned char* bytes) {
  ExchangeMark busy(*this);
  if (!online) {
    SetError("MSG_ERROR_CON_NOT");
    return false;
  }
  if (!LevelAllows(kRawFlashLevel)) return false;
  if (length < 1 || !bytes) {
    SetError("MSG_ERROR_MEM_LEN");
    return false;
  }
  if (txOn) Ui().Sleep(2000);
  if (txOn) {
    // The running operation keeps its busy mark.
    SetError("MSG_ERROR_AUT_PROCES");
    return false;
  }
  if (!KnowWriteTarget()) return false;
  RestartHello();
  txOn = true;
  LookupControlPanel();
  flashAddr = address;
  const uint32_t base = devops::HexAddress(address);
  const int B = link.GetMaxQLAPInfLen();
  const int count = (length + B - 1) / B;
  engine->txBytes = 0;
  OwnProgress progress(*this);
  const wxString title = GetAppMiss("MSG_DLG_TIT_SEND");
  OpenOpProgress(title, title + "0", count);
  std::vector<unsigned char> lastBlock;
  bool ok = true;
  for (int b = 0; b < count; ++b) {
    RestartHello();
    std::string a = iToH(base + static_cast<uint32_t>(b) * static_cast<uint32_t>(B));
    // Every block goes out whole; the last one is completed with erased-flash bytes here, never
    // with whatever follows the caller's bytes.
    const unsigned char* block = bytes + static_cast<size_t>(b) * static_cast<size_t>(B);
    const int len = std::min(B, length - b * B);
    if (len < B) {
      lastBlock.assign(static_cast<size_t>(B), 0xFF);
      std::memcpy(lastBlock.data(), block, static_cast<size_t>(len));
      block = lastBlock.data();
    }
    engine->GenTxFlashPacket(a, block, B);
    if (!engine->SendPacket(3, false)) {
      SetEngineError();
      TooMuchError(3);
      ok = false;
      break;
    }
    if (!Progres(1, SendText())) {
      ok = false;
      break;
    }
  }
  progress.Close();
  txOn = false;
  return ok;
}
