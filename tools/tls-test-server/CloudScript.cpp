/*
 * Answers JSON request lines from a list of devices held in memory. A line goes through
 * RequestMembers, which picks out its string members; Answer then chooses by "Op" between a page
 * of devices, a name search, one record, the counts or a fixed reply. The answers are put together
 * as text, with Quoted and Number writing the values that need care. AsReply serves all this on a
 * connection from its own copy of the account.
 */
#include "tools/tls-test-server/CloudScript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tlstest {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Number(double v) {
  char buf[64];
  // Seventeen significant digits bring back the same double when read again, at the price of long
  // texts: 13.8 is written as 13.800000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  // The test server runs in the C locale; keep a decimal point whatever happens.
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  return buf;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A JSON string starting at text[i] == '"'; its value, i past the closing quote. False on a
// malformed string.
bool ReadString(const std::string& text, size_t& i, std::string& out) {
  out.clear();
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        // i stands on the u here, so the four digits are at i + 1 to i + 4 and the last must lie
        // inside the text. Once i has moved by 4, the loop's own step goes to the character after
        // them.
        if (i + 4 >= text.size()) return false;
        const unsigned long cp = std::strtoul(text.substr(i + 1, 4).c_str(), nullptr, 16);
        i += 4;
        // UTF-8 of a code point of the basic plane (enough for aliases and passwords in tests).
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        break;
      }
      // Covers the escaped quote, backslash and slash, which stand for themselves; an unknown
      // escape is taken the same way.
      default: out += text[i]; break;
    }
  }
  return false;
}

// Skips one JSON value of any kind (nested brackets and strings counted).
void SkipValue(const std::string& text, size_t& i) {
  // Strings are consumed whole by ReadString, so brackets and commas inside them do not count. For
  // {"a":[1,2]} depth goes 1, 2, 1, 0 and i ends just past the last brace.
  int depth = 0;
  std::string scratch;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      if (!ReadString(text, i, scratch)) return;
      if (depth == 0) return;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      // At depth 0 a closing bracket belongs to the object around the value, so it is left for the
      // caller, as is the comma after a plain number.
      if (depth == 0) return;
      if (--depth == 0) {
        ++i;
        return;
      }
    }
    if (depth == 0 && c == ',') return;
    ++i;
  }
}

}  // namespace

CloudAccount CloudAccount::Generated(int n) {
  CloudAccount account;
  for (int i = 0; i < n; ++i) {
    CloudDevice d;
    char sn[16];
    // Four hex digits keep the serial number at eight characters up to i = 65535; device 10 is
    // 0A0B000A.
    std::snprintf(sn, sizeof sn, "0A0B%04X", i);
    d.sn = sn;
    d.name = "Device " + std::to_string(i);
    d.group = i % 2 == 0 ? "A" : "B";
    // The day runs from 1 to 28 and starts again, without a leading zero. The battery level below
    // steps from 3.6 to 4.0 and repeats every five devices.
    d.lastPoll = "2026-01-" + std::to_string(1 + i % 28) + " 10:00";
    d.lastEvent = "E130";
    d.batt = 3.6 + (i % 5) * 0.1;
    d.ac = 13.8;
    account.devices.push_back(d);
  }
  return account;
}

// Reads member by member and returns at the first thing that does not fit, keeping the members
// read up to there. Numbers, literals and nested values are stepped over and leave no entry; of
// two string members with the same key the later one counts.
std::map<std::string, std::string> CloudAccount::RequestMembers(const std::string& line) {
  std::map<std::string, std::string> members;
  size_t i = line.find('{');
  if (i == std::string::npos) return members;
  ++i;
  auto skipBlanks = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  for (;;) {
    skipBlanks();
    if (i >= line.size() || line[i] != '"') return members;
    std::string key, value;
    if (!ReadString(line, i, key)) return members;
    skipBlanks();
    if (i >= line.size() || line[i] != ':') return members;
    ++i;
    skipBlanks();
    if (i < line.size() && line[i] == '"') {
      if (!ReadString(line, i, value)) return members;
      members[key] = value;
    } else {
      SkipValue(line, i);
    }
    skipBlanks();
    if (i >= line.size() || line[i] != ',') return members;
    ++i;
  }
}

std::string CloudAccount::DeviceList(const std::vector<const CloudDevice*>& devices) {
  std::string out = "{\"devices\":[";
  for (size_t k = 0; k < devices.size(); ++k) {
    const CloudDevice& d = *devices[k];
    if (k) out += ',';
    out += "{\"SN\":" + Quoted(d.sn) + ",\"name\":" + Quoted(d.name) + ",\"group\":" + Quoted(d.group) +
           ",\"lastEvent\":{\"receivedAtHR\":" + Quoted(d.lastPoll) + ",\"event\":" + Quoted(d.lastEvent) +
           ",\"zone\":3},\"tdevice\":" + std::to_string(d.tdevice);
    // Each optional member brings its own leading comma, so leaving one out keeps the JSON well
    // formed.
    if (d.fwh >= 0) out += ",\"fwh\":" + std::to_string(d.fwh);
    if (d.fwl >= 0) out += ",\"fwl\":" + std::to_string(d.fwl);
    if (!std::isnan(d.batt)) out += ",\"levelBatt\":" + Number(d.batt);
    if (!std::isnan(d.ac)) out += ",\"levelAc\":" + Number(d.ac);
    out += '}';
  }
  return out + "]}";
}

std::string CloudAccount::RecordOf(const CloudDevice& d) {
  // The record always carries both firmware members, so the -1 that drops them from a device list
  // becomes 0 here.
  return "{\"SN\":" + Quoted(d.sn) + ",\"tdevice\":" + std::to_string(d.tdevice) +
         ",\"status\":{\"techSt0\":{\"fwvh\":" + std::to_string(std::max(d.fwh, 0)) +
         ",\"fwvl\":" + std::to_string(std::max(d.fwl, 0)) + "}},\"codis\":{},\"dades\":{\"name\":" + Quoted(d.name) +
         ",\"type\":\"RES\",\"cusname\":\"Cloud customer\",\"conType\":\"3\"}}";
}

std::string CloudAccount::Answer(const std::string& requestLine) const {
  // A plain map is enough: reading a member that the request lacks gives an empty string, so a
  // missing Op is an unknown operation and a missing indx means 0.
  std::map<std::string, std::string> req = RequestMembers(requestLine);
  const std::string op = req["Op"];
  std::vector<const CloudDevice*> chosen;
  if (op == "get") {
    const std::string group = req["group"];
    const int index = std::atoi(req["indx"].c_str());
    // The group is filtered before paging, since indx counts within the group. With 25 generated
    // devices group A has 13, and indx 10 gives its last three.
    std::vector<const CloudDevice*> inGroup;
    for (const CloudDevice& d : devices)
      if (group.empty() || d.group == group) inGroup.push_back(&d);
    for (int i = std::max(index, 0); i < static_cast<int>(inGroup.size()) && i < index + kPage; ++i)
      chosen.push_back(inGroup[static_cast<size_t>(i)]);
    return DeviceList(chosen);
  }
  if (op == "find") {
    const std::string wanted = Lower(req["devName"]);
    // An empty search text would be found in every name; the test makes it match none.
    for (const CloudDevice& d : devices)
      if (!wanted.empty() && Lower(d.name).find(wanted) != std::string::npos) chosen.push_back(&d);
    return DeviceList(chosen);
  }
  if (op == "open") {
    const std::string sn = req["SN"];
    // A record stored under the serial number goes first, and is given even when no device in the
    // list has that number.
    auto own = records.find(sn);
    if (own != records.end()) return own->second;
    for (const CloudDevice& d : devices)
      if (d.sn == sn) return RecordOf(d);
    return "{\"error\":\"no such device\"}";
  }
  if (op == "getcount")
    return "{\"count\":" + std::to_string(devices.size()) + ",\"privlevel\":" + std::to_string(privLevel) + "}";
  if (op == "save") return "{\"result\":\"ok\"}";
  return "{\"error\":\"unknown operation\"}";
}

Reply CloudAccount::AsReply() const {
  // The handler owns this copy, so it may run after the account is gone; changes made to the
  // account later do not reach it.
  CloudAccount copy = *this;
  return Reply::Handler([copy](Connection& conn) {
    std::string line;
    // The result is not looked at: a line cut short by the client or the time-out is still in the
    // string and is answered if it is not empty.
    conn.ReadLine(line, 10000);
    conn.Record(line);
    if (line.empty()) return;
    conn.Write(copy.Answer(line));
  });
}

}  // namespace tlstest
