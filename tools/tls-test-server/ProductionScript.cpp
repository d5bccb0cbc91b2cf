/*
 * Answers a production record in the way the chosen mode asks for, and a save request with success
 * in every mode. Answer gives the text, empty for silence. AsReply reads and records one line,
 * then writes that text or, when it is empty, holds the connection.
 */
#include "tools/tls-test-server/ProductionScript.h"

#include "tools/tls-test-server/CloudScript.h"

namespace tlstest {

ProductionScript::ProductionScript(Mode mode, std::string serial) : mode_(mode), serial_(std::move(serial)) {}

std::string ProductionScript::Answer(const std::string& requestLine) const {
  const std::string op = CloudAccount::RequestMembers(requestLine)["Op"];
  if (op == "save") return "{\"result\":\"ok\"}";
  if (op != "Production") return "{\"error\":\"unknown operation\"}";
  switch (mode_) {
    case Mode::AssignSerial:
      return "{\"SN\":\"" + serial_ + "\",\"result\":\"ok\"}";
    case Mode::ShortSerial:
      return "{\"SN\":\"" + serial_.substr(0, 6) + "\",\"result\":\"ok\"}";
    case Mode::NotJson:
      return "<html><body>502 Bad Gateway</body></html>";
    case Mode::Silence:
      return std::string();
  }
  return std::string();
}

Reply ProductionScript::AsReply() const {
  const ProductionScript copy = *this;
  return Reply::Handler([copy](Connection& conn) {
    std::string line;
    conn.ReadLine(line, 10000);
    conn.Record(line);
    if (line.empty()) return;
    const std::string answer = copy.Answer(line);
    if (!answer.empty()) {
      conn.Write(answer);
      return;
    }
    // Silence: the connection stays open, unanswered, until the client gives up.
    char scratch[256];
    // Read gives 0 when its 200 ms run out and a negative number once the connection is gone, so
    // the loop looks at Stopping between short waits and discards what arrives.
    while (!conn.Stopping() && conn.Read(scratch, sizeof scratch, 200) >= 0) {
    }
  });
}

}  // namespace tlstest
