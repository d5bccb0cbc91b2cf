// The device's event log: one decoded event (CEvent), the Contact ID table that names event codes
// (taulaCID) and the event log of a model with the parameters of the device's ring (CEventList).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CLanguage;

enum EventType {
  TAlarm = 1,
  TSupervisory = 2,
  TFailure = 3,
  TOnOff = 4,
  TBypass = 5,
  TTest = 6,
  TOutput = 7,
  TAnalog = 8,
  TGeolocation = 9,
};

// One row of the Contact ID table.
struct TCidRow {
  const char* code;  // three upper-case hex digits ("0" for the sentinel)
  const char* key;   // language key of the description
  int type;          // EventType
};

// The table: 270 rows and a sentinel (code "0") that ends every search and never matches.
extern const TCidRow taulaCID[];
extern const int kNumCidRows;  // rows including the sentinel

class CEvent {
 public:
  static constexpr int kRecordSize = 16;  // TReportEvent

  explicit CEvent(CLanguage* language);

  // Decodes one 16-byte record. False for an empty slot (first byte 0xFF) or a code that is not
  // in the table; the caller then drops the event.
  bool SetReportEvent(const unsigned char* record);

  const std::string& GetHora() const { return time_; }
  const std::string& GetData() const { return date_; }
  const std::string& GetDescr() const { return descr_; }
  const std::string& GetContactID() const { return contactId_; }
  const std::string& GetAbonat() const { return account_; }
  int GetZona() const { return zone_; }
  int GetArea() const { return area_; }
  std::string GetFix() const { return fix_; }
  std::string GetAnalog(int i) const;
  bool GetQualifier() const { return qualifier_; }
  int GetType() const { return type_; }

  // The language text of the event's type for its qualifier (stored and returned).
  const std::string& GetTypeCon();

  bool isTAlarm() const { return type_ == TAlarm; }
  bool isTSupervisory() const { return type_ == TSupervisory; }
  bool isTFailure() const { return type_ == TFailure; }
  bool isTOnOff() const { return type_ == TOnOff; }
  bool isTBypass() const { return type_ == TBypass; }
  bool isTTest() const { return type_ == TTest || type_ == TAnalog; }
  bool isTOutput() const { return type_ == TOutput; }
  bool isTAnalog() const { return type_ == TAnalog; }
  bool isTGeolocation() const { return type_ == TGeolocation; }

  // Index of the table row with this code, or -1.
  static int SearchIndx(const std::string& code);

 private:
  std::string Text(const char* key) const;

  bool qualifier_ = false;
  std::string time_;
  std::string date_;
  std::string descr_;
  std::string contactId_;
  std::string typeText_;
  float analog_[2] = {0, 0};
  std::string analogText_[2];
  float latitude_ = 360;
  float longitude_ = 360;
  std::string fix_;
  int zone_ = 0;
  int type_ = 0;
  std::string account_;
  int area_ = 0;
  CLanguage* language_;
};

class CEventList {
 public:
  // Record sizes the event reading can carry: a record is decoded as 16 bytes, and one request
  // must hold at least one record on every link (32 data bytes on USB).
  static constexpr int kMinRecordBytes = CEvent::kRecordSize;
  static constexpr int kMaxRecordBytes = 32;

  CEventList() = default;
  CEventList(const CEventList&) = delete;
  CEventList& operator=(const CEventList&) = delete;

  void SetDirFlash(const std::string& address) { address_ = address; }
  const std::string& GetDirFlash() const { return address_; }
  bool SetMaxPunter(int capacity);  // negative: false, unchanged
  int GetMaxPunter() const { return capacity_; }
  bool SetBytesEvent(int bytes);    // negative: false, unchanged
  int GetBytesEvent() const { return bytesEvent_; }
  void SetTypeEvents(bool masked) { masked_ = masked; }
  bool GetTypeEvents() const { return masked_; }
  // Next read index, reduced into the ring (0..capacity-1) when the capacity is at least 1.
  void SetPunter(int index);
  int GetPunter() const { return punter_; }
  // Whether the ring parameters can be read safely: record size 16..32, capacity at least 1.
  bool IsRingUsable() const;
  // Forgets the ring (no event log): capacity and record size -1.
  void DropRing();

  int AddEvent(CEvent* event);  // takes ownership
  CEvent* GetEvent(int i) const;
  int GetNumEvents() const { return static_cast<int>(events_.size()); }
  void Clear();  // deletes the events; the ring parameters and the read index stay

 private:
  std::vector<std::unique_ptr<CEvent>> events_;
  std::string address_;
  int punter_ = 0;
  int bytesEvent_ = -1;
  int capacity_ = -1;
  bool masked_ = true;
};
