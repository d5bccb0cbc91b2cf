// The session controller's installation flows: new, open from a file or a cloud record, save,
// close, and the upload of the installation to the cloud.
//
// The plain installation text never touches the disk: it is built and enciphered in memory and
// the enciphered file replaces the old one atomically, and an opened file is deciphered and
// parsed in memory. The upload goes over the verified TLS client on a thread of its own while the
// window waits under a cancellable progress dialog; its request carries the user's password and
// is never logged.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

#include "core/AtomicFile.h"
#include "core/BackgroundWork.h"
#include "core/CertStore.h"
#include "core/Cipher.h"
#include "core/FileName.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "core/Tls.h"
#include "core/UiServices.h"
#include "session/InstallTree.h"
#include "session/Pelmora.h"
#include "model/InstallFormat.h"
#include "model/Latin1.h"
#include "platform/Json.h"

namespace {

constexpr int kUploadAnswerCapacity = 512;
// The longest one upload can take: the connect and the handshake, then the answer's wait.
constexpr int kUploadLongestSeconds = (2 * tls::kConnectTimeoutMs + tls::kTransferAnswerMs) / 1000;
constexpr const char* kUploadTitle = "Cloud";
constexpr const char* kUploadText = "Uploading the installation to the cloud server...";
// An installation file holds some hundreds of kilobytes; one above this bound is refused unread
// instead of holding the program.
constexpr size_t kMaxInstallationFileBytes = size_t{16} << 20;

// An existing file the user may not write, or that is marked read-only for everyone, is not
// replaced (the rename of an atomic save would otherwise go through, even for root).
bool ReadOnlyTarget(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Writing

bool Cpelmora::GenInstalText(std::string& out, wxString* why) {
  return install::WriteInstallationText(*profile.GetDataObj(), *profile.GetControlPanel(), out, lang, why);
}

bool Cpelmora::GenInstalXML(wxString* out) {
  std::string text;
  const bool ok = GenInstalText(text, nullptr);
  if (out) *out = model::FromLatin1(text);
  return ok;
}

bool Cpelmora::GenComponentXML(CModel* model, wxString* out) {
  std::string text;
  if (model) install::WriteComponentText(*model, text);
  if (out) *out = model::FromLatin1(text);
  return true;
}

bool Cpelmora::GenInstalJSON() {
  CModel* model = profile.GetControlPanel();
  uploadError.clear();
  // Whatever may show a message (an import into the certificate store warns) runs here, on the
  // GUI thread, before anything is handed to the request's own thread.
  std::string ca;
  std::string why;
  if (!certstore::LoadCa(certFolder, ca, &why)) {
    uploadError = why;
    return false;
  }
  const wxString host = config.GetSessionServer();
  const int port = config.GetCloudRequestPort();
  if (host.empty() || port <= 0) {
    uploadError = "no cloud server configured";
    return false;
  }
  std::string text = install::CloudSaveRequestText(
      install::BuildCloudSaveRequest(*profile.GetDataObj(), *model, config.GetSysUser(), config.GetSysPass(), devSN));

  // Only the exchange leaves the GUI thread: a silent server would otherwise freeze the window
  // for the connect, the handshake and the answer's wait. The request owns copies of everything
  // it sends (it may outlive a cancel) and wipes its text, which holds the password, once sent.
  // The window runs meanwhile: the mark keeps the installation from being closed or replaced
  // under this wait.
  background::TlsReply reply;
  {
    ExchangeMark busy(*this);
    reply = background::TlsRequest(std::string(host.ToUTF8()), static_cast<uint16_t>(port), std::move(ca),
                                   std::move(text), kUploadAnswerCapacity, kUploadTitle, kUploadText,
                                   kUploadLongestSeconds);
  }
  if (reply.outcome == background::Outcome::Cancelled) {
    uploadError = "cancelled by the user";
    return false;
  }
  if (!reply.answered) {
    uploadError = TlsStatusText(reply.status);
    return false;
  }
  // Only what the server took counts as saved: a failed upload leaves the values pending.
  install::TakeValuesAsInitial(*model);
  return true;
}

bool Cpelmora::SaveProfile(std::string& fileName) {
  // A failed "save as" keeps the installation bound to the file it came from.
  const std::string previous = profile.GetFileName();
  profile.SetFileName(fileName);
  const bool ok = SaveProfile();
  if (!ok) profile.SetFileName(previous);
  return ok;
}

bool Cpelmora::SaveProfile() {
  if (workPanel) workPanel->ApplyValues();
  CData* data = profile.GetDataObj();

  bool uploaded = true;
  if (fromLogin) {
    controlPanel = profile.GetControlPanel();
    wxString sn = devSN;
    if (Ui().PromptText("Serial Number", "Serial Number", sn) && sn.length() == 8) devSN = sn;
    // Cancel keeps the name as it was; an answer, even an empty one, becomes the name.
    wxString name = model::FromLatin1(data->getname());
    if (Ui().PromptText("Name", "Name", name)) data->setname(model::ToLatin1(name));
    // A shown installation-data panel must not put the old name back later.
    if (workPanel) workPanel->UpdateValues();
    uploaded = GenInstalJSON();
    if (profile.GetFileName().empty()) {
      if (!uploaded) {
        lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_CLOUD_UPLOAD") + wxString::FromUTF8(uploadError));
        return false;
      }
      // The server holds the installation now: nothing is left to save.
      profile.ClrChanges();
      return true;
    }
  }

  const std::string& fileName = profile.GetFileName();
  const wxString writeError = GetAppMiss("MSG_ERROR_WRITE_FILE") + FileNameText(fileName);
  std::string plain;
  wxString why;
  bool ok = GenInstalText(plain, &why);
  if (ok && ReadOnlyTarget(fileName)) {
    ok = false;
    why = "the file is read-only";
  }
  std::string ioWhy;
  if (ok) {
    ok = CipherTextToFile(plain, fileName, &ioWhy);
    why = wxString::FromUTF8(ioWhy);
  }
  if (!ok) {
    lastError = model::ToLatin1(why.empty() ? writeError : writeError + " (" + why + ")");
  } else {
    // What the file now holds is what the open installation holds.
    CModel* model = profile.GetControlPanel();
    install::ApplyStringKeySubstitution(*model);
    install::TakeValuesAsInitial(*model);
    profile.ClrChanges();
  }
  // The file's own result is the result; a failed upload beside it is only a warning.
  if (ok && !uploaded)
    Ui().Inform(GetAppMiss("MSG_ERROR_CLOUD_UPLOAD") + wxString::FromUTF8(uploadError),
                GetAppMiss("MSG_DLG_TIT_WARNING"), UiServices::KIND_WARNING);
  return ok;
}

// ------------------------------------------------------------------------------------------------
// Reading

bool Cpelmora::ReadInstalXML(std::string& fileName) {
  // The user is told which of three things went wrong: the file is not there, it cannot be read,
  // or what it holds is no installation (damaged, or enciphered with another site's key).
  const wxString shown = FileNameText(fileName);
  std::string cipher, plain;
  if (!atomicfile::ReadWholeFile(fileName, cipher, nullptr, kMaxInstallationFileBytes)) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR)
      lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_FILE_NOTFOUND") + shown);
    else if (err == EACCES || err == EPERM)
      lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_FILE_DENIED") + shown);
    else if (err == EFBIG)
      lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_READ_FILE") + shown + " (" +
                                  atomicfile::TooLargeText(kMaxInstallationFileBytes) + ")");
    else
      lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_READ_FILE") + shown + " (" + wxSysErrorMsgStr(err) + ")");
    return false;
  }
  const wxString damaged = GetAppMiss("MSG_ERROR_INST_DAMAGED") + shown;
  if (!UnCipherText(cipher, plain, false)) {
    lastError = model::ToLatin1(damaged);
    return false;
  }
  profile.Clear();
  const bool walked = profile.ReadText(plain);
  if (!walked) {
    lastError = model::ToLatin1(damaged);
    return false;
  }
  if (!profile.GettotOk()) {
    lastError = model::ToLatin1(profile.GetLastError());
    profile.Clear();
    return false;
  }
  return true;
}

bool Cpelmora::ReadInstalJSON(const wxString& recordText, const wxString& version) {
  const wxString v = version == "000" ? wxString("230") : version;
  wxJSONReader reader(wxJSONREADER_TOLERANT, 30);
  wxJSONValue record;
  int errors = reader.Parse(recordText, &record);
  if (recordText.empty() && errors == 0) errors = 1;
  if (errors > 0) {
    Ui().Inform(wxString::Format("Errors :%d", errors), "Message");
    return false;
  }
  profile.Clear();
  profile.SetLanguage(lang);
  if (!profile.ParseJSON(record, v)) {
    lastError = model::ToLatin1(GetAppMiss("BAD JSON"));
    return false;
  }
  if (!profile.GettotOk()) {
    lastError = model::ToLatin1(profile.GetLastError());
    profile.Clear();
    return false;
  }
  devSN = install::RecordSerialNumber(record);
  return true;
}

void Cpelmora::CloseAll() {
  if (workPanel) workPanel->Clear();
  if (installTree) installTree->DeleteAllItems();
  treeReg.Clear();
  profile.Clear();
  devSN = "FFFFFFFF";  // without an installation no device is addressed
  lastFlashFile.clear();
  resumeBlock = 0;
}

bool Cpelmora::OpenProfile(std::string& fileName) {
  profile.Clear();
  profile.SetLanguage(lang);
  if (!ReadInstalXML(fileName)) {
    CloseAll();
    return false;
  }
  devSN = wxString::FromAscii(LE2BEHexSN(profile.GetpKeyVal("SN")).c_str());
  zoneCount = sToI(profile.GetpKeyVal("6BC"));
  if (workPanel) workPanel->Clear();
  profile.SetFileName(fileName);
  instalName = model::FromLatin1(profile.GetDataObj()->getname());
  profile.ClrChanges();
  FillTreeView();
  return true;
}

bool Cpelmora::OpenProfileCloud(const wxString& recordText, const wxString& version) {
  const bool ok = ReadInstalJSON(recordText, version);
  if (workPanel) workPanel->Clear();
  if (!ok) {
    CloseAll();
    return false;
  }
  instalName = model::FromLatin1(profile.GetDataObj()->getname());
  profile.ClrChanges();
  zoneCount = sToI(profile.GetpKeyVal("6BC"));
  FillTreeView();
  config.SetConnectionType(3);
  profile.GetDataObj()->setconType(3);
  return true;
}

bool Cpelmora::NewInstal(const wxString& model, const wxString& version, CData* data) {
  profile.Clear();
  devSN = "FFFFFFFF";  // a new installation must never address the previous one's device
  profile.SetLanguage(lang);
  if (!model.empty() && !profile.SetControlPanel("0", model, version)) {
    // The model layer says nothing of its own here: name what could not be loaded.
    wxString why = profile.GetLastError();
    if (why.empty()) why = GetAppMiss("MSG_ERROR_INST_CREATEMODEL") + model + "-" + version;
    lastError = model::ToLatin1(why);
    CloseAll();
    return false;
  }
  CData fresh;
  const CData& given = data ? *data : fresh;
  instalName = model::FromLatin1(given.getname());
  profile.SetDades(given);
  FillTreeView();
  return true;
}

void Cpelmora::CloseProfile() { CloseAll(); }
