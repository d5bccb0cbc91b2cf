// tls-test-server: a local TLS server for trying the cloud features by hand.
//
//   tls-test-server --dir DIR [--answer TEXT]... [--gap MS] [--silent | --close]
//                   [--port N] [--name NAME]... [--ip ADDR]...
//                   [--tls13 | --tls12-13] [--ciphers LIST] [--anonymous] [--cloud-devices N]
//                   [--production serial|short|notjson|silence]
//
// Makes a fresh test CA and a server certificate (names default to localhost and 127.0.0.1),
// writes DIR/ca.pem, DIR/server-cert.pem, DIR/server-key.pem and the CA enciphered as the
// program's certificate store DIR/qrb.zpy, listens on 127.0.0.1 and prints
// "port N". Each connection's request line is printed; the answer is the given text(s), one TLS
// record each (default {"count":0,"privlevel":1}). Stops on Ctrl-C.
// --tls13 serves TLS 1.3 only, --tls12-13 both (default TLS 1.2); --ciphers restricts the suites
// (the library's list syntax, e.g. ECDHE-ECDSA-NULL-SHA); --anonymous serves no certificate and
// only anonymous suites: the ways a hostile or badly set-up server may look to the program.
// --cloud-devices N serves a cloud account of N devices instead of fixed answers: its login, the
// device browser's lists, searches and records, and uploads. Passwords are not printed.
// --production MODE serves the production server: a board's production record gets the serial
// number C5D6E7F8 (serial), a 6-character one (short), a text that is no JSON (notjson) or no
// answer (silence); uploads of installation records are taken.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "core/Cipher.h"
#include "tools/tls-test-server/CloudScript.h"
#include "tools/tls-test-server/ProductionScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

// A request line as printed: the value of a "pass" member is not shown.
std::string Masked(const std::string& line) {
  std::string out = line;
  size_t key = out.find("\"pass\"");
  if (key == std::string::npos) return out;
  size_t open = out.find('"', out.find(':', key + 6));
  if (open == std::string::npos) return out;
  size_t close = open + 1;
  while (close < out.size() && out[close] != '"') close += out[close] == '\\' ? 2 : 1;
  if (close >= out.size()) return out.substr(0, open) + "\"***\"";
  return out.substr(0, open) + "\"***\"" + out.substr(close + 1);
}

int Usage() {
  std::fprintf(stderr,
               "usage: tls-test-server --dir DIR [--answer TEXT]... [--gap MS] [--silent | --close]\n"
               "                       [--port N] [--name NAME]... [--ip ADDR]...\n"
               "                       [--tls13 | --tls12-13] [--ciphers LIST] [--anonymous]\n"
               "                       [--cloud-devices N] [--production serial|short|notjson|silence]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::string> answers, names, ips;
  int gap = 0, port = 0;
  bool silent = false, closeNow = false;
  int cloudDevices = -1;
  std::string production;
  tlstest::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--dir") dir = next();
    else if (a == "--answer") answers.push_back(next());
    else if (a == "--cloud-devices") cloudDevices = std::atoi(next().c_str());
    else if (a == "--production") production = next();
    else if (a == "--gap") gap = std::atoi(next().c_str());
    else if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--name") names.push_back(next());
    else if (a == "--ip") ips.push_back(next());
    else if (a == "--silent") silent = true;
    else if (a == "--close") closeNow = true;
    else if (a == "--tls13") options.versions = tlstest::ServerOptions::Tls13;
    else if (a == "--tls12-13") options.versions = tlstest::ServerOptions::Tls12And13;
    else if (a == "--ciphers") options.ciphers = next();
    else if (a == "--anonymous") options.anonymous = true;
    else return Usage();
  }
  if (dir.empty() || port < 0 || port > 65535) return Usage();
  using Production = tlstest::ProductionScript::Mode;
  Production productionMode = Production::AssignSerial;
  if (production == "short") productionMode = Production::ShortSerial;
  else if (production == "notjson") productionMode = Production::NotJson;
  else if (production == "silence") productionMode = Production::Silence;
  else if (!production.empty() && production != "serial") return Usage();
  if (names.empty() && ips.empty()) {
    names = {"localhost"};
    ips = {"127.0.0.1"};
  }
  if (answers.empty()) answers = {"{\"count\":0,\"privlevel\":1}\r\n"};

  tlstest::Pki pki;
  try {
    pki = tlstest::MakePki(names, ips, names.empty() ? ips.front() : names.front());
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "%s\n", ex.what());
    return 1;
  }
  if (!WriteFile(dir + "/ca.pem", pki.caCertPem, 0644) || !WriteFile(dir + "/server-cert.pem", pki.certPem, 0644) ||
      !WriteFile(dir + "/server-key.pem", pki.keyPem, 0600)) {
    std::fprintf(stderr, "cannot write the certificates to %s\n", dir.c_str());
    return 1;
  }
  // The CA as the program's certificate store, enciphered under the site settings found next to
  // this executable (the defaults when there are none).
  std::string error;
  if (!CipherTextToFile(pki.caCertPem, dir + "/qrb.zpy", &error)) {
    std::fprintf(stderr, "cannot write qrb.zpy: %s\n", error.c_str());
    return 1;
  }

  if (options.anonymous && options.ciphers.empty()) options.ciphers = "ADH-AES128-SHA:ADH-AES256-GCM-SHA384";
  tlstest::Server server(pki, options);
  if (!production.empty()) server.SetDefault(tlstest::ProductionScript(productionMode).AsReply());
  else if (cloudDevices >= 0) server.SetDefault(tlstest::CloudAccount::Generated(cloudDevices).AsReply());
  else if (silent) server.SetDefault(tlstest::Reply::Silent());
  else if (closeNow) server.SetDefault(tlstest::Reply::CloseNow());
  else server.SetDefault(tlstest::Reply::Records(answers, gap, /*closeAfter=*/true));
  if (!server.Start(static_cast<uint16_t>(port), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  std::printf("port %u\n", server.Port());
  std::fflush(stdout);
  size_t shown = 0;
  while (!g_stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> got = server.Received();
    for (; shown < got.size(); ++shown) {
      const std::string line = Masked(got[shown]);
      std::printf("received: %s%s", line.c_str(), (!line.empty() && line.back() == '\n') ? "" : "\n");
    }
    std::fflush(stdout);
  }
  server.Stop();
  return 0;
}
