/*
 * Loads flash images from disk into slots and adds up the sizes of the selected ones. Choosing
 * another name only drops the old bytes; GetFile does the reading, and GetBytesFile triggers it
 * when nothing is loaded. FileProblem examines the file on disk by itself and does not touch the
 * loaded bytes.
 */
#include "model/FlashFile.h"

#include "core/FileName.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "model/Latin1.h"

#include <wx/log.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace {
const unsigned char kEmpty[1] = {0};
}

bool CFlashFile::SetIndex(int index) {
  if (index < 0) return false;
  index_ = index;
  return true;
}

bool CFlashFile::SetSector(int sector) {
  if (sector < 0) return false;
  sector_ = sector;
  return true;
}

bool CFlashFile::SetLon(int units) {
  // The limit is 524287 units, so that the int product in GetBytes cannot overflow.
  if (units < 0 || units > INT_MAX / kUnit) return false;
  size_ = units;
  return true;
}

void CFlashFile::Drop() {
  // Swapping with an empty vector releases the memory, which clear() would keep reserved.
  std::vector<unsigned char>().swap(data_);
  loaded_ = -1;
  fileLength_ = -1;
}

bool CFlashFile::setFileName(const std::string& name) {
  if (name == fileName_) return true;
  Drop();
  fileName_ = name;
  return true;
}

const unsigned char* CFlashFile::GetFile() {
  Drop();
  if (fileName_.empty()) return kEmpty;
  // Only regular files: opening a pipe or a device node for reading could block for ever.
  struct stat st;
  if (::stat(fileName_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kEmpty;
  FILE* f = std::fopen(fileName_.c_str(), "rb");
  if (f == nullptr) return kEmpty;
  long long length = -1;
  if (fseeko(f, 0, SEEK_END) == 0) length = static_cast<long long>(ftello(f));
  if (length <= 0 || fseeko(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return kEmpty;
  }
  const long long room = static_cast<long long>(size_) * kUnit;
  // A 5000-byte file in a slot of one unit loads 4096 bytes; fileLength_ keeps 5000, so IsTooLarge
  // can tell.
  const size_t n = static_cast<size_t>(length < room ? length : room);
  std::vector<unsigned char> data(n + kSpare, 0);
  // One read of the whole image; fread loops internally until n bytes or end of file.
  const size_t got = n > 0 ? std::fread(data.data(), 1, n, f) : 0;
  std::fclose(f);
  if (n > 0 && got == 0) return kEmpty;  // unreadable (a folder, an I/O error)
  // Whatever a short read left unread stays 0, like the spare bytes.
  data_.swap(data);
  loaded_ = static_cast<int>(got);
  fileLength_ = length;
  return data_.data();
}

wxString CFlashFile::ShownFileName() const {
  return FileNameText(fileName_);
}

// The first problem found is reported. The file is opened as a trial, but its content is not read.
wxString CFlashFile::FileProblem(const CLanguage* lang) const {
  if (fileName_.empty()) return wxString();
  auto text = [lang](const char* key) { return lang ? lang->GetAppMiss(key) : wxString::FromAscii(key); };
  struct stat st;
  if (::stat(fileName_.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return text("MSG_ERROR_FLASH_MISSING");
    return text("MSG_ERROR_FLASH_UNREADABLE") + wxSysErrorMsgStr(errno);
  }
  if (!S_ISREG(st.st_mode)) return text("MSG_ERROR_FLASH_NOTFILE");
  if (st.st_size <= 0) return text("MSG_ERROR_FLASH_EMPTY");
  if (FILE* f = std::fopen(fileName_.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return text("MSG_ERROR_FLASH_UNREADABLE") + wxSysErrorMsgStr(errno);
  }
  const long long size = static_cast<long long>(st.st_size);
  const long long room = GetBytes();
  if (size > room) return text("MSG_ERROR_FLASH_TOOLARGE") + wxString::Format("%lld / %lld", size, room);
  return wxString();
}

int CFlashFile::GetBytesFile() {
  // A failed load leaves -1, so the next call tries the file again.
  if (loaded_ != -1) return loaded_;
  GetFile();
  return loaded_;
}

void CFlashFile::Reset() {
  Drop();
  fileName_.clear();
  selected_ = false;
}

void CFlashFile::unBook() { Drop(); }

bool CFlashFileGr::SetAddress(const std::string& address) {
  if (!isHexString(address)) return false;
  address_ = address;
  return true;
}

int CFlashFileGr::Addfilef(CFlashFile* slot) {
  // A null slot is skipped, so GetFileById and the loops over files_ need no null test.
  if (slot != nullptr) files_.emplace_back(slot);
  return static_cast<int>(files_.size()) - 1;
}

CFlashFile* CFlashFileGr::GetFile(int i) const {
  if (i < 0 || i >= GetNumFiles()) return nullptr;
  return files_[static_cast<size_t>(i)].get();
}

CFlashFile* CFlashFileGr::GetFileById(const wxString& id) const {
  // The match is checked in both directions, so an id that the conversion to Latin-1 alters cannot
  // match a slot by accident.
  const std::string key = model::ToLatin1(id);
  for (const auto& f : files_)
    if (f->GetId() == key && model::FromLatin1(f->GetId()) == id) return f.get();
  return nullptr;
}

int CFlashFileGr::GetBytesFiles() {
  long long sum = 0;
  for (const auto& f : files_) {
    if (!f->IsSelec()) continue;
    const int n = f->GetBytesFile();
    if (n > 0) sum += n;  // a slot whose file cannot be loaded adds nothing (not -1)
  }
  // Summed in 64 bits and capped, because several large slots together can exceed an int.
  return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

bool CFlashFileGr::Reset() {
  // The slots themselves stay in the group; only Clear destroys them.
  for (auto& f : files_) f->Reset();
  return true;
}

// Destroys the slots, so pointers from GetFile or GetFileById dangle afterwards.
void CFlashFileGr::Clear() {
  descr_.clear();
  id_.clear();
  address_.clear();
  father_ = nullptr;
  files_.clear();
  upl_ = 0;
}
