// The production server as the production verification panel meets it, at the cloud server's
// request endpoint: a board's production record ("Op" : "Production") is answered with the serial
// number the server assigns - or, to try the tool's handling of a bad server, with a serial
// number that is too short, with a text that is no JSON, or with silence - and an upload of the
// board's installation record ("Op" : "save") is taken.
#pragma once

#include <string>

#include "tools/tls-test-server/TlsTestServer.h"

namespace tlstest {

class ProductionScript {
 public:
  enum class Mode {
    AssignSerial,  // {"SN":"<serial>"}
    ShortSerial,   // {"SN":"<first 6 characters of serial>"}
    NotJson,       // a text no JSON reader takes
    Silence,       // reads the record and never answers
  };
  static constexpr const char* kSerial = "C5D6E7F8";

  explicit ProductionScript(Mode mode = Mode::AssignSerial, std::string serial = kSerial);

  // The answer to one request line; empty for silence.
  std::string Answer(const std::string& requestLine) const;
  // A reply that reads the request line, records it, answers and closes (silence: holds the
  // connection until the client leaves).
  Reply AsReply() const;

 private:
  Mode mode_;
  std::string serial_;
};

}  // namespace tlstest
