// One request and its answer (SSLtransfer) against the local TLS test server, with the answers the
// program's callers get: a login answer in one record, a page of the cloud device list in two, a
// device's installation record in several with short gaps between them.
//
// The floor of each is the same exchange with a server that closes the connection once it has
// answered: the client sees the close at once, so that run costs the wire alone (connect,
// handshake, request, every record of the answer). Servers may also keep the connection open
// after answering, waiting for the client to leave; an exchange with such a server must end when
// the answer is whole, not after a pause of silence. After the usual table the ratios are printed:
// time with a server that keeps the connection open / floor (1 is the floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "core/Tls.h"
#include "tools/tls-test-server/CloudScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

constexpr int kGapMs = 2;

struct Rig {
  tlstest::Pki pki = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  tlstest::Server server{pki};
  Rig() {
    std::string error;
    if (!server.Start(0, &error)) std::fprintf(stderr, "the TLS test server did not start: %s\n", error.c_str());
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// `text` cut into `pieces` records of about the same size.
std::vector<std::string> Cut(const std::string& text, size_t pieces) {
  std::vector<std::string> out;
  const size_t step = (text.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < text.size(); at += step) out.push_back(text.substr(at, step));
  return out;
}

std::vector<std::string> LoginAnswer() { return {"{\"count\":12,\"privlevel\":4}\r\n"}; }

std::vector<std::string> ListAnswer() {
  const tlstest::CloudAccount account = tlstest::CloudAccount::Generated(10);
  return Cut(account.Answer("{\"Op\":\"get\",\"group\":\"\",\"indx\":\"0\"}") + "\r\n", 2);
}

std::vector<std::string> RecordAnswer() {
  // An installation record of some hundreds of keys, as the cloud keeps it.
  std::string codis;
  for (int i = 0; i < 600; ++i) {
    if (i) codis += ',';
    codis += "\"K" + std::to_string(i) + "\":\"" + std::string(64, static_cast<char>('A' + i % 26)) + "\"";
  }
  const std::string record = "{\"SN\":\"0A0B0001\",\"tdevice\":64,\"status\":{\"techSt0\":{\"fwvh\":2,\"fwvl\":48}},"
                             "\"codis\":{" + codis +
                             "},\"dades\":{\"name\":\"Site\",\"type\":\"RES\",\"cusname\":\"Customer\",\"conType\":\"3\"}}\r\n";
  return Cut(record, 4);
}

void Exchange(benchmark::State& state, const std::vector<std::string>& records, bool closeAfter) {
  Rig& rig = TheRig();
  rig.server.SetDefault(tlstest::Reply::Records(records, kGapMs, closeAfter));
  const std::string request = "{\"Login\":\"bench@example.com\",\"pass\":\"x\",\"Op\":\"get\"}\r\n";
  size_t expected = 0;
  for (const std::string& r : records) expected += r.size();
  std::vector<unsigned char> answer(256000);
  for (auto _ : state) {
    int size = static_cast<int>(answer.size());
    TlsStatus status = TlsStatus::Ok;
    const bool ok = SSLtransfer("127.0.0.1", rig.server.Port(), rig.pki.caCertPem,
                                reinterpret_cast<const unsigned char*>(request.data()), static_cast<int>(request.size()),
                                answer.data(), size, &status);
    if (!ok || static_cast<size_t>(size) != expected) {
      state.SkipWithError("the answer did not arrive whole");
      break;
    }
  }
}

void Login_ServerCloses(benchmark::State& s) { Exchange(s, LoginAnswer(), true); }
void Login_ServerKeepsOpen(benchmark::State& s) { Exchange(s, LoginAnswer(), false); }
void DeviceList_ServerCloses(benchmark::State& s) { Exchange(s, ListAnswer(), true); }
void DeviceList_ServerKeepsOpen(benchmark::State& s) { Exchange(s, ListAnswer(), false); }
void Record_ServerCloses(benchmark::State& s) { Exchange(s, RecordAnswer(), true); }
void Record_ServerKeepsOpen(benchmark::State& s) { Exchange(s, RecordAnswer(), false); }

BENCHMARK(Login_ServerCloses)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Login_ServerKeepsOpen)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceList_ServerCloses)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceList_ServerKeepsOpen)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Record_ServerCloses)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Record_ServerKeepsOpen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchreport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nOne exchange, server keeping the connection open / floor (server closing after its answer)\n");
  for (const char* what : {"Login", "DeviceList", "Record"}) {
    const double open = reporter.Time(std::string(what) + "_ServerKeepsOpen/real_time");
    const double floor = reporter.Time(std::string(what) + "_ServerCloses/real_time");
    if (open <= 0 || floor <= 0) continue;
    std::printf("%-12s %6.2f  (keeps open %.1f ms, floor %.1f ms)\n", what, open / floor, open, floor);
  }
  return 0;
}
