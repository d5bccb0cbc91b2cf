// The customer and connection data of one installation: who the customer is, how the device is
// reached, its power supply. Texts are Latin-1 bytes, as the installation file stores them.
#pragma once

#include <string>

class CData {
 public:
  // Battery type codes (the data's `tBatt`).
  enum BatteryType {
    BATT_NONE = 0,
    BATT_LEAD_13V8 = 1,
    BATT_LIFEPO4_7V4 = 2,
    BATT_LIFEPO4_6V6 = 3,
    BATT_LISOCL2 = 4,
    BATT_ALKALINE = 5,
  };

  CData() { Clear(); }
  CData(const CData&) = default;
  CData& operator=(const CData&) = default;

  // Back to the values of a fresh installation: one blank in the customer texts, "RES", "13.8",
  // empty connection texts, numbers 0.
  void Clear();

  std::string& getname() { return name_; }
  std::string& gettype() { return type_; }
  std::string& getcusname() { return cusname_; }
  std::string& getaddress() { return address_; }
  std::string& getphone() { return phone_; }
  std::string& getemail() { return email_; }
  std::string& getrule() { return rule_; }
  std::string& getphonePstn() { return phonePstn_; }
  std::string& getphoneCsd() { return phoneCsd_; }
  std::string& gethost() { return host_; }
  std::string& gethostCloud() { return hostCloud_; }
  std::string& getSimSolution() { return simSolution_; }
  std::string& getextPower() { return extPower_; }
  const std::string& getname() const { return name_; }
  const std::string& gettype() const { return type_; }
  const std::string& getcusname() const { return cusname_; }
  const std::string& getaddress() const { return address_; }
  const std::string& getphone() const { return phone_; }
  const std::string& getemail() const { return email_; }
  const std::string& getrule() const { return rule_; }
  const std::string& getphonePstn() const { return phonePstn_; }
  const std::string& getphoneCsd() const { return phoneCsd_; }
  const std::string& gethost() const { return host_; }
  const std::string& gethostCloud() const { return hostCloud_; }
  const std::string& getSimSolution() const { return simSolution_; }
  const std::string& getextPower() const { return extPower_; }
  int getport() const { return port_; }
  int getportCloud() const { return portCloud_; }
  int gettBatt() const { return tBatt_; }
  int getconType() const { return conType_; }

  // Setters store a copy and check nothing.
  bool setname(const std::string& v) { name_ = v; return true; }
  bool settype(const std::string& v) { type_ = v; return true; }
  bool setcusname(const std::string& v) { cusname_ = v; return true; }
  bool setaddress(const std::string& v) { address_ = v; return true; }
  bool setphone(const std::string& v) { phone_ = v; return true; }
  bool setemail(const std::string& v) { email_ = v; return true; }
  bool setrule(const std::string& v) { rule_ = v; return true; }
  bool setphonePstn(const std::string& v) { phonePstn_ = v; return true; }
  bool setphoneCsd(const std::string& v) { phoneCsd_ = v; return true; }
  bool sethost(const std::string& v) { host_ = v; return true; }
  bool setSimSolution(const std::string& v) { simSolution_ = v; return true; }
  bool setextPower(const std::string& v) { extPower_ = v; return true; }
  bool setport(int v) { port_ = v; return true; }
  bool settBatt(int v) { tBatt_ = v; return true; }
  bool setconType(int v) { conType_ = v; return true; }

  // The text of the battery type; an unknown code reads as a lead battery.
  std::string sgettBatt() const;

 private:
  std::string name_;
  std::string type_;
  std::string cusname_;
  std::string address_;
  std::string phone_;
  std::string email_;
  std::string phonePstn_;
  std::string phoneCsd_;
  std::string host_;
  std::string hostCloud_;
  std::string rule_;
  std::string simSolution_;
  int port_ = 0;
  int portCloud_ = 0;
  std::string extPower_;
  int tBatt_ = 0;
  int conType_ = 0;
};
