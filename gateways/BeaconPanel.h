// The BLE beacon list: the Bluetooth Low Energy tags that the connected device hears, read on
// demand with the download button. The session controller asks the device for its beacon status
// (RequestBleDevSt) under a progress dialog of the panel's, and stores the answers as consecutive
// 16-byte records in the panel's buffer; the panel lists every whole record.
//
// Record layout (BeaconRecord), multi-byte fields little-endian: MAC (6 bytes, shown in order as
// 12 upper-case hex digits), time to live (u16), 2 reserved bytes, acceleration (s16), a reserved
// byte, RSSI (s8), status (u8), a reserved byte.
//
// A read that brings records replaces the list, columns and all ("indx" numbers the records; the
// last record stands at the top). A read that brings none (offline, no answer, cancelled before
// the first answer) leaves the list as it was, and an error box gives the controller's reason;
// a device that acknowledges and hears no beacon gives no box. The download waits for no running
// exchange: while one runs it is refused.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <vector>

// One BLE device of the device's beacon status answer, as its 16 bytes hold it.
struct BeaconRecord {
  static constexpr int kBytes = 16;
  unsigned char mac[6];
  uint16_t ttl;
  int16_t acc;
  int8_t rssi;
  uint8_t status;

  // The record at `bytes` (kBytes of them), low byte first whatever the host's byte order.
  static BeaconRecord Read(const unsigned char* bytes);
};

class CLanguage;
class Cpelmora;
class wxListCtrl;
class wxSpeedButton;

class BeaconPanel : public wxPanel {
 public:
  static constexpr int kRecordBytes = BeaconRecord::kBytes;
  static constexpr int kBufferBytes = 16384;  // the buffer the device's answers are stored in
  static constexpr int kMaxRecords = kBufferBytes / kRecordBytes;

  explicit BeaconPanel(wxWindow* parent);

  // The controller the download calls and the language table of its texts (neither owned).
  void SetPelmora(Cpelmora* controller, CLanguage* language);

  void OnbtRxLeftClick(wxCommandEvent& event);

  // The column texts of one record (BeaconRecord::kBytes bytes).
  struct Row {
    wxString mac, ttl, status, rssi, acc;
  };
  static Row DecodeRecord(const unsigned char* record);

  // Replaces the rows by the whole records of the first `bytes` bytes of `records` (at most
  // kMaxRecords of them); nothing changes when there is no whole record.
  void ShowRecords(const unsigned char* records, int bytes);

  // ---- parts (tests, screenshots) ----
  wxListCtrl* GetList() const { return list_; }
  wxSpeedButton* GetDownloadButton() const { return download_; }

 private:
  void BuildContent();
  wxString Text(const char* key) const;

  Cpelmora* pelmora_ = nullptr;
  CLanguage* lang_ = nullptr;
  std::vector<unsigned char> buffer_;
  wxListCtrl* list_ = nullptr;
  wxSpeedButton* download_ = nullptr;
};
