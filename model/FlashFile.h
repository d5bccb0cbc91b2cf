// Flash image slots: the images (firmware, a radio module's firmware, sounds...) that a model can
// write into the device's flash memory, grouped into flash file groups. A slot remembers the file
// chosen for it and loads that file's bytes on demand, at most the slot's room.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

class CGroup;
class CLanguage;

class CFlashFile {
 public:
  static constexpr int kUnit = 4096;  // the slot's size counts in 4096-byte units
  static constexpr int kSpare = 256;  // zero bytes kept after the loaded data

  CFlashFile() = default;

  void SetId(const std::string& id) { id_ = id; }
  const std::string& GetId() const { return id_; }
  void SetFileExt(const std::string& ext) { fileExt_ = ext; }
  std::string& GetFileExt() { return fileExt_; }
  const std::string& GetFileExt() const { return fileExt_; }
  void SetDescr(const wxString& descr) { descr_ = descr; }
  wxString& GetDescr() { return descr_; }
  const wxString& GetDescr() const { return descr_; }
  bool SetIndex(int index);    // negative: false, unchanged
  int GetIndex() const { return index_; }
  bool SetSector(int sector);  // negative: false, unchanged
  int GetSector() const { return sector_; }
  // Room in 4096-byte units; negative sizes, and sizes whose byte count does not fit an int, are
  // refused (false, unchanged).
  bool SetLon(int units);
  int GetLon() const { return size_; }
  int GetBytes() const { return size_ * kUnit; }
  bool SetAddress(const std::string& address) {
    address_ = address;
    return true;
  }
  std::string GetAddress() const { return address_; }
  bool SetSelec(bool selected) {
    selected_ = selected;
    return true;
  }
  bool IsSelec() const { return selected_; }

  // A name equal to the current one changes nothing; another name drops the loaded bytes. The
  // file itself is read later, by GetFile or GetBytesFile.
  bool setFileName(const std::string& name);
  std::string& GetFileName() { return fileName_; }
  const std::string& GetFileName() const { return fileName_; }
  // The file name as the user reads it (the file system's encoding); bytes that are not valid in
  // it still show, as Latin-1, instead of an empty text.
  wxString ShownFileName() const;
  // Why the chosen file cannot be written into this slot (missing, not a file, empty, unreadable,
  // larger than the slot), in the user's language; empty when it can, or when no file is chosen.
  wxString FileProblem(const CLanguage* lang) const;

  // Drops the loaded bytes and reads the file once: at most GetBytes() bytes from its start,
  // followed by 256 zero bytes. Returns the slot's buffer (valid until the bytes are dropped
  // again), or an empty text (a pointer to a 0 byte) when nothing could be loaded.
  const unsigned char* GetFile();
  // Bytes loaded, loading first when nothing is loaded; -1 when the file cannot be loaded.
  int GetBytesFile();
  // Length of the file as found by the last load (-1 when nothing was loaded). It can exceed the
  // bytes loaded: the caller must refuse such a file instead of writing a truncated image.
  long long GetFileLength() const { return fileLength_; }
  bool IsTooLarge() const { return fileLength_ > static_cast<long long>(GetBytes()); }

  void Reset();   // drops the bytes, empties the file name, clears selected
  void unBook();  // drops the bytes

 private:
  void Drop();

  std::string id_;
  std::string fileName_;
  std::string fileExt_;
  wxString descr_;
  int index_ = 0;
  int sector_ = 0;
  int size_ = 0;
  int loaded_ = -1;
  long long fileLength_ = -1;
  std::string address_;
  std::vector<unsigned char> data_;
  bool selected_ = false;
};

class CFlashFileGr {
 public:
  CFlashFileGr() = default;
  CFlashFileGr(CGroup* father, const wxString& descr) : descr_(descr), father_(father) {}
  ~CFlashFileGr() { Clear(); }
  CFlashFileGr(const CFlashFileGr&) = delete;
  CFlashFileGr& operator=(const CFlashFileGr&) = delete;

  void SetFather(CGroup* father) { father_ = father; }
  CGroup* GetFather() const { return father_; }
  void SetId(const std::string& id) { id_ = id; }
  const std::string& GetId() const { return id_; }
  void SetDescr(const wxString& descr) { descr_ = descr; }
  wxString& GetDescr() { return descr_; }
  const wxString& GetDescr() const { return descr_; }
  void SetUpl(int upl) { upl_ = upl; }
  int GetUpl() const { return upl_; }
  // Hex text only (an empty text counts as hex); otherwise false and unchanged.
  bool SetAddress(const std::string& address);
  const std::string& GetAddress() const { return address_; }

  // Appends the slot, which the group then owns, and returns its index; a null slot is not
  // appended (the result is then count - 1).
  int Addfilef(CFlashFile* slot);
  int GetNumFiles() const { return static_cast<int>(files_.size()); }
  CFlashFile* GetFile(int i) const;  // null outside 0..count-1
  CFlashFile* GetFileById(const wxString& id) const;  // exact comparison
  // Sum of GetBytesFile over the selected slots (loading files as needed).
  int GetBytesFiles();
  bool Reset();
  void Clear();

 private:
  wxString descr_;
  std::string id_;
  std::string address_;
  CGroup* father_ = nullptr;
  int upl_ = 0;
  std::vector<std::unique_ptr<CFlashFile>> files_;
};
