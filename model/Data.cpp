/*
 * Sets all customer and connection fields to their defaults, which the constructor relies on, and
 * turns a battery code into display text. Codes without a case read as "Lead 13.8V", while
 * BATT_NONE gives "-".
 */
#include "model/Data.h"

void CData::Clear() {
  name_ = " ";
  type_ = "RES";
  cusname_ = " ";
  address_ = " ";
  phone_ = " ";
  email_ = " ";
  phonePstn_ = " ";
  phoneCsd_ = " ";
  host_.clear();
  hostCloud_.clear();
  rule_.clear();
  simSolution_.clear();
  port_ = 0;
  portCloud_ = 0;
  extPower_ = "13.8";
  tBatt_ = BATT_NONE;
  conType_ = 0;
}

std::string CData::sgettBatt() const {
  switch (tBatt_) {
    case BATT_NONE: return "-";
    case BATT_LEAD_13V8: return "Lead 13.8V";
    case BATT_LIFEPO4_7V4: return "LiFePO4 7.4V";
    case BATT_LIFEPO4_6V6: return "LiFePO4 6.6V";
    case BATT_LISOCL2: return "LiSOCl2";
    case BATT_ALKALINE: return "Alkaline";
    default: return "Lead 13.8V";
  }
}
