// The production record of one board, sent to the production server when the board passed its
// checks (or when its labels are printed again), and the server's answer.
//
// The record is one JSON object written unformatted on one line and ended by CR LF. Every member is
// a text but "dades" (the installation data) and "pKeys" (the values read from the board, by key
// description). A record of a Verify run has 13 members; one of a Label run has 11 (no "company",
// no "iccid").
//
// The answer (ProductionReply) is a JSON text whose member "SN" holds the serial number the
// server assigned to the board, big-endian: its first 8 characters, taken only when they are hex
// digits.
#pragma once

#include <wx/string.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/Json.h"

class CData;

class ProductionRecord {
 public:
  enum Kind { VERIFY_RUN, LABEL_RUN };

  // Capacity of the answer buffer: an answer that fills it may have been cut short.
  static constexpr int kAnswerCapacity = 32768;

  explicit ProductionRecord(Kind kind) : kind_(kind) {}

  // ---- what the record is made of ----
  // The serial number as the board holds it (little-endian); the record carries it big-endian.
  wxString boardSerial;
  wxString verificationCode;  // see VerificationCode
  wxString appId;             // the model's "AppID" value, empty without that key
  wxString deviceType;        // the model's description
  wxString version;           // the model's version
  wxString lotCode, voltage, user;
  wxString iccid;             // Verify run only
  // Installation data: name, customer name, rule, external power, battery code, SIM plan, and
  // the customer address (the "company" member of a Verify run).
  void SetData(const CData& data);
  // One value read from the board under its key's description; a later one of the same
  // description replaces the earlier.
  void SetKey(const wxString& description, const wxString& text);

  // The JSON object and the line sent to the server (unformatted UTF-8, then CR LF).
  wxJSONValue ToJson() const;
  std::string ToText() const;

  // CRC-16/XMODEM of hour, minute, second and day of the month, as four upper-case hex digits.
  static wxString VerificationCode(const std::tm& local);
  static wxString VerificationCode();  // of the local time now

 private:
  Kind kind_;
  wxString name_, cusname_, rule_, extPower_, tBatt_, simSolution_, company_;
  std::vector<std::pair<wxString, wxString>> keys_;
};

// The production server's answer to a record: one JSON text of which only the member "SN" is read.
class ProductionReply {
 public:
  static constexpr size_t kSerialLength = 8;
  enum Read { REPLY_SERIAL, REPLY_NO_SERIAL, REPLY_UNREADABLE };
  // Reads the answer's bytes (each byte one Latin-1 character). REPLY_SERIAL with `serial` set to
  // the first 8 characters of its "SN" text (upper-cased) when the text has 8 or more and those 8
  // are hex digits; REPLY_NO_SERIAL when the answer is JSON without such a member (`serial` holds
  // what the member held); REPLY_UNREADABLE otherwise.
  static Read ReadSerial(const std::string& bytes, wxString* serial);
  // Exactly 8 hex digits.
  static bool IsSerialNumber(const wxString& text);
};
